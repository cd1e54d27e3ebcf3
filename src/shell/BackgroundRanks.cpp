#include "BackgroundRanks.h"

#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace {
constexpr int kNice = 10;
}

BackgroundRanks::~BackgroundRanks()
{
    LeaveBehind();
    for (const std::unique_ptr<Job>& job : left_)
        if (job->thread.joinable())
            job->thread.join();
}

void BackgroundRanks::Start(Work work, Priority priority)
{
    LeaveBehind();
    reap();
    auto job = std::make_unique<Job>();
    Job* const at = job.get();
    try {
        job->thread = std::thread([at, work = std::move(work), priority] {
            // A low priority, so that the job yields to the program's own work; not the lowest,
            // which on a busy machine would leave it waiting for minutes. The sort's own threads
            // inherit it.
            if (priority == Priority::Low)
                setpriority(PRIO_PROCESS, id_t(gettid()), kNice);
            std::vector<quint32> ranks = work(at->stop);
            std::shared_ptr<void> keep;
            {
                const std::lock_guard<std::mutex> lock(at->lock);
                if (!at->stop.load() || at->joined.load())
                    at->ranks = std::move(ranks);
                keep = std::move(at->keep);
                at->done.store(true, std::memory_order_release);
            }
            // What a job left behind read goes as soon as it ends, here rather than on the
            // window's thread.
            keep.reset();
        });
    } catch (const std::system_error&) {
        return;
    }
    current_ = std::move(job);
}

std::vector<quint32> BackgroundRanks::Take()
{
    reap();
    if (!current_)
        return {};
    if (!current_->done.load(std::memory_order_acquire)) {
        LeaveBehind();
        return {};
    }
    Wait();
    std::vector<quint32> ranks = std::move(current_->ranks);
    current_.reset();
    return ranks;
}

bool BackgroundRanks::Idle()
{
    reap();
    return left_.empty() && (!current_ || current_->done.load(std::memory_order_acquire));
}

void BackgroundRanks::Wait()
{
    if (current_ && current_->thread.joinable())
        current_->thread.join();
}

bool BackgroundRanks::Join(std::vector<quint32>& ranks, std::chrono::milliseconds most)
{
    reap();
    ranks.clear();
    if (!current_)
        return true;
    current_->joined.store(true);
    current_->stop.store(true);
    const auto until = std::chrono::steady_clock::now() + most;
    while (!current_->done.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= until) {
            current_->joined.store(false);
            LeaveBehind();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Wait();
    ranks = std::move(current_->ranks);
    current_.reset();
    return true;
}

void BackgroundRanks::LeaveBehind(std::shared_ptr<void> keep)
{
    // A job left behind earlier without its own hold reads what the caller lets go of now.
    for (const std::unique_ptr<Job>& job : left_) {
        const std::lock_guard<std::mutex> lock(job->lock);
        if (!job->done.load() && !job->keep)
            job->keep = keep;
    }
    if (!current_)
        return;
    {
        const std::lock_guard<std::mutex> lock(current_->lock);
        current_->stop.store(true);
        if (!current_->done.load())
            current_->keep = std::move(keep);
        current_->ranks = {};
    }
    left_.push_back(std::move(current_));
}

void BackgroundRanks::reap()
{
    for (auto it = left_.begin(); it != left_.end();) {
        if ((*it)->done.load(std::memory_order_acquire)) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            it = left_.erase(it);
        } else {
            ++it;
        }
    }
}
