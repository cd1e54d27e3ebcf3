#include "JetFixture.h"
#include "SyncWatch.h"
#include "TempProgramFolder.h"
#include "converter/frmMain.h"
#include "foundation/EventFileRecord.h"
#include "foundation/FileFaults.h"
#include "platform/RecordingPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace jf = jetfixture;

namespace {

// The window of a converter whose program folder is a private one, started from that folder, with
// "Go" pressed as a user would and every message recorded.
class ConversionRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        Prompter::SetInstance(&prompter);
    }
    void TearDown() override
    {
        Prompter::SetInstance(nullptr);
        QDir::setCurrent(previous);
    }
    void WriteDb(const QString& name, const QList<QVariantMap>& events,
                 const jf::Table& options = jf::Options())
    {
        jf::Write(folder.file(name), {jf::Events(events), jf::Layers(), options});
    }
    QString PressGo()
    {
        prompter.Clear();
        frmMain window(folder.path());
        window.cmdGo->click();
        const QStringList texts = prompter.MessageTexts();
        return texts.isEmpty() ? QString() : texts.last();
    }
    QList<QVariantMap> ThreeEvents()
    {
        return {jf::EventRow("000300", 2, "third"), jf::EventRow("000100", 1, "Caf\u00e9 first"),
                jf::EventRow("000200", 3, "second")};
    }

    TempProgramFolder folder;
    RecordingPrompter prompter;
    QString previous;
};

TEST_F(ConversionRunTest, TheWindowShowsTheProgramFolderForBothPaths)
{
    frmMain window(folder.path());
    EXPECT_EQ(window.windowTitle(), "Zov 1 to Zov 2 converter");
    EXPECT_EQ(window.lblInputPath->text(), QDir::toNativeSeparators(folder.path()));
    EXPECT_EQ(window.lblOutputPath->text(), QDir::toNativeSeparators(folder.path()));
    EXPECT_EQ(window.cmdGo->text(), "Go");
    EXPECT_EQ(window.cmdExit->text(), "Exit");
}

TEST_F(ConversionRunTest, DefaultOptionsAndEventsBecomeTheThreeFiles)
{
    WriteDb("events.mdb", ThreeEvents());
    WriteDb("shared.mdb", {jf::EventRow("000050", 0, "shared one")});
    const QByteArray before = folder.read("events.mdb");
    const QByteArray sharedBefore = folder.read("shared.mdb");

    const QString message = PressGo();
    EXPECT_TRUE(message.startsWith("Conversion complete.")) << message.toStdString();
    EXPECT_TRUE(message.contains("Events.dat, Shared.dat and Zov.ini"));
    EXPECT_EQ(folder.read("Zov.ini").toStdString(),
              "DATESTYLE, 1 \r\nNETWORKED,False\r\nNOSOUNDS,False\r\n"
              "OWNER,Not Set\r\nSHAREDDB,shared.dat\r\nWAVFILE,alarm.wav\r\n"); // names in sorted order
    const QByteArray events = folder.read("Events.dat");
    ASSERT_EQ(events.size(), 3 * 498);
    EXPECT_EQ(EventFileRecord(events.mid(0, 498)).Text(EventFileRecord::IDCode), "000100");
    EXPECT_EQ(EventFileRecord(events.mid(0, 498)).Text(EventFileRecord::Desc), "Caf\u00e9 first");
    EXPECT_EQ(EventFileRecord(events.mid(996, 498)).Text(EventFileRecord::IDCode), "000300");
    EXPECT_EQ(folder.read("Shared.dat").size(), 498);
    EXPECT_EQ(folder.read("events.mdb"), before);
    EXPECT_EQ(folder.read("shared.mdb"), sharedBefore);
    EXPECT_EQ(QDir(folder.path()).entryList({"*.dat.*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ConversionRunTest, AnEventWithoutIDCodeGetsANewOneFromTheWriter)
{
    WriteDb("events.mdb", {jf::EventRow("", 1, "no id"), jf::EventRow("000100", 1, "with id")});
    WriteDb("shared.mdb", {});
    EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
    const QByteArray events = folder.read("Events.dat");
    ASSERT_EQ(events.size(), 2 * 498);
    QStringList descs;
    for (int i = 0; i < 2; ++i) {
        const EventFileRecord r(events.mid(i * 498, 498));
        EXPECT_EQ(r.Text(EventFileRecord::IDCode).size(), 6);
        descs << r.Text(EventFileRecord::Desc);
    }
    descs.sort();
    EXPECT_EQ(descs, QStringList({"no id", "with id"}));
}

TEST_F(ConversionRunTest, FortyThousandEventsConvertCompletely)
{
    QList<QVariantMap> rows;
    for (int n = 1; n <= 40000; ++n)
        rows << jf::EventRow(QString("%1").arg(n, 6, 10, QChar('0')), n % 8, "e");
    WriteDb("events.mdb", rows);
    WriteDb("shared.mdb", {});
    EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
    const QByteArray events = folder.read("Events.dat");
    ASSERT_EQ(events.size(), 40000 * 498);
    EXPECT_EQ(EventFileRecord(events.right(498)).Text(EventFileRecord::IDCode), "040000");
}

TEST_F(ConversionRunTest, AnExistingSettingsFileKeepsItsOtherKeys)
{
    WriteDb("events.mdb", ThreeEvents(),
            jf::Options({"Owner", "DateStyle", "Networked"},
                        {{"Owner", "Anna"}, {"DateStyle", "2.5"}, {"Networked", "1"}}));
    WriteDb("shared.mdb", {});
    folder.write("Zov.ini", "OWNER,Old\r\nDATAPATH,/home/anna/zov\r\n");
    PressGo();
    EXPECT_EQ(folder.read("Zov.ini").toStdString(),
              "DATAPATH,/home/anna/zov\r\nDATESTYLE, 2 \r\nNETWORKED,True\r\n"
              "NOSOUNDS,False\r\nOWNER,Anna\r\nSHAREDDB,shared.dat\r\nWAVFILE,alarm.wav\r\n");
    EXPECT_FALSE(QFile::exists(folder.file("Shared.dat"))); // no events, no file
}

TEST_F(ConversionRunTest, AReadOnlySettingsFileIsMadeWritableAndWritten)
{
    WriteDb("events.mdb", ThreeEvents());
    WriteDb("shared.mdb", {});
    folder.write("Zov.ini", "DATAPATH,/home/anna/zov\r\n");
    QFile::setPermissions(folder.file("Zov.ini"), QFileDevice::ReadOwner);
    EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
    EXPECT_TRUE(QFileInfo(folder.file("Zov.ini")).isWritable());
    EXPECT_EQ(folder.read("Zov.ini").toStdString(),
              "DATAPATH,/home/anna/zov\r\nDATESTYLE, 1 \r\nNETWORKED,False\r\n"
              "NOSOUNDS,False\r\nOWNER,Not Set\r\nSHAREDDB,shared.dat\r\nWAVFILE,alarm.wav\r\n");
    EXPECT_EQ(folder.read("Events.dat").size(), 3 * 498);
}

TEST_F(ConversionRunTest, AWriteThatFailsLeavesTheEarlierEventFileWhole)
{
    WriteDb("events.mdb", ThreeEvents());
    WriteDb("shared.mdb", {});
    folder.write("Events.dat", QByteArray(498, 'e'));
    const ScopedFileFaults full(
        {[](const QString& path) { return path.endsWith("Events.dat") ? rterr::DiskFull : 0; }, {}});
    EXPECT_EQ(PressGo(), "Disk full");
    EXPECT_EQ(folder.read("Events.dat"), QByteArray(498, 'e'));
    EXPECT_TRUE(folder.read("Zov.ini").contains("SHAREDDB,shared.dat\r\n")); // written before the events
    EXPECT_EQ(QDir(folder.path()).entryList({"*.dat.*", ".*.dat*"}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(ConversionRunTest, ADatabaseWithoutEventsLeavesNoEventFile)
{
    WriteDb("events.mdb", {});
    WriteDb("shared.mdb", {});
    folder.write("Events.dat", QByteArray(498, 'x'));
    EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
    EXPECT_FALSE(QFile::exists(folder.file("Events.dat")));
}

TEST_F(ConversionRunTest, AMissingSharedDatabaseUnderTheDefaultNameIsTheOneTheOptionLoadMade)
{
    // The option load creates the database its SharedDB row names; under the default name that is
    // shared.mdb itself, as the version-1 file system found it, so the run completes.
    WriteDb("events.mdb", ThreeEvents());
    EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
    EXPECT_FALSE(QFile::exists(folder.file("Shared.dat")));
}

TEST_F(ConversionRunTest, AMissingSharedDatabaseUnderAnotherNameEndsTheRun)
{
    WriteDb("events.mdb", ThreeEvents(), jf::Options({"SharedDB"}, {{"SharedDB", "Team.mdb"}}));
    const QString message = PressGo();
    EXPECT_TRUE(message.startsWith("Could not find file")) << message.toStdString();
    EXPECT_TRUE(message.contains("shared.mdb"));
    EXPECT_EQ(folder.read("Events.dat").size(), 3 * 498);
    EXPECT_TRUE(QFile::exists(folder.file("Zov.ini")));
    EXPECT_FALSE(QFile::exists(folder.file("Shared.dat")));
}

TEST_F(ConversionRunTest, ARunStartedElsewhereWritesNothing)
{
    WriteDb("events.mdb", ThreeEvents());
    QDir().mkpath(folder.file("elsewhere"));
    QDir::setCurrent(folder.file("elsewhere"));
    EXPECT_EQ(PressGo(), "You must run this program in the folder containing events.mdb");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"events.mdb"});
}

TEST_F(ConversionRunTest, ADamagedDatabaseGivesAClearMessageAndChangesNothing)
{
    folder.write("events.mdb", QByteArray("\0\0\0\0Standard Jet DB\0", 20).leftJustified(5000, '\0'));
    folder.write("Events.dat", QByteArray(498, 'e'));
    folder.write("Zov.ini", "OWNER,Old\r\n");
    const QString message = PressGo();
    EXPECT_TRUE(message.startsWith("Cannot open database")) << message.toStdString();
    EXPECT_TRUE(message.contains(folder.file("events.mdb")));
    EXPECT_EQ(folder.read("Events.dat"), QByteArray(498, 'e'));
    EXPECT_EQ(folder.read("Zov.ini"), "OWNER,Old\r\n");
}

TEST_F(ConversionRunTest, UnreadableOptionsAndEmptyEventValuesFallBackAndAreTold)
{
    QVariantMap withNull = jf::EventRow("000001", 1, "x");
    withNull["Desc"] = QVariant();
    WriteDb("events.mdb", {withNull},
            jf::Options({"Owner", "NoSounds"}, {{"Owner", QVariant()}, {"NoSounds", "perhaps"}}));
    WriteDb("shared.mdb", {});
    const QString message = PressGo();
    EXPECT_TRUE(message.contains("These options could not be read and took their defaults: Owner, NoSounds."))
        << message.toStdString();
    EXPECT_TRUE(message.contains("1 event values were empty"));
    EXPECT_TRUE(folder.read("Zov.ini").contains("OWNER,Not Set\r\n"));
    EXPECT_EQ(folder.read("Events.dat").size(), 498);
}

// Both ways of writing the event file reach the disk before the file takes the earlier one's name.
TEST_F(ConversionRunTest, TheEventFileIsSyncedBeforeItTakesItsNameAndTheFolderAfter)
{
    const std::pair<const char*, QList<QVariantMap>> cases[] = {
        {"in one piece", ThreeEvents()},
        {"through the record writer", {jf::EventRow("", 1, "no id"), jf::EventRow("000100", 1, "with id")}},
    };
    for (const auto& [way, events] : cases) {
        SCOPED_TRACE(way);
        WriteDb("events.mdb", events);
        WriteDb("shared.mdb", {});
        folder.write("Events.dat", QByteArray(498, 'e'));
        SyncWatch watch(folder.file("Events.dat"));
        EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
        EXPECT_EQ(watch.Steps(), "file:old folder:new");
        QFile::remove(folder.file("events.mdb"));
        QFile::remove(folder.file("shared.mdb"));
    }
}

} // namespace
