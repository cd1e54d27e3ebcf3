// Ranks of a list's texts worked out on a thread of low priority after a refill, so that the first
// sort on them is a sort on numbers; taken when ready, joined when wanted sooner, left behind when
// their rows are gone.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundRanks
{
public:
    // Works out the ranks; gives up with none once `stop` is set.
    using Work = std::function<std::vector<quint32>(const std::atomic<bool>& stop)>;

    BackgroundRanks() = default;
    BackgroundRanks(const BackgroundRanks&) = delete;
    BackgroundRanks& operator=(const BackgroundRanks&) = delete;
    // Stops every job and waits for them.
    ~BackgroundRanks();

    // Starts `work` on a thread of its own, at a low priority unless it is short work the caller
    // may soon wait for, leaving any job before behind. Nothing starts when no thread can be had.
    enum class Priority { Low, Normal };
    void Start(Work work, Priority priority = Priority::Low);
    // The ranks of the job last started once it is done, taken once; otherwise none, and a job
    // still at work is left behind, so that it no longer takes processor time from the caller.
    std::vector<quint32> Take();
    // True when the job last started is done and its ranks not yet taken.
    bool Done() const { return current_ && current_->done.load(std::memory_order_acquire); }
    // True when no job reads anything any more: the last one done (its ranks perhaps not taken)
    // and every one left behind ended.
    bool Idle();
    // Waits until the job last started is done.
    void Wait();
    // Stops the job last started at its next look and waits up to `most` for it to end, so that the
    // caller can go on from where it stood: its ranks when it was done first, otherwise none, and
    // true. A job that did not end in time is left behind (false): at a low priority on a busy
    // machine it may not run again for a while.
    bool Join(std::vector<quint32>& ranks, std::chrono::milliseconds most);
    // Leaves the job last started behind: it stops at its next look, and `keep` (what it reads)
    // is held until it has, then freed on its thread; so is it by every job left behind before
    // that reads the same.
    void LeaveBehind(std::shared_ptr<void> keep = nullptr);

private:
    struct Job
    {
        std::thread thread;
        std::mutex lock; // over `stop` and `done` as they meet `ranks` and `keep`
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::atomic<bool> joined{false}; // stopped to be waited for: ranks it finished are kept
        std::vector<quint32> ranks;
        std::shared_ptr<void> keep; // freed by the job as it ends
    };
    // Lets go of the jobs left behind that are done.
    void reap();

    std::unique_ptr<Job> current_;
    std::vector<std::unique_ptr<Job>> left_;
};
