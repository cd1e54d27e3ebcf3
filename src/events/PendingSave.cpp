#include "PendingSave.h"

#include <QMetaObject>

PendingSave::PendingSave() : receiver_(std::make_unique<QObject>()) {}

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
    QObject* receiver = receiver_.get();
    thread_ = std::thread([this, work = std::move(work), receiver, save] {
        work();
        QMetaObject::invokeMethod(
            receiver,
            [this, save] {
                if (save == started_)
                    Wait();
            },
            Qt::QueuedConnection);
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

void PendingSave::Then(std::function<void()> step)
{
    if (Pending())
        then_.push_back(std::move(step));
    else
        step();
}
