/*
 * Tests the event commands and the checks they rely on: which user IDs may form part of a file
 * name, how the shared user list is read, deleting from the local and the expired store, and
 * pushing a repeating event on to its next occurrence. Each fixture test writes the store files
 * into the temporary program folder, calls Start to load the settings and both stores, runs one
 * command on the context, then checks the files by reloading them, along with the log and the
 * messages caught by the scoped prompter. The clock stands at 9:00 on Tuesday 15 April 2008, so a
 * weekly Tuesday event due today is pushed to 22 April.
 */
#include "ErrorOf.h"
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "TuesdayEvent.h"
#include "events/AppContext.h"
#include "events/PendingSave.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/modEventCommands.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

using namespace modZovSubs;

namespace {

// Counts days from 30 December 1899, the zero of an OLE date; 31 December 1899 gives 1.0.
OleDate D(int y, int m, int d)
{
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// Tuesday 15 April 2008, and the weekday bit of a Tuesday for rule 0 (Monday = 2).
const OleDate kToday = D(2008, 4, 15);
// One week after kToday: the day a weekly Tuesday rule next falls on after today.
const OleDate kNextTuesday = D(2008, 4, 22);

// A program folder with its own settings, stores, log and prompter; the local store is
// "Events.xml" and the expired store "Expired.xml" in it, both loaded from whatever the test
// wrote there before Start().
class EventCommandsTest : public EventsTestBase
{
protected:
    // Fixing the clock makes due dates and days left the same on every run; TearDown restores the
    // real clock for other suites.
    void SetUp() override { Clock::SetFakeNow(kToday.ToQDateTime().addSecs(9 * 3600)); }
    void TearDown() override { Clock::Reset(); }

    // Settings as the settings file holds them, e.g. "Networked, -1 \r\nOwner,Alice\r\n".
    void Start(const QByteArray& settingsFile = "Owner,Alice\r\n")
    {
        // The files must be written before this, because both stores read them here; a file
        // written later is seen only by a reload.
        LoadSettingsFile(settingsFile);
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
        ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
    }

    // A weekly event on Tuesdays, due on the given day.
    static clsDbXml::EventPtr Tuesdays(const QString& id, const QString& desc, OleDate due = kToday,
                                       const QString& owner = "Alice")
    {
        // TuesdayEvent supplies the weekly Tuesday rule; only the due date is set here.
        auto e = TuesdayEvent(id, desc, owner);
        e->setDueDate(due);
        return e;
    }

    // Reads the file from disk, so it shows what was saved, not what the store holds in memory.
    QStringList IDsIn(const QString& name)
    {
        QStringList ids;
        for (const auto& e : Reload(name))
            ids << e->IDCode;
        return ids;
    }
    QByteArray LogText() const { return folder.read("log.txt"); }

    // Catches the messages a command would show; each test reads or clears them itself.
    ScopedPrompter prompts;
};

using EventCommandsDeleteTest = EventCommandsTest;
using EventCommandsPushTest = EventCommandsTest;
using EventCommandsUserListTest = EventCommandsTest;

// The cases show the rule: blanks around a name are allowed, but a name that is empty, only
// blanks, or "." or ".." once trimmed is refused; at most 32 characters; separators, a drive
// colon, wildcards, quotes, angle brackets, pipes and control characters, including NUL, DEL and
// 0x90, are refused; letters beyond ASCII pass.
TEST(EventCommandsUserID, AcceptsOnlyOneSafeFileNameComponent)
{
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const struct
    {
        QString id;
        bool safe;
    } cases[] = {
        {"alice", true},
        {" Mary Smith ", true},
        {"o'neil.home", true},
        {QString::fromUtf8("Jürgen"), true},
        {QString(32, 'x'), true},
        {QString(33, 'x'), false},
        {"", false},
        {"   ", false},
        {".", false},
        {"..", false},
        {" .. ", false},
        {"../bob", false},
        {"a\\b", false},
        {"c:", false},
        {"a*", false},
        {"a?", false},
        {"\"a\"", false},
        {"<a>", false},
        {"a|b", false},
        {"a\tb", false},
        {"a\r", false},
        {nul, false},
        {QString(QChar(0x7f)), false},
        {QString(QChar(0x90)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeUserID(c.id), c.safe) << c.id.toStdString();
}

// The "left over" entry checks that the list is replaced, not added to; blank and blank-only lines
// are dropped; the own ID is matched exactly, with letter case and blanks counting.
TEST_F(EventCommandsUserListTest, ListsEachUserLineLeavingOutTheOwnIDUnlessAsked)
{
    const struct
    {
        const char* text;
        const char* owner;
        bool includeMe;
        QStringList expected;
    } cases[] = {
        {"a\r\nb\r\n", "b", false, {"a"}},
        {"a\r\nb\r\n", "b", true, {"a", "b"}},
        {"a\nb\n", "b", false, {"a"}},                                // LF-only line ends read line by line
        {"bob\r\nBob\r\n Bob\r\nBob", "Bob", false, {"bob", " Bob"}}, // exact comparison
        {"a\r\n\r\n   \r\nc", "x", false, {"a", "c"}},
        {"", "x", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        settings.sSet("Owner", c.owner);
        QStringList list{"left over"};
        FillUserList(ctx, c.text, list, c.includeMe);
        EXPECT_EQ(list, c.expected);
    }
}

// Unsafe lines are skipped one by one, and the valid lines around them are still listed.
TEST_F(EventCommandsUserListTest, SkipsUnsafeLinesWithALogLine)
{
    settings.sSet("Owner", "me");
    QStringList list;
    FillUserList(ctx, "ann\r\n../../etc/x\r\nbad\tid\r\nzoe\r\n", list, true);
    EXPECT_EQ(list, (QStringList{"ann", "zoe"}));

    const QByteArray logged = LogText();
    EXPECT_TRUE(logged.contains("Skipping user list line \"../../etc/x\": not a usable user ID."))
        << logged.data();
    // The tab is shown as "?", so the log keeps one line per entry.
    EXPECT_TRUE(logged.contains("Skipping user list line \"bad?id\"")) << logged.data();
}

// Networked mode is on for " -1 " or "True"; an event with no owner set reads "Not Set", which an
// unset Owner setting matches.
TEST_F(EventCommandsDeleteTest, NetworkedModeLetsOnlyTheOwnerDelete)
{
    const struct
    {
        const char* settingsFile;
        const char* eventOwner;
        bool deleted;
    } cases[] = {
        {"Networked, -1 \r\nOwner,Alice\r\n", "Alice", true},
        {"Networked, -1 \r\nOwner,Alice\r\n", "alice", false},  // letter case counts
        {"Networked,True\r\nOwner,Alice\r\n", "Alice ", false}, // and so do blanks
        {"Networked,True\r\nOwner,Alice\r\n", "Bob", false},
        {"Networked, -1 \r\n", "Not Set", true}, // an unset owner is "Not Set"
        {"Networked, 0 \r\nOwner,Alice\r\n", "Bob", true},
        {"Owner,Alice\r\n", "Bob", true}, // single-user mode by default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settingsFile) + " / " + c.eventOwner);
        // The fixture's prompter lives across all cases, so its messages are cleared for each one.
        prompts->Clear();
        WriteFile("Events.xml", {Tuesdays("000001", "keep", kToday, c.eventOwner),
                                 Tuesdays("000002", "target", kToday, c.eventOwner)});
        Start(c.settingsFile);

        DeleteEvent(ctx, "000002");

        // The flag in memory and the saved file must agree: a deleted event is left out of the
        // file.
        EXPECT_EQ(ctx.LocalEvents->ReadEvent("000002")->Deleted, c.deleted);
        if (c.deleted) {
            EXPECT_EQ(IDsIn("Events.xml"), QStringList{"000001"});
            EXPECT_TRUE(prompts->Messages().empty());
        } else {
            EXPECT_EQ(IDsIn("Events.xml"), (QStringList{"000001", "000002"}));
            ASSERT_EQ(prompts->Messages().size(), 1u);
            const auto& m = prompts->Messages().front();
            EXPECT_EQ(m.prompt, QString("You're not the owner of this event.  Only ") + c.eventOwner +
                                    " can delete it.");
            EXPECT_EQ(m.buttons, Prompter::Buttons::OK);
            EXPECT_EQ(m.caption, "Zov2");
        }
    }
}

TEST_F(EventCommandsDeleteTest, DeletingALocalEventRefreshesTheOwnSharedFile)
{
    // Category 0 is the one shared with other users, so only this event goes into Alice's shared
    // file.
    auto shared = Tuesdays("000007", "team meeting");
    shared->setLayer(0); // category 0 is the shared category
    auto personal = Tuesdays("000008", "other");
    personal->setLayer(1);
    WriteFile("Events.xml", {shared, personal});
    Start("Networked, -1 \r\nOwner,Alice\r\n");
    ctx.LocalEvents->SaveDB();
    ASSERT_EQ(IDsIn("Shared_Alice.xml"), QStringList{"000007"});

    // The save is still pending just after the call, yet the test expects the files read next to
    // lack the event already.
    DeleteEvent(ctx, "000007");
    EXPECT_TRUE(ctx.Saving().Pending()) << "written in the background";
    EXPECT_EQ(IDsIn("Events.xml"), QStringList{"000008"});
    EXPECT_TRUE(IDsIn("Shared_Alice.xml").isEmpty());
}

// Both stores hold ID 000005; deleting from the expired store must leave the local file identical,
// byte for byte.
TEST_F(EventCommandsDeleteTest, DeleteExpiredEventLeavesTheLocalStoreAlone)
{
    WriteFile("Events.xml", {Tuesdays("000005", "local twin")});
    WriteFile("Expired.xml", {Tuesdays("000005", "expired"), Tuesdays("000006", "expired too")});
    Start();
    const QByteArray localBefore = folder.read("Events.xml");

    DeleteExpiredEvent(ctx, "000005");

    EXPECT_EQ(IDsIn("Expired.xml"), QStringList{"000006"});
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("000005")->Deleted);
    EXPECT_EQ(folder.read("Events.xml"), localBefore);
}

// With the files removed, any save would recreate one, so their absence shows that nothing was
// written, not even for an empty ID.
TEST_F(EventCommandsDeleteTest, AnUnknownIDWritesNothing)
{
    WriteFile("Events.xml", {Tuesdays("000001", "local")});
    WriteFile("Expired.xml", {Tuesdays("000002", "expired")});
    Start("Networked, -1 \r\nOwner,Alice\r\n");
    // Any save would bring the files back.
    QFile::remove(folder.file("Events.xml"));
    QFile::remove(folder.file("Expired.xml"));

    DeleteEvent(ctx, "000002");
    DeleteExpiredEvent(ctx, "000001");
    DeleteEvent(ctx, "");

    EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));
    EXPECT_FALSE(QFile::exists(folder.file("Expired.xml")));
    EXPECT_FALSE(QFile::exists(folder.file("Shared_Alice.xml")));
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(EventCommandsDeleteTest, FailuresAreTrappedAndLogged)
{
    WriteFile("Events.xml", {Tuesdays("000001", "Bob's", kToday, "Bob")});
    // A Networked value that is no flag: the owner test cannot be made, so nothing is deleted.
    Start("Networked,perhaps\r\nOwner,Alice\r\n");

    EXPECT_EQ(ErrorOf([&] { DeleteEvent(ctx, "000001"); }), 0);
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("000001")->Deleted);
    EXPECT_EQ(IDsIn("Events.xml"), QStringList{"000001"});
    EXPECT_TRUE(log.CurrentAction().endsWith(" in DeleteEvent of module modShared"))
        << log.CurrentAction().toStdString();

    // With no expired store, the trapped error is Object not set, code 91.
    ctx.ExpiredEvents.reset();
    EXPECT_EQ(ErrorOf([&] { DeleteExpiredEvent(ctx, "000001"); }), 0);
    EXPECT_EQ(log.CurrentAction(), RuntimeError::StandardDescription(rterr::ObjectNotSet) +
                                       " (91) in DeleteExpiredEvent of module modShared");
}

// The expired store holds the same ID, and it must stay untouched.
TEST_F(EventCommandsPushTest, PushFromTheLocalListMovesToTheNextOccurrence)
{
    WriteFile("Events.xml", {Tuesdays("000001", "pushed"), Tuesdays("000002", "other")});
    WriteFile("Expired.xml", {Tuesdays("000001", "unrelated expired")});
    Start();
    const QByteArray expiredBefore = folder.read("Expired.xml");

    PushEvent(ctx, "000001", false);

    const auto events = Reload("Events.xml");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->IDCode, "000002");
    EXPECT_EQ(events[1]->IDCode, "000001"); // a stored event moves to the end
    EXPECT_EQ(events[1]->DueDate(), kNextTuesday);
    EXPECT_EQ(folder.read("Expired.xml"), expiredBefore);
    EXPECT_FALSE(ctx.ExpiredEvents->ReadEvent("000001")->Deleted);
}

TEST_F(EventCommandsPushTest, PushFromTheExpiredListMovesTheEventIntoTheLocalStore)
{
    WriteFile("Expired.xml", {Tuesdays("000003", "came back"), Tuesdays("000004", "stays")});
    Start();

    PushEvent(ctx, "000003", true);

    const auto local = ctx.LocalEvents->ReadEvent("000003");
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->Deleted);
    EXPECT_EQ(local->DueDate(), kNextTuesday);
    EXPECT_GE(local->DaysLeft(), 0)
        << "days left follow the new date, so the list no longer shows it expired";
    EXPECT_NE(local.get(), ctx.ExpiredEvents->ReadEvent("000003").get());
    EXPECT_EQ(IDsIn("Expired.xml"), QStringList{"000004"});

    // It stays live in the local store at later saves and loads.
    ctx.LocalEvents->SaveDB();
    ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
    ASSERT_TRUE(ctx.LocalEvents->ReadEvent("000003"));
    EXPECT_EQ(ctx.LocalEvents->ReadEvent("000003")->Desc(), "came back");
    EXPECT_EQ(ctx.LocalEvents->ReadEvent("000003")->DueDate(), kNextTuesday);
}

// A live local event already holds the ID, so the pushed one comes back under a new six-character
// ID and the local event is kept as it was.
TEST_F(EventCommandsPushTest, PushFromTheExpiredListNeverReplacesAnUnrelatedLocalEvent)
{
    WriteFile("Events.xml", {Tuesdays("000009", "unrelated local", D(2008, 5, 6))});
    WriteFile("Expired.xml", {Tuesdays("000009", "came back")});
    Start();

    PushEvent(ctx, "000009", true);

    const auto events = Reload("Events.xml");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->IDCode, "000009");
    EXPECT_EQ(events[0]->Desc(), "unrelated local");
    EXPECT_EQ(events[0]->DueDate(), D(2008, 5, 6));
    EXPECT_EQ(events[1]->Desc(), "came back");
    EXPECT_NE(events[1]->IDCode, "000009");
    EXPECT_EQ(events[1]->IDCode.size(), 6);
    EXPECT_EQ(events[1]->DueDate(), kNextTuesday);
    EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
}

// Here the local entry with the ID is marked deleted, so the ID is reused and the entry revived.
// Pushed from 8 April, the next Tuesday is 15 April, which is kToday.
TEST_F(EventCommandsPushTest, AnEventThatExpiredInThisRunComesBackUnderItsOwnID)
{
    WriteFile("Events.xml", {Tuesdays("000009", "came back", D(2008, 4, 8))});
    WriteFile("Expired.xml", {Tuesdays("000009", "came back", D(2008, 4, 8))});
    Start();
    // The expiry pass of this run moved it: the local store still holds its entry, marked deleted.
    ctx.LocalEvents->ReadEvent("000009")->Deleted = true;

    PushEvent(ctx, "000009", true);

    const auto events = Reload("Events.xml");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->IDCode, "000009");
    EXPECT_EQ(events[0]->DueDate(), kToday);
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("000009")->Deleted);
    EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
}

// Each ID exists only in the other store, so both pushes fail, logged one line each with a ", "
// prefix and CRLF ending.
TEST_F(EventCommandsPushTest, AnIDTheChosenStoreLacksIsLoggedAndChangesNoFile)
{
    WriteFile("Events.xml", {Tuesdays("000001", "local only")});
    WriteFile("Expired.xml", {Tuesdays("000002", "expired only")});
    Start();
    const QByteArray localBefore = folder.read("Events.xml");
    const QByteArray expiredBefore = folder.read("Expired.xml");

    PushEvent(ctx, "000002", false);
    PushEvent(ctx, "000001", true);

    EXPECT_EQ(folder.read("Events.xml"), localBefore);
    EXPECT_EQ(folder.read("Expired.xml"), expiredBefore);
    const QByteArray logged = LogText();
    EXPECT_TRUE(logged.contains(", Unable to push event with ID 000002. Not found in database.\r\n"));
    EXPECT_TRUE(logged.contains(", Unable to push event with ID 000001. Not found in database.\r\n"));
}

// With no weekday set, the rule gives no next date, so nothing moves and the due date stays at
// today.
TEST_F(EventCommandsPushTest, AnEventWhoseRuleGivesNoDateStaysWhereItIs)
{
    auto noDay = Tuesdays("000004", "no weekday");
    noDay->setWeekDays(0);
    WriteFile("Expired.xml", {noDay});
    Start();

    PushEvent(ctx, "000004", true);

    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("000004"));
    EXPECT_EQ(IDsIn("Expired.xml"), QStringList{"000004"});
    EXPECT_EQ(Reload("Expired.xml").front()->DueDate(), kToday);
}

TEST_F(EventCommandsPushTest, TheExpiredEntryStaysWhenTheLocalFileCannotBeWritten)
{
    // A local prompter catches the message about the failed write of the local file.
    ScopedPrompter prompts; // the local file's failure is told
    WriteFile("Expired.xml", {Tuesdays("000003", "came back")});
    Start();
    // The folder of this path does not exist, so saving the local store fails and the expired
    // entry must stay.
    ctx.LocalEvents->SetDBFilename(folder.file("missing/Events.xml"));

    PushEvent(ctx, "000003", true);

    EXPECT_EQ(IDsIn("Expired.xml"), QStringList{"000003"});
    EXPECT_FALSE(ctx.ExpiredEvents->ReadEvent("000003")->Deleted);
}

// Unlike the delete commands, PushEvent traps nothing: the Object not set error reaches the
// caller.
TEST_F(EventCommandsPushTest, FailuresPassToTheCaller)
{
    WriteFile("Expired.xml", {Tuesdays("000003", "came back")});
    Start();
    ctx.ExpiredEvents.reset();
    EXPECT_EQ(ErrorOf([&] { PushEvent(ctx, "000003", true); }), rterr::ObjectNotSet);
}

} // namespace
