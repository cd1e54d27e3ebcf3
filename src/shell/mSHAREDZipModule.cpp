#include "mSHAREDZipModule.h"

#include "foundation/Trap.h"
#include "foundation/cSHAREDDelay.h"

#include <QFile>
#include <cstring>

namespace mSHAREDZipModule {
namespace {
constexpr const char* kModule = "mSHAREDZipModule";

// Kept as bytes: a message may arrive in chunks that split a character.
QByteArray messages;
bool archiving = false;

cSHAREDDelay& delay()
{
    static cSHAREDDelay instance;
    return instance;
}
} // namespace

QString ZipMessages()
{
    return QFile::decodeName(messages);
}

qint32 ZipFiles(qint32 count, const QString& zipFileName, const Archiver::ZipNames& names, qint16 ignorePath,
                qint16 recurse, qint16 update, const QString& rootDirectory)
{
    // The messages and the records are program-wide, and the print callback pumps messages,
    // so a backup started from a handler must not run inside this one.
    if (archiving) {
        const RuntimeError busy(rterr::FileAlreadyOpen, QStringLiteral("Archiver already in use"));
        AddTrailEntry(busy, "ZipFiles", kModule);
        return busy.Number();
    }
    archiving = true;
    struct Release
    {
        ~Release() { archiving = false; }
    } release;

    messages.clear();
    Archiver::ZipUserFunctions functions;
    functions.print = &ZipMessageCallback;
    functions.password = &ZipPasswordCallback;
    functions.comment = &ZipCommentCallback;
    functions.service = nullptr;

    Archiver::ZipOptions options;
    options.flag(Archiver::ZipOptions::JunkPaths) = ignorePath;
    options.flag(Archiver::ZipOptions::Recurse) = recurse;
    options.flag(Archiver::ZipOptions::Update) = update;
    options.level = 0;
    // Linux file names are case-sensitive: the root folder goes over as it is.
    options.rootDir = QFile::encodeName(rootDirectory);

    // A failing step ends the call: archiving with options or callbacks that did not arrive
    // could store the wrong names, and a library that is not there fails every step.
    try {
        Archiver& archiver = Archiver::Instance();
        archiver.ZpInit(functions);
        archiver.ZpSetOptions(options);
        return archiver.ZpArchive(count, QFile::encodeName(zipFileName), names);
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        AddTrailEntry(error, "ZipFiles", kModule);
        return error.Number() != 0 ? error.Number() : qint32(Archiver::Logic);
    }
}

int ZipMessageCallback(const char* buffer, unsigned long length)
{
    try {
        if (buffer && length > 0) {
            const void* zero = std::memchr(buffer, 0, length);
            const qsizetype n = zero ? static_cast<const char*>(zero) - buffer : qsizetype(length);
            messages.append(buffer, n);
        }
        delay().RegularDoEvents();
    } catch (...) {
        // The archiver is mid-work; a message lost is better than an archive left half-written.
    }
    return 0;
}

int ZipPasswordCallback(char*, int, const char*, const char*)
{
    return 1;
}

char* ZipCommentCallback(char* buffer)
{
    if (buffer)
        buffer[0] = '\0';
    return buffer;
}

} // namespace mSHAREDZipModule
