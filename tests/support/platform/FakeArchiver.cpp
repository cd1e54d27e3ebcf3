/*
 * Stands in for the zip library in tests. ZpInit and ZpSetOptions store the callbacks and options,
 * and each archive call copies them into a Call, pops the next queued Outcome and replays its
 * messages before raising or returning. ZpArchive also drives the password and comment callbacks
 * once, so a test sees how the program answers them. Each call first checks the missing switch, so
 * a missing library raises before anything is counted or recorded.
 */
#include "FakeArchiver.h"

#include <algorithm>

qint32 FakeArchiver::ZpInit(const ZipUserFunctions& functions)
{
    raiseWhenMissing();
    ++initCalls_;
    functions_ = functions;
    return 1;
}

qint32 FakeArchiver::ZpSetOptions(const ZipOptions& options)
{
    raiseWhenMissing();
    ++optionCalls_;
    options_ = options;
    return 1;
}

qint32 FakeArchiver::ZpArchive(qint32 count, const QByteArray& zipFile, const ZipNames& names)
{
    raiseWhenMissing();
    Call call;
    call.count = count;
    call.zipFile = zipFile;
    // Clamping keeps the copied range inside names: a count of -1 copies nothing, and a count
    // above MaxNames copies MaxNames entries.
    call.names.assign(names.begin(), names.begin() + std::clamp(count, 0, MaxNames));
    call.options = options_;
    call.functions = functions_;

    Outcome outcome = nextOutcome();
    if (functions_.print)
        for (const QByteArray& message : outcome.messages)
            functions_.print(message.constData(), static_cast<unsigned long>(message.size()));
    if (functions_.password) {
        char password[256] = "untouched";
        call.passwordResult =
            functions_.password(password, int(sizeof password), "Enter password: ", names[0].constData());
    }
    if (functions_.comment) {
        // A buffer full of text shows whether the callback really ends the comment at once.
        QByteArray buffer(CommentBufferSize, 'x');
        const char* answer = functions_.comment(buffer.data());
        // qstrnlen stops at CommentBufferSize, so an answer without a zero byte is cut there; a
        // null answer records an empty array.
        call.comment = answer ? QByteArray(answer, int(qstrnlen(answer, CommentBufferSize))) : QByteArray();
    }
    calls_.push_back(std::move(call));
    // The call is stored before the error is raised, so a failing call still shows in Calls().
    if (outcome.error)
        throw *outcome.error;
    return outcome.result;
}

qint32 FakeArchiver::ZpArchiveOpened(const QByteArray& zipFile, const OpenedFiles& files, quint8 level,
                                     QByteArray& messages)
{
    // The hook runs before the missing check, so it fires even while the library is set missing.
    if (whileArchiving_)
        whileArchiving_();
    raiseWhenMissing();
    Call call;
    call.count = qint32(files.size());
    call.zipFile = zipFile;
    for (const OpenedFile& file : files)
        call.names.push_back(file.path);
    call.options.level = level;
    call.options.flag(ZipOptions::JunkPaths) = 1;
    Outcome outcome = nextOutcome();
    for (const QByteArray& message : outcome.messages)
        messages += message;
    calls_.push_back(std::move(call));
    if (outcome.error)
        throw *outcome.error;
    return outcome.result;
}

FakeArchiver::Outcome FakeArchiver::nextOutcome()
{
    Outcome outcome;
    if (!outcomes_.empty()) {
        outcome = std::move(outcomes_.front());
        outcomes_.pop_front();
    }
    return outcome;
}

void FakeArchiver::raiseWhenMissing() const
{
    if (missing_)
        throw RuntimeError(rterr::FileNotFound, QStringLiteral("File not found: libzip"));
}
