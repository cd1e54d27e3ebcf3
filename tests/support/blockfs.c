// A file system for tests that shows a backing folder and, while a control file exists, holds every
// look, listing, open, read and write until the file is gone, as a share whose server stopped does.
// A control file that holds a path (as "/name" in the mount) holds only the calls on that path.
// While CONTROL.failing names a path, looks at that path fail with an I/O error, as they do on a
// share whose server has gone while the mount stays. While CONTROL.slow holds a number, each read
// and write call takes that many microseconds more for each KiB it moves, as on a slow disk or line
// that still answers. While CONTROL.refusing holds an error number, every change (a create, write,
// rename, removal, open for writing) fails with it, as on a share that is read-only or full.
//   zov_blockfs BACKING CONTROL MOUNTPOINT [FUSE-OPTIONS...]
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static const char* backing;
static const char* control;

// The backing path of a path in the mount; a path too long is refused as the kernel would.
static int real(char out[PATH_MAX], const char* path)
{
    return snprintf(out, PATH_MAX, "%s%s", backing, path) < PATH_MAX ? 0 : -ENAMETOOLONG;
}

#define REAL(var, path)                                                                                      \
    char var[PATH_MAX];                                                                                      \
    if (real(var, path) != 0)                                                                                \
    return -ENAMETOOLONG

static int answer(int rc)
{
    return rc < 0 ? -errno : rc;
}

// Holds the caller while the control file exists and names this path, or names none.
static void hold(const char* path)
{
    for (;;) {
        char only[PATH_MAX] = "";
        FILE* f = fopen(control, "r");
        if (!f)
            return;
        const int named = fgets(only, sizeof only, f) != NULL && only[0] != '\0';
        fclose(f);
        if (named && strcmp(only, path) != 0)
            return;
        usleep(20000);
    }
}

// Whether CONTROL.failing names this path.
static int failing(const char* path)
{
    char name[PATH_MAX], only[PATH_MAX] = "";
    if (snprintf(name, sizeof name, "%s.failing", control) >= PATH_MAX)
        return 0;
    FILE* f = fopen(name, "r");
    if (!f)
        return 0;
    const int named = fgets(only, sizeof only, f) != NULL;
    fclose(f);
    return named && strcmp(only, path) == 0;
}

// Waits as long as CONTROL.slow says for `size` bytes, if it is there.
static void pace(size_t size)
{
    char name[PATH_MAX];
    if (snprintf(name, sizeof name, "%s.slow", control) >= PATH_MAX)
        return;
    FILE* f = fopen(name, "r");
    if (!f)
        return;
    long micros = 0;
    if (fscanf(f, "%ld", &micros) != 1)
        micros = 0;
    fclose(f);
    if (micros > 0)
        usleep((useconds_t)(micros * (long)(size / 1024 + 1)));
}

// The error number CONTROL.refusing holds, 0 while there is none.
static int refusing(void)
{
    char name[PATH_MAX];
    if (snprintf(name, sizeof name, "%s.refusing", control) >= PATH_MAX)
        return 0;
    FILE* f = fopen(name, "r");
    if (!f)
        return 0;
    int err = 0;
    if (fscanf(f, "%d", &err) != 1)
        err = 0;
    fclose(f);
    return err > 0 ? err : 0;
}

#define REFUSE()                                                                                             \
    if (refusing())                                                                                          \
    return -refusing()

static void* init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    // Every call reaches this program: nothing the kernel keeps answers in its place.
    cfg->use_ino = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    return NULL;
}

static int getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    hold(path);
    if (failing(path))
        return -EIO;
    REAL(p, path);
    return answer(lstat(p, st));
}

static int readdir_(const char* path, void* buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info* fi,
                    enum fuse_readdir_flags flags)
{
    (void)off, (void)fi, (void)flags;
    hold(path);
    REAL(p, path);
    DIR* dir = opendir(p);
    if (!dir)
        return -errno;
    for (struct dirent* d; (d = readdir(dir)) != NULL;) {
        struct stat st = {.st_ino = d->d_ino, .st_mode = (mode_t)d->d_type << 12};
        if (fill(buf, d->d_name, &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int open_(const char* path, struct fuse_file_info* fi)
{
    hold(path);
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC))
        REFUSE();
    REAL(p, path);
    const int fd = open(p, fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    hold(path);
    REFUSE();
    REAL(p, path);
    const int fd = open(p, fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int read_(const char* path, char* buf, size_t size, off_t off, struct fuse_file_info* fi)
{
    hold(path);
    pace(size);
    return answer((int)pread((int)fi->fh, buf, size, off));
}

static int write_(const char* path, const char* buf, size_t size, off_t off, struct fuse_file_info* fi)
{
    hold(path);
    pace(size);
    REFUSE();
    return answer((int)pwrite((int)fi->fh, buf, size, off));
}

static int release(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int fsync_(const char* path, int datasync, struct fuse_file_info* fi)
{
    (void)path;
    return answer(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int readlink_(const char* path, char* buf, size_t size)
{
    REAL(p, path);
    const ssize_t n = readlink(p, buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int mkdir_(const char* path, mode_t mode)
{
    REFUSE();
    REAL(p, path);
    return answer(mkdir(p, mode));
}

static int unlink_(const char* path)
{
    REFUSE();
    REAL(p, path);
    return answer(unlink(p));
}

static int rmdir_(const char* path)
{
    REFUSE();
    REAL(p, path);
    return answer(rmdir(p));
}

static int symlink_(const char* to, const char* path)
{
    REFUSE();
    REAL(p, path);
    return answer(symlink(to, p));
}

static int rename_(const char* from, const char* to, unsigned int flags)
{
    REFUSE();
    REAL(a, from);
    REAL(b, to);
    return answer(renameat2(AT_FDCWD, a, AT_FDCWD, b, flags));
}

static int link_(const char* from, const char* to)
{
    REFUSE();
    REAL(a, from);
    REAL(b, to);
    return answer(link(a, b));
}

static int chmod_(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    (void)fi;
    REAL(p, path);
    return answer(chmod(p, mode));
}

static int chown_(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    (void)fi;
    REAL(p, path);
    return answer(lchown(p, uid, gid));
}

static int truncate_(const char* path, off_t size, struct fuse_file_info* fi)
{
    REFUSE();
    if (fi)
        return answer(ftruncate((int)fi->fh, size));
    REAL(p, path);
    return answer(truncate(p, size));
}

static int utimens_(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    (void)fi;
    REAL(p, path);
    return answer(utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW));
}

static int statfs_(const char* path, struct statvfs* st)
{
    REAL(p, path);
    return answer(statvfs(p, st));
}

static const struct fuse_operations operations = {
    .init = init,
    .getattr = getattr,
    .readdir = readdir_,
    .open = open_,
    .create = create,
    .read = read_,
    .write = write_,
    .release = release,
    .fsync = fsync_,
    .readlink = readlink_,
    .mkdir = mkdir_,
    .unlink = unlink_,
    .rmdir = rmdir_,
    .symlink = symlink_,
    .rename = rename_,
    .link = link_,
    .chmod = chmod_,
    .chown = chown_,
    .truncate = truncate_,
    .utimens = utimens_,
    .statfs = statfs_,
};

int main(int argc, char* argv[])
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s BACKING CONTROL MOUNTPOINT [FUSE-OPTIONS...]\n", argv[0]);
        return 2;
    }
    backing = realpath(argv[1], NULL);
    control = argv[2];
    if (!backing) {
        perror(argv[1]);
        return 2;
    }
    // fuse_main sees: the program, the mount point, in the foreground, then the options given.
    char** args = calloc((size_t)argc + 1, sizeof *args);
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[3];
    args[n++] = "-f";
    for (int i = 4; i < argc; ++i)
        args[n++] = argv[i];
    return fuse_main(n, args, &operations, NULL);
}
