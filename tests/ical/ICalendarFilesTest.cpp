/*
 * These tests run ICalendarFiles' import and export against a temporary program folder and check
 * each outcome message word for word, along with the local store and the files saved. The fixture
 * fixes the clock and the owner, saves events into the folder, and writes a calendar of three
 * events. Helpers build calendars, hostile files, and readers that are passed to Import as its
 * reading step: one that never ends, one that takes ever more memory, and one that returns a
 * single shared event. Several tests keep a QTimer running during a call that is held up. This
 * shows that the window's event loop goes on and that a second import or export started meanwhile
 * is refused as busy.
 */
#include "ical/ICalendarFiles.h"
#include "BlockingMount.h"
#include "EventsTestBase.h"
#include "LocalZone.h"
#include "events/clsLayers.h"
#include "ical/ICalendarImport.h"
#include "platform/ChildProcess.h"
#include "platform/RecordingPrompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <unistd.h>

namespace {

// There are three events and two are kept: a timed one without an alarm, a monthly all-day repeat,
// and an all-day event whose one date lies years before the fixed clock, which is counted as past.
const QByteArray kTwoEvents =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\n"
    "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Dentist\r\nDTSTART:20270105T090000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Rent\r\nDTSTART;VALUE=DATE:20270101\r\n"
    "RRULE:FREQ=MONTHLY;BYMONTHDAY=1\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:Gone\r\nDTSTART;VALUE=DATE:20200101\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Every test here starts with the same clock, owner, event file and in.ics.
class ICalendarFilesTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        // The clock is fixed before anything reads it, so "past" and "next date" come out the same
        // on every run.
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        // The owner given here is stamped on saved events and names the shared file that the later
        // tests read.
        LoadSettingsFile("Owner,Bob\r\n");
        // Events are saved inside the temporary folder.
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        folder.write("in.ics", kTwoEvents);
    }
};

TEST_F(ICalendarFilesTest, ImportAddsThroughTheStoreAndASecondImportAddsNothing)
{
    // Of the three events, two are added. The message counts the past one and the timed one
    // without an alarm.
    const ICalendarFiles::Outcome first = ICalendarFiles::Import(ctx, folder.file("in.ics"));
    EXPECT_TRUE(first.Ok);
    EXPECT_EQ(first.Message,
              "2 events added from in.ics.\nLeft out, their last date has passed: 1\nTaken without an "
              "alarm, as the file asks for none (the time of day begins the description): 1");
    const auto saved = Reload("Events.xml");
    ASSERT_EQ(saved.size(), 2u);
    // Each added event gets its own ID.
    EXPECT_NE(saved[0]->IDCode, saved[1]->IDCode);
    EXPECT_EQ(saved[0]->Owner(), "Bob");

    // A second import of the same file finds both kept events already present and adds none.
    const ICalendarFiles::Outcome second = ICalendarFiles::Import(ctx, folder.file("in.ics"));
    EXPECT_TRUE(second.Ok);
    EXPECT_TRUE(second.Message.startsWith("0 events added from in.ics.\n")) << second.Message.toStdString();
    EXPECT_TRUE(second.Message.contains("Left out, already in your events: 2"));
    EXPECT_EQ(Reload("Events.xml").size(), 2u);
}

TEST_F(ICalendarFilesTest, AFolderNotYetSetUpGetsNoSharedFileOfAnOwnerWithoutAName)
{
    // With empty settings there is no owner.
    LoadSettingsFile("");
    // The event file is set again after the settings are reloaded.
    ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
    EXPECT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    EXPECT_EQ(Reload("Events.xml").size(), 2u);
    // No file starting "Shared_" is written, hidden or not.
    EXPECT_EQ(QDir(folder.path()).entryList({"Shared_*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ICalendarFilesTest, ASecondImportNamesNothingItDoesNotAdd)
{
    // A daily repeat with a COUNT is one the program cannot hold, so it is added for its next date
    // only.
    folder.write("odd.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                 "SUMMARY:Odd\r\nDTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=DAILY;COUNT=40\r\n"
                 "END:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(
        ICalendarFiles::Import(ctx, folder.file("odd.ics")).Message,
        "1 event added from odd.ics.\nAdded for their next date only, as they repeat in a way the program "
        "cannot hold: 1 (\"Odd\")");
    // The second import reports the event only as already present and does not name it again as
    // next-date only.
    EXPECT_EQ(ICalendarFiles::Import(ctx, folder.file("odd.ics")).Message,
              "0 events added from odd.ics.\nLeft out, already in your events: 1");
}

// The count and names come back from the child that reads the file, and say what is true of the rule.
TEST_F(ICalendarFilesTest, ARuleLibicalCannotFollowIsNamedAsSuchAndNotAsPast)
{
    // The start is long past, but a BYWEEKNO rule is reported as a rule that could not be
    // followed, not as past.
    folder.write("weeks.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                 "SUMMARY:Fair\r\nDTSTART;VALUE=DATE:20100517\r\n"
                 "RRULE:FREQ=YEARLY;INTERVAL=2;BYWEEKNO=20\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(
        ICalendarFiles::Import(ctx, folder.file("weeks.ics")).Message,
        "0 events added from weeks.ics.\nLeft out, as their repeat rule could not be followed: 1 (\"Fair\")");
}

TEST_F(ICalendarFilesTest, ARepeatWhoseZoneMovesSomeDatesNamesThemWithTheirLocalTimes)
{
    // Local time here is Berlin and the event repeats in New York time. In the weeks between the
    // two zones' clock changes, 09:00 there falls at 14:00 here, and the message names the first
    // of those dates.
    const LocalZone berlin("Europe/Berlin");
    folder.write("call.ics",
                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                 "SUMMARY:Call\r\nDTSTART;TZID=America/New_York:20270104T090000\r\n"
                 "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT0S\r\n"
                 "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(
        ICalendarFiles::Import(ctx, folder.file("call.ics")).Message,
        "1 event added from call.ics.\nKept repeating at one time of day, though their own time zone puts "
        "some dates at another local time: 1 (\"Call\" on 2027-03-15 at 14:00, 2027-03-22 at 14:00, "
        "2027-11-01 at 14:00 and others)");
}

TEST_F(ICalendarFilesTest, AFileBeyondTheCapIsRefusedByName)
{
    QFile big(folder.file("big.ics"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize makes a file one byte over kMaxFileBytes without writing any content. The refusal
    // names the cap as 64 MB.
    ASSERT_TRUE(big.resize(ICalendarImport::kMaxFileBytes + 1));
    big.close();
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, big.fileName());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, "The file big.ics could not be imported: it is larger than 64 MB.");
    // A refused file adds nothing.
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
}

TEST_F(ICalendarFilesTest, ACutFileAddsNothing)
{
    // Dropping 20 bytes removes the 15-byte END:VCALENDAR line and the last 5 bytes of the final
    // END:VEVENT line.
    folder.write("cut.ics", kTwoEvents.left(kTwoEvents.size() - 20));
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, folder.file("cut.ics"));
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Message.startsWith("The file cut.ics could not be imported: it is cut short"))
        << r.Message.toStdString();
    // A cut file adds none of its events, not even the ones that ended before the cut.
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
}

// This wraps a body of events in a calendar with its three header lines.
QByteArray Calendar(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The summary doubles as the UID, so two events built with one summary are versions of the same
// event.
QByteArray Event(const QByteArray& summary, const QByteArray& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + summary + "\r\nSUMMARY:" + summary + "\r\n" + lines + "END:VEVENT\r\n";
}

// A groupware calendar's changes, and lines and alarms it cannot hold, each named in the message.
TEST_F(ICalendarFilesTest, TheClosingMessageNamesWhatTheCalendarsChangesAndLinesGave)
{
    // This alarm warns 15 minutes before its event.
    const QByteArray alarm = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
    // A cancelled event is left out and counted.
    QByteArray events = Event("Lunch", "STATUS:CANCELLED\r\nDTSTART:20270105T120000\r\n");
    // Two versions share the UID "Review". SEQUENCE 2 supersedes SEQUENCE 1.
    events += Event("Review", "SEQUENCE:1\r\nDTSTART:20270105T170000\r\n" + alarm);
    events += Event("Review", "SEQUENCE:2\r\nDESCRIPTION:\r\nDTSTART:20270105T180000\r\n" + alarm);
    // Choir repeats weekly. The block after it moves one of its dates by RECURRENCE-ID, so Choir
    // is kept for its next date only.
    events += Event("Choir", "DTSTART:20261202T180000\r\nRRULE:FREQ=WEEKLY\r\n" + alarm);
    events += "BEGIN:VEVENT\r\nUID:Choir\r\nRECURRENCE-ID:20261216T180000\r\nDTSTART:20261216T193000\r\n"
              "END:VEVENT\r\n";
    // The end given by UNTIL cannot be held, so the event repeats without it and the end date is
    // named.
    events += Event("Course", "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;UNTIL=20300101\r\n");
    // The three alarms are 15 and 30 minutes before the start and 5 minutes after it. One is kept,
    // one is dropped as extra, and the one after the start is dropped as late.
    events += Event("Dentist", "DTSTART:20270105T110000\r\n" + alarm +
                                   "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n"
                                   "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT5M\r\nEND:VALARM\r\n");
    folder.write("team.ics", Calendar(events));
    const QString said = ICalendarFiles::Import(ctx, folder.file("team.ics")).Message;
    // The seven VEVENT blocks give four added events: Review, Choir, Course and Dentist. Lunch is
    // cancelled, the first Review is superseded, and the Choir override folds into Choir.
    EXPECT_EQ(
        said,
        "4 events added from team.ics.\n"
        "Left out, cancelled: 1\n"
        "Left out, as a later version of the same event follows in the file: 1\n"
        "Lines left out, as they could not be read (their events are kept): 1 (line 24 DESCRIPTION: "
        "no value)\n"
        "Added for their next date only, as the file moves or cancels some of their dates: 1 (\"Choir\")\n"
        "Kept repeating without their end, which the program cannot hold; delete them after it: 1 "
        "(\"Course\" until 2030-01-01)\n"
        "Alarms left out, as an event holds one (the earliest it can hold is kept): 1 (\"Dentist\")\n"
        "Alarms left out, as they come after their event's start: 1 (\"Dentist\")");
}

TEST_F(ICalendarFilesTest, TheClosingMessageNamesTheEventsChangedOnTheWay)
{
    QByteArray events;
    // Twelve events warn two hours ahead, and each alarm is moved to 60 minutes. The message names
    // the first ten and then adds "and others".
    for (int i = 0; i < 12; ++i)
        events += Event("late" + QByteArray::number(i), "DTSTART:20270101T120000\r\nBEGIN:VALARM\r\nACTION:"
                                                        "DISPLAY\r\nTRIGGER:-PT2H\r\nEND:VALARM\r\n");
    // An event starting at 00:10 with a 30-minute alarm would warn on the day before, so the alarm
    // is moved to midnight.
    events += Event("early", "DTSTART:20270101T001000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                             "TRIGGER:-PT30M\r\nEND:VALARM\r\n");
    // An all-day event has no time of day for an alarm, so its alarm is left out.
    events += Event("Ben", "DTSTART;VALUE=DATE:20270320\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\n"
                           "TRIGGER:-PT15M\r\nEND:VALARM\r\n");
    // In this UTF-8 summary, the two-byte character is kept and the four-byte one becomes a single
    // "?", as the expected text shows.
    events += Event("Caf\xC3\xA9 \xF0\x9F\x8E\x89", "DTSTART;VALUE=DATE:20270101\r\n");
    folder.write("changed.ics", Calendar(events));
    EXPECT_EQ(
        ICalendarFiles::Import(ctx, folder.file("changed.ics")).Message,
        QString::fromUtf8(
            "15 events added from changed.ics.\n"
            "Descriptions with characters the event file cannot hold, replaced by \"?\": 1 (\"Caf\xC3\xA9 "
            "?\")\n"
            "Alarms moved to 60 minutes before, the most an alarm can warn: 12 (\"late0\", \"late1\", "
            "\"late2\", \"late3\", \"late4\", \"late5\", \"late6\", \"late7\", \"late8\", \"late9\" and "
            "others)\n"
            "Alarms moved to midnight, as an alarm comes on its event's own day: 1 (\"early\")\n"
            "Alarms left out, as their events last all day and have no time for them: 1 (\"Ben\")"));
}

// Each of n events repeats every second 100,000,000 times from a start years back. Finding their
// next date takes too long, so each is left out and named.
QByteArray Ticks(int n)
{
    QByteArray events;
    for (int i = 0; i < n; ++i)
        events += Event("tick" + QByteArray::number(i),
                        "DTSTART:20200101T000000\r\nRRULE:FREQ=SECONDLY;COUNT=100000000\r\n");
    return Calendar(events);
}

QByteArray ManyChanges()
{
    QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Many\r\n";
    for (int i = 0; i <= ICalendarImport::kMaxZoneChanges; ++i)
        zone += "BEGIN:DAYLIGHT\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
                "TZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n";
    return Calendar(zone + "END:VTIMEZONE\r\n" + Event("x", "DTSTART;TZID=Many:20270101T100000\r\n"));
}

// A calendar someone else made to freeze or swell the program, and what its import says.
struct HostileCase
{
    // This name also becomes the test's name, with spaces turned into underscores.
    const char* name;
    // This makes the hostile thing at the path, either by writing through the folder or by acting
    // on the path itself.
    std::function<void(TempProgramFolder&, const QString& path)> make;
    // The whole expected message, in UTF-8.
    const char* says;
};

class HostileCalendar : public ICalendarFilesTest, public ::testing::WithParamInterface<HostileCase>
{
};

// Whatever the case, the message matches word for word and the store stays empty.
TEST_P(HostileCalendar, IsRefusedOrReadWithTheRightMessageAndAddsNothing)
{
    const QString path = folder.file(QStringLiteral("hostile.ics"));
    GetParam().make(folder, path);
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, path);
    EXPECT_EQ(r.Message, QString::fromUtf8(GetParam().says));
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
}

// The file is a symbolic link to a device, so what the import must judge is the link's target.
void Link(const char* target, const QString& path)
{
    ASSERT_TRUE(QFile::link(QString::fromLatin1(target), path));
}

void Written(TempProgramFolder& folder, const QByteArray& text)
{
    folder.write("hostile.ics", text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileCalendar,
    ::testing::Values(
        HostileCase{"zero", [](TempProgramFolder&, const QString& p) { Link("/dev/zero", p); },
                    "The file hostile.ics could not be imported: it is a device, not a file."},
        HostileCase{"urandom", [](TempProgramFolder&, const QString& p) { Link("/dev/urandom", p); },
                    "The file hostile.ics could not be imported: it is a device, not a file."},
        HostileCase{"fifo",
                    [](TempProgramFolder&, const QString& p) {
                        // A FIFO with no writer would hold up a plain open for reading. The import
                        // names it a pipe instead.
                        ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
                    },
                    "The file hostile.ics could not be imported: it is a pipe, not a file."},
        HostileCase{"folder", [](TempProgramFolder&, const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); },
                    "The file hostile.ics could not be imported: it is a folder, not a file."},
        HostileCase{"long line",
                    [](TempProgramFolder& f, const QString&) {
                        Written(f, Calendar(Event("x", "DESCRIPTION:" + QByteArray(8 << 20, 'x') + "\r\n")));
                    },
                    "The file hostile.ics could not be imported: line 7 is longer than 1024 KB."},
        HostileCase{
            "many changes", [](TempProgramFolder& f, const QString&) { Written(f, ManyChanges()); },
            "The file hostile.ics could not be imported: the time zone on line 4 changes its time more "
            "than 1000 times."},
        HostileCase{"never matching rules",
                    [](TempProgramFolder& f, const QString&) {
                        // Of these three rules that never match a date, the two that step by
                        // minutes and seconds are given up as too long and named. The daily one is
                        // counted as past.
                        Written(f, Calendar(Event("feb", "DTSTART:20200101T000000\r\n"
                                                         "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\n") +
                                            Event("fri", "DTSTART:20200101T000000\r\n"
                                                         "RRULE:FREQ=SECONDLY;BYDAY=-1FR\r\n") +
                                            Event("apr", "DTSTART:20200101T000000\r\n"
                                                         "RRULE:FREQ=DAILY;BYMONTH=4;BYMONTHDAY=31\r\n")));
                    },
                    "0 events added from hostile.ics.\nLeft out, their last date has passed: 1\nLeft out, as "
                    "working out when they repeat would take too long: 2 (\"feb\", \"fri\")"},
        HostileCase{
            "twenty secondly counts", [](TempProgramFolder& f, const QString&) { Written(f, Ticks(20)); },
            "0 events added from hostile.ics.\nLeft out, as working out when they repeat would take too "
            "long: 20 (\"tick0\", \"tick1\", \"tick2\", \"tick3\", \"tick4\", \"tick5\", \"tick6\", "
            "\"tick7\", \"tick8\", \"tick9\" and others)"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        // Spaces become underscores, since a test name cannot hold them.
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// Reads that loops for ever, as a file might make libical do.
ICalendarImport::Result Endless(const QByteArray&, ICalendarImport::Surroundings)
{
    // The volatile read keeps the loop from being assumed to end, so it runs until the child is
    // ended from outside.
    for (volatile bool ever = true; ever;) {
    }
    // This return is never reached.
    return {};
}

TEST_F(ICalendarFilesTest, AChildPastItsTimeIsEndedWhileTheWindowGoesOnAndASecondCommandWaits)
{
    bool ticked = false;
    ICalendarFiles::Outcome second, exported;
    // The callback is queued with no delay, so it runs only if the event loop turns during the
    // import below. It tries a second import and an export, and both are refused as busy.
    QTimer::singleShot(0, [&] {
        ticked = true;
        second = ICalendarFiles::Import(ctx, folder.file("in.ics"));
        exported = ICalendarFiles::Export(ctx, folder.file("out.ics"), false);
    });
    const ICalendarFiles::Outcome r =
        ICalendarFiles::Import(ctx, folder.file("in.ics"), {std::chrono::seconds(2)}, Endless);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(r.Message, "The file in.ics could not be imported: reading it took longer than 2 seconds.");
    EXPECT_EQ(second.Message, "The file in.ics could not be imported: an import of iCalendar events is still "
                              "running; try again once it has ended.");
    EXPECT_EQ(exported.Message,
              "The file out.ics could not be written: an import of iCalendar events is still "
              "running; try again once it has ended.");
    // The refused export leaves no file behind.
    EXPECT_FALSE(QFile::exists(folder.file("out.ics")));
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
    // The import after it runs as ever.
    EXPECT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    // Once the ended import is cleared, the next import runs and adds its two events.
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 2);
}

// O_NONBLOCK keeps no FUSE or NFS open from waiting: the file is opened and read in a child, and a
// mount that never answers costs the import its time, not the window.
TEST_F(ICalendarFilesTest, AFileOnAMountThatHangsIsGivenUpWhileTheWindowGoesOn)
{
    QDir(folder.path()).mkdir("server");
    QDir(folder.path()).mkdir("mount");
    folder.write("server/hung.ics", kTwoEvents);
    // The mount serves the "server" folder at "mount". The test is skipped when something it
    // needs, which Missing names, is absent.
    BlockingMount mount(ZOV_BLOCKFS, folder.file("server"), folder.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    // Access to hung.ics is held for 60 seconds, far beyond the 1-second file limit below.
    mount.Block(std::chrono::seconds(60), "hung.ics");
    bool ticked = false;
    // This records whether the event loop turned while the import waited.
    QTimer::singleShot(0, [&] { ticked = true; });
    ICalendarChild::Limits limits;
    // Only the time allowed to open and read the file is cut, to 1 second. The other limits keep
    // their defaults.
    limits.FileTime = std::chrono::seconds(1);
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, folder.file("mount/hung.ics"), limits);
    EXPECT_TRUE(ticked) << "the window's events went on";
    EXPECT_EQ(r.Message, "The file hung.ics could not be imported: it did not answer within 1 second (its "
                         "folder may be on a network or a mount that hangs).");
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
    // Once unblocked, the same path imports normally.
    EXPECT_TRUE(mount.Unblock());
    EXPECT_TRUE(ICalendarFiles::Import(ctx, folder.file("mount/hung.ics")).Ok);
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 2);
}

// A folder on a mount that never answers costs the export its time, not the window: the window
// thread is held no longer than a tick's work, the user is told that nothing was written, a
// command meanwhile is refused, and the next export to a good folder is written.
TEST_F(ICalendarFilesTest, AnExportToAMountThatHangsIsGivenUpWhileTheWindowGoesOn)
{
    // The import first gives the store two events to export.
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    QDir(folder.path()).mkdir("server");
    QDir(folder.path()).mkdir("mount");
    BlockingMount mount(ZOV_BLOCKFS, folder.file("server"), folder.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    // This time no file is named, and the mount is held for 60 seconds, longer than the 3-second
    // export limit.
    mount.Block(std::chrono::seconds(60));
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticks;
    // A tick every 10 ms records the longest gap between ticks. A gap near 3 seconds would mean
    // the window thread was held.
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    ticks.start(10);
    ICalendarFiles::Outcome second, imported;
    // At 50 ms, during the held export, a second export and an import are tried. Both are refused
    // as busy.
    QTimer::singleShot(50, [&] {
        second = ICalendarFiles::Export(ctx, folder.file("other.ics"), false);
        imported = ICalendarFiles::Import(ctx, folder.file("in.ics"));
    });
    const ICalendarFiles::Outcome hung =
        ICalendarFiles::Export(ctx, folder.file("mount/out.ics"), false, std::chrono::seconds(3));
    ticks.stop();
    // The stretch since the last tick counts too, in case no tick came after the export returned.
    longest = std::max(longest, sinceTick.elapsed());
    EXPECT_FALSE(hung.Ok);
    EXPECT_EQ(hung.Message,
              "The file out.ics could not be written: its folder does not answer (the write did not "
              "move on for 3 seconds; it may be on a network or a mount that hangs).");
    // Held on the window thread, the export would have held it for the whole 3 seconds.
    EXPECT_LT(longest, 1500) << "the export held the window thread";
    const QString busy = "an export of iCalendar events is still running; try again once it has ended.";
    EXPECT_EQ(second.Message, "The file other.ics could not be written: " + busy);
    EXPECT_EQ(imported.Message, "The file in.ics could not be imported: " + busy);
    // The refused export wrote nothing.
    EXPECT_FALSE(QFile::exists(folder.file("other.ics")));

    // The next export to a folder that answers writes both events.
    const ICalendarFiles::Outcome good = ICalendarFiles::Export(ctx, folder.file("good.ics"), false);
    EXPECT_TRUE(good.Ok) << good.Message.toStdString();
    EXPECT_EQ(folder.read("good.ics").count("BEGIN:VEVENT"), 2);
    // The child was ended before its write: nothing lands under the user's name once the mount
    // answers again.
    EXPECT_TRUE(mount.Unblock());
    // The server folder stays empty, so no partial or temporary file appears once the mount
    // answers.
    EXPECT_EQ(QDir(folder.file("server")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// The store's IDs run out at 100,001 events: a file that does not fit adds nothing, and a full
// store says so before the file is read.
TEST_F(ICalendarFilesTest, AFileBeyondTheStoresRoomAddsNothingAndNamesTheRoomLeft)
{
    clsDbXml& local = *ctx.LocalEvents;
    // This writes 100,000 fillers with six-digit IDs: 0 becomes 000000 and 99999 becomes 099999.
    for (int n = 0; n < 100000; ++n) {
        auto e = event("Filler");
        e->IDCode = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        ASSERT_TRUE(local.StoreRecord(e));
    }
    // Of the 100,001 IDs, 000000 to 100000, one is left.
    ASSERT_EQ(local.FreeIDs(), 1);
    folder.write("two.ics", Calendar(Event("Dentist", "DTSTART:20270105T090000\r\n") +
                                     Event("Rent", "DTSTART;VALUE=DATE:20270101\r\n")));
    // There are two events to add but room for one, so nothing is saved and no Events.xml is
    // written.
    const ICalendarFiles::Outcome over = ICalendarFiles::Import(ctx, folder.file("two.ics"));
    EXPECT_FALSE(over.Ok);
    EXPECT_EQ(over.Message,
              "The file two.ics could not be imported: your events can take only 1 more, and it "
              "has 2 events to add.");
    EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));

    // Items are numbered from 1, so this removes the last filler and frees its ID 099999, leaving
    // two free IDs.
    local.AllEvents.Remove(local.AllEvents.Count());

    EXPECT_TRUE(ICalendarFiles::Import(ctx, folder.file("two.ics")).Ok);
    EXPECT_EQ(local.FreeIDs(), 0);
    // The new events take the two IDs left, one each.
    QStringList ids{local.AllEvents.Item(100000)->IDCode, local.AllEvents.Item(100001)->IDCode};
    // Sorted, the two new IDs are the freed 099999 and the last one, 100000.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"099999", "100000"}));
    // With the store full, Endless is passed as the reading. The refusal comes with no timeout
    // named, so room is checked before the reading runs. The 3 counts every event block in in.ics,
    // the past one included.
    const ICalendarFiles::Outcome full =
        ICalendarFiles::Import(ctx, folder.file("in.ics"), {std::chrono::seconds(2)}, Endless);
    EXPECT_EQ(full.Message, "The file in.ics could not be imported: your events can take only 0 more, and it "
                            "has 3 events to add.");
    // The store still holds all 100,001 events.
    EXPECT_EQ(local.RecordCount(), 100001);
}

// A reading whose one event the shared export takes, as one in category 0 is.
ICalendarImport::Result SharedPlan(const QByteArray&, ICalendarImport::Surroundings)
{
    // This reading gives one event in category 0 and skips the file's text.
    ICalendarImport::Result r;
    auto e = std::make_shared<clsEvent>();
    e->setDesc("Shared plan");
    e->setLayer(0);
    e->setDueDate(OleDate::DateSerial(2027, 1, 5));
    r.Events.push_back(e);
    // The count of events read is set to match the one event returned.
    r.Count.Read = 1;
    return r;
}

TEST_F(ICalendarFilesTest, AFailedSaveTakesTheEventsBackOutOfTheStoreAndTheSharedFile)
{
    // The prompter records any message box, so the test can check that none was shown.
    ScopedPrompter prompts;
    // A folder that cannot exist: its name is taken by a file.
    folder.write("blocked", "not a folder");
    // Events.xml cannot be created here, because "blocked" is a file.
    const QString bad = folder.file("blocked/Events.xml");
    ctx.LocalEvents->SetDBFilename(bad);
    // Default limits are used, with SharedPlan as the reading.
    const ICalendarFiles::Outcome r = ICalendarFiles::Import(ctx, folder.file("in.ics"), {}, SharedPlan);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, "The events of in.ics could not be saved: " + bad + " could not be written.");
    EXPECT_EQ(prompts->MessageTexts(), QStringList()) << "the import's own message tells of it";
    // After the failed save the store holds nothing, and the shared file, checked below, holds
    // nothing either.
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
    // These are the descriptions in the owner's shared file as saved on disk.
    const auto inSharedFile = [&] {
        QStringList descs;
        for (const auto& e : Reload("Shared_Bob.xml"))
            descs << e->Desc();
        return descs;
    };
    EXPECT_EQ(inSharedFile(), QStringList());

    // With a path that can be written, the same import saves, and its event reaches the shared
    // file.
    ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
    EXPECT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics"), {}, SharedPlan).Ok);
    EXPECT_EQ(inSharedFile(), QStringList{"Shared plan"});
}

TEST_F(ICalendarFilesTest, AChildPastItsMemoryIsEndedAndNamed)
{
    // The test is skipped where the child's address space is not capped.
    if (!ChildProcess::AddressSpaceCapped())
        GTEST_SKIP() << "a sanitizer build caps no address space";
    const auto swelling = [](const QByteArray&, ICalendarImport::Surroundings) {
        // The vector takes 1 MB at a time until the child is ended.
        std::vector<QByteArray> held;
        for (;;)
            held.emplace_back(1 << 20, 'x');
        return ICalendarImport::Result();
    };
    const ICalendarFiles::Outcome r =
        ICalendarFiles::Import(ctx, folder.file("in.ics"), {std::chrono::seconds(60), 64 << 20}, swelling);
    EXPECT_EQ(r.Message, "The file in.ics could not be imported: reading it needed more memory than 64 MB.");
    EXPECT_EQ(ctx.LocalEvents->RecordCount(), 0);
}

TEST_F(ICalendarFilesTest, ExportWritesTheLiveEventsAndSaysHowMany)
{
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    // Items are numbered from 1. The first imported event is marked deleted, and the export leaves
    // it out.
    ctx.LocalEvents->AllEvents.Item(1)->Deleted = true;
    const ICalendarFiles::Outcome r = ICalendarFiles::Export(ctx, folder.file("out.ics"), false);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Message, "1 event exported to out.ics.");
    const QByteArray text = folder.read("out.ics");
    EXPECT_EQ(text.count("BEGIN:VEVENT"), 1);
}

TEST_F(ICalendarFilesTest, TheSecondChoiceAddsTheSharedEventsShown)
{
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    // This event belongs to another owner and lives only in the shared store.
    auto peers = event("Alice's party", "Alice");
    // The ID is set so that the UID checked below is known.
    peers->IDCode = "000123";
    ctx.SharedEvents->AllEvents.Add(peers);
    // The user's own events sit in the shared store too; each is written once.
    ctx.SharedEvents->AllEvents.Add(ctx.LocalEvents->AllEvents.Item(1));
    // Without the shared events, only the two imported events are written.
    EXPECT_EQ(ICalendarFiles::Export(ctx, folder.file("mine.ics"), false).Message,
              "2 events exported to mine.ics.");
    // Written with the shared events, the three are two of the user's own plus the other owner's
    // one. The own event in both stores is written once.
    EXPECT_EQ(ICalendarFiles::Export(ctx, folder.file("all.ics"), true).Message,
              "3 events exported to all.ics.");
    EXPECT_TRUE(folder.read("all.ics").contains("SUMMARY:Alice's party"));
    // The UID is built from the event's ID and its owner.
    EXPECT_TRUE(folder.read("all.ics").contains("UID:zov-000123-Alice@brevant"));
}

// An export named in a folder others can write may meet a link put there to aim it at one of the
// user's files: another account's link is refused with a message, the user's own is followed.
TEST_F(ICalendarFilesTest, ExportNeverWritesThroughALinkAnotherAccountPlanted)
{
    // Only root can give a link to another account.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can give a link to another account";
    ASSERT_TRUE(ICalendarFiles::Import(ctx, folder.file("in.ics")).Ok);
    QTemporaryDir shared;
    folder.write("bashrc", "the user's own");
    const QByteArray planted = QFile::encodeName(shared.filePath("cal.ics"));
    ASSERT_EQ(::symlink(QFile::encodeName(folder.file("bashrc")).constData(), planted.constData()), 0);
    // lchown changes the owner of the link itself, not of its target. gid_t(-1) leaves the group
    // unchanged.
    ASSERT_EQ(::lchown(planted.constData(), 65534, gid_t(-1)), 0);

    const ICalendarFiles::Outcome refused = ICalendarFiles::Export(ctx, shared.filePath("cal.ics"), false);
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Message, "The file cal.ics could not be written: " + shared.filePath("cal.ics") +
                                   " is a link that another account owns, pointing at " +
                                   folder.file("bashrc") + ".");
    // The link's target is left untouched.
    EXPECT_EQ(folder.read("bashrc"), "the user's own");

    // Once the link belongs to the user again, the export follows it and writes into its target.
    ASSERT_EQ(::lchown(planted.constData(), ::geteuid(), gid_t(-1)), 0);
    EXPECT_TRUE(ICalendarFiles::Export(ctx, shared.filePath("cal.ics"), false).Ok);
    EXPECT_TRUE(folder.read("bashrc").startsWith("BEGIN:VCALENDAR")) << "the user's own link is followed";
}

} // namespace
