#include "ShareWorker.h"

#include "ShareCalls.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
constexpr std::chrono::milliseconds kDefaultLimit{2000};
std::atomic<long long> limitMs{kDefaultLimit.count()};

long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Tells the window thread's event loop that a late job ended. Connected on that thread: the
// worker's thread only emits, and gives the event queue nothing made on its own thread.
class ShareWorkerNotice : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void JobEnded();
};

// Shared with a job's thread, which may outlive the worker while the job hangs.
struct ShareWorker::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;       // a job was started and has not ended
    std::function<void()> late; // for the window thread, once the running job ends
    bool lateDue = false;       // the job of `late` ended
    std::function<void()> hold;
    std::shared_ptr<ShareCalls::Helper> helper; // the one the running job's calls go to
    ShareWorkerNotice* poster = nullptr;        // on the window thread; gone (null) with the worker
    // When the running job began or last moved on (steady clock), and how often it moved on.
    std::atomic<long long> movedNs{0};
    std::atomic<unsigned long long> moves{0};

    // The state of the job running on this thread, for MovedOn.
    static thread_local State* current;

    bool MovedWithinLimit() const
    {
        return steadyNs() - movedNs.load() < std::chrono::nanoseconds(Limit()).count();
    }

    // Waits at most the limit for the running job to end. The deadline is on the system clock:
    // ThreadSanitizer follows the lock through pthread_cond_timedwait, which that wait uses, and
    // loses it in the steady clock's wait.
    bool WaitForJob(std::unique_lock<std::mutex>& lock)
    {
        return changed.wait_until(lock, std::chrono::system_clock::now() + Limit(),
                                  [this] { return !running; });
    }

    // A job's own thread: it does the work, then says so, and hands a late answer to the
    // window thread's event loop.
    static void Work(const std::shared_ptr<State>& state, std::function<void()> job)
    {
        current = state.get();
        std::function<void()> before;
        std::shared_ptr<ShareCalls::Helper> helper;
        {
            const std::lock_guard lock(state->mutex);
            before = state->hold;
            helper = state->helper;
        }
        try {
            const ShareCalls::Using calls(std::move(helper));
            if (before)
                before();
            job();
        } catch (...) {
            // A job keeps its own failures.
        }
        // What the job holds is let go before the window thread hears that it ended.
        job = nullptr;
        before = nullptr;
        current = nullptr;
        const std::lock_guard lock(state->mutex);
        state->running = false;
        if (state->late && state->poster) {
            state->lateDue = true;
            Q_EMIT state->poster->JobEnded();
        } else {
            state->late = nullptr;
        }
        state->changed.notify_all();
    }
};

thread_local ShareWorker::State* ShareWorker::State::current = nullptr;

void ShareWorker::start()
{
    state_ = std::make_shared<State>();
    state_->poster = new ShareWorkerNotice;
    QObject::connect(
        state_->poster, &ShareWorkerNotice::JobEnded, state_->poster,
        [state = state_.get()] {
            std::function<void()> late;
            {
                const std::lock_guard lock(state->mutex);
                if (!state->lateDue)
                    return;
                late = std::move(state->late);
                state->late = nullptr;
                state->lateDue = false;
            }
            late();
        },
        Qt::QueuedConnection);
}

// Made with the first job: a user who shares nothing has no state, and no thread runs between
// jobs, so a fork (a test's death test) finds none.
ShareWorker::ShareWorker() = default;

ShareWorker::~ShareWorker()
{
    if (!state_)
        return;
    if (started_.joinable())
        started_.detach(); // a job started and never waited for holds only its state
    if (process_ != ::getpid()) {
        forsake();
        return;
    }
    std::unique_lock lock(state_->mutex);
    delete state_->poster; // queued late answers go with it
    state_->poster = nullptr;
    // A job that hangs is let go: its helper is killed, and it ends holding only its state.
    if (!state_->WaitForJob(lock)) {
        lock.unlock();
        killHelper();
    }
}

void ShareWorker::killHelper()
{
    if (helper_)
        ShareCalls::Kill(*helper_);
    helper_.reset();
}

void ShareWorker::Leave()
{
    // A job started and not yet waited for is kept: its Wait takes in what it wrote.
    if (!state_ || process_ != ::getpid() || started_.joinable())
        return;
    std::function<void()> dropped;
    {
        const std::lock_guard lock(state_->mutex);
        // Its queued late answer goes with the notice; one still to come finds none to post to.
        delete state_->poster;
        state_->poster = nullptr;
        dropped = std::move(state_->late);
        state_->late = nullptr;
        state_->lateDue = false;
    }
    // A job that hangs keeps its state alive on its own thread and fails at its next call; the
    // worker starts a new one.
    state_.reset();
    killHelper();
}

// A child made by fork (a test's death test) leaves its parent's state as it is: the lock in it
// may have been held by a thread the child does not have.
void ShareWorker::forsake()
{
    static_cast<void>(new std::shared_ptr<State>(std::move(state_)));
    static_cast<void>(new std::shared_ptr<ShareCalls::Helper>(std::move(helper_)));
}

ShareWorker::Answer ShareWorker::Run(std::function<void()> job, std::function<void()> late)
{
    const Answer started = Start(std::move(job));
    return started == Answer::Working ? Wait(std::move(late)) : started;
}

ShareWorker::Answer ShareWorker::Start(std::function<void()> job)
{
    if (process_ != ::getpid()) {
        // A child made by fork (a test's death test, on its way out) starts no thread: the job
        // runs here, as a program without a worker would run it.
        job();
        return Answer::InTime;
    }
    if (!state_)
        start();
    if (Busy() || started_.joinable())
        return Answer::Busy;
    // A helper killed from outside, or gone with its job, is replaced here.
    if (!helper_ || !ShareCalls::Alive(*helper_))
        helper_ = ShareCalls::StartHelper();
    const std::lock_guard lock(state_->mutex);
    // A late answer not yet taken in counts as the job still running.
    if (state_->running || state_->lateDue)
        return Answer::Busy;
    state_->helper = helper_;
    state_->running = true;
    state_->movedNs = steadyNs();
    movesBefore_ = state_->moves;
    started_ = std::thread(&State::Work, state_, std::move(job));
    return Answer::Working;
}

ShareWorker::Answer ShareWorker::Wait(std::function<void()> late)
{
    if (!started_.joinable())
        return Answer::InTime;
    std::unique_lock lock(state_->mutex);
    if (state_->WaitForJob(lock)) {
        lock.unlock();
        started_.join();
        return Answer::InTime;
    }
    state_->late = std::move(late);
    started_.detach();
    // Moved on while waited for: a large file read or written at the disk's pace.
    return state_->moves != movesBefore_ ? Answer::Working : Answer::Late;
}

bool ShareWorker::Busy() const
{
    if (!state_ || process_ != ::getpid())
        return false;
    const std::lock_guard lock(state_->mutex);
    return state_->running || state_->lateDue;
}

bool ShareWorker::Answering() const
{
    if (!state_ || process_ != ::getpid())
        return true;
    const std::lock_guard lock(state_->mutex);
    return !state_->running || state_->MovedWithinLimit();
}

bool ShareWorker::NoAnswer(Answer answer) const
{
    return answer == Answer::Late || (answer == Answer::Busy && !Answering());
}

void ShareWorker::MovedOn()
{
    if (State* state = State::current) {
        state->movedNs = steadyNs();
        ++state->moves;
    }
}

std::chrono::milliseconds ShareWorker::Limit()
{
    return std::chrono::milliseconds(limitMs.load());
}

void ShareWorker::SetLimitForTest(std::chrono::milliseconds limit)
{
    limitMs.store(limit.count());
}

void ShareWorker::AnswerLateOnThisThread()
{
    if (!state_)
        start();
}

void ShareWorker::SetHoldForTest(std::function<void()> hold)
{
    if (!state_)
        start();
    const std::lock_guard lock(state_->mutex);
    state_->hold = std::move(hold);
}

#include "ShareWorker.moc"
