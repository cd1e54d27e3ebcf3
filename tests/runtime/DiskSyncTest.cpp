#include "runtime/DiskSync.h"
#include "SyncWatch.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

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

} // namespace
