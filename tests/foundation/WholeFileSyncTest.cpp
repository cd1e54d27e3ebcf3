#include "SyncWatch.h"
#include "TempProgramFolder.h"
#include "foundation/ChosenFile.h"
#include "foundation/PipedFileWriter.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "runtime/Value.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each whole-file write of the foundation: it writes "target" in the folder.
struct Writer
{
    const char* name;
    std::function<void(const TempProgramFolder&)> write;
};

const Writer kWriters[] = {
    {"WriteWholeFile", [](const TempProgramFolder& f) { WriteWholeFile(f.file("target"), "new bytes"); }},
    {"WriteWholeFile for the usual readers",
     [](const TempProgramFolder& f) { WriteWholeFile(f.file("target"), "new bytes", Readers::Usual); }},
    {"WholeFileWriter",
     [](const TempProgramFolder& f) {
         WholeFileWriter writer(f.file("target"));
         writer.Write("new ");
         writer.Write("bytes");
         writer.Commit();
     }},
    {"PipedFileWriter",
     [](const TempProgramFolder& f) {
         WholeFileWriter file(f.file("target"));
         PipedFileWriter writer(file);
         QByteArray piece("new ");
         writer.Write(piece);
         piece = "bytes";
         writer.Write(piece);
         writer.Commit();
     }},
    {"ChosenFile", [](const TempProgramFolder& f) { ChosenFile::Write(f.file("target"), "new bytes"); }},
    {"WriteTextFile",
     [](const TempProgramFolder& f) { Files().WriteTextFile(f.file("target"), "new text"); }},
    {"SaveSettings",
     [](const TempProgramFolder& f) {
         cSHAREDSettings settings;
         settings.StoreSetting(QStringLiteral("Key"), Value(QStringLiteral("new")));
         settings.SaveSettings(f.file("target"));
     }},
    {"CopyFile",
     [](const TempProgramFolder& f) {
         f.write("source", "copied bytes");
         Files().CopyFile(f.file("source"), f.file("target"));
     }},
};

// The new file reaches the disk before it takes the old one's name, and its folder entry after:
// a power cut leaves the old file or the new one, never an empty file under the name.
TEST(WholeFileSyncTest, EveryWholeFileWriteSyncsTheFileBeforeTheRenameAndTheFolderAfter)
{
    for (const bool replacing : {false, true}) {
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(std::string(writer.name) + (replacing ? ", replacing" : ", new file"));
            TempProgramFolder folder;
            if (replacing)
                folder.write("target", "old bytes");
            SyncWatch watch(folder.file("target"));
            writer.write(folder);
            EXPECT_EQ(watch.Steps(), "file:old folder:new");
        }
    }
}

unsigned modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
}

// The user's own files are the user's alone, new or rewritten; only a file written for others to
// read gets the mode new files usually get, or keeps the one it had.
TEST(WholeFileSyncTest, EveryWholeFileWriteIsReadableByItsOwnerAloneUnlessAskedOtherwise)
{
    const mode_t previousMask = ::umask(022);
    for (const bool replacing : {false, true}) {
        for (const Writer& writer : kWriters) {
            const std::string name = writer.name;
            SCOPED_TRACE(name + (replacing ? ", replacing" : ", new file"));
            TempProgramFolder folder;
            if (replacing) {
                folder.write("target", "old bytes");
                ::chmod(QFile::encodeName(folder.file("target")).constData(), 0640);
            }
            writer.write(folder);
            const unsigned usual = replacing ? 0640u : 0644u;
            // A copy is no file of the program's own making; a file the user named (an export) is
            // meant for elsewhere and gets what any program's "save as" gives it.
            if (name == "CopyFile" || name == "ChosenFile") {
                if (name == "ChosenFile") {
                    EXPECT_EQ(modeOf(folder.file("target")), usual | (replacing ? 0200u : 0u));
                }
                continue;
            }
            EXPECT_EQ(modeOf(folder.file("target")), name.find("usual") != std::string::npos ? usual : 0600u);
        }
    }
    ::umask(previousMask);
}

} // namespace
