/*
 * Both shell requests go through record, which logs the call and picks its answer under one mutex,
 * so calls from other threads and the test's reads see consistent state.
 */
#include "RecordingShell.h"

bool RecordingShell::OpenDocument(const QString& pathOrAddress, const QString& workingFolder)
{
    return record({Kind::OpenDocument, pathOrAddress, {}, workingFolder});
}

bool RecordingShell::StartProgram(const QString& program, const QStringList& arguments,
                                  const QString& workingFolder)
{
    return record({Kind::StartProgram, program, arguments, workingFolder});
}

void RecordingShell::QueueResult(bool result)
{
    const std::lock_guard lock(mutex_);
    results_.push_back(result);
}

void RecordingShell::ResultFor(const QString& target, bool result)
{
    const std::lock_guard lock(mutex_);
    resultFor_[target] = result;
}

std::vector<RecordingShell::Call> RecordingShell::Calls() const
{
    const std::lock_guard lock(mutex_);
    // Returns a copy so the caller reads it after the lock is released.
    return calls_;
}

int RecordingShell::PendingResults() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(results_.size());
}

void RecordingShell::Clear()
{
    const std::lock_guard lock(mutex_);
    results_.clear();
    resultFor_.clear();
    calls_.clear();
}

bool RecordingShell::record(Call call)
{
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // A per-target answer wins and leaves the queue untouched; otherwise the queue answers, and
    // true once it is empty.
    if (const auto it = resultFor_.find(call.target); it != resultFor_.end())
        return it->second;
    if (results_.empty())
        return true;
    const bool result = results_.front();
    results_.pop_front();
    return result;
}
