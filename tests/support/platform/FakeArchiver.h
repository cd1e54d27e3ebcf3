#pragma once
#include "platform/Archiver.h"
#include "runtime/RuntimeError.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// An archiver for tests: writes nothing, records every call with the callbacks and options in
// force, prints the messages the test queued and answers from a queue of results (0 when the
// queue is empty). It can also behave as a library that is not there.
class FakeArchiver : public Archiver
{
public:
    struct Call
    {
        qint32 count = 0;
        QByteArray zipFile;
        std::vector<QByteArray> names; // the first `count` names only
        ZipOptions options;
        ZipUserFunctions functions;
        // What the password and comment callbacks answered during the call.
        std::optional<int> passwordResult;
        std::optional<QByteArray> comment;
    };

    // What one ZpArchive call does: print these messages (each with its own length, so a
    // message may hold a zero byte), then raise `error` or return `result`.
    struct Outcome
    {
        qint32 result = 0;
        std::vector<QByteArray> messages;
        std::optional<RuntimeError> error;
    };

    qint32 ZpInit(const ZipUserFunctions& functions) override;
    qint32 ZpSetOptions(const ZipOptions& options) override;
    qint32 ZpArchive(qint32 count, const QByteArray& zipFile, const ZipNames& names) override;
    // Recorded as a call with the files' paths as names and `level` in its options.
    qint32 ZpArchiveOpened(const QByteArray& zipFile, const OpenedFiles& files, quint8 level,
                           QByteArray& messages) override;

    void QueueResult(qint32 result) { outcomes_.push_back(Outcome{result, {}, {}}); }
    void QueueOutcome(Outcome outcome) { outcomes_.push_back(std::move(outcome)); }
    // While set, every call raises the run time's "File not found" (53), as a missing library.
    void SetMissing(bool missing) { missing_ = missing; }
    // Runs at the start of every ZpArchiveOpened call, on the caller's thread: a test holds the
    // archiver there to see what goes on meanwhile.
    void SetWhileArchiving(std::function<void()> hook) { whileArchiving_ = std::move(hook); }

    const std::vector<Call>& Calls() const { return calls_; }
    int InitCalls() const { return initCalls_; }
    int OptionCalls() const { return optionCalls_; }
    int PendingOutcomes() const { return static_cast<int>(outcomes_.size()); }

private:
    void raiseWhenMissing() const;
    Outcome nextOutcome();

    bool missing_ = false;
    std::function<void()> whileArchiving_;
    int initCalls_ = 0;
    int optionCalls_ = 0;
    ZipUserFunctions functions_;
    ZipOptions options_;
    std::deque<Outcome> outcomes_;
    std::vector<Call> calls_;
};

// Installs a FakeArchiver as the program-wide archiver for one scope and puts the previous one
// back afterwards.
class ScopedArchiver
{
public:
    ScopedArchiver() : previous_(Archiver::Installed()) { Archiver::SetInstance(&fake_); }
    ~ScopedArchiver() { Archiver::SetInstance(previous_); }
    ScopedArchiver(const ScopedArchiver&) = delete;
    ScopedArchiver& operator=(const ScopedArchiver&) = delete;

    FakeArchiver& Fake() { return fake_; }
    FakeArchiver* operator->() { return &fake_; }

private:
    FakeArchiver fake_;
    Archiver* previous_;
};
