/*
 * Tests the converter window from end to end. Each test builds databases and earlier outputs in a
 * private program folder, presses Go on a fresh window, and checks three things: the last message
 * the recording prompter caught, the bytes of the event files and settings file, and that no
 * temporary files are left behind. SetUp makes that folder the working directory and installs the
 * prompter and log, and TearDown undoes them, so each test starts alike. Fault injection, a sync
 * watcher and deliberately damaged files let the tests show that a failed or cancelled run leaves
 * every earlier output unchanged.
 */
#include "JetFixture.h"
#include "SyncWatch.h"
#include "TempProgramFolder.h"
#include "converter/frmMain.h"
#include "foundation/EventFileRecord.h"
#include "foundation/FileFaults.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace jf = jetfixture;

namespace {

// The window of a converter whose program folder is a private one, started from that folder, with
// "Go" pressed as a user would and every message recorded.
class ConversionRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The converter checks the working directory, not the folder handed to the window, so the
        // directory is switched here and restored in TearDown.
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        // Every message box goes to the recording prompter, so tests read the texts instead of
        // blocking on a dialog.
        Prompter::SetInstance(&prompter);
        SetProgramLog(&log);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order; restoring the working directory keeps a test that changed
        // it from affecting the next one.
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
        Prompter::SetInstance(nullptr);
        QDir::setCurrent(previous);
    }
    void WriteDb(const QString& name, const QList<QVariantMap>& events,
                 const jf::Table& options = jf::Options(), bool jet4 = false)
    {
        // Each database holds an events table, a layers table and an options table; jet4 picks
        // which database format jf::Write produces.
        jf::Write(folder.file(name), {jf::Events(events), jf::Layers(), options}, jet4);
    }
    // Earlier outputs of the three kinds, to show that a failed run leaves them as they were.
    void WriteEarlierOutputs()
    {
        // Each file has its own filler byte, so a run that rewrote any of them would be caught
        // byte for byte.
        folder.write("Events.dat", QByteArray(498, 'e'));
        folder.write("Shared.dat", QByteArray(498, 's'));
        folder.write("Zov.ini", "OWNER,Old\r\n");
    }
    void ExpectEarlierOutputs()
    {
        EXPECT_EQ(folder.read("Events.dat"), QByteArray(498, 'e'));
        EXPECT_EQ(folder.read("Shared.dat"), QByteArray(498, 's'));
        EXPECT_EQ(folder.read("Zov.ini"), "OWNER,Old\r\n");
        // Besides the three files, no temporary sibling may remain: neither a suffixed name nor a
        // dot-prefixed hidden one, for either kind.
        EXPECT_EQ(QDir(folder.path())
                      .entryList({"*.dat.*", ".*.dat*", "*.ini.*", ".*.ini*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
    QString PressGo()
    {
        // Earlier messages are cleared so the returned text belongs to this press alone.
        prompter.Clear();
        // A new window for each press means the databases are read again every time, which
        // EachPressReadsTheDatabasesAfresh depends on.
        frmMain window(folder.path());
        window.cmdGo->click();
        const QStringList texts = prompter.MessageTexts();
        // The closing or error message is the last one shown; an empty string means the run showed
        // nothing.
        return texts.isEmpty() ? QString() : texts.last();
    }
    QList<QVariantMap> ThreeEvents()
    {
        // The rows are deliberately out of IDCode order, and one description holds a character
        // that Windows-1252 can hold, so output order and encoding both get checked.
        return {jf::EventRow("000300", 2, "third"), jf::EventRow("000100", 1, "Caf\u00e9 first"),
                jf::EventRow("000200", 3, "second")};
    }

    TempProgramFolder folder;
    // The log lies apart, so that the folder shows only what a run wrote.
    TempProgramFolder logFolder;
    // logFolder is declared before log, so its path already exists when log is constructed from
    // it.
    cSharedLogging log{logFolder.path()};
    RecordingPrompter prompter;
    QString previous;
};

// Both path labels show the program folder in native separators, because input and output share
// the same folder.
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
    // The databases' bytes are kept so the test can show that conversion only reads them.
    const QByteArray before = folder.read("events.mdb");
    const QByteArray sharedBefore = folder.read("shared.mdb");

    EXPECT_EQ(PressGo().toStdString(),
              "Conversion complete. Please put these files into the folder of Zov 2:\r\n\r\n"
              "Events.dat - the 3 events of events.mdb. Zov 2 takes them over at its next start when it "
              "holds no events yet.\r\n"
              "Shared.dat - the 1 event of shared.mdb. Zov 2 takes over those whose owner is you, as your "
              "shared events; other users convert their own.\r\n"
              "Zov.ini - your options, which Zov 2 reads as its settings.");
    // Defaults fill every key the options table lacks; DATESTYLE carries spaces around its value
    // as written.
    EXPECT_EQ(folder.read("Zov.ini").toStdString(),
              "DATESTYLE, 1 \r\nNETWORKED,False\r\nNOSOUNDS,False\r\n"
              "OWNER,Not Set\r\nSHAREDDB,shared.dat\r\nWAVFILE,alarm.wav\r\n"); // names in sorted order
    const QByteArray events = folder.read("Events.dat");
    // Each event takes a fixed 498-byte record, so three events make 1494 bytes.
    ASSERT_EQ(events.size(), 3 * 498);
    // The record at offset 0 holds IDCode 000100 although that row was second in the table, so the
    // file is sorted by IDCode; offset 996 (2 × 498) holds the highest, 000300.
    EXPECT_EQ(EventFileRecord(events.mid(0, 498)).Text(EventFileRecord::IDCode), "000100");
    EXPECT_EQ(EventFileRecord(events.mid(0, 498)).Text(EventFileRecord::Desc), "Caf\u00e9 first");
    EXPECT_EQ(EventFileRecord(events.mid(996, 498)).Text(EventFileRecord::IDCode), "000300");
    EXPECT_EQ(folder.read("Shared.dat").size(), 498);
    EXPECT_EQ(folder.read("events.mdb"), before);
    EXPECT_EQ(folder.read("shared.mdb"), sharedBefore);
    // No temporary file from the atomic write remains after success either.
    EXPECT_EQ(QDir(folder.path()).entryList({"*.dat.*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Converted for an installed Zov 2, the user is told where its folder is.
TEST_F(ConversionRunTest, TheClosingMessageNamesTheFolderOfZov2WhenKnown)
{
    WriteDb("events.mdb", ThreeEvents());
    WriteDb("shared.mdb", {});
    prompter.Clear();
    // The second constructor argument is the folder of the newer program, which the closing
    // message then names.
    frmMain window(folder.path(), "/home/anna/.local/share/brevant");
    window.cmdGo->click();
    const QString message = prompter.MessageTexts().value(0);
    EXPECT_TRUE(message.startsWith("Conversion complete. Please put these files into the folder of Zov 2:\r\n"
                                   "\r\nEvents.dat - "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("\r\n\r\nThe folder of Zov 2 on this computer is "
                                 "/home/anna/.local/share/brevant."))
        << message.toStdString();
}

TEST_F(ConversionRunTest, AnEventWithoutIDCodeGetsANewOneFromTheWriter)
{
    // An empty IDCode doesn't end the run; the writer gives that event a six-character ID of its
    // own.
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
    // Order is not checked because the new ID decides where the event sorts.
    descs.sort();
    EXPECT_EQ(descs, QStringList({"no id", "with id"}));
}

TEST_F(ConversionRunTest, FortyThousandEventsConvertCompletely)
{
    QList<QVariantMap> rows;
    // The IDs are zero-padded to six digits, so n = 40000 gives "040000", which sorts last.
    for (int n = 1; n <= 40000; ++n)
        rows << jf::EventRow(QString("%1").arg(n, 6, 10, QChar('0')), n % 8, "e");
    WriteDb("events.mdb", rows);
    WriteDb("shared.mdb", {});
    EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
    const QByteArray events = folder.read("Events.dat");
    // 40000 × 498 bytes: no event is dropped at this size.
    ASSERT_EQ(events.size(), 40000 * 498);
    // The final 498 bytes must be the highest ID, proving the full count was written in order.
    EXPECT_EQ(EventFileRecord(events.right(498)).Text(EventFileRecord::IDCode), "040000");
}

TEST_F(ConversionRunTest, AnExistingSettingsFileKeepsItsOtherKeys)
{
    WriteDb("events.mdb", ThreeEvents(),
            jf::Options({"Owner", "DateStyle", "Networked"},
                        {{"Owner", "Anna"}, {"DateStyle", "2.5"}, {"Networked", "1"}}));
    WriteDb("shared.mdb", {});
    // DATAPATH is not an option the converter writes; it must survive while OWNER is replaced.
    folder.write("Zov.ini", "OWNER,Old\r\nDATAPATH,/home/anna/zov\r\n");
    PressGo();
    // The kept key is merged in among the written ones and the whole file is sorted by key name.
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
    // Owner read-only permission: the run must restore write access before writing rather than
    // fail.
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
    // The fault returns DiskFull only for paths ending in Events.dat, so every other file write
    // goes through.
    const ScopedFileFaults full(
        {[](const QString& path) { return path.endsWith("Events.dat") ? rterr::DiskFull : 0; }, {}});
    EXPECT_EQ(PressGo(), "Disk full");
    // The earlier file keeps its bytes because the new one is written under another name and only
    // takes this name on success.
    EXPECT_EQ(folder.read("Events.dat"), QByteArray(498, 'e'));
    EXPECT_FALSE(QFile::exists(folder.file("Zov.ini"))); // a run that fails writes none of its files
    EXPECT_EQ(QDir(folder.path()).entryList({"*.dat.*", ".*.dat*"}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(ConversionRunTest, ADatabaseWithoutEventsLeavesNoEventFile)
{
    // An events table with no rows removes an earlier Events.dat instead of leaving stale events
    // beside the new settings.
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
    // shared.mdb is never written in this test.
    const QString message = PressGo();
    EXPECT_TRUE(message.startsWith("Conversion complete.")) << message.toStdString();
    EXPECT_FALSE(QFile::exists(folder.file("Shared.dat")));
    // The check uses a capitalised name, so it shows that no database file was created, whatever
    // its case.
    EXPECT_FALSE(QFile::exists(folder.file("Shared.mdb"))); // made in memory only
}

TEST_F(ConversionRunTest, AMissingSharedDatabaseUnderAnotherNameEndsTheRun)
{
    // The options name a different shared database, so the missing shared.mdb is no longer one the
    // option load produced.
    WriteDb("events.mdb", ThreeEvents(), jf::Options({"SharedDB"}, {{"SharedDB", "Team.mdb"}}));
    const QString message = PressGo();
    EXPECT_TRUE(message.startsWith("Could not find file")) << message.toStdString();
    EXPECT_TRUE(message.contains("shared.mdb"));
    // Only the source database is left in the folder: no settings file or event file was written.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"events.mdb"});
}

TEST_F(ConversionRunTest, ARunStartedElsewhereWritesNothing)
{
    WriteDb("events.mdb", ThreeEvents());
    // The window is still given the program folder, but the working directory is a subfolder
    // without events.mdb.
    QDir().mkpath(folder.file("elsewhere"));
    QDir::setCurrent(folder.file("elsewhere"));
    EXPECT_EQ(PressGo(), "You must run this program in the folder containing events.mdb");
    // The refusal comes before any output, so the program folder gains no file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"events.mdb"});
}

TEST_F(ConversionRunTest, ADamagedDatabaseGivesAClearMessageAndChangesNothing)
{
    // The file is 5000 bytes: a short header followed by zeros, which the database open rejects as
    // damaged.
    folder.write("events.mdb", QByteArray("\0\0\0\0Standard Jet DB\0", 20).leftJustified(5000, '\0'));
    folder.write("Events.dat", QByteArray(498, 'e'));
    folder.write("Zov.ini", "OWNER,Old\r\n");
    const QString message = PressGo();
    // The message names the full path of the file that failed to open.
    EXPECT_EQ(message, "Cannot open database '" + folder.file("events.mdb") +
                           "'. It may not be a database that your application recognizes, or the file may "
                           "be corrupt.");
    // The routine that met the damage is the developer's clue, in the log.
    log.WriteActionsToLog();
    EXPECT_TRUE(logFolder.read("log.txt").contains("<- 'clsDB.CreateEventTable'"))
        << logFolder.read("log.txt").data();
    // A damaged database stops the run before either earlier output is touched.
    EXPECT_EQ(folder.read("Events.dat"), QByteArray(498, 'e'));
    EXPECT_EQ(folder.read("Zov.ini"), "OWNER,Old\r\n");
}

TEST_F(ConversionRunTest, UnreadableOptionsAndEmptyEventValuesFallBackAndAreTold)
{
    QVariantMap withNull = jf::EventRow("000001", 1, "x");
    // A Null description counts as an empty event value; the event is still written.
    withNull["Desc"] = QVariant();
    // A Null Owner and an unparsable NoSounds both fall back to their defaults, and both are named
    // in the message in table order.
    WriteDb("events.mdb", {withNull},
            jf::Options({"Owner", "NoSounds"}, {{"Owner", QVariant()}, {"NoSounds", "perhaps"}}));
    WriteDb("shared.mdb", {});
    const QString message = PressGo();
    EXPECT_TRUE(message.contains("These options could not be read and took their defaults: Owner, NoSounds."))
        << message.toStdString();
    EXPECT_TRUE(message.contains("1 event values were empty"));
    // The Null owner gets the same default text that a missing Owner row gets.
    EXPECT_TRUE(folder.read("Zov.ini").contains("OWNER,Not Set\r\n"));
    EXPECT_EQ(folder.read("Events.dat").size(), 498);
}

// Page 7 of the generated files holds the rows of the catalog (MSysObjects): pages 3 to 5 define
// the three tables and page 6 holds the catalog's usage maps.
void OverwriteCatalogRows(const QString& path)
{
    // Page 7 starts at 7 × 2048 = 14336 bytes, so the file must hold at least 8 pages (16384
    // bytes) for the overwrite to land inside it.
    constexpr int kPage = 2048, kCatalogRows = 7;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GE(file.size(), (kCatalogRows + 1) * kPage);
    QByteArray noise(kPage, '\0');
    // A fixed seed makes the noise identical on every run, so a failure can be repeated.
    QRandomGenerator random(26);
    for (char& c : noise)
        c = char(random.bounded(256));
    file.seek(kCatalogRows * kPage);
    file.write(noise);
}

TEST_F(ConversionRunTest, ADamagedCatalogIsRefusedAndNoOutputChanges)
{
    // Each pass damages one of the two databases; the outputs are rewritten each time, so the
    // passes don't depend on each other.
    for (const QString damaged : {"events.mdb", "shared.mdb"}) {
        SCOPED_TRACE(damaged.toStdString());
        // The option load opens another shared database, so shared.mdb is read last.
        WriteDb("events.mdb", ThreeEvents(), jf::Options({"SharedDB"}, {{"SharedDB", "Team.mdb"}}));
        WriteDb("shared.mdb", {jf::EventRow("000050", 0, "shared one")});
        WriteEarlierOutputs();
        // Only the catalog rows are overwritten, so the file still opens as a database and the
        // damage is found while its tables are read.
        OverwriteCatalogRows(folder.file(damaged));
        const QString message = PressGo();
        // The message names the damaged file, whichever of the two it is.
        EXPECT_TRUE(message.startsWith("Cannot open database '" + folder.file(damaged) + "'"))
            << message.toStdString();
        ExpectEarlierOutputs();
    }
}

TEST_F(ConversionRunTest, ARunThatFailsLateChangesNoOutput)
{
    // The shared database fails after the options and the events were read.
    WriteDb("events.mdb", ThreeEvents(), jf::Options({"SharedDB"}, {{"SharedDB", "Team.mdb"}}));
    // shared.mdb is replaced by the same damaged bytes used for events.mdb above.
    folder.write("shared.mdb", QByteArray("\0\0\0\0Standard Jet DB\0", 20).leftJustified(5000, '\0'));
    WriteEarlierOutputs();
    // The options and events were already read in memory, yet nothing is written.
    EXPECT_TRUE(PressGo().startsWith("Cannot open database"));
    ExpectEarlierOutputs();
}

TEST_F(ConversionRunTest, ASettingsFileThatCannotBeWrittenLeavesTheEventFilesAsTheyWere)
{
    WriteDb("events.mdb", ThreeEvents());
    WriteDb("shared.mdb", {jf::EventRow("000050", 0, "shared one")});
    WriteEarlierOutputs();
    const ScopedFileFaults refused(
        {[](const QString& path) { return path.endsWith("Zov.ini") ? rterr::PathFileAccess : 0; }, {}});
    PressGo();
    // Two messages: the write failure itself, then one saying the whole conversion was dropped.
    EXPECT_EQ(prompter.MessageTexts(),
              QStringList({"Unable to write to settings file - possibly read-only?",
                           "Zov.ini could not be written, so nothing was converted."}));
    // The event files stay unchanged, so none of the outputs is committed until the settings file
    // has been written.
    ExpectEarlierOutputs();
}

TEST_F(ConversionRunTest, EachPressReadsTheDatabasesAfresh)
{
    struct Case
    {
        const char* name;
        bool sharedAtFirst;
    };
    // In the first case both databases exist and are then replaced; in the second, shared.mdb
    // appears only after the first press.
    for (const Case& c : {Case{"both replaced", true}, Case{"shared.mdb appears", false}}) {
        SCOPED_TRACE(c.name);
        // Removed up front so the second case really starts without shared.mdb.
        QFile::remove(folder.file("shared.mdb"));
        WriteDb("events.mdb", ThreeEvents());
        if (c.sharedAtFirst)
            WriteDb("shared.mdb", {jf::EventRow("000050", 0, "old shared")});
        ASSERT_TRUE(PressGo().startsWith("Conversion complete."));

        // The databases are rewritten between presses, and the second window must see the new
        // contents.
        WriteDb("events.mdb", {jf::EventRow("000900", 1, "new")});
        WriteDb("shared.mdb", {jf::EventRow("000060", 0, "new shared"), jf::EventRow("000070", 0, "more")});
        EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
        const QByteArray events = folder.read("Events.dat");
        ASSERT_EQ(events.size(), 498);
        EXPECT_EQ(EventFileRecord(events).Text(EventFileRecord::Desc), "new");
        // One event makes the message use the singular, "takes it over", instead of "takes them
        // over".
        EXPECT_TRUE(prompter.MessageTexts().last().contains(
            "Events.dat - the 1 event of events.mdb. Zov 2 takes it over at its next start"));
        const QByteArray shared = folder.read("Shared.dat");
        ASSERT_EQ(shared.size(), 2 * 498);
        // IDCode 000060 sorts before 000070, so "new shared" is the first record.
        EXPECT_EQ(EventFileRecord(shared.left(498)).Text(EventFileRecord::Desc), "new shared");
    }
}

TEST_F(ConversionRunTest, TheClosingMessageNamesOnlyTheFilesWritten)
{
    struct Case
    {
        const char* name;
        QList<QVariantMap> events;
        std::optional<QList<QVariantMap>> shared; // nothing: no shared.mdb
        bool earlierFiles;
        const char* expected;
    };
    const char* head = "Conversion complete. Please put these files into the folder of Zov 2:\r\n\r\n";
    const char* eventsLine =
        "Events.dat - the 2 events of events.mdb. Zov 2 takes them over at its next start "
        "when it holds no events yet.\r\n";
    const char* iniLine = "Zov.ini - your options, which Zov 2 reads as its settings.";
    const QList<QVariantMap> two = {jf::EventRow("000001", 1, "a"), jf::EventRow("000002", 1, "b")};
    const QList<Case> cases = {
        {"no shared.mdb", two, std::nullopt, false,
         "\r\n\r\nThere is no shared.mdb, so there are no shared events."},
        {"no shared.mdb, an earlier Shared.dat", two, std::nullopt, true,
         "\r\n\r\nThere is no shared.mdb, so there are no shared events. The Shared.dat of an earlier run "
         "was removed."},
        {"shared.mdb without events", two, QList<QVariantMap>{}, false,
         "\r\n\r\nshared.mdb holds no events, so there are no shared events."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Output files and shared.mdb are cleared so each case starts from only what it sets up.
        for (const QString name : {"shared.mdb", "Shared.dat", "Events.dat"})
            QFile::remove(folder.file(name));
        WriteDb("events.mdb", c.events);
        if (c.shared)
            WriteDb("shared.mdb", *c.shared);
        // A Shared.dat left by an earlier run must be removed, and the message says it was
        // removed.
        if (c.earlierFiles)
            folder.write("Shared.dat", QByteArray(498, 's'));
        EXPECT_EQ(PressGo().toStdString(), std::string(head) + eventsLine + iniLine + c.expected);
        // In every case here no shared events exist, so Shared.dat must not exist after the run.
        EXPECT_FALSE(QFile::exists(folder.file("Shared.dat")));
    }
    // No events at all: Zov.ini alone.
    QFile::remove(folder.file("shared.mdb"));
    // An empty events table with no shared.mdb leaves the settings file as the only output, and
    // the heading says "this file".
    WriteDb("events.mdb", {});
    folder.write("Events.dat", QByteArray(498, 'e'));
    EXPECT_EQ(PressGo().toStdString(),
              "Conversion complete. Please put this file into the folder of Zov 2:\r\n\r\n"
              "Zov.ini - your options, which Zov 2 reads as its settings.\r\n\r\n"
              "events.mdb holds no events, so there are no events to take over. The Events.dat of an "
              "earlier run was removed.\r\n\r\n"
              "There is no shared.mdb, so there are no shared events.");
}

TEST_F(ConversionRunTest, TextsThatWindows1252CannotHoldAreCountedAndTold)
{
    // Omega is outside Windows-1252; é is inside it and must not be counted.
    QVariantMap event = jf::EventRow("000001", 1, "\u03a9mega");
    event["Owner"] = "J\u00fcrgen \u03a9";
    // Three texts can't be held: this description, this row's owner and the options' owner; the
    // last argument sets jet4 so the database can store them.
    WriteDb("events.mdb", {event, jf::EventRow("000002", 1, "Caf\u00e9")},
            jf::Options({"Owner"}, {{"Owner", "J\u00fcrgen \u03a9"}}), true);
    WriteDb("shared.mdb", {}, jf::Options(), true);
    const QString message = PressGo();
    EXPECT_TRUE(message.contains("\r\n\r\n3 texts held characters that Windows-1252 cannot hold; each such "
                                 "character was written as \"?\"."))
        << message.toStdString();
    const QByteArray events = folder.read("Events.dat");
    ASSERT_EQ(events.size(), 2 * 498);
    // Each character that can't be held becomes "?" in place; the rest of the text stays.
    EXPECT_EQ(EventFileRecord(events.left(498)).Text(EventFileRecord::Desc), "?mega");
    // The settings file holds the Windows-1252 byte for ü, not its UTF-8 form.
    EXPECT_TRUE(folder.read("Zov.ini").contains("OWNER,J\xfcrgen ?\r\n"));
}

TEST_F(ConversionRunTest, IDsThatAnEventFileCannotHoldAreNamedAndKeptApart)
{
    // Both non-Windows-1252 IDs encode to the same "?1", so they would clash in the event file.
    WriteDb("events.mdb",
            {jf::EventRow("\u03a91", 1, "Omega"), jf::EventRow("\u04161", 1, "Zhe"),
             jf::EventRow("000100", 1, "plain")},
            jf::Options(), true);
    WriteDb("shared.mdb", {}, jf::Options(), true);
    const QString message = PressGo();

    const QByteArray events = folder.read("Events.dat");
    ASSERT_EQ(events.size(), 3 * 498);
    QMap<QString, QString> ids; // description to IDCode
    for (int i = 0; i < 3; ++i) {
        const EventFileRecord r(events.mid(i * 498, 498));
        ids[r.Text(EventFileRecord::Desc)] = r.Text(EventFileRecord::IDCode);
    }
    EXPECT_EQ(ids["plain"], "000100");
    // The clash is settled by giving the later ID a new six-character code.
    EXPECT_EQ(ids["Omega"], "?1"); // the first to hold it keeps what Windows-1252 makes of it
    EXPECT_EQ(ids["Zhe"].size(), 6);
    // Three distinct IDs prove the clash was resolved and no event shares an ID.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3);
    EXPECT_TRUE(message.contains(
        "\r\n\r\nThese events have new IDs, because an event file holds an ID of at most 12 characters of "
        "Windows-1252:\r\nevents.mdb, \"\u03a91\" (Omega): now \"?1\"\r\nevents.mdb, \"\u04161\" (Zhe): now "
        "\"" +
        ids["Zhe"] + "\""))
        << message.toStdString();
    // Changed IDs are reported in their own paragraph and are not counted among the lossy texts.
    EXPECT_FALSE(message.contains("texts held characters")) << message.toStdString();
}

TEST_F(ConversionRunTest, CancelWhileADatabaseIsReadEndsTheRunAndChangesNothing)
{
    // The option load reads events.mdb and then the shared database; the click comes during the
    // first read, or at the latest the second.
    WriteDb("events.mdb", ThreeEvents());
    WriteDb("shared.mdb", {jf::EventRow("000050", 0, "shared one")});
    WriteEarlierOutputs();
    prompter.Clear();
    frmMain window(folder.path());
    bool offered = false;
    // A zero-delay timer fires only once the event loop runs, which happens during the run started
    // by the click below, so the lambda sees the window mid-run.
    QTimer::singleShot(0, window.cmdCancel, [&] {
        // During a run Go must be disabled and Cancel shown and enabled.
        offered =
            !window.cmdCancel->isHidden() && window.cmdCancel->isEnabled() && !window.cmdGo->isEnabled();
        window.cmdCancel->click();
    });
    window.cmdGo->click();
    EXPECT_TRUE(offered);
    // Cancelling produces exactly one message and no closing message.
    EXPECT_EQ(prompter.MessageTexts(), QStringList{"The conversion was cancelled. No file was changed."});
    ExpectEarlierOutputs();
    // After the run the window returns to its idle state: Cancel is hidden again and Go is usable.
    EXPECT_TRUE(window.cmdCancel->isHidden());
    EXPECT_TRUE(window.cmdGo->isEnabled());
}

// The user's repeating events whose rule gives no date are named once at the end; one-offs,
// good rules and other users' shared events are not.
TEST_F(ConversionRunTest, TheClosingMessageNamesTheUsersEventsThatNeverFallDue)
{
    // Builds a recurring-event row; the owner defaults to the same owner as the options below.
    const auto event = [](const QString& id, const QString& desc, bool recurring, int type, int weekDays,
                          int dayOfMonth, int monthNumber, const QString& owner = "Ann") {
        QVariantMap row = jf::EventRow(id, 1, desc);
        row["Recurring"] = recurring;
        row["RecurrenceType"] = type;
        row["Weekdays"] = weekDays;
        row["DayOfMonth"] = dayOfMonth;
        row["MonthNumber"] = monthNumber;
        row["Owner"] = owner;
        return row;
    };
    const jf::Table options = jf::Options({"Owner"}, {{"Owner", "Ann"}});
    // Rent (day 31, month 0) and Gym (weekday type with no weekdays) are named; Once is not
    // recurring, and Dentist, whose month number is 13, is not named.
    WriteDb("events.mdb",
            {event("000001", "Rent", true, 1, 0, 31, 0), event("000002", "Gym", true, 0, 0, 1, 1),
             event("000003", "Once", false, 1, 0, 31, 0), event("000004", "Dentist", true, 1, 0, 31, 13)},
            options);
    // Rent repeats in the shared database but is named only once. An owner that differs from the
    // user's only in letter case counts as the user's, and another user's club is left out.
    WriteDb("shared.mdb",
            {event("000001", "Rent", true, 1, 0, 31, 0),
             event("000005", "Ann's club", true, 0, 1, 1, 1, "ann"),
             event("000006", "Bob's club", true, 0, 1, 1, 1, "Bob")},
            options);
    const QString message = PressGo();
    EXPECT_TRUE(message.endsWith("\r\n\r\nThese repeating events never fall due as they are set, so they "
                                 "will never remind you: \"Rent\", \"Gym\", \"Ann's club\". Each shows "
                                 "\"never due\" in the event list until you set how it repeats."))
        << message.toStdString();
    // A single paragraph means the list is collected across both databases, not one per database.
    EXPECT_EQ(message.count("never fall due"), 1);
}

TEST_F(ConversionRunTest, ADuplicateOrNullIDCodeEndsTheRunNamingTheFileAndTheIDCode)
{
    QVariantMap noId = jf::EventRow("000001", 1, "no id");
    // A Null IDCode ends the run, unlike an empty one, which the writer replaces.
    noId["IDCode"] = QVariant();
    struct Case
    {
        const char* database;
        QList<QVariantMap> rows;
        const char* expected; // after the database's path
    };
    const QList<Case> cases = {
        {"events.mdb",
         {jf::EventRow("000100", 1, "one"), jf::EventRow("000100", 2, "two")},
         "' holds the IDCode \"000100\" more than once; each event needs an IDCode of its own."},
        {"shared.mdb",
         {jf::EventRow("000100", 1, "one"), jf::EventRow("000100", 2, "two")},
         "' holds the IDCode \"000100\" more than once; each event needs an IDCode of its own."},
        {"events.mdb",
         {jf::EventRow("000100", 1, "one"), noId},
         "' holds an event whose IDCode is Null; each event needs an IDCode of its own."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        WriteDb("events.mdb", ThreeEvents());
        WriteDb("shared.mdb", {});
        // Overwrites one of the two databases just written with the faulty rows, so the other
        // stays valid.
        WriteDb(c.database, c.rows);
        WriteEarlierOutputs();
        // The message starts with the full path of the database at fault, then names the IDCode.
        EXPECT_EQ(PressGo(), "The database '" + folder.file(c.database) + c.expected);
        ExpectEarlierOutputs();
    }
}

TEST_F(ConversionRunTest, AnEventsMdbThatIsNoFileIsNamedForWhatItIs)
{
    struct Case
    {
        const char* kind;
        std::function<bool(const QString&)> make;
    };
    const QList<Case> cases = {
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"a named pipe (FIFO)",
         [](const QString& path) { return mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempProgramFolder here;
        QDir::setCurrent(here.path());
        // The window below still gets the main folder, but the run checks the working directory,
        // so the message names this one.
        ASSERT_TRUE(c.make(here.file("events.mdb")));
        EXPECT_EQ(PressGo(), QString("events.mdb in %1 is %2, not a database file.")
                                 .arg(QDir::toNativeSeparators(here.path()), c.kind));
        // Hidden and system entries are listed too, so even a stray temporary file would show.
        EXPECT_EQ(QDir(here.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"events.mdb"});
        // The working directory is moved back before the temporary folder is destroyed at the end
        // of the iteration.
        QDir::setCurrent(folder.path());
    }
}

TEST_F(ConversionRunTest, ASharedMdbThatIsNoFileEndsTheRunWithoutWaitingOnIt)
{
    WriteDb("events.mdb", ThreeEvents());
    // Opening a FIFO for reading blocks until a writer appears, so the run must notice the file
    // type first rather than hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.file("shared.mdb")).constData(), 0600), 0);
    WriteEarlierOutputs();
    const QString message = PressGo();
    EXPECT_TRUE(message.startsWith("Cannot open database '" + folder.file("shared.mdb") +
                                   "'. It is a named pipe (FIFO), not a database file."))
        << message.toStdString();
    ExpectEarlierOutputs();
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
        // The watch records syncs of the event file and its folder during the run, in the order
        // they happen.
        SyncWatch watch(folder.file("Events.dat"));
        EXPECT_TRUE(PressGo().startsWith("Conversion complete."));
        EXPECT_EQ(watch.Steps(), "file:old folder:new");
        // The databases are removed so the next case writes them afresh.
        QFile::remove(folder.file("events.mdb"));
        QFile::remove(folder.file("shared.mdb"));
    }
}

} // namespace
