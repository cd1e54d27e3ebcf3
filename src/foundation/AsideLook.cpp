#include "AsideLook.h"

#include "cSharedFileSubs.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace AsideLook {

struct Pending::State
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool forsaken = false;
    bool claimed = false;
    // Joined once the look has answered, so that no thread of it is still ending when the program
    // goes on (a process forked meanwhile would inherit the allocator's locks it holds); left to
    // end on its own when given up on.
    std::thread thread;
    ~State()
    {
        if (thread.joinable())
            thread.detach();
    }
};

namespace {
// Looks that outlasted their limit and have not ended yet.
std::atomic<int> hanging{0};
// The look this thread runs, if any.
thread_local Pending::State* current = nullptr;
// How often a look that was late is looked at again, to hear when it ended.
constexpr milliseconds kLateTick{100};
} // namespace

bool Pending::Start(std::function<void()> work)
{
    if (hanging.load() >= kMostHanging)
        return false;
    state_ = std::make_shared<State>();
    State* const state = state_.get();
    // The state owns the thread: it is joined once the look has answered, or, given up on, it ends
    // on its own when its state goes.
    const std::lock_guard lock(state->mutex);
    state->thread = std::thread([keep = state_, work = std::move(work)]() mutable {
        current = keep.get();
        work();
        work = nullptr;
        const std::lock_guard lock(keep->mutex);
        keep->done = true;
        if (keep->forsaken)
            --hanging;
        keep->ended.notify_all();
    });
    return true;
}

void Pending::Join()
{
    std::thread thread;
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->done || !state_->thread.joinable())
            return;
        thread = std::move(state_->thread);
    }
    thread.join();
}

bool Pending::WaitFor(milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, limit, [this] { return state_->done; });
}

bool Pending::Done()
{
    const std::lock_guard lock(state_->mutex);
    return state_->done;
}

bool Pending::Forsake()
{
    const std::lock_guard lock(state_->mutex);
    if (state_->done || state_->claimed)
        return false;
    if (!state_->forsaken) {
        state_->forsaken = true;
        ++hanging;
    }
    return true;
}

int Hanging()
{
    return hanging.load();
}

bool Claim()
{
    if (!current)
        return true;
    const std::lock_guard lock(current->mutex);
    current->claimed = !current->forsaken;
    return current->claimed;
}

void Fetch(Pending pending, QObject* context, milliseconds limit, std::function<void()> answered,
           std::function<void()> late, std::function<void()> endedLate)
{
    auto* tick = new QTimer(context);
    tick->setInterval(kTick);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    auto gaveUp = std::make_shared<bool>(false);
    QObject::connect(tick, &QTimer::timeout, tick, [=]() mutable {
        if (pending.Done()) {
            tick->deleteLater();
            pending.Join();
            if (!*gaveUp)
                answered();
            else if (endedLate)
                endedLate();
        } else if (!*gaveUp && since->elapsed() >= limit.count() && pending.Forsake()) {
            *gaveUp = true;
            tick->setInterval(kLateTick);
            late();
        }
    });
    tick->start();
}

bool FileThere(const QString& path, milliseconds limit)
{
    return Within<bool>([path] { return Files().FileExists(path); }, limit).value_or(false);
}

bool FolderThere(const QString& path, milliseconds limit)
{
    return Within<bool>([path] { return Files().FolderExists(path); }, limit).value_or(false);
}

} // namespace AsideLook
