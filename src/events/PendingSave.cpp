#include "PendingSave.h"

#include <QObject>
#include <sys/resource.h>
#include <unistd.h>

// Tells the starting thread's event loop that a save's work ended. Connected on that thread: the
// save's thread only emits, and gives the event queue nothing made on its own thread.
class PendingSave::Notice : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void WorkEnded();
};

PendingSave::PendingSave() : notice_(std::make_unique<Notice>())
{
    QObject::connect(
        notice_.get(), &Notice::WorkEnded, notice_.get(),
        [this] {
            // The notice of an earlier save says nothing of a later one still being written.
            if (!held_ && workEnded_.load() == started_)
                Wait();
        },
        Qt::QueuedConnection);
}

PendingSave::~PendingSave()
{
    if (thread_.joinable())
        thread_.join();
}

void PendingSave::Start(std::function<void()> work, std::function<void()> finish)
{
    Wait();
    finish_ = std::move(finish);
    const unsigned save = ++started_;
    thread_ = std::thread([this, work = std::move(work), save] {
        // Background work: where processors are short, the window's own thread goes first.
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        work();
        workEnded_.store(save);
        Q_EMIT notice_->WorkEnded();
    });
}

void PendingSave::Wait()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    // Taken before it runs: what the finish saves or loads must not wait for it again.
    const std::function<void()> finish = std::move(finish_);
    finish_ = nullptr;
    const std::vector<std::function<void()>> then = std::move(then_);
    then_.clear();
    if (finish)
        finish();
    for (const auto& step : then)
        step();
}

void PendingSave::LetGo()
{
    held_ = false;
    if (Pending() && workEnded_.load() == started_)
        Wait();
}

void PendingSave::Then(std::function<void()> step)
{
    if (Pending())
        then_.push_back(std::move(step));
    else
        step();
}

#include "PendingSave.moc"
