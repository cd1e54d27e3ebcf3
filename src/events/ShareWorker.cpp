#include "ShareWorker.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
constexpr std::chrono::milliseconds kDefaultLimit{2000};
std::atomic<long long> limitMs{kDefaultLimit.count()};
} // namespace

// Tells the window thread's event loop that a late job ended. Connected on that thread: the
// worker's thread only emits, and gives the event queue nothing made on its own thread.
class ShareWorkerNotice : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void JobEnded();
};

// Shared with the thread, which may outlive the worker while a job hangs.
struct ShareWorker::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;  // the job handed over, until the thread takes it
    bool running = false;       // a job was handed over and has not ended
    std::function<void()> late; // for the window thread, once the running job ends
    bool lateDue = false;       // the job of `late` ended
    std::function<void()> hold;
    ShareWorkerNotice* poster = nullptr; // on the window thread; gone (null) with the worker
    bool stop = false;
    std::thread thread;

    void Loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stop || job; });
            if (!job)
                return;
            std::function<void()> work = std::move(job);
            job = nullptr;
            std::function<void()> before = hold;
            lock.unlock();
            try {
                if (before)
                    before();
                work();
            } catch (...) {
                // A job keeps its own failures; nothing may end the thread.
            }
            // What the job holds is let go before the window thread hears that it ended.
            work = nullptr;
            before = nullptr;
            lock.lock();
            running = false;
            if (late && poster) {
                lateDue = true;
                Q_EMIT poster->JobEnded();
            } else {
                late = nullptr;
            }
            changed.notify_all();
        }
    }
};

// The thread starts with the first job: a user who shares nothing never has one.
ShareWorker::ShareWorker() = default;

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
    state_->thread = std::thread([state = state_] { state->Loop(); });
}

ShareWorker::~ShareWorker()
{
    if (!state_)
        return;
    if (process_ != ::getpid()) {
        forsake();
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    delete state_->poster; // queued late answers go with it
    state_->poster = nullptr;
    state_->changed.notify_all();
    const bool ended = state_->changed.wait_for(lock, Limit(), [this] { return !state_->running; });
    lock.unlock();
    if (ended)
        state_->thread.join();
    else
        state_->thread.detach(); // it ends whenever the share answers, holding only its state
}

// A child made by fork (a test's death test) finds its parent's worker without a thread: the
// state is left as it is, since its thread can be neither joined nor detached there.
void ShareWorker::forsake()
{
    static_cast<void>(new std::shared_ptr<State>(std::move(state_)));
}

ShareWorker::Answer ShareWorker::Run(std::function<void()> job, std::function<void()> late)
{
    if (process_ != ::getpid()) {
        // A child made by fork (a test's death test, on its way out) starts no thread: the job
        // runs here, as a program without a worker would run it.
        job();
        return Answer::InTime;
    }
    if (!state_)
        start();
    std::unique_lock lock(state_->mutex);
    // A late answer not yet taken in counts as the job still running.
    if (state_->running || state_->lateDue)
        return Answer::Busy;
    state_->job = std::move(job);
    state_->running = true;
    state_->changed.notify_all();
    if (state_->changed.wait_for(lock, Limit(), [this] { return !state_->running; }))
        return Answer::InTime;
    state_->late = std::move(late);
    return Answer::Late;
}

bool ShareWorker::Busy() const
{
    if (!state_ || process_ != ::getpid())
        return false;
    const std::lock_guard lock(state_->mutex);
    return state_->running || state_->lateDue;
}

std::chrono::milliseconds ShareWorker::Limit()
{
    return std::chrono::milliseconds(limitMs.load());
}

void ShareWorker::SetLimitForTest(std::chrono::milliseconds limit)
{
    limitMs.store(limit.count());
}

void ShareWorker::SetHoldForTest(std::function<void()> hold)
{
    if (!state_)
        start();
    const std::lock_guard lock(state_->mutex);
    state_->hold = std::move(hold);
}

#include "ShareWorker.moc"
