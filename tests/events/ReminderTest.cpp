/*
 * Runs clsReminder's passes over a throwaway program folder, with the clock pinned through
 * Clock::SetFakeNow, pop-ups replaced by recording fakes, and a shell that records what it was
 * asked to start or open. UpdateAllEvents moves past events into the expired store or on to their
 * next date. DisplayReminders runs that move and then fills the COMING UP and TODAY! pop-ups.
 * DisplayAlarms checks one store per tick and fills ALARM!, while FiredAlarms() remembers which
 * minutes were already seen. The fake clock, FiredAlarms and the run grace outlive a single test,
 * so SetUp and TearDown reset them.
 */
#include "BlockingMount.h"
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsReminder.h"
#include "foundation/AsideLook.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using EventPtr = clsDbXml::EventPtr;

// Converts a date to its OLE serial by counting days from 30 December 1899. For example, 1 January
// 1900 gives 2.
OleDate D(int y, int m, int d)
{
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// A local wall-clock time on that day, with no zone given, so tests that need a zone build their
// QDateTime themselves.
QDateTime At(OleDate day, int h, int m, int s)
{
    return QDateTime(day.ToQDate(), QTime(h, m, s));
}

// Tuesday 15 April 2008; the weekday bit of a Tuesday (Monday = 2).
const OleDate kToday = D(2008, 4, 15);
// One bit per weekday, doubling from Sunday = 1, which makes Friday 32.
constexpr int16_t kTuesdayBit = 4;
constexpr int16_t kFridayBit = 32;

// A pop-up that records what the pass did to it.
class FakePopup : public QObject, public ReminderPopup
{
public:
    void ClearList() override { lines.clear(); }
    void AddToList(const QString& vData) override { lines << vData; }
    int ListCount() const override { return int(lines.size()); }
    void setHeading(const QString& vData) override { heading = vData; }
    void setMakeNoise(bool v) override { makeNoise = v; }
    void setWavFileName(const QString& v) override { wavFileName = v; }
    void MakeTopmost() override { topmost = true; }
    void Unload() override { unloaded = true; }
    QObject* Lifetime() override { return this; }

    QStringList lines; // in the order of adding
    QString heading;
    bool makeNoise = false;
    QString wavFileName;
    bool topmost = false;
    // Unload only sets this flag. The pop-up stays in the fixture's list, so Shown and OpenPopups
    // must skip closed ones while a test can still inspect them.
    bool unloaded = false;
};

// A program folder with its own settings, stores, log, shell and pop-ups. The local store is
// "Events.xml" and the expired store "Expired.xml" in it.
class ReminderTest : public EventsTestBase
{
protected:
    // Every test starts at 09:00 on kToday with an empty alarm memory. The Owner setting is Alice,
    // matching the owner that Event() gives, so those events count as the user's own.
    void SetUp() override
    {
        Clock::SetFakeNow(At(kToday, 9, 0, 0));
        FiredAlarms().Reset();
        settings.sSet("Owner", QString("Alice"));
        Start();
        // A loaded machine may take its time to start a look's thread; the grace is tried alone.
        clsReminder::SetRunGraceForTest(std::chrono::seconds(30));
    }
    void TearDown() override
    {
        // FiredAlarms() survives the fixture, so it is cleared here too. The grace goes back to
        // the 250 ms that the hanging-share test also sets for itself.
        FiredAlarms().Reset();
        clsReminder::SetRunGraceForTest(std::chrono::milliseconds(250));
    }

    // Fresh stores read from the files, as at the program's next start.
    void Start()
    {
        // CreateStores replaces the stores of the previous run before loading, so calling Start
        // again in the middle of a test acts as a program restart.
        ctx.CreateStores();
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
        ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
    }

    ReminderPopupFactory Popups()
    {
        // Each call the pass makes creates one pop-up owned by the fixture. Its pointer therefore
        // stays valid after the clsReminder is gone, until a test clears the list between passes.
        return [this] {
            popups.push_back(std::make_unique<FakePopup>());
            return popups.back().get();
        };
    }
    // The pop-up left open with this heading, or nullptr.
    FakePopup* Shown(const QString& heading) const
    {
        // Returns the first pop-up with that heading that is still open. A pop-up unloaded for
        // having nothing to show does not count.
        for (const auto& p : popups)
            if (!p->unloaded && p->heading == heading)
                return p.get();
        return nullptr;
    }
    int OpenPopups() const
    {
        int open = 0;
        for (const auto& p : popups)
            open += p->unloaded ? 0 : 1;
        return open;
    }

    static EventPtr Event(const QString& id, const QString& desc, OleDate due)
    {
        auto e = std::make_shared<clsEvent>();
        e->IDCode = id;
        e->setDesc(desc);
        e->setOwner("Alice");
        e->setDueDate(due);
        return e;
    }
    static EventPtr Alarm(const QString& id, const QString& desc, int h, int m, OleDate due = kToday)
    {
        EventPtr e = Event(id, desc, due);
        e->setAlarmSet(true);
        // A time-only serial whose day part is 0. The cases below show that an alarm time carrying
        // another day part never fires.
        e->setAlarmTime(OleDate::TimeSerial(h, m, 0));
        return e;
    }
    EventPtr Add(clsDbXml& store, EventPtr e)
    {
        // Uses EXPECT rather than ASSERT so that a failed store is reported and the helper still
        // returns the event.
        EXPECT_TRUE(store.StoreRecord(e));
        return e;
    }
    EventPtr Add(EventPtr e) { return Add(*ctx.LocalEvents, std::move(e)); }

    // One alarm check of the local store (and the shared one when asked), as a refresh tick runs it.
    void AlarmCheck(bool networked = false)
    {
        // A new clsReminder for each check, as each refresh tick makes one. Only FiredAlarms()
        // carries memory between checks. Both stores are checked by the same pass, so their alarms
        // share one ALARM! pop-up.
        clsReminder pass(ctx, Popups());
        pass.DisplayAlarms(*ctx.LocalEvents);
        if (networked)
            pass.DisplayAlarms(*ctx.SharedEvents);
    }
    QStringList AlarmLines() const
    {
        // Returns an empty list when no ALARM! pop-up is open, so expecting an empty list means
        // nothing fired.
        const FakePopup* p = Shown("ALARM!");
        return p ? p->lines : QStringList();
    }

    // The live events of a file as the next run of the program reads them.
    std::vector<EventPtr> Reload(const QString& name)
    {
        // Reads the file with a separate store, so the result reflects what was saved and not the
        // in-memory lists.
        clsDbXml store(ctx);
        store.LoadDB(folder.file(name));
        std::vector<EventPtr> events;
        for (const auto& e : store.AllEvents)
            events.push_back(e);
        return events;
    }
    QStringList DescsIn(const QString& name)
    {
        QStringList descs;
        for (const auto& e : Reload(name))
            descs << e->Desc();
        return descs;
    }
    // Log lines end in "\r\n". Tests save the log's size before a step and read only what follows
    // it.
    QString LogText() const { return QString::fromLatin1(folder.read("log.txt")); }

    // Every pop-up any pass created, in order of creation. The list is emptied only when a test
    // clears it.
    std::vector<std::unique_ptr<FakePopup>> popups;
    ScopedShell shell;
};

// Today is Tuesday 15 April. Dentist, a one-off due on the 14th, moves to the expired store. Bins
// out, weekly on Tuesdays and last due on the 8th, moves on to today and stays. Due today stays as
// it is. Soon, due on the 17th, has 2 days left. The event deleted earlier is neither moved nor
// logged.
TEST_F(ReminderTest, TheExpiryPassMovesPastEventsOnAndKeepsTheRest)
{
    const OleDate lastWeek = D(2008, 4, 8);
    Add(Event("100001", "Dentist", D(2008, 4, 14)));
    EventPtr weekly = Add(Event("100002", "Bins out", lastWeek));
    weekly->setRecurring(true);
    weekly->setRecurrenceType(rtDayOfWeek);
    weekly->setWeekDays(kTuesdayBit);
    Add(Event("100003", "Due today", kToday));
    EventPtr soon = Add(Event("100004", "Soon", D(2008, 4, 17)));
    soon->setDaysWarning(3);
    Add(Event("100005", "Later", D(2008, 4, 25)))->setDaysWarning(3);
    Add(Event("100006", "Deleted earlier", D(2008, 4, 1)))->Deleted = true;

    clsReminder(ctx, Popups()).UpdateAllEvents();

    // These come from the saved files, so the pass saved both stores, and the local file no longer
    // lists Dentist once its local record is marked deleted.
    EXPECT_EQ(DescsIn("Events.xml"), QStringList({"Bins out", "Due today", "Soon", "Later"}));
    EXPECT_EQ(DescsIn("Expired.xml"), QStringList({"Dentist"}));
    const std::vector<EventPtr> expired = Reload("Expired.xml");
    EXPECT_EQ(expired.front()->IDCode, "100001");
    EXPECT_EQ(weekly->DueDate(), kToday);
    EXPECT_EQ(soon->DaysLeft(), 2);

    // The expired store holds a record of its own, live while the local one is deleted.
    const EventPtr moved = ctx.ExpiredEvents->ReadEvent("100001");
    const EventPtr local = ctx.LocalEvents->ReadEvent("100001");
    ASSERT_TRUE(moved && local);
    EXPECT_NE(moved.get(), local.get());
    EXPECT_TRUE(local->Deleted);
    EXPECT_FALSE(moved->Deleted);

    const QString log = LogText();
    // The log names an event by its old due date, in the format CStr gives a Value, followed by
    // its description.
    EXPECT_TRUE(log.contains("Event expired and deleted: " + CStr(Value(D(2008, 4, 14))) + " Dentist"));
    EXPECT_TRUE(log.contains("Event expired and updated: " + CStr(Value(lastWeek)) + " Bins out"));
    EXPECT_FALSE(log.contains("Deleted earlier"));
    EXPECT_FALSE(log.contains("Due today"));
}

// A pass that changes only the local store leaves the expired file untouched. Its modification
// time is set 30 days back so that a rewrite within the same second would still show as a new
// time.
TEST_F(ReminderTest, APassWithNothingToMoveLeavesTheExpiredFileAsItIs)
{
    WriteFile("Expired.xml", {event("expired long ago")});
    ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
    const QDateTime before = QDateTime(kToday.ToQDate().addDays(-30), QTime(8, 0));
    {
        QFile f(folder.file("Expired.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    const QByteArray file = folder.read("Expired.xml");
    Add(Event("100001", "Due today", kToday));

    clsReminder(ctx, Popups()).UpdateAllEvents();

    EXPECT_EQ(folder.read("Expired.xml"), file);
    EXPECT_EQ(QFileInfo(folder.file("Expired.xml")).lastModified(), before) << "not written again";
    EXPECT_EQ(DescsIn("Events.xml"), QStringList({"Due today"})) << "the local file is saved";
}

// All 300 events fall due on the same past day. The last word of each log line is the chore's
// number, so "chore 1" gives "1". The first and last numbers, plus the count of 300, show that
// every move was logged in store order and none was dropped.
TEST_F(ReminderTest, ALongAbsenceLogsEveryMovedEventInOrder)
{
    for (int i = 1; i <= 300; ++i)
        Add(Event(QString::number(100000 + i), QStringLiteral("chore %1").arg(i), D(2008, 4, 1)));
    clsReminder(ctx, Popups()).UpdateAllEvents();
    const QStringList lines = LogText().split("\r\n", Qt::SkipEmptyParts);
    QStringList moved;
    for (const QString& line : lines)
        if (line.contains("Event expired and deleted: "))
            moved << line.section(' ', -1);
    ASSERT_EQ(moved.size(), 300);
    EXPECT_EQ(moved.front(), "1");
    EXPECT_EQ(moved.back(), "300");
    EXPECT_EQ(DescsIn("Expired.xml").size(), 300);
}

// The expired store already holds a live 100001. The moved event gets another six-character ID and
// is saved after the older one, which keeps its own ID.
TEST_F(ReminderTest, AMovedEventGetsANewIDWhenTheExpiredStoreHoldsAnotherEventWithItsID)
{
    Add(*ctx.ExpiredEvents, Event("100001", "Older expired", D(2008, 1, 2)));
    Add(Event("100001", "Dentist", D(2008, 4, 14)));

    clsReminder(ctx, Popups()).UpdateAllEvents();

    const std::vector<EventPtr> expired = Reload("Expired.xml");
    ASSERT_EQ(expired.size(), 2u);
    EXPECT_EQ(expired[0]->IDCode, "100001");
    EXPECT_EQ(expired[0]->Desc(), "Older expired");
    EXPECT_EQ(expired[1]->Desc(), "Dentist");
    EXPECT_NE(expired[1]->IDCode, "100001");
    EXPECT_EQ(expired[1]->IDCode.size(), 6);
    EXPECT_TRUE(DescsIn("Events.xml").isEmpty());
}

// A deleted entry with the same ID is no clash. The move keeps 100001, and exactly one live record
// remains, bearing the new due date of the 14th.
TEST_F(ReminderTest, AnEventThatLeftTheExpiredListThisRunExpiresAgainUnderItsOwnID)
{
    // Pushed back out of the expired list earlier in this run: its entry there is deleted, not gone.
    Add(*ctx.ExpiredEvents, Event("100001", "Dentist", D(2008, 3, 31)))->Deleted = true;
    Add(Event("100001", "Dentist", D(2008, 4, 14)));

    clsReminder(ctx, Popups()).UpdateAllEvents();

    const std::vector<EventPtr> expired = Reload("Expired.xml");
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0]->IDCode, "100001");
    EXPECT_EQ(expired[0]->DueDate(), D(2008, 4, 14));
    EXPECT_TRUE(DescsIn("Events.xml").isEmpty());
}

// The expired file lies in a folder that does not exist, so its save fails. The user gets exactly
// one message, the event stays live in the local store, and the expired store does not take the
// ID. The log says where the event is kept.
TEST_F(ReminderTest, AFailedSaveOfTheExpiredStoreLeavesTheEventWhereItWas)
{
    ScopedPrompter prompts;
    Add(Event("100001", "Dentist", D(2008, 4, 14)));
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    ctx.ExpiredEvents->SetDBFilename(folder.file("missing/Expired.xml"));

    clsReminder(ctx, Popups()).UpdateAllEvents();
    const QStringList told = prompts->MessageTexts();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Your expired events could not be saved to " +
                                   folder.file("missing/Expired.xml") + ": its folder does not exist."))
        << told[0].toStdString();

    EXPECT_EQ(DescsIn("Events.xml"), QStringList({"Dentist"}));
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("100001")->Deleted);
    EXPECT_FALSE(ctx.ExpiredEvents->HasID("100001"));
    EXPECT_TRUE(LogText().contains("Expired events kept in " + folder.file("Events.xml")));

    // Once the expired file can be written, the next pass moves it.
    ctx.ExpiredEvents->SetDBFilename(folder.file("Expired.xml"));
    clsReminder(ctx, Popups()).UpdateAllEvents();
    EXPECT_EQ(DescsIn("Expired.xml"), QStringList({"Dentist"}));
    EXPECT_TRUE(DescsIn("Events.xml").isEmpty());
}

// Here the expired save succeeds and the local save fails, so after the first pass both files name
// Dentist. After a restart the next pass moves it again, yet the expired file ends with one record
// under 100001, neither renamed nor doubled.
TEST_F(ReminderTest, AMoveCutShortAfterTheExpiredSaveNeitherLosesNorDoublesTheEvent)
{
    ScopedPrompter prompts; // the local file's failure is told
    Add(Event("100001", "Dentist", D(2008, 4, 14)));
    Add(Event("100002", "Stays", D(2008, 5, 1)));
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    // The local file cannot be written this time, as if the program stopped between the saves.
    ctx.LocalEvents->SetDBFilename(folder.file("missing/Events.xml"));

    clsReminder(ctx, Popups()).UpdateAllEvents();
    EXPECT_EQ(DescsIn("Expired.xml"), QStringList({"Dentist"}));
    EXPECT_EQ(DescsIn("Events.xml"), QStringList({"Dentist", "Stays"}));

    Start();
    clsReminder(ctx, Popups()).UpdateAllEvents();
    const std::vector<EventPtr> expired = Reload("Expired.xml");
    ASSERT_EQ(expired.size(), 1u);
    EXPECT_EQ(expired[0]->IDCode, "100001");
    EXPECT_EQ(DescsIn("Events.xml"), QStringList({"Stays"}));
}

// Event 1 is due on the 18th with 3 warning days and is 3 days out, so it is listed. Event 3 is 3
// days out with only 2 warning days, so it is not. Events due today go to TODAY! whatever their
// warning, except the run-file event. Deleted events are left out. Weekly events last due on 4
// April move on first: Bins out to today, Market to Friday the 18th, 3 days out. Coming-up lines
// keep store order, not date order.
TEST_F(ReminderTest, ComingUpListsEventsWithinTheirWarningDaysAndTodayListsTodaysEvents)
{
    Add(Event("1", "Three days", D(2008, 4, 18)))->setDaysWarning(3);
    Add(Event("2", "Tomorrow", D(2008, 4, 16)))->setDaysWarning(1);
    Add(Event("3", "Three days, warned two", D(2008, 4, 18)))->setDaysWarning(2);
    Add(Event("4", "No warning", D(2008, 4, 16)));
    Add(Event("5", "Lunch", kToday))->setDaysWarning(5);
    Add(Event("6", "Runs a file", kToday))->ExecFile = true;
    Add(Event("7", "Deleted soon", D(2008, 4, 16)))->setDaysWarning(3);
    Add(Event("8", "Deleted today", kToday));
    Add(Event("9", "Call Bob", kToday))->setAlarmSet(true);
    ctx.LocalEvents->ReadEvent("7")->Deleted = true;
    ctx.LocalEvents->ReadEvent("8")->Deleted = true;
    // Past events the same pass moves on are listed at their new date; those it expires are not.
    for (const auto& [id, desc, day] :
         {std::tuple{"10", "Bins out", kTuesdayBit}, {"11", "Market", kFridayBit}}) {
        EventPtr weekly = Add(Event(id, desc, D(2008, 4, 4)));
        weekly->setRecurring(true);
        weekly->setRecurrenceType(rtDayOfWeek);
        weekly->setWeekDays(day);
        weekly->setDaysWarning(3);
    }
    Add(Event("12", "Yesterday", D(2008, 4, 14)))->setDaysWarning(3);

    clsReminder(ctx, Popups()).DisplayReminders();

    const FakePopup* comingUp = Shown("COMING UP");
    ASSERT_TRUE(comingUp);
    EXPECT_EQ(comingUp->lines,
              QStringList({"In 3 days: Three days", "In 1 day: Tomorrow", "In 3 days: Market"}));
    // Only TODAY! and ALARM! make noise. COMING UP stays silent and, like TODAY!, is not made
    // topmost.
    EXPECT_FALSE(comingUp->makeNoise);
    const FakePopup* today = Shown("TODAY!");
    ASSERT_TRUE(today);
    EXPECT_EQ(today->lines, QStringList({"Lunch", "Call Bob", "Bins out"}));
    EXPECT_EQ(DescsIn("Expired.xml"), QStringList({"Yesterday"}));
    EXPECT_FALSE(today->topmost);
    EXPECT_EQ(OpenPopups(), 2);
    EXPECT_TRUE(LogText().contains("Showing upcoming reminders"));
    EXPECT_TRUE(LogText().contains("Showing today's reminders"));
}

// Both pop-ups are created, and both are unloaded when empty, so nothing shows and nothing is
// logged as showing.
TEST_F(ReminderTest, NothingToTellClosesThePopUpsBeforeTheyShow)
{
    Add(Event("1", "Far off", D(2008, 6, 1)))->setDaysWarning(3);
    clsReminder(ctx, Popups()).DisplayReminders();
    EXPECT_EQ(popups.size(), 2u);
    EXPECT_EQ(OpenPopups(), 0);
    EXPECT_FALSE(LogText().contains("Showing"));
}

// TODAY! makes noise when any of today's events has PlayWav set. Its file is the last non-empty
// file among those events. An event that does not play contributes no file, so in the last case
// "a.wav" wins over the later "b.wav".
TEST_F(ReminderTest, TodaysSoundIsTheLastOwnFileOfTheEventsThatAskForOne)
{
    struct Sound
    {
        bool play;
        QString file;
    };
    struct Case
    {
        std::vector<Sound> events;
        bool makeNoise;
        QString wavFileName; // "" lets the pop-up fall back on the default sound
    } const cases[] = {
        {{{false, ""}, {false, "/snd/a.wav"}}, false, ""},
        {{{true, ""}}, true, ""},
        {{{true, "/snd/a.wav"}, {true, ""}}, true, "/snd/a.wav"},
        {{{true, ""}, {true, "/snd/b.wav"}}, true, "/snd/b.wav"},
        {{{true, "/snd/a.wav"}, {true, "/snd/b.wav"}}, true, "/snd/b.wav"},
        {{{true, "/snd/a.wav"}, {false, "/snd/b.wav"}}, true, "/snd/a.wav"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // The store and the pop-ups are emptied for each case so that one case's events cannot
        // reach the next one's TODAY!.
        ctx.LocalEvents->AllEvents.Clear();
        popups.clear();
        for (size_t i = 0; i < c.events.size(); ++i) {
            EventPtr e = Add(Event(QString::number(i + 1), "Event", kToday));
            e->PlayWav = c.events[i].play;
            e->setWavFile(c.events[i].file);
        }
        clsReminder(ctx, Popups()).DisplayReminders();
        const FakePopup* today = Shown("TODAY!");
        ASSERT_TRUE(today);
        EXPECT_EQ(today->makeNoise, c.makeNoise);
        EXPECT_EQ(today->wavFileName, c.wavFileName);
    }
}

// An alarm fires only while the clock is within its minute on its due day. At 14:05:10 and
// 14:05:40 it fires; at 14:04:59 and 14:06:00 it does not. An alarm time whose day part is not 0
// never matches. Seconds in the alarm time are dropped, so 14:05:30 still fires at 14:05:10.
TEST_F(ReminderTest, AnAlarmIsDueInItsMinuteOnItsDayOnly)
{
    struct Case
    {
        const char* name;
        QTime clock;
        std::function<void(clsEvent&)> change;
        bool due;
    } const cases[] = {
        {"early in the minute", QTime(14, 5, 10), {}, true},
        {"late in the minute", QTime(14, 5, 40), {}, true},
        {"a second before", QTime(14, 4, 59), {}, false},
        {"the next minute", QTime(14, 6, 0), {}, false},
        {"due tomorrow", QTime(14, 5, 10), [](clsEvent& e) { e.setDueDate(D(2008, 4, 16)); }, false},
        {"alarm not set", QTime(14, 5, 10), [](clsEvent& e) { e.setAlarmSet(false); }, false},
        {"deleted", QTime(14, 5, 10), [](clsEvent& e) { e.Deleted = true; }, false},
        {"time before day 0", QTime(14, 5, 10),
         [](clsEvent& e) { e.setAlarmTime(OleDate(-OleDate::TimeSerial(14, 5, 0).Serial())); }, false},
        {"time on another day", QTime(14, 5, 10),
         [](clsEvent& e) { e.setAlarmTime(OleDate(1 + OleDate::TimeSerial(14, 5, 0).Serial())); }, false},
        {"seconds in the alarm time", QTime(14, 5, 10),
         [](clsEvent& e) { e.setAlarmTime(OleDate::TimeSerial(14, 5, 30)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs at the same minute, so without this reset the memory of the previous case
        // would keep the alarm from firing.
        FiredAlarms().Reset();
        ctx.LocalEvents->AllEvents.Clear();
        popups.clear();
        EventPtr e = Add(Alarm("1", "Wake", 14, 5));
        if (c.change)
            c.change(*e);
        Clock::SetFakeNow(QDateTime(kToday.ToQDate(), c.clock));

        AlarmCheck();

        if (c.due) {
            const FakePopup* alarm = Shown("ALARM!");
            ASSERT_TRUE(alarm);
            EXPECT_EQ(alarm->lines, QStringList({"Wake"}));
            EXPECT_TRUE(alarm->makeNoise);
            EXPECT_TRUE(alarm->wavFileName.isEmpty()); // the default sound
            EXPECT_TRUE(alarm->topmost);
        } else {
            EXPECT_EQ(OpenPopups(), 0);
        }
    }
}

// The tick at 14:05:40 opens nothing because the memory holds this day and minute. On the 16th the
// same minute is a new entry, so the alarm fires again.
TEST_F(ReminderTest, AnAlarmFiresOnceForItsMinuteHoweverManyTicksFallInIt)
{
    EventPtr e = Add(Alarm("1", "Wake", 14, 5));
    Clock::SetFakeNow(At(kToday, 14, 5, 10));
    AlarmCheck();
    EXPECT_EQ(AlarmLines(), QStringList({"Wake"}));

    popups.clear();
    Clock::SetFakeNow(At(kToday, 14, 5, 40));
    AlarmCheck();
    EXPECT_EQ(OpenPopups(), 0);

    // The next day is another day, even at the same minute.
    e->setDueDate(D(2008, 4, 16));
    Clock::SetFakeNow(At(D(2008, 4, 16), 14, 5, 10));
    AlarmCheck();
    EXPECT_EQ(AlarmLines(), QStringList({"Wake"}));
}

// A tick also checks every minute after the previous check's minute. With a previous check at
// 14:00 and this one at 14:07:30, the 14:05 alarm fires logged as 2 minutes late, while the 14:00
// alarm, already checked, does not. A start set in FiredAlarms takes the previous check's place,
// counting its own minute: a start at 09:00:20 finds 09:00, 307 minutes before 14:07, but not
// 08:59. With neither a start nor a previous check, only the current minute is checked.
TEST_F(ReminderTest, ALateTickFindsTheAlarmsOfEveryMinuteItMissedOnTheSameDayAndLogsHowLate)
{
    const OleDate yesterday = D(2008, 4, 14);
    using Time = std::optional<QDateTime>;
    struct Case
    {
        const char* name;
        Time started;
        Time previousCheck;
        QDateTime check;
        QTime alarm;
        bool found;
        int late; // minutes, in the log line of an alarm found late
    } const cases[] = {
        {"a minute in between", {}, At(kToday, 14, 0, 0), At(kToday, 14, 7, 30), QTime(14, 5), true, 2},
        {"the last check's minute", {}, At(kToday, 14, 0, 0), At(kToday, 14, 7, 30), QTime(14, 0), false, 0},
        {"three hours back", {}, At(kToday, 11, 0, 0), At(kToday, 14, 2, 30), QTime(11, 2), true, 180},
        {"a minute late", {}, At(kToday, 14, 4, 50), At(kToday, 14, 6, 20), QTime(14, 5), true, 1},
        {"on its minute", {}, At(kToday, 14, 4, 50), At(kToday, 14, 5, 20), QTime(14, 5), true, 0},
        {"after midnight", {}, At(yesterday, 23, 55, 0), At(kToday, 0, 3, 0), QTime(0, 1), true, 2},
        {"no previous check nor start", {}, {}, At(kToday, 14, 7, 30), QTime(14, 5), false, 0},
        // A dialog opened before the first tick held it: the start is the starting point.
        {"since the start", At(kToday, 9, 0, 20), {}, At(kToday, 14, 7, 30), QTime(9, 0), true, 307},
        {"before the start", At(kToday, 9, 0, 20), {}, At(kToday, 14, 7, 30), QTime(8, 59), false, 0},
        {"the start of yesterday", At(yesterday, 9, 0, 0), {}, At(kToday, 0, 3, 0), QTime(0, 1), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiredAlarms().Reset();
        ctx.LocalEvents->AllEvents.Clear();
        Add(Alarm("1", "Wake", c.alarm.hour(), c.alarm.minute()));
        if (c.started)
            FiredAlarms().Start(OleDate::FromQDateTime(*c.started));
        if (c.previousCheck) {
            Clock::SetFakeNow(*c.previousCheck);
            AlarmCheck();
        }
        popups.clear();
        const qsizetype logBefore = LogText().size();
        Clock::SetFakeNow(c.check);
        AlarmCheck();
        EXPECT_EQ(AlarmLines(), c.found ? QStringList({"Wake"}) : QStringList());
        const QString logged = LogText().mid(logBefore);
        // The due minute as minutes of the day, for example 14:05 gives 845. Here LateAlarmLine
        // takes minutes of the day, with the late minute as due plus the expected delay.
        const int due = c.alarm.hour() * 60 + c.alarm.minute();
        if (c.late)
            EXPECT_TRUE(logged.contains(clsReminder::LateAlarmLine("Wake", due, due + c.late)))
                << logged.toStdString();
        else
            EXPECT_FALSE(logged.contains("late")) << logged.toStdString();

        // Found late or not, the next tick in the same minute does not fire it again.
        popups.clear();
        AlarmCheck();
        EXPECT_EQ(OpenPopups(), 0);
    }
}

// Plain minutes of the day give the short form, with "minute" made singular for 1. StampOf values
// on different days add the due date, and the delay runs across midnight: from 23:50 to 06:10 the
// next day is 10 plus 370, making 380 minutes. The other lines use the same date format, and the
// unchecked line names the 3-day look-back bound.
TEST(LateAlarmLine, SaysWhenTheAlarmWasDueAndHowLateItFired)
{
    EXPECT_EQ(clsReminder::LateAlarmLine("Wake", 9 * 60 + 5, 14 * 60 + 12),
              "Alarm due at 09:05 fired 307 minutes late: Wake");
    EXPECT_EQ(clsReminder::LateAlarmLine("Tea", 0, 1), "Alarm due at 00:00 fired 1 minute late: Tea");
    const long day = D(2008, 4, 14).DayNumber();
    // The date as the user's locale writes it, as the other lines of the log do.
    const QString date = CStr(Value(D(2008, 4, 14)));
    EXPECT_EQ(clsReminder::LateAlarmLine("Flight check", AlarmMemory::StampOf(day, 23 * 60 + 50),
                                         AlarmMemory::StampOf(day + 1, 6 * 60 + 10)),
              "Alarm due at 23:50 on " + date + " fired 380 minutes late: Flight check");
    EXPECT_EQ(clsReminder::EarlierAlarmLine("Flight check", day, 23 * 60 + 50),
              "Flight check (due " + date + " 23:50)");
    EXPECT_EQ(clsReminder::MissedAlarmLine("Flight check", day, 23 * 60 + 50),
              "Missed alarm " + date + " 23:50: Flight check");
    EXPECT_EQ(clsReminder::UncheckedAlarmsLine(AlarmMemory::StampOf(day, 8 * 60)),
              "Alarms due before " + date + " 08:00 were not checked: they lie more than 3 days back");
}

// The clock crossed midnight between two ticks: a suspended machine, a clock set forward, the
// machine's zone moved east. The tick fires what came due meanwhile before the new day's pass
// moves the events on or away, and that pass names it in TODAY!.
TEST_F(ReminderTest, ALateTickAcrossMidnightFiresTheAlarmsOfTheDaysItMissedBeforeTheNewDaysPass)
{
    const OleDate yesterday = D(2008, 4, 14);
    const OleDate twoDaysAgo = D(2008, 4, 13);
    // A daily series that starts on the event's own due date, so no alarm of this series falls
    // before that day.
    const auto daily = [](EventPtr e) {
        e->setRecurring(true);
        e->setRecurrenceType(rtEveryXDays);
        e->setPeriod(1);
        e->setStartDate(e->DueDate());
        return e;
    };
    struct Due
    {
        OleDate day;
        QTime at;
    };
    struct Case
    {
        const char* name;
        EventPtr event; // "Flight check"
        QDateTime previousCheck;
        QDateTime check;
        std::vector<Due> fired; // each late, from an earlier day
        bool expires;           // the one-off goes to the expired list in the new day's pass
        bool cut = false;       // the look-back bound left minutes out
    } const cases[] = {
        {"a one-off of yesterday",
         Alarm("1", "Flight check", 23, 50, yesterday),
         At(yesterday, 23, 0, 0),
         At(kToday, 6, 10, 0),
         {{yesterday, QTime(23, 50)}},
         true},
        {"a daily event's alarm of yesterday",
         daily(Alarm("1", "Flight check", 23, 50, yesterday)),
         At(yesterday, 23, 0, 0),
         At(kToday, 6, 10, 0),
         {{yesterday, QTime(23, 50)}},
         false},
        {"a daily event's alarms of two nights",
         daily(Alarm("1", "Flight check", 22, 0, twoDaysAgo)),
         At(twoDaysAgo, 21, 0, 0),
         At(kToday, 8, 0, 0),
         {{twoDaysAgo, QTime(22, 0)}, {yesterday, QTime(22, 0)}},
         false},
        {"a series that starts today",
         daily(Alarm("1", "Flight check", 23, 50, kToday)),
         At(yesterday, 23, 0, 0),
         At(kToday, 6, 10, 0),
         {},
         false},
        {"fired before midnight",
         Alarm("1", "Flight check", 23, 50, yesterday),
         At(yesterday, 23, 50, 0),
         At(kToday, 6, 10, 0),
         {},
         true},
        {"three days back, within the bound",
         Alarm("1", "Flight check", 9, 0, D(2008, 4, 12)),
         At(D(2008, 4, 10), 9, 0, 0),
         At(kToday, 8, 0, 0),
         {{D(2008, 4, 12), QTime(9, 0)}},
         true,
         true},
        {"beyond the bound",
         Alarm("1", "Flight check", 7, 59, D(2008, 4, 12)),
         At(D(2008, 4, 10), 9, 0, 0),
         At(kToday, 8, 0, 0),
         {},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiredAlarms().Reset();
        ctx.LocalEvents->AllEvents.Clear();
        ctx.ExpiredEvents->AllEvents.Clear();
        popups.clear();
        // A copy is added because the passes move due dates and would otherwise change the event
        // held in the constant table.
        Add(std::make_shared<clsEvent>(*c.event));
        Clock::SetFakeNow(c.previousCheck);
        AlarmCheck();
        popups.clear();
        const qsizetype logBefore = LogText().size();

        Clock::SetFakeNow(c.check);
        AlarmCheck();
        clsReminder(ctx, Popups()).DisplayReminders();

        const OleDate now = OleDate::FromQDateTime(c.check);
        // Each late line measures its delay to this stamp, the day and minute of the late tick.
        const AlarmMemory::Stamp fired = AlarmMemory::StampOf(now.DayNumber(), now.MinuteOfDay());
        QStringList alarmLines;
        QStringList missed;
        const QString logged = LogText().mid(logBefore);
        for (const Due& due : c.fired) {
            const int minute = due.at.hour() * 60 + due.at.minute();
            alarmLines << clsReminder::EarlierAlarmLine("Flight check", due.day.DayNumber(), minute);
            missed << clsReminder::MissedAlarmLine("Flight check", due.day.DayNumber(), minute);
            const QString late = clsReminder::LateAlarmLine(
                "Flight check", AlarmMemory::StampOf(due.day.DayNumber(), minute), fired);
            EXPECT_TRUE(logged.contains(late)) << late.toStdString();
        }
        EXPECT_EQ(AlarmLines(), alarmLines);
        const FakePopup* today = Shown("TODAY!");
        const QStringList todayLines = today ? today->lines : QStringList();
        for (const QString& line : missed)
            EXPECT_TRUE(todayLines.contains(line)) << line.toStdString();
        EXPECT_EQ(todayLines.filter("Missed alarm").size(), missed.size());
        EXPECT_EQ(todayLines.filter("were not checked").size(), c.cut ? 1 : 0);
        // The pass ran after the alarms, as the new day's tick runs it.
        EXPECT_EQ(ctx.ExpiredEvents->AllEvents.Count(), c.expires ? 1 : 0);
        EXPECT_EQ(logged.contains(clsReminder::UncheckedAlarmsLine(
                      AlarmMemory::StampOf(now.DayNumber() - 3, now.MinuteOfDay()))),
                  c.cut);

        // The next tick in the same minute, and the next day's pass, say nothing again.
        popups.clear();
        AlarmCheck();
        EXPECT_EQ(OpenPopups(), 0);
        EXPECT_TRUE(FiredAlarms().TakeMissed().isEmpty());
    }
}

// Sharing turned on in the second day of the run: the peer's alarms before the previous tick are
// no news, those since it are.
TEST_F(ReminderTest, AStoreFirstCheckedLateInTheRunStartsAfterThePreviousTick)
{
    // The run started yesterday at 09:00. The first tick today, at 09:00, checks only the local
    // store, so the shared store is first checked at 09:02. Its look-back starts after that
    // previous tick, not at the run's start, so yesterday's 10:00 alarm and today's 08:59 alarm
    // stay silent while 09:01 fires.
    FiredAlarms().Start(OleDate::FromQDateTime(At(D(2008, 4, 14), 9, 0, 0)));
    Add(*ctx.SharedEvents, Alarm("1", "Bob's of yesterday", 10, 0, D(2008, 4, 14)))->setOwner("Bob");
    Add(*ctx.SharedEvents, Alarm("2", "Bob's before the tick", 8, 59))->setOwner("Bob");
    Add(*ctx.SharedEvents, Alarm("3", "Bob's since the tick", 9, 1))->setOwner("Bob");
    Clock::SetFakeNow(At(kToday, 9, 0, 0));
    AlarmCheck();
    popups.clear();

    Clock::SetFakeNow(At(kToday, 9, 2, 0));
    AlarmCheck(true);

    EXPECT_EQ(AlarmLines(), QStringList({"Bob's since the tick"}));
}

// The machine's zone changed between two ticks: forward over midnight the missed alarm fires
// late; backward the alarms follow the new wall clock, and one that sounded does not sound again.
TEST_F(ReminderTest, AZoneChangeIsLoggedAndTheAlarmsFollowTheNewWallClock)
{
    // Going forward, Berlin 22:00 to Tokyo 05:10 the next day crosses midnight, so the 23:30 alarm
    // fires late. Going backward, Early sounds at Tokyo 09:30 and then stays silent at Berlin
    // 09:30, while Later fires at 10:30 on the new wall clock. Each case logs the zone change
    // exactly once.
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(berlin.isValid() && tokyo.isValid());
    const OleDate yesterday = D(2008, 4, 14);
    const auto in = [](const QTimeZone& zone, OleDate day, int h, int m) {
        return QDateTime(day.ToQDate(), QTime(h, m, 10), zone);
    };
    struct Tick
    {
        QDateTime clock;
        QStringList alarms;
    };
    struct Case
    {
        const char* name;
        std::vector<EventPtr> events;
        std::vector<Tick> ticks;
        QString zoneLine;
    } const cases[] = {
        {"forward over midnight",
         {Alarm("1", "Flight check", 23, 30, yesterday)},
         {{in(berlin, yesterday, 22, 0), {}},
          {in(tokyo, kToday, 5, 10),
           {clsReminder::EarlierAlarmLine("Flight check", yesterday.DayNumber(), 23 * 60 + 30)}},
          {in(tokyo, kToday, 5, 11), {}}},
         "Time zone changed from CEST (UTC+02:00) to JST (UTC+09:00): alarms follow the new local time"},
        {"backward",
         {Alarm("1", "Early", 9, 30), Alarm("2", "Later", 10, 30)},
         {{in(tokyo, kToday, 9, 30), {"Early"}},
          {in(berlin, kToday, 2, 31), {}},
          {in(berlin, kToday, 3, 30), {}},
          {in(berlin, kToday, 9, 30), {}},
          {in(berlin, kToday, 10, 30), {"Later"}}},
         "Time zone changed from JST (UTC+09:00) to CEST (UTC+02:00): alarms follow the new local time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiredAlarms().Reset();
        ctx.LocalEvents->AllEvents.Clear();
        for (const EventPtr& e : c.events)
            Add(std::make_shared<clsEvent>(*e));
        const qsizetype logBefore = LogText().size();
        for (const Tick& tick : c.ticks) {
            SCOPED_TRACE(tick.clock.toString(Qt::ISODate).toStdString());
            popups.clear();
            Clock::SetFakeNow(tick.clock);
            AlarmCheck();
            EXPECT_EQ(AlarmLines(), tick.alarms);
        }
        EXPECT_EQ(LogText().mid(logBefore).count("Time zone changed"), 1);
        EXPECT_TRUE(LogText().mid(logBefore).contains(c.zoneLine));
    }
}

// The notes path, padded with blanks, is trimmed and opened as a document by its file address. The
// executable script is started with no arguments in its own folder. The missing file never reaches
// the shell. The report reaches it, but the recording shell reports no handler for it. Only the
// failures appear in ALARM!, each with its reason.
TEST_F(ReminderTest, ALocalRunFileAlarmStartsAProgramOrOpensADocumentAndListsWhatFailed)
{
    folder.write("notes.txt", "x");
    QDir(folder.path()).mkdir("tools");
    folder.write("tools/backup.sh", "#!/bin/sh\n");
    QFile::setPermissions(folder.file("tools/backup.sh"),
                          QFile::permissions(folder.file("tools/backup.sh")) | QFileDevice::ExeOwner);
    folder.write("report.odt", "x");
    const struct
    {
        const char* id;
        const char* desc;
        QString file;
    } events[] = {
        {"1", "Open notes", "  " + folder.file("notes.txt") + " "},
        {"2", "Back up", folder.file("tools/backup.sh")},
        {"3", "Open missing", folder.file("gone.txt")},
        {"4", "Open report", folder.file("report.odt")},
    };
    for (const auto& e : events) {
        EventPtr alarm = Add(Alarm(e.id, e.desc, 14, 5));
        alarm->setFilename(e.file);
        alarm->ExecFile = true;
    }
    // Nothing on this desktop opens the report. A document is handed over by its address.
    const auto address = [&](const char* name) { return QUrl::fromLocalFile(folder.file(name)).toString(); };
    shell->ResultFor(address("report.odt"), false);
    Clock::SetFakeNow(At(kToday, 14, 5, 10));

    AlarmCheck();

    // A program is started in its own folder (apart from the window thread, so in any order),
    // not opened as a text.
    std::vector<RecordingShell::Call> calls = shell->Calls();
    // The program starts away from the window thread, so the calls are sorted before checking. An
    // absolute path sorts before a "file:" address because "/" comes before "f".
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.target < b.target; });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, RecordingShell::Kind::StartProgram);
    EXPECT_EQ(calls[0].target, folder.file("tools/backup.sh"));
    EXPECT_EQ(calls[0].arguments, QStringList());
    EXPECT_EQ(calls[0].workingFolder, folder.file("tools"));
    EXPECT_EQ(calls[1].kind, RecordingShell::Kind::OpenDocument);
    EXPECT_EQ(calls[1].target, address("notes.txt"));
    EXPECT_EQ(calls[2].target, address("report.odt"));
    EXPECT_TRUE(LogText().contains("Can't run " + folder.file("gone.txt") + " - file not found"));
    EXPECT_TRUE(LogText().contains("Can't run " + folder.file("report.odt") + " - no program to open it"));
    EXPECT_EQ(AlarmLines(),
              (QStringList{
                  clsReminder::RunFailedLine("Open missing", folder.file("gone.txt"), "file not found"),
                  "Open report (could not run " + folder.file("report.odt") + ": no program to open it)",
              }));
}

TEST_F(ReminderTest, AProgramThatCannotBeStartedIsListed)
{
    folder.write("broken.sh", "#!/no/such/interpreter\n");
    QFile::setPermissions(folder.file("broken.sh"),
                          QFile::permissions(folder.file("broken.sh")) | QFileDevice::ExeOwner);
    EventPtr alarm = Add(Alarm("1", "Run broken", 14, 5));
    alarm->setFilename(folder.file("broken.sh"));
    alarm->ExecFile = true;
    // Makes the recording shell report that the start failed.
    shell->QueueResult(false);
    Clock::SetFakeNow(At(kToday, 14, 5, 10));

    AlarmCheck();

    EXPECT_EQ(AlarmLines(), QStringList{clsReminder::RunFailedLine("Run broken", folder.file("broken.sh"),
                                                                   "the program could not be started")});
    EXPECT_TRUE(
        LogText().contains("Can't run " + folder.file("broken.sh") + " - the program could not be started"));
}

TEST_F(ReminderTest, ARunFileOnAShareThatHangsHoldsNoAlarmAndIsListedOnceItsTimeIsOut)
{
    QDir().mkpath(folder.file("server"));
    QDir().mkpath(folder.file("mount"));
    // A mount that can be made to stop answering. The test is skipped where the tools it needs are
    // not available.
    BlockingMount mount(ZOV_BLOCKFS, folder.file("server"), folder.file("mount"));
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    folder.write("server/tool.sh", "#!/bin/sh\n");
    QFile::setPermissions(folder.file("server/tool.sh"),
                          QFile::permissions(folder.file("server/tool.sh")) | QFileDevice::ExeOwner);
    folder.write("notes.txt", "x");
    const QString hung = folder.file("mount/tool.sh");
    EventPtr tool = Add(Alarm("1", "Run tool", 14, 5));
    tool->setFilename(hung);
    tool->ExecFile = true;
    Add(Alarm("2", "Call Bob", 14, 5));
    // The pass waits only 250 ms for the hanging look before going on, not the 30 seconds SetUp
    // allows.
    clsReminder::SetRunGraceForTest(std::chrono::milliseconds(250));
    mount.Block();
    Clock::SetFakeNow(At(kToday, 14, 5, 10));

    AlarmCheck();

    // The pass went on: the other alarm rings, and the file is not named yet.
    EXPECT_EQ(AlarmLines(), QStringList{"Call Bob"});
    const QString line =
        clsReminder::RunFailedLine("Run tool", hung, "the file did not answer within 3 seconds");
    // It joins the pass's ALARM!, never one over another.
    QDeadlineTimer deadline(30000);
    // The late line arrives through the event loop, so events are processed here until it joins
    // the same ALARM!, or until 30 seconds pass.
    while (AlarmLines().size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(AlarmLines(), (QStringList{"Call Bob", line}));
    EXPECT_EQ(OpenPopups(), 1);
    EXPECT_TRUE(Shown("ALARM!")->topmost);
    EXPECT_TRUE(LogText().contains("Can't run " + hung + " - the file did not answer within 3 seconds"));

    // Once the share answers, the program the user was told of is not started after all.
    mount.Unblock();
    // After the mount answers again, every hanging look ends, and the shell still records no call.
    while (AsideLook::Hanging() > 0 && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(AsideLook::Hanging(), 0);
    EXPECT_TRUE(shell->Calls().empty());
}

TEST_F(ReminderTest, ASharedRunFileAlarmIsListedWithItsFileAndNeverOpened)
{
    folder.write("tool.sh", "#!/bin/sh\n");
    EventPtr e = Add(*ctx.SharedEvents, Alarm("1", "Bob's backup", 14, 5));
    e->setOwner("Bob");
    e->ExecFile = true;
    // The trailing blank is trimmed in the listed line, as it is for local run files.
    e->setFilename(folder.file("tool.sh") + " ");
    Clock::SetFakeNow(At(kToday, 14, 5, 10));

    AlarmCheck(true);

    EXPECT_TRUE(shell->Calls().empty());
    EXPECT_EQ(AlarmLines(),
              QStringList({clsReminder::SharedRunFileLine("Bob's backup", folder.file("tool.sh"))}));
    EXPECT_TRUE(LogText().contains("Not running " + folder.file("tool.sh") + " - shared event of Bob"));
}

// The shared folder is other users' ground, the user's own file there included: what another
// account put in that file reaches only the shared store, whose files are never run, and an event
// there in the user's name is not taken at all.
TEST_F(ReminderTest, NoEventOfTheUsersOwnFileInTheSharedFolderRunsAFile)
{
    folder.write("tool.sh", "#!/bin/sh\n");
    QDir().mkdir(folder.file("net"));
    ::chmod(QFile::encodeName(folder.file("net")).constData(), 0777);
    const QString own = folder.file("net/Shared_Alice.xml");
    {
        // Writes the user's own file in the shared folder, holding one event in Alice's name and
        // one in Bob's, each set to run the script.
        clsDbXml planted(ctx);
        planted.SetDBFilename(own);
        for (const QString owner : {"Alice", "Bob"}) {
            EventPtr e = Alarm(owner == "Alice" ? "1" : "2", owner + "'s tool", 14, 5);
            e->setOwner(owner);
            e->ExecFile = true;
            e->setFilename(folder.file("tool.sh"));
            ASSERT_TRUE(planted.StoreRecord(e));
        }
        ASSERT_TRUE(planted.SaveDB());
    }
    // Loads this file as the shared store. Only Bob's event is taken, so it is listed and not run,
    // and Alice's event never appears.
    ctx.SharedEvents->LoadOthersOfOwnFile(own);
    Clock::SetFakeNow(At(kToday, 14, 5, 10));

    AlarmCheck(true);

    EXPECT_TRUE(shell->Calls().empty());
    EXPECT_EQ(AlarmLines(),
              QStringList({clsReminder::SharedRunFileLine("Bob's tool", folder.file("tool.sh"))}));
}

// One tick fills a single ALARM! pop-up, whether one store fires or both do. The shared event with
// the same ID fires as its own line.
TEST_F(ReminderTest, TheLocalAndSharedChecksOfOneTickShareOneAlarmWindow)
{
    struct Case
    {
        const char* name;
        bool sharedAlarm;
        QStringList lines;
    } const cases[] = {
        {"a local alarm only", false, {"Local"}},
        {"both stores", true, {"Local", "Shared"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiredAlarms().Reset();
        ctx.LocalEvents->AllEvents.Clear();
        ctx.SharedEvents->AllEvents.Clear();
        popups.clear();
        Add(Alarm("1", "Local", 14, 5));
        // The same ID in the shared store is another user's event and fires in its own store.
        Add(*ctx.SharedEvents, Alarm("1", "Shared", 14, c.sharedAlarm ? 5 : 6))->setOwner("Bob");
        Clock::SetFakeNow(At(kToday, 14, 5, 10));

        AlarmCheck(true);

        EXPECT_EQ(AlarmLines(), c.lines);
        EXPECT_EQ(OpenPopups(), 1);
    }
}

// DefaultWavFile returns the WavFile setting when that names an existing file, and otherwise
// alarm.wav in the program folder. It also writes the result back into the setting.
TEST_F(ReminderTest, TheDefaultSoundIsTheWavFileSettingWhenThatFileExists)
{
    folder.write("bell.wav", "RIFF");
    const QString fallback = folder.file("alarm.wav");
    struct Case
    {
        std::optional<QString> setting;
        QString result;
    } const cases[] = {
        {std::nullopt, fallback},
        {folder.file("bell.wav"), folder.file("bell.wav")},
        {folder.file("gone.wav"), fallback},
        {QString(), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)").toStdString());
        // The setting is removed for each case so that the unset case is really unset. An empty
        // string is a separate case.
        settings.DeleteSettingByName("WavFile");
        if (c.setting)
            settings.sSet("WavFile", *c.setting);
        EXPECT_EQ(modFilenames::DefaultWavFile(ctx), c.result);
        // A setting that named no file is put right.
        EXPECT_EQ(CStr(settings.sGet("WavFile")), c.result);
    }
}

} // namespace
