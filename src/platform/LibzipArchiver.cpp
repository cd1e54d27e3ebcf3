#include "LibzipArchiver.h"

#include "ArchiveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {
// One file to store and the name it gets in the archive; a file opened by the caller has its
// descriptor and the bytes to store.
struct Source
{
    QString path;
    QString entry;
    int fd = -1;
    qint64 size = 0;
    bool kept = false;
    int deflatedFd = -1;
    qint64 deflatedSize = 0;
    quint32 crc = 0;
};

using PrintLine = std::function<void(const QString&)>;

// A zip archive without entries: the end-of-central-directory record alone.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

QString osText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString zipText(int zipError)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Stored paths may come from Windows, so "\" counts as a separator in the root folder too.
QDir rootFolder(const QByteArray& rootDir)
{
    QString root = QFile::decodeName(rootDir);
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return root.isEmpty() ? QDir::current() : QDir(root);
}

QString entryName(const QString& absolutePath, const QDir& root, bool junkPaths)
{
    const QString own = QFileInfo(absolutePath).fileName();
    if (junkPaths)
        return own;
    const QString relative = QDir::cleanPath(root.relativeFilePath(absolutePath));
    // A name outside the root would climb out of the folder the archive is unpacked into.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")))
        return own;
    return relative;
}

// Creates the archive as an empty zip with mode 0600 when it is missing: libzip keeps the mode
// of the file it replaces, so the archive is never readable by others, not even for a moment.
// Returns 0 or the OS error; `created` tells whether this call made the file.
int createEmptyArchive(const QByteArray& path, bool& created)
{
    created = false;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? 0 : errno;
    const bool written = ::write(fd, kEmptyZip, sizeof kEmptyZip) == ssize_t(sizeof kEmptyZip);
    const int err = written ? 0 : (errno ? errno : EIO);
    ::close(fd);
    if (!written) {
        ::unlink(path.constData());
        return err;
    }
    created = true;
    return 0;
}

bool isRegularFile(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

int compressionLevel(quint8 level)
{
    if (level >= '0' && level <= '9')
        return level - '0';
    return level >= 1 && level <= 9 ? level : -1;
}
// A deflate stream made beforehand, which libzip copies as it is into the entry: the stat says
// how it was compressed, its sizes and its CRC-32, so libzip neither inflates nor deflates it.
struct RawDeflate
{
    int fd;
    qint64 size;
    qint64 deflatedSize;
    quint32 crc;
    time_t mtime;
    qint64 at = 0;
    zip_error_t error{};
};

zip_int64_t readRawDeflate(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    RawDeflate& raw = *static_cast<RawDeflate*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        raw.at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 want = std::min<qint64>(qint64(length), raw.deflatedSize - raw.at);
        ssize_t n = 0;
        do
            n = want > 0 ? ::pread(raw.fd, data, size_t(want), off_t(raw.at)) : 0;
        while (n < 0 && errno == EINTR);
        if (n < 0 || (n == 0 && want > 0)) {
            zip_error_set(&raw.error, ZIP_ER_READ, n < 0 ? errno : EIO);
            return -1;
        }
        raw.at += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &raw.error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(raw.size);
        st->comp_size = zip_uint64_t(raw.deflatedSize);
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = raw.crc;
        st->mtime = raw.mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&raw.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&raw.error);
        delete &raw;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&raw.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* rawDeflateOf(zip_t* z, const Source& source)
{
    struct stat st;
    const time_t mtime = ::fstat(source.fd, &st) == 0 ? st.st_mtime : time(nullptr);
    auto* raw = new RawDeflate{source.deflatedFd, source.size, source.deflatedSize, source.crc, mtime};
    zip_error_init(&raw->error);
    zip_source_t* data = zip_source_function(z, readRawDeflate, raw);
    if (!data) {
        zip_error_fini(&raw->error);
        delete raw;
    }
    return data;
}

// What libzip reads for a source: a file opened by the caller gives exactly its first `size`
// bytes through a descriptor of its own (libzip closes it), whatever was done to it since.
zip_source_t* sourceOf(zip_t* z, const Source& source)
{
    if (source.deflatedFd >= 0)
        return rawDeflateOf(z, source);
    if (source.fd < 0)
        return zip_source_file(z, QFile::encodeName(source.path).constData(), 0, 0);
    if (source.size == 0)
        return zip_source_buffer(z, nullptr, 0, 0); // a length of 0 would mean "to the end"
    const int fd = ::fcntl(source.fd, F_DUPFD_CLOEXEC, 0);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    zip_source_t* data = zip_source_filep(z, file, 0, source.size);
    if (!data)
        std::fclose(file);
    return data;
}

// Writes the sources into the archive: libzip writes a new archive beside the old one and renames
// it over, so a failure or a kill leaves the earlier archive whole.
qint32 writeArchive(const QString& archive, const std::vector<Source>& sources, int level, bool update,
                    const PrintLine& print)
{
    const QByteArray path = QFile::encodeName(archive);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
        ::chmod(path.constData(), 0600); // an older archive may be readable by others
    bool created = false;
    auto discard = [&](zip_t* z) {
        if (z)
            zip_discard(z);
        if (created)
            ::unlink(path.constData());
    };
    if (const int err = createEmptyArchive(path, created)) {
        print(QStringLiteral("zip error: could not create ") + archive + QStringLiteral(": ") + osText(err));
        return Archiver::Create;
    }
    int zipError = 0;
    zip_t* z = OpenArchiveFile(path, ZIP_CREATE | ZIP_CHECKCONS, &zipError);
    if (!z && (zipError == ZIP_ER_NOZIP || zipError == ZIP_ER_INCONS) && isRegularFile(path)) {
        // A damaged archive would fail every backup of this name; keep it for inspection.
        const QString bad = archive + QStringLiteral(".bad");
        QFile::remove(bad);
        if (!QFile::rename(archive, bad)) {
            print(QStringLiteral("zip error: could not move aside the damaged archive ") + archive);
            return Archiver::Create;
        }
        print(QStringLiteral("zip warning: ") + archive +
              QStringLiteral(" is not a readable zip archive; moved to ") + bad);
        if (const int err = createEmptyArchive(path, created)) {
            print(QStringLiteral("zip error: could not create ") + archive + QStringLiteral(": ") +
                  osText(err));
            return Archiver::Create;
        }
        z = OpenArchiveFile(path, ZIP_CREATE | ZIP_CHECKCONS, &zipError);
    }
    if (!z) {
        print(QStringLiteral("zip error: could not open ") + archive + QStringLiteral(": ") +
              zipText(zipError));
        discard(nullptr);
        return Archiver::Create;
    }

    int unreadable = 0;
    int handled = 0;
    for (const Source& source : sources) {
        QFile probe(source.path);
        if (source.fd < 0 && !probe.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("zip warning: could not open for reading: ") + source.path);
            ++unreadable;
            continue;
        }
        probe.close();
        const QByteArray entry = source.entry.toUtf8();
        const zip_int64_t existing = zip_name_locate(z, entry.constData(), 0);
        if (source.kept && existing >= 0) {
            ++handled; // libzip copies an entry left alone as it is
            continue;
        }
        if (update && existing >= 0) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(z, zip_uint64_t(existing), 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME) &&
                QFileInfo(source.path).lastModified().toSecsSinceEpoch() <= qint64(stat.mtime)) {
                ++handled; // already up to date
                continue;
            }
        }
        zip_source_t* data = sourceOf(z, source);
        const zip_int64_t index =
            data ? zip_file_add(z, entry.constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            print(QStringLiteral("zip warning: could not add ") + source.path + QStringLiteral(": ") +
                  QString::fromLocal8Bit(zip_strerror(z)));
            ++unreadable;
            continue;
        }
        // A source deflated beforehand keeps its method: libzip takes it from the source's stat.
        if (level == 0 && source.deflatedFd < 0)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        else if (level > 0 && source.deflatedFd < 0)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level));
        print((existing >= 0 ? QStringLiteral("updating: ") : QStringLiteral("  adding: ")) + source.entry);
        ++handled;
    }
    if (handled == 0) {
        discard(z);
        return Archiver::OpenFile;
    }
    if (zip_close(z) < 0) {
        print(QStringLiteral("zip error: could not write ") + archive + QStringLiteral(": ") +
              QString::fromLocal8Bit(zip_strerror(z)));
        discard(z);
        return Archiver::Write;
    }
    return unreadable ? Archiver::OpenFile : Archiver::Ok;
}
} // namespace

qint32 LibzipArchiver::ZpInit(const ZipUserFunctions& functions)
{
    functions_ = functions;
    return 1;
}

qint32 LibzipArchiver::ZpSetOptions(const ZipOptions& options)
{
    options_ = options;
    return 1;
}

void LibzipArchiver::print(const QString& line) const
{
    if (!functions_.print)
        return;
    const QByteArray bytes = QFile::encodeName(line) + '\n';
    // Long lines go out in chunks that fit the buffer a print callback expects.
    constexpr qsizetype chunk = MessageBufferSize - 1;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const qsizetype n = std::min(chunk, bytes.size() - at);
        functions_.print(bytes.constData() + at, static_cast<unsigned long>(n));
    }
}

qint32 LibzipArchiver::ZpArchive(qint32 count, const QByteArray& zipFile, const ZipNames& names)
{
    if (count < 0 || count > MaxNames || zipFile.isEmpty()) {
        print(QStringLiteral("zip error: Invalid command arguments"));
        return Parameters;
    }
    const QString archive = QFile::decodeName(zipFile);
    const QString archiveAbsolute = QFileInfo(archive).absoluteFilePath();
    const QDir root = rootFolder(options_.rootDir);
    const bool junkPaths = options_.flag(ZipOptions::JunkPaths) != 0;
    const bool recurse = options_.flag(ZipOptions::Recurse) != 0;
    const bool update = options_.flag(ZipOptions::Update) != 0;

    std::vector<Source> sources;
    auto addSource = [&](const QString& path) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (absolute == archiveAbsolute)
            return; // the archive never stores itself
        sources.push_back({absolute, entryName(absolute, root, junkPaths)});
    };
    for (int i = 0; i < count; ++i) {
        const QString name = QFile::decodeName(names[i]);
        const QFileInfo info(name.isEmpty() ? QString() : root.absoluteFilePath(name));
        if (!name.isEmpty() && recurse && info.isDir()) {
            QDirIterator files(info.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::System,
                               QDirIterator::Subdirectories);
            while (files.hasNext())
                addSource(files.next());
        } else if (!name.isEmpty() && info.isFile()) {
            addSource(info.absoluteFilePath());
        } else {
            print(QStringLiteral("zip warning: name not matched: ") + name);
        }
    }
    if (sources.empty()) {
        print(QStringLiteral("zip error: Nothing to do! (") + archive + QLatin1Char(')'));
        return NothingToDo;
    }

    return writeArchive(archive, sources, compressionLevel(options_.level), update,
                        [this](const QString& line) { print(line); });
}

qint32 LibzipArchiver::ZpArchiveOpened(const QByteArray& zipFile, const OpenedFiles& files, quint8 level,
                                       QByteArray& messages)
{
    const PrintLine print = [&messages](const QString& line) { messages += QFile::encodeName(line) + '\n'; };
    if (zipFile.isEmpty()) {
        print(QStringLiteral("zip error: Invalid command arguments"));
        return Parameters;
    }
    const QString archive = QFile::decodeName(zipFile);
    std::vector<Source> sources;
    for (const OpenedFile& file : files) {
        const QString path = QFile::decodeName(file.path);
        if (file.fd < 0)
            print(QStringLiteral("zip warning: name not matched: ") + path);
        else
            sources.push_back({path, QFileInfo(path).fileName(), file.fd, file.size, file.kept,
                               file.deflatedFd, file.deflatedSize, file.crc});
    }
    if (sources.empty()) {
        print(QStringLiteral("zip error: Nothing to do! (") + archive + QLatin1Char(')'));
        return NothingToDo;
    }
    return writeArchive(archive, sources, compressionLevel(level), false, print);
}
