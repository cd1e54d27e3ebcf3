#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

namespace ShareCalls {
class Helper;
}

// The shared folder's file-system work, each job on a thread of its own, waited for only so long: a share
// that hangs (an NFS hard mount, an sshfs whose server stopped answering) never holds the window
// thread, and an answer that comes late is handed to the window thread's event loop. The job's
// system calls go to the worker's helper process (ShareCalls), started with the first job and
// again after it was killed: a share that hangs holds that process, never a thread of the program. A job that
// reads or writes a large file says so as it moves on: only one that moved on for the limit's length
// counts as a share that does not answer.
class ShareWorker
{
public:
    // Made on the window thread, whose event loop gets the late answers.
    ShareWorker();
    // Waits for a job at most the limit; a job that hangs longer is left to end on its own.
    ~ShareWorker();
    ShareWorker(const ShareWorker&) = delete;
    ShareWorker& operator=(const ShareWorker&) = delete;

    enum class Answer { InTime, Working, Late, Busy };
    // Runs `job` on the worker and waits for it at most Limit(). The job does file-system work on
    // data it owns and touches no store and no setting; a line it logs is written by the window
    // thread, which alone holds the log (cSharedLogging). InTime: it ended. Working: it still
    // runs and moved on within the limit. Late: it still runs and did not move on for the limit:
    // the share does not answer. After Working or Late, `late` runs on the window thread's event
    // loop once the job ends. Busy: an earlier job still runs, or its late answer waits for the
    // event loop, and `job` is not run at all, so a share that hangs never gathers a queue. Jobs
    // come from one thread at a time.
    Answer Run(std::function<void()> job, std::function<void()> late = {});
    // Run in two halves, so that this thread can do work of its own while the job runs: Start
    // answers Busy as Run does, InTime where the job already ran here, and otherwise Working; the
    // Wait that must follow gives Run's answer, the limit counted from the Wait.
    Answer Start(std::function<void()> job);
    Answer Wait(std::function<void()> late = {});
    bool Busy() const;
    // False while a job runs that has not moved on for the limit: the share does not answer. A
    // long read or write that goes on is no outage.
    bool Answering() const;
    // Whether an answer of Run means that the share does not answer (Late, or Busy behind a job that
    // stopped moving on), rather than that it is busy with a long job.
    bool NoAnswer(Answer answer) const;
    // Called by a job on the worker's thread each time it read or wrote some bytes; nothing
    // elsewhere.
    static void MovedOn();

    // Leaves the running job, if any, to end on its own and drops its late answer: the folder it
    // works on was left. The helper is killed, so the job's waiting call fails at once; the next
    // job starts afresh with a new one, never held up behind that one. On the thread that gives
    // the jobs; a Start still awaiting its Wait is not left.
    void Leave();

    // Makes ready at once, on the window thread, what hands the late answers to its event loop
    // (else made with the first job): a worker that takes its jobs from another thread.
    void AnswerLateOnThisThread();

    static std::chrono::milliseconds Limit();
    static void SetLimitForTest(std::chrono::milliseconds limit);
    // Runs on the worker before each job, as a file system that hangs would; tests hold it there.
    void SetHoldForTest(std::function<void()> hold);

private:
    void start();
    void forsake();
    struct State;
    void killHelper();
    std::shared_ptr<State> state_;
    std::shared_ptr<ShareCalls::Helper> helper_; // null: the calls are made on the job's thread
    pid_t process_ = ::getpid();                 // a child made by fork has no thread of its parent's
    std::thread started_;                        // the job Start began, until Wait joins or leaves it
    unsigned long long movesBefore_ = 0;
};
