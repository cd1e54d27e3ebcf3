#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <vector>

// The zip archiver behind the backups. A caller registers its callbacks (ZpInit), sets the
// options of the next call (ZpSetOptions) and archives up to 100 names per call (ZpArchive).
// Paths and names cross the interface as 8-bit bytes in the file-name encoding.
class Archiver
{
public:
    static constexpr int MaxNames = 100;
    // Size of the buffers the archiver hands to the print and comment callbacks.
    static constexpr int MessageBufferSize = 4097;
    static constexpr int CommentBufferSize = 4097;

    // The callbacks the archiver may call while it works; any of them may be missing.
    struct ZipUserFunctions
    {
        // A printed message: exactly `length` bytes at `buffer`, not necessarily NUL-ended.
        using Print = int (*)(const char* buffer, unsigned long length);
        // Asks for a password for `name` into `buffer` of `size` bytes; 1 declines.
        using Password = int (*)(char* buffer, int size, const char* prompt, const char* name);
        // Asks for the archive comment in a buffer of CommentBufferSize bytes; returns it.
        using Comment = char* (*)(char* buffer);
        using Service = int (*)(const char* name, unsigned long size);

        Print print = nullptr;
        Password password = nullptr;
        Comment comment = nullptr;
        Service service = nullptr;
    };

    // Flags numbered 1 to 27, the compression level, a date and the root folder.
    struct ZipOptions
    {
        static constexpr int FlagCount = 27;
        static constexpr int JunkPaths = 13; // store names without their folders
        static constexpr int Recurse = 14;   // a folder name adds the files below it
        static constexpr int Update = 19;    // replace an entry only by a newer file

        qint32& flag(int number) { return flags.at(number - 1); }
        qint32 flag(int number) const { return flags.at(number - 1); }

        std::array<qint32, FlagCount> flags{};
        // 0 asks for the archiver's default; 1 to 9 (or '0' to '9') pick a level.
        quint8 level = 0;
        QByteArray date;
        // Relative names are taken from here, and stored names are relative to it.
        QByteArray rootDir;
    };

    using ZipNames = std::array<QByteArray, MaxNames>;

    // A file the caller opened, archived under its own name with the `size` bytes it held when
    // opened: the program replaces its files by rename and only appends to its log, so an open
    // file keeps those bytes while the program goes on.
    struct OpenedFile
    {
        QByteArray path;
        int fd = -1;
        qint64 size = 0;
        // The archive already holds these bytes under the file's name: its entry is kept as it
        // is, copied without being compressed again.
        bool kept = false;
        // Its entry's deflated bytes made beforehand, written as they are: a raw deflate stream of
        // `deflatedSize` bytes in the open file `deflatedFd`, whose inflated bytes have CRC-32 `crc`.
        int deflatedFd = -1;
        qint64 deflatedSize = 0;
        quint32 crc = 0;
    };
    using OpenedFiles = std::vector<OpenedFile>;

    // Results of ZpArchive, numbered as Info-ZIP's zip numbers them; only 0 means success.
    enum Code : qint32 {
        Ok = 0,
        Memory = 4,
        Logic = 5,
        NothingToDo = 12, // no name matched a file
        Write = 14,       // the archive could not be written
        Create = 15,      // the archive could not be opened or created
        Parameters = 16,
        OpenFile = 18, // a listed file could not be read; the others were archived
    };

    virtual ~Archiver() = default;

    // The results of the first two are informational only; callers ignore them.
    virtual qint32 ZpInit(const ZipUserFunctions& functions) = 0;
    virtual qint32 ZpSetOptions(const ZipOptions& options) = 0;
    // Writes or updates the archive with the first `count` names; 0 when it was written.
    virtual qint32 ZpArchive(qint32 count, const QByteArray& zipFile, const ZipNames& names) = 0;
    // Writes or updates the archive with files opened beforehand, each stored without its folder
    // at `level` (as in ZipOptions). Safe on a thread of its own: it uses no callback and no
    // option set by the calls above; what it would print is appended to `messages`.
    virtual qint32 ZpArchiveOpened(const QByteArray& zipFile, const OpenedFiles& files, quint8 level,
                                   QByteArray& messages) = 0;

    // The program-wide archiver: libzip unless a test installed another (nullptr restores it).
    static Archiver& Instance();
    static void SetInstance(Archiver* archiver);
    // The archiver a caller installed, or nullptr while the libzip one is in use.
    static Archiver* Installed();
};
