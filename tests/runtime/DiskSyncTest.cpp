#include "runtime/DiskSync.h"
#include "SyncWatch.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// A file of `bytes` written, on the disk and read back, so that all of it is in the page cache.
void writeReadBack(const QString& path, qsizetype bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(bytes, 'x')), bytes);
    ASSERT_TRUE(f.flush());
    ASSERT_EQ(::fsync(int(f.handle())), 0);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    while (!f.read(1 << 20).isEmpty()) {
    }
}

// How many of the file's pages are in the page cache.
qsizetype cachedPages(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(size_t((size + page - 1) / page));
    qsizetype count = 0;
    if (map != MAP_FAILED && ::mincore(map, size_t(size), resident.data()) == 0)
        for (const unsigned char r : resident)
            count += r & 1;
    if (map != MAP_FAILED)
        ::munmap(map, size_t(size));
    return count;
}

TEST(DiskSyncTest, RenameSyncsTheFileBeforeItTakesTheNameAndTheFolderAfter)
{
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new name");
        TempProgramFolder folder;
        if (replacing)
            folder.write("target", "old");
        folder.write("temp", "new");
        SyncWatch watch(folder.file("target"), "new");
        EXPECT_TRUE(DiskSync::Rename(folder.file("temp"), folder.file("target")));
        EXPECT_EQ(watch.Steps(), "file:old folder:new");
        EXPECT_FALSE(QFile::exists(folder.file("temp")));
    }
}

TEST(DiskSyncTest, RenameOfAMissingFileFailsAndLeavesTheTargetAlone)
{
    TempProgramFolder folder;
    folder.write("target", "old");
    SyncWatch watch(folder.file("target"));
    errno = 0;
    EXPECT_FALSE(DiskSync::Rename(folder.file("gone"), folder.file("target")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(folder.read("target"), QByteArray("old"));
    EXPECT_EQ(watch.Steps(), "");
}

// The old file of a large write goes out of the page cache before the new one comes in; a small
// one, cheap to keep, stays.
TEST(DiskSyncTest, DropCachedEmptiesTheCacheOfALargeFileOnly)
{
    TempProgramFolder folder;
    const QString large = folder.file("large");
    const QString small = folder.file("small");
    writeReadBack(large, 32 << 20);
    writeReadBack(small, 1 << 20);
    if (cachedPages(large) == 0)
        GTEST_SKIP() << "this file system keeps nothing in the page cache";
    DiskSync::DropCached(large);
    DiskSync::DropCached(small);
    DiskSync::DropCached(folder.file("missing"));
    EXPECT_EQ(cachedPages(large), 0);
    EXPECT_GT(cachedPages(small), 0);
    EXPECT_EQ(QFile(large).size(), 32 << 20);
}

} // namespace
