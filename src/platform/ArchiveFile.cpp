/*
 * Serves one archive path to libzip as a source: reads come from the existing file by pread at a
 * tracked offset, and writes go to a new file beside it that is synced, closed and renamed over
 * the old one at commit, with the folder synced after. OpenArchiveFile creates the source state
 * and opens the archive from it, and the source frees that state through ZIP_SOURCE_FREE. Each
 * failure stores a ZIP_ER_ code and errno, which libzip reads back through ZIP_SOURCE_ERROR.
 */
#include "ArchiveFile.h"

#include "runtime/DiskSync.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The archive as a libzip source: read from its file, written to a new file beside it that
// takes its name at commit.
struct ArchiveFile
{
    QByteArray path;
    QString name; // the path as the sync steps name it
    zip_error_t error;
    int in = -1;
    // Read position of the source; pread leaves the descriptor's own offset alone, so libzip's
    // seeks and reads move only this.
    zip_uint64_t offset = 0;
    // Name of the temporary archive while a write is open, empty otherwise; dropTemp unlinks only
    // a non-empty name.
    QByteArray temp;
    int out = -1;

    // Records the failure for ZIP_SOURCE_ERROR and returns -1, libzip's failure value; err
    // defaults to the current errno, so it must be called before anything else can change errno.
    zip_int64_t fail(int zipCode, int err = errno)
    {
        zip_error_set(&error, zipCode, err);
        return -1;
    }

    // Abandons an unfinished write: the temporary file is closed and unlinked and the old archive
    // stays as it was; both fields are reset, so a second call does nothing.
    void dropTemp()
    {
        if (out >= 0)
            ::close(out);
        out = -1;
        if (!temp.isEmpty())
            ::unlink(temp.constData());
        temp.clear();
    }

    zip_int64_t stat(void* data, zip_uint64_t length)
    {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st)
            return -1;
        struct stat file;
        // Stat goes by the path, not the open descriptor, so it answers before ZIP_SOURCE_OPEN
        // too.
        if (::stat(path.constData(), &file) != 0)
            return fail(ZIP_ER_READ); // ENOENT here lets ZIP_CREATE start a new archive
        zip_stat_init(st);
        st->size = zip_uint64_t(file.st_size);
        st->mtime = file.st_mtime;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        zip_uint64_t got = 0;
        while (got < length) {
            const ssize_t n =
                ::pread(in, static_cast<char*>(data) + got, size_t(length - got), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(ZIP_ER_READ);
            // End of file: the bytes read so far are returned, and 0 tells libzip the data has
            // ended.
            if (n == 0)
                break;
            got += zip_uint64_t(n);
            offset += zip_uint64_t(n);
        }
        return zip_int64_t(got);
    }

    zip_int64_t seek(void* data, zip_uint64_t length)
    {
        struct stat file;
        if (::fstat(in, &file) != 0)
            return fail(ZIP_ER_SEEK);
        // Applies libzip's offset and whence against the file's size and rejects a position
        // outside it; for example SEEK_END with -22 on a 1000-byte file gives 978.
        const zip_int64_t at =
            zip_source_seek_compute_offset(offset, zip_uint64_t(file.st_size), data, length, &error);
        if (at < 0)
            return -1;
        offset = zip_uint64_t(at);
        return 0;
    }

    zip_int64_t beginWrite()
    {
        // The new archive keeps the mode of the old one.
        struct stat file;
        const mode_t mode = ::stat(path.constData(), &file) == 0 ? (file.st_mode & 07777) : 0600;
        temp = path + ".XXXXXX";
        // mkostemp fills the six X characters in place, so temp then names the created file; that
        // file starts as 0600, hence the fchmod that follows.
        out = ::mkostemp(temp.data(), O_CLOEXEC);
        if (out < 0) {
            temp.clear();
            return fail(ZIP_ER_TMPOPEN);
        }
        ::fchmod(out, mode);
        return 0;
    }

    zip_int64_t write(const void* data, zip_uint64_t length)
    {
        const auto* p = static_cast<const char*>(data);
        zip_uint64_t left = length;
        while (left > 0) {
            const ssize_t n = ::write(out, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            // A write that returns 0 would loop forever, so it fails with ENOSPC.
            if (n <= 0)
                return fail(ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
            p += n;
            left -= zip_uint64_t(n);
        }
        return zip_int64_t(length);
    }

    zip_int64_t seekWrite(void* data, zip_uint64_t length)
    {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
        if (!args)
            return -1;
        if (::lseek(out, off_t(args->offset), args->whence) < 0)
            return fail(ZIP_ER_SEEK);
        return 0;
    }

    zip_int64_t tellWrite()
    {
        const off_t at = ::lseek(out, 0, SEEK_CUR);
        return at < 0 ? fail(ZIP_ER_TELL) : zip_int64_t(at);
    }

    zip_int64_t commitWrite()
    {
        // The bytes reach the disk before the rename, so the archive's name never points at data a
        // crash could lose; any failure here leaves the old archive in place.
        if (!DiskSync::File(out, name)) {
            const int err = errno;
            dropTemp();
            return fail(ZIP_ER_WRITE, err);
        }
        const int closed = ::close(out);
        // Reset before the check, so dropTemp does not close the descriptor a second time.
        out = -1;
        if (closed != 0) {
            const int err = errno;
            dropTemp();
            return fail(ZIP_ER_CLOSE, err);
        }
        if (std::rename(temp.constData(), path.constData()) != 0) {
            const int err = errno;
            dropTemp();
            return fail(ZIP_ER_RENAME, err);
        }
        // The temporary name is now the archive's, so it is cleared and the destructor's dropTemp
        // has nothing left to unlink.
        temp.clear();
        DiskSync::FolderOf(name);
        return 0;
    }

    zip_int64_t remove()
    {
        if (::unlink(path.constData()) != 0)
            return fail(ZIP_ER_REMOVE);
        DiskSync::FolderOf(name);
        return 0;
    }

    zip_int64_t run(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            in = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            offset = 0;
            return in < 0 ? fail(ZIP_ER_OPEN) : 0;
        case ZIP_SOURCE_READ:
            return read(data, length);
        case ZIP_SOURCE_CLOSE:
            if (in >= 0)
                ::close(in);
            in = -1;
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            // Nothing may use this object after this line.
            delete this;
            return 0;
        case ZIP_SOURCE_SEEK:
            return seek(data, length);
        case ZIP_SOURCE_TELL:
            return zip_int64_t(offset);
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            return write(data, length);
        case ZIP_SOURCE_SEEK_WRITE:
            return seekWrite(data, length);
        case ZIP_SOURCE_TELL_WRITE:
            return tellWrite();
        case ZIP_SOURCE_COMMIT_WRITE:
            return commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            dropTemp();
            return 0;
        case ZIP_SOURCE_REMOVE:
            return remove();
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            // No system call failed, so no errno goes with the code.
            return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    ~ArchiveFile()
    {
        if (in >= 0)
            ::close(in);
        dropTemp();
        zip_error_fini(&error);
    }
};

zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<ArchiveFile*>(self)->run(data, length, command);
}

} // namespace

zip_t* OpenArchiveFile(const QByteArray& path, int flags, int* zipError)
{
    // Owned here until the source exists; from then on the source owns it and frees it through
    // ZIP_SOURCE_FREE.
    auto* file = new ArchiveFile;
    file->path = path;
    file->name = QFile::decodeName(path);
    zip_error_init(&file->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(callback, file, &error);
    if (!source) {
        delete file;
        *zipError = zip_error_code_zip(&error);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (!archive) {
        zip_source_free(source); // frees the file too
        *zipError = zip_error_code_zip(&error);
    }
    zip_error_fini(&error);
    return archive;
}
