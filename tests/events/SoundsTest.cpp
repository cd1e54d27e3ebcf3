/*
 * Tests clsSounds, which maps event IDs to sound file paths listed in EventWavs.ini in the data
 * folder and falls back to a default sound. Each test prepares the list file or the settings
 * through the fixture's folder and settings, builds a clsSounds on ctx, and checks both the
 * lookups and the exact bytes written back. A second clsSounds built after a change reads the file
 * again, which shows that the change reached the disk and not only memory.
 */
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "events/clsSounds.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Cp1252.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class SoundsTest : public EventsTestBase
{
protected:
    // The raw bytes are returned so that tests compare line ends and encoding exactly.
    QByteArray list() const { return folder.read("EventWavs.ini"); }
    // This is the path expected whenever no entry matches and the WavFile setting names no
    // existing file.
    QString defaultSound() const { return folder.file("alarm.wav"); }
};

TEST_F(SoundsTest, WithoutAListEveryIDGetsTheDefaultAndTheFirstEntryCreatesTheFile)
{
    clsSounds sounds(ctx);
    EXPECT_EQ(sounds.GetWavName("000001"), defaultSound());
    EXPECT_FALSE(sounds.IsListed("000001"));
    // Lookups alone never create the list file; only the first entry does.
    EXPECT_FALSE(QFile::exists(folder.file("EventWavs.ini")));

    sounds.AddorChange("000001", "/snd/a.wav");
    EXPECT_EQ(list(), "000001,/snd/a.wav\r\n");
    // A fresh instance reads the file, proving the entry was written and not just kept in memory.
    clsSounds again(ctx);
    EXPECT_EQ(again.GetWavName("000001"), "/snd/a.wav");
}

TEST_F(SoundsTest, TheDefaultIsTheWavFileSettingWhenThatFileExists)
{
    folder.write("bell.wav", "RIFF");
    struct Case
    {
        QString setting;
        QString expected;
    };
    // There are three cases: an empty setting gives the default, the existing bell.wav gives
    // itself, and gone.wav, which is never written, gives the default.
    for (const Case& c : {Case{"", defaultSound()}, Case{folder.file("bell.wav"), folder.file("bell.wav")},
                          Case{folder.file("gone.wav"), defaultSound()}}) {
        SCOPED_TRACE(c.setting.toStdString());
        settings.sSet("WavFile", c.setting);
        // A new clsSounds is built for each case, so nothing from the previous setting carries
        // over.
        EXPECT_EQ(clsSounds(ctx).GetWavName("000001"), c.expected);
    }
}

TEST_F(SoundsTest, IDsMatchRegardlessOfCaseAndSurroundingBlanks)
{
    folder.write("EventWavs.ini", " Ab12 ,/snd/a.wav\r\n");
    clsSounds sounds(ctx);
    // The stored ID " Ab12 " is matched after trimming blanks on both sides and ignoring case.
    for (const QString& id : {QString("Ab12"), QString("AB12"), QString("  ab12")})
        EXPECT_EQ(sounds.GetWavName(id), "/snd/a.wav") << id.toStdString();
    // A shorter ID, a longer ID and an empty ID all miss, so the whole ID must match.
    for (const QString& id : {QString("Ab1"), QString("Ab123"), QString("")})
        EXPECT_EQ(sounds.GetWavName(id), defaultSound()) << id.toStdString();
}

TEST_F(SoundsTest, LinesThatAreNoEntriesAreNeverFound)
{
    // The file holds a line without a comma, a blank line and an entry with an empty ID; none of
    // them counts as an entry.
    folder.write("EventWavs.ini", "000001\r\n\r\n,/snd/nameless.wav\r\n");
    clsSounds sounds(ctx);
    EXPECT_FALSE(sounds.IsListed("000001"));
    EXPECT_EQ(sounds.GetWavName("000001"), defaultSound());
    EXPECT_FALSE(sounds.IsListed(""));
}

TEST_F(SoundsTest, ChangingOrDeletingKeepsEveryOtherLineInPlace)
{
    folder.write("EventWavs.ini", "1,/a.wav\r\n2,/b.wav\r\n3,/c.wav\r\n");
    clsSounds sounds(ctx);
    sounds.AddorChange("2", "/new.wav");
    EXPECT_EQ(list(), "1,/a.wav\r\n2,/new.wav\r\n3,/c.wav\r\n");

    sounds.Delete("1");
    // The deleted entry leaves an empty line behind, so every other line keeps its position.
    EXPECT_EQ(list(), "\r\n2,/new.wav\r\n3,/c.wav\r\n");
    EXPECT_EQ(sounds.GetWavName("1"), defaultSound());
    EXPECT_EQ(clsSounds(ctx).GetWavName("3"), "/c.wav");

    // Deleting an unknown ID leaves the file byte for byte unchanged.
    sounds.Delete("unknown");
    EXPECT_EQ(list(), "\r\n2,/new.wav\r\n3,/c.wav\r\n");
}

TEST_F(SoundsTest, ALastLineWithoutItsLineEndIsAnEntryAndStaysSeparate)
{
    folder.write("EventWavs.ini", "1,/a.wav\r\n2,/b.wav");
    clsSounds sounds(ctx);
    EXPECT_EQ(sounds.GetWavName("2"), "/b.wav");
    sounds.AddorChange("3", "/c.wav");
    // A line end is added to the open last line before appending, so "2,/b.wav" and the new entry
    // stay separate.
    EXPECT_EQ(list(), "1,/a.wav\r\n2,/b.wav\r\n3,/c.wav\r\n");
}

TEST_F(SoundsTest, PathsKeepTheirCommasAndWindows1252Characters)
{
    // Only the first comma splits the ID from the path; the path's single byte is read as
    // Windows-1252.
    folder.write("EventWavs.ini", "7,C:\\Sounds\\Caf\xE9, loud.wav\r\n");
    clsSounds sounds(ctx);
    EXPECT_EQ(sounds.GetWavName("7"), QString::fromUtf8("C:\\Sounds\\Café, loud.wav"));

    sounds.AddorChange("8", QString::fromUtf8("/snd/Ärger.wav"));
    // The new path is written in the same single-byte encoding.
    EXPECT_EQ(list(), "7,C:\\Sounds\\Caf\xE9, loud.wav\r\n8,/snd/\xC4rger.wav\r\n");
}

TEST_F(SoundsTest, TheListLivesInTheDataFolder)
{
    QDir(folder.path()).mkdir("data");
    settings.sSet("DataPath", folder.file("data"));
    clsSounds sounds(ctx);
    EXPECT_EQ(sounds.EventWavsFilename(), folder.file("data/EventWavs.ini"));
    sounds.AddorChange("1", "/a.wav");
    EXPECT_EQ(folder.read("data/EventWavs.ini"), "1,/a.wav\r\n");
    // Nothing is written to the program folder once DataPath is set.
    EXPECT_FALSE(QFile::exists(folder.file("EventWavs.ini")));
}

TEST_F(SoundsTest, AFailedWriteIsLoggedAndThrowsNothing)
{
    // DataPath names a folder that is never created, so every write fails.
    settings.sSet("DataPath", folder.file("missing"));
    clsSounds sounds(ctx);
    sounds.AddorChange("1", "/a.wav");
    sounds.Delete("1");
    // The log is written out before log.txt is read.
    log.WriteActionsToLog();
    const QString logged = Cp1252::Decode(folder.read("log.txt"));
    EXPECT_TRUE(logged.contains("(76)")) << logged.toStdString();
    // A failed write never creates the missing folder.
    EXPECT_FALSE(QFile::exists(folder.file("missing")));
}

} // namespace
