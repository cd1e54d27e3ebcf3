/*
 * Checks cSHAREDSettings, a store of named values with case-insensitive names. It loads from and
 * saves to a text file of NAME,value lines ending in CR LF. The fixture routes the program log,
 * the error report and user prompts into recorders, so each failure path is checked by what it
 * logs, reports or asks. ScopedFileFaults injects write failures and refusals. The converter form
 * of the store, with its own file layout and messages, has a fixture of its own.
 */
#include "TempProgramFolder.h"
#include "ValuePrint.h"
#include "foundation/FileFaults.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDShowError.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Remembers what the error report was asked to show.
class RecordingReport : public cSHAREDShowError
{
public:
    // Keeps each message the store sends to the error report, without showing anything.
    QStringList shown;
    void ShowErr(const QString& message, const QString&) override { shown << message; }
};

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DateSubs().TrueStr(); // the locale probe logs its findings once; keep them out of these logs
        // From here on the store's failures are logged into this test's folder, where the tests
        // read them back.
        SetProgramLog(&log);
        cSHAREDShowError::SetInstance(&report);
    }
    void TearDown() override
    {
        cSHAREDShowError::SetInstance(nullptr);
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }
    QString ini() const { return folder.file("Zov.ini"); }

    // Declared first, so the folder exists before the log that is constructed with its path.
    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    RecordingReport report;
    // Records each prompt the store shows and answers with the results queued by the test.
    ScopedPrompter prompts;
    cSHAREDSettings settings;
};

TEST_F(SettingsTest, FileFormatByteForByte)
{
    settings.sSet("NoSounds", true);
    settings.sSet("Networked", false);
    settings.sSet("Width", int32_t(1234));
    settings.sSet("Offset", int16_t(-7));
    settings.sSet("DataPath", QString("/home/u/Zov, data "));
    settings.sSet("Note", QString("two\r\nlines"));
    settings.sSet("Empty", Value());
    settings.sSet("Ratio", 0.5);
    settings.sSet("nosounds", false); // same setting, first spelling and place kept
    ASSERT_TRUE(settings.SaveSettings(ini()));
    // Names are written in upper case in the order they were first added. Numbers use their print
    // form: a blank before a non-negative one and a blank after every one (1234 gives " 1234 ", -7
    // gives "-7 "). True and false become -1 and 0. Texts go as they are, except that a line break
    // inside becomes two blanks. An empty value leaves nothing after the comma.
    EXPECT_EQ(folder.read("Zov.ini"), QByteArray("NOSOUNDS, 0 \r\n"
                                                 "NETWORKED, 0 \r\n"
                                                 "WIDTH, 1234 \r\n"
                                                 "OFFSET,-7 \r\n"
                                                 "DATAPATH,/home/u/Zov, data \r\n"
                                                 "NOTE,two  lines\r\n"
                                                 "EMPTY,\r\n"
                                                 "RATIO, " +
                                                 // the print form takes the user's decimal mark
                                                 QLocale::system().decimalPoint().toLatin1() + "5 \r\n"));
    // Indexes count from 1 in insertion order; one beyond the eight settings gives empty text.
    EXPECT_EQ(settings.SettingNameByIndex(1), "NoSounds");
    EXPECT_EQ(settings.SettingNameByIndex(9), "");
}

TEST_F(SettingsTest, LoadingReadsOddLinesAsTheFormatSays)
{
    folder.write("Zov.ini", "NoSounds, true \r\n"
                            "no comma here\r\n"
                            "\r\n"
                            ",starts with comma\r\n"
                            "   ,blank name\r\n"
                            "Two,a,b\r\n"
                            "Flag,False\r\n"
                            "Num, 12 \r\n"
                            "lf1,x\nlf2,y\rcr3,z\r\n"
                            "Caf\xE9,\x80\r\n");
    settings.LoadSettings(ini());
    // Eight lines hold a setting: lines without a comma, or with only blanks before it, are
    // skipped, and a lone LF or CR also ends a line.
    EXPECT_EQ(settings.SettingsCount(), 8);
    // The true and false words are stored as -1 and 0.
    EXPECT_EQ(settings.sGet("NOSOUNDS"), Value(int16_t(-1)));
    EXPECT_EQ(settings.sGet("nosounds"), Value(int16_t(-1)));
    EXPECT_EQ(settings.SettingNameByIndex(1), "NoSounds");
    // A value runs from the first comma to the line end, further commas included.
    EXPECT_EQ(settings.sGet("two"), Value("a,b"));
    EXPECT_EQ(settings.sGet("Flag"), Value(int16_t(0)));
    // Other values keep their blanks and stay text.
    EXPECT_EQ(settings.sGet("Num"), Value(" 12 "));
    EXPECT_EQ(settings.sGet("lf2"), Value("y"));
    EXPECT_EQ(settings.sGet("cr3"), Value("z"));
    // Names match regardless of case beyond ASCII too, so É finds é.
    EXPECT_EQ(settings.sGet(QString::fromUtf8("CAF\u00C9")), Value(QString::fromUtf8("\u20AC")));
    EXPECT_FALSE(settings.IsSettingPresent("no comma here"));

    // A second load holds only the second file's settings.
    folder.write("Other.ini", "Only,1\r\n");
    settings.LoadSettings(folder.file("Other.ini"));
    EXPECT_EQ(settings.SettingsCount(), 1);
    settings.LoadSettings(folder.file("missing.ini"));
    EXPECT_EQ(settings.SettingsCount(), 0);
    EXPECT_EQ(settings.sGet("Only", "dflt"), Value("dflt"));
}

// A file that is there but cannot be read is no missing file: the load says why, and the store
// never writes its defaults over it.
TEST_F(SettingsTest, ASettingsFileThatCannotBeReadIsReportedAndNeverWrittenOver)
{
    // Three ways a path can exist without being readable; each case spoils the path, then checks
    // the load, the save and the log.
    const struct
    {
        const char* name;
        std::function<void()> spoil;
        QString why;
    } cases[] = {
        {"a folder in its place", [&] { QDir().mkdir(ini()); }, "it is a folder"},
        // The kernel refuses to read this file's first bytes: an I/O error, even for the super-user.
        {"an input/output error", [&] { QFile::link("/proc/self/mem", ini()); },
         QString::fromLocal8Bit(std::strerror(EIO))},
        {"a link to nothing", [&] { QFile::link(folder.file("gone.ini"), ini()); },
         "it is a link to something that is not there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const QFileInfo before(ini());
        settings.sSet("Kept", int16_t(1));
        // A failed load returns false and leaves the reason in LoadFailure for the caller.
        EXPECT_FALSE(settings.LoadSettings(ini()));
        EXPECT_EQ(settings.LoadFailure(), c.why);
        settings.sSet("Owner", QString("Not Set"));
        // The save refuses the same path, which stays a folder or the same link, and logs that the
        // settings were not written there.
        EXPECT_FALSE(settings.SaveSettings(ini()));
        EXPECT_EQ(QFileInfo(ini()).isDir(), before.isDir());
        EXPECT_EQ(QFileInfo(ini()).symLinkTarget(), before.symLinkTarget());
        QFile logFile(log.CurrentLogFilename());
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(logFile.readAll().contains(("The settings were not written to " + ini()).toUtf8()));
        // Another file is written as ever, and once the file reads again it is saved again.
        EXPECT_TRUE(settings.SaveSettings(folder.file("Other.ini")));
        // Only one of the two removals applies in each case; afterwards an absent file loads as a
        // success with no failure text.
        QDir().rmdir(ini());
        QFile::remove(ini());
        EXPECT_TRUE(settings.LoadSettings(ini()));
        EXPECT_EQ(settings.LoadFailure(), "");
        settings.sSet("A", int16_t(1));
        EXPECT_TRUE(settings.SaveSettings(ini()));
        EXPECT_TRUE(settings.LoadSettings(ini()));
        QFile::remove(ini());
    }
    EXPECT_TRUE(prompts->Messages().empty()) << "the caller tells the user";
}

TEST_F(SettingsTest, AnUnreadableFileIsReportedWithTheSystemsWords)
{
    // A process with effective user id 0 can read a mode-000 file, so the refusal would not
    // appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the super-user reads a file of mode 000";
    folder.write("Zov.ini", "OWNER,Bob\r\n");
    QFile::setPermissions(ini(), {});
    EXPECT_FALSE(settings.LoadSettings(ini()));
    EXPECT_EQ(settings.LoadFailure(), "Permission denied");
    EXPECT_FALSE(settings.SaveSettings(ini()));
    // Permissions are restored so the content can be read back, untouched by the refused save.
    QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(folder.read("Zov.ini"), "OWNER,Bob\r\n");
}

TEST_F(SettingsTest, ReadingRulesForFlagsAndDefaults)
{
    settings.sSet("Stored", true);
    // A boolean is kept as the 16-bit -1 it stands for; the text fALSE, in mixed case, reads as
    // false.
    EXPECT_EQ(settings.sGet("Stored"), Value(int16_t(-1)));
    settings.sSet("Word", QString("fALSE"));
    EXPECT_EQ(settings.sGet("Word"), Value(false));
    EXPECT_EQ(settings.sGet("Unknown"), Value());
    EXPECT_EQ(settings.sGet("Unknown", true), Value(true));
    // The comma does not survive in the name: the setting is found both as Na,me and as NAME.
    settings.sSet("Na,me", QString("v"));
    EXPECT_TRUE(settings.IsSettingPresent("Na,me"));
    EXPECT_TRUE(settings.IsSettingPresent("NAME"));

    // Saved and read back: -1 comes back as the text of its print form.
    settings.SaveSettings(ini());
    settings.LoadSettings(ini());
    // After a round trip the value is the saved print form, text with its trailing blank; CBool
    // still reads it as true, and sGetWD returns it unchanged because it is not zero.
    EXPECT_EQ(settings.sGet("Stored"), Value("-1 "));
    EXPECT_EQ(CBool(settings.sGet("Stored")), true);
    EXPECT_EQ(settings.sGetWD("Stored", int16_t(5)), Value("-1 "));
}

TEST_F(SettingsTest, DefaultForZeroAndTheTypeMismatch)
{
    folder.write("Zov.ini", "Zero, 0 \r\nFive, 5 \r\nPath,/home/u\r\nFlagOff,False\r\n");
    settings.LoadSettings(ini());
    // sGetWD gives the default for a missing setting, a zero or a false word, and the stored text
    // otherwise.
    EXPECT_EQ(settings.sGetWD("Zero", int16_t(30)), Value(int16_t(30)));
    EXPECT_EQ(settings.sGetWD("Five", int16_t(30)), Value(" 5 "));
    EXPECT_EQ(settings.sGetWD("Missing", int16_t(30)), Value(int16_t(30)));
    EXPECT_EQ(settings.sGetWD("FlagOff", int16_t(30)), Value(int16_t(30)));
    EXPECT_EQ(log.PendingActions(), 0);
    // With a text setting and a text default, RetrieveWithDefault logs a type mismatch and the
    // default comes back.
    EXPECT_EQ(settings.sGetWD("Path", "/default"), Value("/default"));
    EXPECT_EQ(log.PendingActions(), 1);
    EXPECT_EQ(log.CurrentAction(), "Type mismatch (13) in RetrieveWithDefault of module cSHAREDSettings");
}

TEST_F(SettingsTest, ReadOnlyFileThatStaysReadOnlyIsNotWritten)
{
    cSHAREDSettings older(cSHAREDSettings::Form::Converter);
    for (cSHAREDSettings* store : {&settings, &older}) {
        folder.write("Zov.ini", "OLD,1\r\n");
        QFile::setPermissions(ini(), QFileDevice::ReadOwner);
        store->sSet("New", int16_t(2));
        EXPECT_TRUE(store->SaveSettings(ini())) << "a read-only file we own is made writable";
        EXPECT_EQ(folder.read("Zov.ini"), "NEW, 2 \r\n");

        // The second hook answers true for any path; the save then fails, keeps the earlier
        // content and shows no prompt.
        ScopedFileFaults faults({{}, [](const QString&) { return true; }});
        QFile::setPermissions(ini(), QFileDevice::ReadOwner);
        store->sSet("New", int16_t(3));
        EXPECT_FALSE(store->SaveSettings(ini()));
        EXPECT_TRUE(folder.read("Zov.ini").startsWith("NEW, 2 \r\n"));
        EXPECT_TRUE(prompts->Messages().empty()) << "the refusal is logged, not shown";
        QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(SettingsTest, AccessFailureRetriesOnceAfterMakingTheFileWritable)
{
    folder.write("Zov.ini", "A,1\r\n");
    int writes = 0;
    // Only the first write fails, with a path/file access error, so a save that makes the file
    // writable and retries counts two writes.
    ScopedFileFaults faults({[&](const QString&) { return ++writes == 1 ? rterr::PathFileAccess : 0; }, {}});
    settings.sSet("A", int16_t(2));
    EXPECT_TRUE(settings.SaveSettings(ini()));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(folder.read("Zov.ini"), "A, 2 \r\n");

    // Without a file to make writable, the user is told and nothing is written.
    writes = 0;
    // new.ini does not exist, so the same first fault cannot be answered by making a file
    // writable, and it is shown as a message.
    EXPECT_FALSE(settings.SaveSettings(folder.file("new.ini")));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].prompt,
              "Your settings file is read-only and I can't change it. Save cancelled.");
    EXPECT_EQ(prompts->Messages()[0].caption, "Zov2");
}

TEST_F(SettingsTest, DiskFullAsksRetryOrCancel)
{
    folder.write("Zov.ini", "A,1\r\n");
    settings.sSet("A", int16_t(2));
    {
        int writes = 0;
        // One disk-full failure; the queued Retry answer lets the second write succeed.
        ScopedFileFaults faults({[&](const QString&) { return ++writes == 1 ? rterr::DiskFull : 0; }, {}});
        prompts->QueueAnswer(Prompter::Result::Retry);
        EXPECT_TRUE(settings.SaveSettings(ini()));
        EXPECT_EQ(folder.read("Zov.ini"), "A, 2 \r\n");
        ASSERT_EQ(prompts->Messages().size(), 1u);
        const auto& m = prompts->Messages()[0];
        EXPECT_EQ(m.buttons, Prompter::Buttons::RetryCancel);
        EXPECT_TRUE(m.prompt.startsWith("You've run out of disk space on drive "));
        EXPECT_TRUE(m.prompt.endsWith(
            ":\rPlease clear some space and then click Retry, else click Cancel to abort."));
    }
    {
        settings.sSet("A", int16_t(3));
        // Every write now fails: Cancel ends the save at once, and after Retry the second failure
        // ends it too, logged under SaveSettings.
        ScopedFileFaults faults({[&](const QString&) { return rterr::DiskFull; }, {}});
        prompts->QueueAnswer(Prompter::Result::Cancel);
        EXPECT_FALSE(settings.SaveSettings(ini()));
        prompts->QueueAnswer(Prompter::Result::Retry);
        EXPECT_FALSE(settings.SaveSettings(ini())) << "a second failure ends the save with false";
        EXPECT_EQ(log.CurrentAction(), "Disk full (61) in SaveSettings of module cSHAREDSettings");
        EXPECT_EQ(folder.read("Zov.ini"), "A, 2 \r\n") << "the old file stays whole";
    }
}

TEST_F(SettingsTest, OtherFailuresOpenTheErrorReport)
{
    // Error 57 is neither an access failure nor a full disk, so it goes to the error report with
    // its description and procedure name.
    ScopedFileFaults faults({[](const QString&) { return 57; }, {}});
    settings.sSet("A", int16_t(1));
    EXPECT_FALSE(settings.SaveSettings(ini()));
    EXPECT_EQ(report.shown, QStringList({"57 - Device I/O error in SaveSettings"}));
}

TEST_F(SettingsTest, NumberedSets)
{
    // Members are stored as NAME_n from 1 upward under the upper-case set name, whatever spelling
    // is used, and AddToSet returns the new index.
    EXPECT_EQ(settings.AddToSet("Recent", QString("a")), 1);
    EXPECT_EQ(settings.AddToSet("recent", QString("b")), 2);
    EXPECT_EQ(settings.AddToSet("RECENT", QString("c")), 3);
    EXPECT_EQ(settings.LastIndexInSet("Recent"), 3);
    // Membership ignores case and surrounding blanks.
    EXPECT_TRUE(settings.ValueInSet("Recent", QString(" B ")));
    // Removing a member moves the ones after it down, so b and c become RECENT_1 and RECENT_2; a
    // value not in the set changes nothing.
    settings.DeleteFromSetByValue("Recent", QString("A"));
    EXPECT_EQ(settings.sGet("RECENT_1"), Value("b"));
    EXPECT_EQ(settings.sGet("RECENT_2"), Value("c"));
    EXPECT_FALSE(settings.IsSettingPresent("RECENT_3"));
    EXPECT_EQ(settings.SetCount("Recent"), 2);
    settings.DeleteFromSetByValue("Recent", QString("zzz"));
    EXPECT_EQ(settings.SetCount("Recent"), 2);

    // Deleting a member by its name leaves a gap: one member remains but the last index is still
    // 2, and the log records a warning.
    settings.DeleteSettingByName("RECENT_1");
    EXPECT_EQ(settings.SetCount("Recent"), 1);
    EXPECT_EQ(log.CurrentAction(), "WARNING: LastIDX and Setcount not the same with setting 'Recent'");
    settings.DeleteASet("Recent");
    EXPECT_EQ(settings.SettingsCount(), 0);
    EXPECT_EQ(settings.LastIndexInSet("Recent"), 0);
}

} // namespace

namespace {
// Adds a store of the converter form next to the fixture's own, sharing its file, log and
// recorders.
class ConverterSettingsTest : public SettingsTest
{
protected:
    cSHAREDSettings older{cSHAREDSettings::Form::Converter};
};

TEST_F(ConverterSettingsTest, FlagsAreWrittenAsWordsAndNamesInSortedOrder)
{
    older.sSet("SharedDB", QString("shared.dat"));
    older.sSet("Owner", QString("Not Set"));
    older.sSet("DateStyle", int16_t(1));
    older.sSet("Networked", false);
    older.sSet("WavFile", QString("alarm.wav"));
    older.sSet("NoSounds", true);
    older.sSet("Offset", int16_t(-7));
    ASSERT_TRUE(older.SaveSettings(ini()));
    // The converter form writes flags as True and False and sorts names alphabetically rather than
    // by insertion; numbers keep the same print form.
    EXPECT_EQ(folder.read("Zov.ini"), QByteArray("DATESTYLE, 1 \r\n"
                                                 "NETWORKED,False\r\n"
                                                 "NOSOUNDS,True\r\n"
                                                 "OFFSET,-7 \r\n"
                                                 "OWNER,Not Set\r\n"
                                                 "SHAREDDB,shared.dat\r\n"
                                                 "WAVFILE,alarm.wav\r\n"));
    // The main program's store reads the words back as its flags.
    settings.LoadSettings(ini());
    // The main form reads those words back as -1 and 0.
    EXPECT_EQ(CInt(settings.sGet("NoSounds")), -1);
    EXPECT_EQ(CInt(settings.sGet("Networked")), 0);
}

TEST_F(ConverterSettingsTest, LoadingAddsToTheStoreAndKnowsOnlyTheEnglishWords)
{
    older.sSet("Kept", QString("before"));
    older.sSet("Owner", QString("old"));
    folder.write("Zov.ini", "OWNER,alice\r\nA, true \r\nB,FALSE\r\nC,-1\r\n");
    // Loading adds to the store: Kept survives, Owner is replaced, and an absent file changes
    // nothing.
    older.LoadSettings(ini());
    older.LoadSettings(folder.file("missing.ini"));
    EXPECT_EQ(older.sGet("Kept"), Value(QString("before")));
    EXPECT_EQ(older.sGet("owner"), Value(QString("alice")));
    // The words true and FALSE, blanks around them allowed, become booleans; -1 stays text.
    EXPECT_EQ(older.sGet("A"), Value(true));
    EXPECT_EQ(older.sGet("B"), Value(false));
    EXPECT_EQ(older.sGet("C"), Value(QString("-1")));
}

TEST_F(ConverterSettingsTest, AFileThatCannotBeWrittenGivesTheOlderMessage)
{
    folder.write("Zov.ini", "OLD,1\r\n");
    older.sSet("New", int16_t(2));
    // Both access errors lead to the same older message with a single OK button.
    for (const int number : {rterr::PathFileAccess, rterr::BadFileNameOrNumber}) {
        ScopedFileFaults faults({[&](const QString&) { return number; }, {}});
        EXPECT_FALSE(older.SaveSettings(ini()));
    }
    ASSERT_EQ(prompts->Messages().size(), 2u);
    EXPECT_EQ(prompts->Messages()[0].prompt, "Unable to write to settings file - possibly read-only?");
    EXPECT_EQ(prompts->Messages()[0].buttons, Prompter::Buttons::OK);

    ScopedFileFaults faults({[](const QString&) { return rterr::DiskFull; }, {}});
    // Disk full gets no Retry prompt in this form: it goes to the error report, and the file keeps
    // its first content.
    EXPECT_FALSE(older.SaveSettings(ini()));
    EXPECT_EQ(report.shown, QStringList({"61 - Disk full in SaveSettings"}));
    EXPECT_EQ(folder.read("Zov.ini"), "OLD,1\r\n");
}
} // namespace
