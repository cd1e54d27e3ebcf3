/*
 * Drives the Add and Edit commands end to end. Each test uses WhenShown to schedule what a user
 * does in the event dialog, runs AddEvent or EditEvent on the shared context, and then checks the
 * return value, the recorded prompts, the stores and the XML files reread by Reload. SetUp fixes
 * the clock at 09:00 on Tuesday 15 April 2008, and Start loads the settings and both stores from
 * the temporary folder. Tests that write files first call Start again so the stores see them. As
 * the tests use EditEvent, its third argument picks the expired store and its fourth opens the
 * form that shows only sharing.
 */
#include "../events/EventsTestBase.h"
#include "ErrorOf.h"
#include "TuesdayEvent.h"
#include "WindowDriver.h"
#include "editor/frmEvent.h"
#include "editor/modEventCommands.h"
#include "events/ShareWorker.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "platform/RecordingPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace modZovSubs;

namespace {

// Counted here rather than through OleDate, whose epoch may not exist yet while the constants
// below are initialised.
OleDate D(int y, int m, int d)
{
    // Counts days since 30 December 1899, the OLE epoch: 15 April 2008 gives 39553.
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// Tuesday 15 April 2008, and the Friday after it.
const OleDate kToday = D(2008, 4, 15);
// Three days after kToday. A Friday-only rule saved on that Tuesday falls due here.
const OleDate kFriday = D(2008, 4, 18);

void PressKey(QWidget* w, int key, const QString& text = {})
{
    // sendEvent delivers each event at once, so the widget has handled a key before the next one
    // is sent.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void TypeInto(QWidget* w, const QString& text)
{
    // ASCII characters send their upper-case key code and others send Key_unknown. The text
    // argument carries the real character, which the editor inserts.
    for (QChar c : text)
        PressKey(w, c.toUpper().unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown), QString(c));
}

void Retype(QLineEdit* box, const QString& text)
{
    // Typing over the selection replaces the old contents.
    box->selectAll();
    TypeInto(box, text);
}

void RetypeDesc(QPlainTextEdit* box, const QString& text)
{
    box->selectAll();
    TypeInto(box, text);
}

class AddEditTest : public EventsTestBase, protected WindowDriver
{
protected:
    void SetUp() override
    {
        // The clock stands at 09:00 on kToday, so due dates and days left are computed from 15
        // April 2008.
        Clock::SetFakeNow(kToday.ToQDateTime().addSecs(9 * 3600));
        Start();
    }

    // Settings as the settings file holds them; the stores load whatever the test wrote before.
    void Start(const QByteArray& settingsFile = "Owner,Alice\r\n")
    {
        LoadSettingsFile(settingsFile);
        // Both stores load whatever the test wrote before, and a missing file leaves a store
        // empty.
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
        ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
    }

    static clsDbXml::EventPtr Tuesdays(const QString& id, const QString& desc, const QString& owner = "Alice")
    {
        auto e = TuesdayEvent(id, desc, owner);
        // Due one week before kToday, on layer 2, with a three-day warning. The edit tests see its
        // Tuesday as chkDay[2], WeekDays bit 4.
        e->setDaysWarning(3);
        e->setLayer(2);
        e->setDueDate(D(2008, 4, 8));
        return e;
    }

    QStringList DescsIn(const QString& name)
    {
        QStringList descs;
        for (const auto& e : Reload(name))
            descs << e->Desc();
        return descs;
    }

    // Runs `drive` on the event dialog once the command shows it.
    void WhenShown(std::function<void(frmEvent&)> drive)
    {
        WindowDriver::WhenShown<frmEvent>(std::move(drive), 200);
    }

    // Texts of all prompts so far. The recorder is not emptied between commands unless a test
    // calls Clear.
    QStringList Messages() { return prompts->MessageTexts(); }

    ScopedPrompter prompts;
};

using AddEditAddTest = AddEditTest;
using AddEditEditTest = AddEditTest;
using AddEditExpiredTest = AddEditTest;
using AddEditSaveFailureTest = AddEditTest;

TEST_F(AddEditAddTest, TypedEventIsStoredAndSharedWhenMarked)
{
    const struct
    {
        const char* name;
        QByteArray settings;
        std::function<void(frmEvent&)> share;
        bool inSharedFile;
    } cases[] = {
        {"private", "Owner,Alice\r\n", [](frmEvent&) {}, false},
        {"category Shared", "Owner,Alice\r\n", [](frmEvent& d) { d.cmbLayers->setCurrentIndex(0); }, true},
        {"shared event, networked", "Owner,Alice\r\nNetworked,-1 \r\n",
         [](frmEvent& d) { d.chkShared->click(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed and the settings reloaded, so each case starts with empty stores.
        QFile::remove(folder.file("Events.xml"));
        QFile::remove(folder.file("Shared_Alice.xml"));
        Start(c.settings);

        WhenShown([&](frmEvent& d) {
            TypeInto(d.txtDesc, "Pay rent");
            // chkDay[5] sets bit 32 (1 << 5), Friday. With the clock on Tuesday, the due date
            // becomes 18 April.
            d.chkDay[5]->click();
            d.chkTimed->click();
            Retype(d.txtTime, "18:30");
            // A ten-minute warning before 18:30 puts the alarm at 18:20.
            Retype(d.txtMinutesWarning, "10");
            c.share(d);
            d.cmdSave->click();
        });
        EXPECT_TRUE(AddEvent(ctx));
        EXPECT_TRUE(shown_);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(" | ").toStdString();

        const auto stored = Reload("Events.xml");
        ASSERT_EQ(stored.size(), 1u);
        const clsEvent& e = *stored[0];
        EXPECT_EQ(e.Desc(), "Pay rent");
        EXPECT_EQ(e.WeekDays(), 32);
        EXPECT_EQ(e.DueDate(), kFriday);
        EXPECT_EQ(e.DueTime(), OleDate::TimeSerial(18, 30, 0));
        EXPECT_EQ(e.AlarmTime(), OleDate::TimeSerial(18, 20, 0));
        EXPECT_TRUE(e.AlarmSet());
        EXPECT_EQ(e.Owner(), "Alice");
        EXPECT_EQ(e.IDCode.size(), 6);
        EXPECT_TRUE(QRegularExpression("^\\d{6}$").match(e.IDCode).hasMatch());

        // The store holds the same event, with its days left.
        ASSERT_EQ(ctx.LocalEvents->AllEvents.Count(), 1);
        const auto held = ctx.LocalEvents->ReadEvent(e.IDCode);
        ASSERT_TRUE(held);
        // From 15 to 18 April is 3 days.
        EXPECT_EQ(held->DaysLeft(), 3);

        // Only the Shared category or the shared box puts the event into the owner's shared file.
        EXPECT_EQ(DescsIn("Shared_Alice.xml"), c.inSharedFile ? QStringList{"Pay rent"} : QStringList{});
    }
}

TEST_F(AddEditAddTest, AbortAndTheCloseBoxStoreNothing)
{
    // The two ways to cancel: the Abort button and closing the window.
    for (bool closeBox : {false, true}) {
        WhenShown([&](frmEvent& d) {
            TypeInto(d.txtDesc, "Never mind");
            d.chkDay[1]->click();
            if (closeBox)
                d.close();
            else
                d.cmdAbort->click();
        });
        EXPECT_FALSE(AddEvent(ctx));
        EXPECT_TRUE(shown_);
        EXPECT_EQ(ctx.LocalEvents->AllEvents.Count(), 0);
        // Nothing is stored, so no file is created.
        EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));
    }
}

TEST_F(AddEditAddTest, ARefusedSaveKeepsTheDialogOpenUntilTheInputIsRight)
{
    WhenShown([&](frmEvent& d) {
        TypeInto(d.txtDesc, "Weekly");
        // With no day ticked, the save is refused with a message and the dialog stays open. This
        // is checked from inside the callback while the dialog is shown.
        d.cmdSave->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Messages(), QStringList{"Please tick at least one day of the week"});
        d.chkDay[2]->click();
        d.cmdSave->click();
    });
    EXPECT_TRUE(AddEvent(ctx));
    EXPECT_EQ(DescsIn("Events.xml"), QStringList{"Weekly"});
}

TEST_F(AddEditEditTest, SavedCopyReplacesTheStoredEventUnderItsID)
{
    WriteFile("Events.xml", {Tuesdays("000007", "Gym"), Tuesdays("000008", "Choir")});
    Start();
    const auto before = ctx.LocalEvents->ReadEvent("000007");

    WhenShown([&](frmEvent& d) {
        // The dialog opens with the stored values.
        EXPECT_EQ(d.txtDesc->toPlainText(), "Gym");
        EXPECT_TRUE(d.chkDay[2]->isChecked());
        RetypeDesc(d.txtDesc, "Gym and sauna");
        d.chkShared->click();
        d.cmdSave->click();
    });
    // The ID is in the local store and the fourth argument is false, so the full form opens.
    EXPECT_TRUE(EditEvent(ctx, "000007", false, false));

    const auto stored = Reload("Events.xml");
    ASSERT_EQ(stored.size(), 2u);
    QStringList ids;
    for (const auto& e : stored)
        ids << e->IDCode;
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains("000007") && ids.contains("000008"));
    const auto edited = ctx.LocalEvents->ReadEvent("000007");
    EXPECT_EQ(edited->Desc(), "Gym and sauna");
    // The stored due date of 8 April is recomputed from today. The next Tuesday is today itself,
    // so 0 days are left.
    EXPECT_EQ(edited->DueDate(), kToday);
    EXPECT_EQ(edited->DaysLeft(), 0);
    EXPECT_TRUE(edited->SharedEvent);
    // The dialog worked on a copy: the object that was stored before is untouched.
    EXPECT_EQ(before->Desc(), "Gym");
    // Ticking the shared box before saving also writes the event to Alice's shared file.
    EXPECT_EQ(DescsIn("Shared_Alice.xml"), QStringList{"Gym and sauna"});
}

TEST_F(AddEditEditTest, AbortCloseAndFailedChecksLeaveTheStoredEventAlone)
{
    WriteFile("Events.xml", {Tuesdays("000007", "Gym")});
    Start();
    const QByteArray fileBefore = folder.read("Events.xml");
    const std::function<void(frmEvent&)> ends[] = {
        [](frmEvent& d) { d.cmdAbort->click(); },
        [](frmEvent& d) { d.close(); },
        [](frmEvent& d) {
            // "xx" is not a number of days, so this save is refused and the dialog stays open
            // until Abort.
            Retype(d.txtDaysWarning, "xx");
            d.chkTimed->click();
            Retype(d.txtTime, "10:00");
            d.cmdSave->click();
            EXPECT_TRUE(d.isVisible());
            d.cmdAbort->click();
        },
    };
    for (const auto& end : ends) {
        WhenShown([&](frmEvent& d) {
            RetypeDesc(d.txtDesc, "Changed");
            d.chkDay[2]->click();
            d.chkDay[3]->click();
            end(d);
        });
        EXPECT_FALSE(EditEvent(ctx, "000007", false, false));
        const auto held = ctx.LocalEvents->ReadEvent("000007");
        EXPECT_EQ(held->Desc(), "Gym");
        // Still only Tuesday, bit 4, because the clicks on days 2 and 3 were not kept.
        EXPECT_EQ(held->WeekDays(), 4);
        EXPECT_FALSE(held->AlarmSet());
        // The file is byte for byte as before.
        EXPECT_EQ(folder.read("Events.xml"), fileBefore);
    }
}

TEST_F(AddEditEditTest, AnotherUsersEventIsRefusedOnlyInNetworkedMode)
{
    WriteFile("Events.xml", {Tuesdays("000007", "Bob's meeting", "Bob")});

    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    // The abort runs only if the dialog opens. Here the owner check refuses before that.
    WhenShown([](frmEvent& d) { d.cmdAbort->click(); });
    EXPECT_FALSE(EditEvent(ctx, "000007", false, false));
    EXPECT_FALSE(shown_);
    // The message names the owner and is shown under the caption Zov2.
    EXPECT_EQ(Messages(), QStringList{"You're not the owner of this event.  Only Bob can edit it"});
    EXPECT_EQ(prompts->Messages()[0].caption, "Zov2");

    prompts->Clear();
    Start("Owner,Alice\r\n");
    WhenShown([](frmEvent& d) { d.cmdSave->click(); });
    EXPECT_TRUE(EditEvent(ctx, "000007", false, false));
    EXPECT_TRUE(shown_);
    EXPECT_TRUE(Messages().isEmpty());
    // Saving makes the current user the owner.
    EXPECT_EQ(Reload("Events.xml")[0]->Owner(), "Alice");
}

TEST_F(AddEditEditTest, AnIDTheStoreDoesNotHoldRaises91)
{
    // The event is only in Expired.xml.
    WriteFile("Expired.xml", {Tuesdays("000009", "Old")});
    Start();
    // 000009 is asked of the local store, which lacks it, and 000123 is in neither store. Both
    // raise ObjectNotSet.
    EXPECT_EQ(ErrorOf([&] { EditEvent(ctx, "000009", false, false); }), rterr::ObjectNotSet);
    EXPECT_EQ(ErrorOf([&] { EditEvent(ctx, "000123", true, false); }), rterr::ObjectNotSet);
}

TEST_F(AddEditEditTest, ShareWithPicksTheUsers)
{
    // Three names are listed, and the dialog's list below holds two of them, the first being Bob.
    folder.write("ZovShared.ini", "Alice\r\nBob\r\nCarol\r\n");
    auto event = Tuesdays("000007", "Review");
    event->SharedEvent = true;
    WriteFile("Events.xml", {event});
    Start("Owner,Alice\r\nNetworked,-1 \r\n");

    WhenShown([](frmEvent& d) {
        // In the share form only the sharing controls are visible.
        EXPECT_FALSE(d.Frame1->isVisible());
        EXPECT_TRUE(d.chkSpecificShare->isVisible());
        d.chkSpecificShare->click();
        ASSERT_EQ(d.lstUsers->count(), 2);
        d.lstUsers->item(0)->setSelected(true);
        d.cmdSave->click();
    });
    EXPECT_TRUE(EditEvent(ctx, "000007", false, true));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(" | ").toStdString();
    const auto shared = Reload("Shared_Alice.xml");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_TRUE(shared[0]->ShareWithSpecific);
    // Chosen names are stored as lines ending in CRLF, in both the shared file and the local file.
    EXPECT_EQ(shared[0]->ShareNames(), "Bob\r\n");
    EXPECT_EQ(Reload("Events.xml")[0]->ShareNames(), "Bob\r\n");
}

// A share that hangs, as an sshfs whose server stopped: the dialog opens at once without the user
// list, and the users the event was shared with stay.
TEST_F(AddEditEditTest, AShareThatHangsNeitherHoldsTheDialogNorDropsTheChosenUsers)
{
    folder.write("ZovShared.ini", "Alice\r\nBob\r\nCarol\r\n");
    auto event = Tuesdays("000007", "Review");
    event->SharedEvent = true;
    event->ShareWithSpecific = true;
    event->setShareNames("Bob\r\n");
    WriteFile("Events.xml", {event});
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    // The share worker's limit is set to 1000 ms, and the share access blocks on the gate until
    // the test releases it, so the user list cannot fill while the dialog is open.
    ShareWorker::SetLimitForTest(std::chrono::milliseconds(1000));
    std::promise<void> gate;
    ctx.ShareIO().SetHoldForTest([opened = gate.get_future().share()] { opened.wait(); });

    WhenShown([](frmEvent& d) {
        EXPECT_TRUE(d.chkSpecificShare->isChecked());
        EXPECT_EQ(d.lstUsers->count(), 0) << "the list waits on the share's worker, not here";
        d.txtDesc->setPlainText("Review, later");
        d.cmdSave->click();
    });
    EXPECT_TRUE(EditEvent(ctx, "000007", false, false));
    // Releasing the gate lets the held share access finish. The hold is then cleared and the limit
    // set to 2000 ms.
    gate.set_value();
    ctx.ShareIO().SetHoldForTest({});
    ShareWorker::SetLimitForTest(std::chrono::milliseconds(2000));
    const auto saved = Reload("Events.xml");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->Desc(), "Review, later");
    // The names the event was shared with stay, though the list never loaded.
    EXPECT_TRUE(saved[0]->ShareWithSpecific);
    EXPECT_EQ(saved[0]->ShareNames(), "Bob\r\n");
}

// Older files, other users' files and the converter hold values that the whole form refuses or
// changes. The share form shows none of them, so it takes only the sharing and keeps them all.
TEST_F(AddEditEditTest, TheShareFormSavesTheSharingOfAnyStoredEvent)
{
    const struct
    {
        const char* name;
        std::function<void(clsEvent&)> stored;
    } cases[] = {
        {"alarm on the day before",
         [](clsEvent& e) {
             e.setAlarmSet(true);
             // DueTime 00:10 minus 30 minutes puts the alarm at 23:40 on the day before.
             e.setDueTime(OleDate::TimeSerial(0, 10, 0));
             e.setMinutesWarning(30);
             e.setAlarmTime(OleDate::TimeSerial(23, 40, 0));
         }},
        {"warning over 60",
         [](clsEvent& e) {
             e.setAlarmSet(true);
             e.setDueTime(OleDate::TimeSerial(9, 0, 0));
             // 9:00 minus a 90-minute warning gives 7:30.
             e.setMinutesWarning(90);
             e.setAlarmTime(OleDate::TimeSerial(7, 30, 0));
         }},
        {"run file without a file", [](clsEvent& e) { e.ExecFile = true; }},
        {"no weekday, so no date", [](clsEvent& e) { e.setWeekDays(0); }},
        {"day of month 0",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(0);
             // Day 0 and month 13 fit no calendar.
             e.setMonthNumber(13);
         }},
        {"repeat every 0 days",
         [](clsEvent& e) {
             e.setRecurrenceType(rtEveryXDays);
             e.setStartDate(D(2008, 1, 1));
             e.setPeriod(0);
         }},
        {"no day number",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayXOfMonth);
             e.setDaynumber(0);
             e.setDayOfWeek(5);
             e.setMonthNumber(7);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->Clear();
        auto event = Tuesdays("000007", "Stored elsewhere");
        // Each case writes its values straight into the file the store loads, bypassing the
        // dialog's checks.
        c.stored(*event);
        WriteFile("Events.xml", {event});
        Start();
        // Taken by value before the command, to compare against after it.
        const clsEvent before = *ctx.LocalEvents->ReadEvent("000007");

        WhenShown([](frmEvent& d) {
            d.chkShared->click();
            d.cmdSave->click();
        });
        // The fourth argument opens the share form, and nothing in the other fields may make it
        // refuse.
        EXPECT_TRUE(EditEvent(ctx, "000007", false, true));
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(" | ").toStdString();

        const auto local = Reload("Events.xml");
        ASSERT_EQ(local.size(), 1u);
        EXPECT_TRUE(local[0]->SharedEvent);
        // Everything else is as stored, but for the dates of a rule that still gives one.
        clsEvent expected = before;
        expected.SharedEvent = true;
        // Due date and days left may be recomputed. Every other field must match, compared through
        // the XML both events serialize to.
        expected.setDueDate(local[0]->DueDate());
        expected.setDaysLeft(local[0]->DaysLeft());
        EXPECT_EQ(clsDbXml::TransferObjectToXML(*local[0]), clsDbXml::TransferObjectToXML(expected));
        EXPECT_EQ(DescsIn("Shared_Alice.xml"), QStringList{"Stored elsewhere"});
    }
}

TEST_F(AddEditExpiredTest, SavedExpiredEventMovesToTheLocalStore)
{
    auto old = Tuesdays("000009", "Bob's old event", "Bob");
    old->setRecurring(false);
    WriteFile("Expired.xml", {old, Tuesdays("000010", "Other expired")});
    // Expired events are opened without the owner test.
    Start("Owner,Alice\r\nNetworked,-1 \r\n");

    WhenShown([](frmEvent& d) {
        // The expired event is not recurring, so Show once is selected.
        EXPECT_TRUE(d.optShowOnce->isChecked());
        d.optRepeat->click();
        d.cmdSave->click();
    });
    EXPECT_TRUE(EditEvent(ctx, "000009", true, false));

    auto local = Reload("Events.xml");
    ASSERT_EQ(local.size(), 1u);
    // It keeps its ID, becomes owned by the user who saved it, and is due on today's Tuesday.
    EXPECT_EQ(local[0]->IDCode, "000009");
    EXPECT_EQ(local[0]->Owner(), "Alice");
    EXPECT_TRUE(local[0]->Recurring());
    EXPECT_EQ(local[0]->DueDate(), kToday);
    // It is removed from Expired.xml, and the other expired event stays.
    EXPECT_EQ(DescsIn("Expired.xml"), QStringList{"Other expired"});

    // It belongs to the local store alone and stays there through later saves.
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    // A later save of the local store still writes it and leaves it unmarked.
    EXPECT_EQ(DescsIn("Events.xml"), QStringList{"Bob's old event"});
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("000009")->Deleted);
}

TEST_F(AddEditExpiredTest, AnExpiredEventNeverReplacesADifferentLocalEvent)
{
    WriteFile("Events.xml", {Tuesdays("000009", "Local one")});
    WriteFile("Expired.xml", {Tuesdays("000009", "Expired one")});
    Start();

    WhenShown([](frmEvent& d) { d.cmdSave->click(); });
    // The local store already holds a different event under 000009.
    EXPECT_TRUE(EditEvent(ctx, "000009", true, false));

    const auto local = Reload("Events.xml");
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(ctx.LocalEvents->ReadEvent("000009")->Desc(), "Local one");
    for (const auto& e : local) {
        if (e->Desc() == "Expired one") {
            // The expired event got a new ID instead of replacing the local one.
            EXPECT_NE(e->IDCode, "000009");
        }
    }
    EXPECT_TRUE(Reload("Expired.xml").empty());
}

TEST_F(AddEditExpiredTest, AnEventThatExpiredInThisRunComesBackUnderItsOwnID)
{
    auto once = Tuesdays("000009", "Water the plants");
    once->setRecurring(false);
    WriteFile("Events.xml", {once});
    WriteFile("Expired.xml", {once});
    Start();
    // The expiry pass of this run moved it: the local store still holds its entry, marked deleted.
    ctx.LocalEvents->ReadEvent("000009")->Deleted = true;

    WhenShown([](frmEvent& d) {
        d.optRepeat->click();
        d.cmdSave->click();
    });
    EXPECT_TRUE(EditEvent(ctx, "000009", true, false));

    // The same event, not an unrelated one: it keeps its ID, so the list can select it again.
    const auto local = Reload("Events.xml");
    ASSERT_EQ(local.size(), 1u);
    // The entry marked deleted is taken up again: one event under 000009, no longer marked
    // deleted.
    EXPECT_EQ(local[0]->IDCode, "000009");
    ASSERT_NE(ctx.LocalEvents->ReadEvent("000009"), nullptr);
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("000009")->Deleted);
    EXPECT_TRUE(Reload("Expired.xml").empty());
}

// The dialog closes at once while the file is written: a write that fails is told once, by the
// store, however many saves fail before one works, and the events stay in the store for the next
// save, which writes them.
TEST_F(AddEditSaveFailureTest, AFailedBackgroundWriteIsToldOnceAndTheNextSaveWritesTheEvents)
{
    WriteFile("Events.xml", {Tuesdays("000007", "Gym")});
    Start();
    // A folder that cannot exist: its name is taken by a file.
    folder.write("blocked", "not a folder");
    const QString good = folder.file("Events.xml");
    const QString bad = folder.file("blocked/Events.xml");

    const struct
    {
        const char* name;
        std::function<bool()> command;
    } commands[] = {
        {"add", [&] { return AddEvent(ctx); }},
        {"edit", [&] { return EditEvent(ctx, "000007", false, false); }},
    };
    // The local store now saves to the bad path. The commands still return true, because the
    // dialog closes before the write ends.
    ctx.LocalEvents->SetDBFilename(bad);
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        WhenShown([&](frmEvent& d) {
            RetypeDesc(d.txtDesc, QStringLiteral("Saved at last, ") + c.name);
            d.cmbLayers->setCurrentIndex(0);
            // Tuesday is ticked only where it is not already, since the edited event has it and
            // the new one does not.
            if (!d.chkDay[2]->isChecked())
                d.chkDay[2]->click();
            d.cmdSave->click();
        });
        EXPECT_TRUE(c.command());
        // Waits for the background write, so its failure message is in the recorder before it is
        // read.
        ctx.WaitForPendingSave();
        const QStringList told = Messages();
        // Prompts are not cleared between commands, so exactly one message after both means the
        // failure was told only once.
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].startsWith("Your events could not be saved to " + bad)) << told[0].toStdString();
        EXPECT_EQ(DescsIn("Events.xml"), QStringList{"Gym"});
        // The edit replaced Gym and the add put in one more, so two events wait in the store.
        EXPECT_EQ(ctx.LocalEvents->AllEvents.Count(), 2);
    }

    ctx.LocalEvents->SetDBFilename(good);
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    // Back on the good path, one save writes both. Category 0 also puts both into the shared file.
    EXPECT_EQ(DescsIn("Events.xml"), (QStringList{"Saved at last, add", "Saved at last, edit"}));
    EXPECT_EQ(DescsIn("Shared_Alice.xml"), (QStringList{"Saved at last, add", "Saved at last, edit"}));
}

} // namespace
