#pragma once
#include "platform/Shell.h"

#include <deque>
#include <map>
#include <mutex>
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

    // The answers of the next calls, in turn; true once they are used up.
    void QueueResult(bool result);
    // The answer of every call for this target, before the queue.
    void ResultFor(const QString& target, bool result);
    // Calls may come from other threads (a program started apart from the window thread).
    std::vector<Call> Calls() const;
    int PendingResults() const;
    void Clear();

private:
    bool record(Call call);

    mutable std::mutex mutex_;
    std::deque<bool> results_;
    std::map<QString, bool> resultFor_;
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
