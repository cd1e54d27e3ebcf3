#pragma once
#include "platform/Shell.h"

#include <deque>
#include <vector>

// A shell for tests: records each request instead of opening or starting anything, and answers
// from a queue the test fills (true when the queue is empty).
class RecordingShell : public Shell
{
public:
    enum class Kind { OpenDocument, StartProgram };
    struct Call
    {
        Kind kind = Kind::OpenDocument;
        QString target; // the document, address or program
        QStringList arguments;
        QString workingFolder;
    };

    bool OpenDocument(const QString& pathOrAddress, const QString& workingFolder = {}) override;
    bool StartProgram(const QString& program, const QStringList& arguments,
                      const QString& workingFolder = {}) override;

    void QueueResult(bool result) { results_.push_back(result); }
    const std::vector<Call>& Calls() const { return calls_; }
    int PendingResults() const { return static_cast<int>(results_.size()); }
    void Clear();

private:
    bool record(Call call);

    std::deque<bool> results_;
    std::vector<Call> calls_;
};

// Installs a RecordingShell as the program-wide shell for one scope and puts the previous one
// back afterwards.
class ScopedShell
{
public:
    ScopedShell() : previous_(Shell::Installed()) { Shell::SetInstance(&recorder_); }
    ~ScopedShell() { Shell::SetInstance(previous_); }
    ScopedShell(const ScopedShell&) = delete;
    ScopedShell& operator=(const ScopedShell&) = delete;

    RecordingShell& Recorder() { return recorder_; }
    RecordingShell* operator->() { return &recorder_; }

private:
    RecordingShell recorder_;
    Shell* previous_;
};
