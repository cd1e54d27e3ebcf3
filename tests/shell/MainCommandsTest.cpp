// The main window's commands, menus and dialogs on a program folder of the test's own.
#include "../events/AlarmPopUps.h"
#include "../events/EventsTestBase.h"
#include "MainCommandsFixture.h"
#include "ValuePrint.h"
#include "WindowDriver.h"
#include "editor/frmEvent.h"
#include "editor/frmMonthView.h"
#include "events/PendingSave.h"
#include "events/SharedUserList.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/clsReminder.h"
#include "events/frmEditLayers.h"
#include "events/frmReminder.h"
#include "foundation/FileFaults.h"
#include "platform/FakeArchiver.h"
#include "platform/InstanceChannel.h"
#include "platform/PrivateSessionBus.h"
#include "platform/RecordingNotifications.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "runtime/RuntimeError.h"
#include "shell/EventListView.h"
#include "shell/TaskList.h"
#include "shell/frmMain.h"
#include "shell/frmOptions.h"
#include "shell/frmTasks.h"
#include "shell/modInstance.h"
#include "ui_services/CommonControls.h"
#include "ui_services/fSHAREDAbout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using MainCommandsToolbarTest = MainCommandsTest;
using MainCommandsAddTest = MainCommandsTest;
using MainCommandsEditTest = MainCommandsTest;
using MainCommandsPushTest = MainCommandsTest;
using MainCommandsDeleteTest = MainCommandsTest;
using MainCommandsWindowsTest = MainCommandsTest;
using MainCommandsFilesTest = MainCommandsTest;
using MainCommandsFailureTest = MainCommandsTest;
using MainCommandsExitDeathTest = MainCommandsTest;
using MainWindowLifeTest = MainCommandsTest;

// Alice's main window on a shared folder "net" that she shares with Bob, with the refresh tick
// running and no alarm fired yet.
class MainCommandsShareTest : public MainCommandsTest
{
protected:
    // Alice on the shared folder "net" with Bob: the folders and files; gives the settings file that
    // starts Alice there.
    QByteArray ShareFiles(std::initializer_list<clsDbXml::EventPtr> bobs,
                          std::initializer_list<clsDbXml::EventPtr> own)
    {
        // Builds the shared folder "net" with its user list and the peer's shared file, and writes
        // the owner's local events. In the settings it returns, -1 switches networked mode on and
        // sounds off.
        QDir(folder.path()).mkdir("net");
        folder.write("net/ZovShared.ini", "Alice\r\nBob\r\n");
        WriteFile("net/Shared_Bob.xml", bobs);
        WriteFile("Events.xml", own);
        return "Owner,Alice\r\nNetworked,-1 \r\nNoSounds,-1 \r\nSharedDataPath," +
               folder.file("net").toUtf8() + "\r\n";
    }
    // Bob's shared event with an alarm at 14:05 and Alice's own shared event.
    QByteArray OnTheShare()
    {
        // The peer's alarm is set for 14:05, so the tests can tick before it, at it and after it.
        return ShareFiles({Shared(WithAlarm(Weekly("200001", "Bob's bins", "Bob"), 14, 5))},
                          {Shared(Weekly("100001", "Own shared"))});
    }
    // Starts the owner on the share with the refresh timer running.
    void StartSharing(std::initializer_list<clsDbXml::EventPtr> bobs,
                      std::initializer_list<clsDbXml::EventPtr> own)
    {
        Start(ShareFiles(bobs, own));
        // With today as the last reminder date, ticks on the same day do not run the new day's
        // pass; it runs only once the fake clock moves into the next day.
        main->LastReminderDate = OleDate::FromQDate(kToday);
        main->TimerRefresh->start();
        // The start-up may already have fired alarms or opened pop-ups, so both are cleared and
        // the test sees only what its own ticks do.
        FiredAlarms().Reset();
        CloseAlarmPopUps();
    }
    static clsDbXml::EventPtr WithAlarm(clsDbXml::EventPtr e, int hour, int minute)
    {
        e->setAlarmSet(true);
        e->setAlarmTime(OleDate::TimeSerial(hour, minute, 0));
        return e;
    }
};

// Follows whether a window is blocked by a modal dialog, as Qt tells the window itself.
class BlockWatch : public QObject
{
public:
    // The filter goes on the watched window itself, since Qt sends WindowBlocked and
    // WindowUnblocked to the window a modal dialog blocks.
    explicit BlockWatch(QWidget* window) { window->installEventFilter(this); }
    bool blocked = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            blocked = true;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked = false;
        // Returning false lets every event go on to the window, so the watch only observes.
        return false;
    }
};

// Checks that the toolbar holds the buttons in this order, skipping separators, and that each has
// its tooltip, no text, a picture and visibility.
TEST_F(MainCommandsToolbarTest, ButtonsCarryTheirKeysToolTipsAndPictures)
{
    Start();
    const struct
    {
        const char* key;
        const char* toolTip;
        bool shown;
    } buttons[] = {
        {"exit", "End the program", true},
        {"addevent", "Add a new event", true},
        {"editevent", "Edit selected event", true},
        {"pushevent", "Change due date to NEXT occurrence", true},
        {"deleteevent", "Delete selected event(s)", true},
        {"tasklist", "Show task list", true},
        {"monthview", "Monthly Calendar", true},
        {"editlayers", "Edit category names", true},
        {"options", "Settings", true},
        {"refresh", "Refresh event list", true},
        {"log", "View program log", true},
        {"help", "Show help", true},
    };
    QStringList order;
    for (QAction* a : main->Toolbar1->actions())
        if (!a->isSeparator())
            order << a->objectName();
    QStringList expected;
    for (const auto& b : buttons)
        expected << b.key;
    EXPECT_EQ(order, expected);

    for (const auto& b : buttons) {
        SCOPED_TRACE(b.key);
        QAction* button = main->Toolbar1->Button(b.key);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), b.toolTip);
        // Empty text means the buttons show only their pictures.
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->isVisible(), b.shown);
        EXPECT_FALSE(button->icon().pixmap(32).isNull());
        // The same cache key shows the button uses the very icon stored in the toolbar's image
        // list, not a copy drawn again.
        EXPECT_EQ(button->icon().cacheKey(), main->Toolbar1->ImageList.value(b.key).cacheKey());
    }

    // Load runs the setup once; running it again adds nothing.
    const qsizetype count = main->Toolbar1->actions().size();
    // Running the setup a second time must not add buttons, so the action count stays as it was.
    main->SetupToolbar();
    EXPECT_EQ(main->Toolbar1->actions().size(), count);
}

TEST_F(MainCommandsToolbarTest, MenusHoldTheirItemsInOrder)
{
    Start();
    auto items = [](QMenu* menu) {
        // Each menu entry is rendered as "objectName:text", with "-" for a separator, so one list
        // comparison checks names, captions and the place of every separator.
        QStringList names;
        for (QAction* a : menu->actions())
            names << (a->isSeparator() ? QString("-") : a->objectName() + ":" + a->text());
        return names;
    };
    EXPECT_EQ(items(main->mnuSettingMenu),
              (QStringList{"mnuSettings:Settings", "mnuBackup:Backup", "-", "mnuViewBackups:View backups",
                           "mnuExportICal:Export to iCalendar...", "mnuImportICal:Import from iCalendar...",
                           "-", "mnuCheckForUpdate:Check for Update"}));
    EXPECT_TRUE(main->mnuCheckForUpdate->isVisible());
    EXPECT_EQ(items(main->mnuHelpMenu), (QStringList{"mnuHelp:Help", "mnuAbout:About Zov"}));
    EXPECT_EQ(items(main->mnuRightClick),
              (QStringList{"mnuFind(0):Find", "mnuFind(1):Find Next", "-", "mnuShareWith:Share with ..."}));
    // The window has no menu bar entries; these menus open only from toolbar buttons or the list.
    EXPECT_TRUE(main->menuBar()->actions().isEmpty());
}

TEST_F(MainCommandsToolbarTest, SettingsAndHelpButtonsOpenTheirMenus)
{
    Start();
    const struct
    {
        const char* key;
        // A pointer to member lets one loop check both the settings menu and the help menu.
        QMenu* frmMain::*menu;
    } cases[] = {{"options", &frmMain::mnuSettingMenu}, {"help", &frmMain::mnuHelpMenu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QMenu* menu = (*main).*c.menu;
        // Triggering the button opens its menu without blocking, so isVisible can be checked right
        // after.
        main->Toolbar1->Button(c.key)->trigger();
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
        // Keys compare with case.
        main->Toolbar1_ButtonClick(QString(c.key).toUpper());
        // The key in upper case matches no button key, so this menu stays closed.
        EXPECT_FALSE(menu->isVisible());
    }
}

// The list's context menu opens only for the right button, with at least five rows and a current
// row; each case changes a single one of these conditions.
TEST_F(MainCommandsToolbarTest, RightButtonOpensTheListMenuOnlyOnFiveRowsAndACurrentOne)
{
    WriteFile("Events.xml", {Weekly("100001", "a"), Weekly("100002", "b"), Weekly("100003", "c"),
                             Weekly("100004", "d"), Weekly("100005", "e")});
    Start();
    const struct
    {
        const char* name;
        int rows;
        bool current;
        int button;
        bool opens;
    } cases[] = {
        {"five rows, right button", 5, true, 2, true},
        {"four rows", 4, true, 2, false},
        {"no current row", 5, false, 2, false},
        {"left button", 5, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Item is 1-based: marking the events past c.rows as deleted leaves c.rows rows after the
        // refill, for example four rows in the second case.
        for (qsizetype i = 1; i <= ctx.LocalEvents->AllEvents.Count(); ++i)
            ctx.LocalEvents->AllEvents.Item(i)->Deleted = i > c.rows;
        main->FillEvents(20);
        ASSERT_EQ(main->ListEvents->Count(), c.rows);
        if (c.current)
            Choose(main->ListEvents->Tag(1));
        else
            ChooseNothing();
        // Button 2 is the right button and 1 the left, as the case names say.
        main->ListEvents->MouseUp(c.button, 0, 10, 10);
        EXPECT_EQ(main->mnuRightClick->isVisible(), c.opens);
        main->mnuRightClick->hide();
    }
}

TEST_F(MainCommandsAddTest, TheTypedEventIsStoredListedAndTheTickRunsOn)
{
    Start();
    main->TimerRefresh->start();
    // WhenShown sets the handler that runs once the dialog is shown; the dialog is modal, so
    // trigger returns only after the handler has saved or aborted.
    WhenShown<frmEvent>([&](frmEvent& d) {
        // The refresh timer keeps running while the event dialog is open.
        EXPECT_TRUE(main->TimerRefresh->isActive());
        d.txtDesc->setPlainText("Pay rent");
        d.chkDay[5]->click();
        d.cmdSave->click();
    });
    main->Toolbar1->Button("addevent")->trigger();

    EXPECT_TRUE(shown_);
    const auto stored = Reload("Events.xml");
    ASSERT_EQ(stored.size(), 1u);
    const clsEvent& e = *stored.begin()->second;
    EXPECT_EQ(e.Desc(), "Pay rent");
    // Ticking the weekday box makes the due date the next such weekday, three days after the fixed
    // today.
    EXPECT_EQ(e.DueDate(), D(2008, 4, 18));
    EXPECT_EQ(ListedIDs(), QStringList{e.IDCode});
}

TEST_F(MainCommandsAddTest, TheNewEventBecomesTheSelectedRow)
{
    // The earlier event is due the day after today, so it takes the first row and the added event
    // must land on the second.
    auto earlier = Weekly("100001", "Earlier");
    earlier->setDueDate(D(2008, 4, 16));
    WriteFile("Events.xml", {earlier});
    Start();
    ASSERT_EQ(Current(), "100001");
    WhenShown<frmEvent>([&](frmEvent& d) {
        d.txtDesc->setPlainText("Pay rent");
        d.chkDay[5]->click(); // Friday the 18th: listed after the earlier event
        d.cmdSave->click();
    });
    main->Toolbar1_ButtonClick("addevent");
    ASSERT_EQ(main->ListEvents->Count(), 2);
    EXPECT_EQ(CurrentText(4), "Pay rent");
    // The new event is both the current row and the only one selected.
    EXPECT_EQ(main->ListEvents->SelectedRows(), QList<int>{2});
}

TEST_F(MainCommandsAddTest, AnAbortedDialogStoresNothing)
{
    Start();
    WhenShown<frmEvent>([&](frmEvent& d) {
        d.txtDesc->setPlainText("Never mind");
        d.cmdAbort->click();
    });
    main->Toolbar1_ButtonClick("addevent");
    EXPECT_TRUE(shown_);
    // An aborted dialog does not write an events file at all.
    EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));
    EXPECT_EQ(main->ListEvents->Count(), 0);
}

TEST_F(MainCommandsEditTest, ASavedEditReplacesTheEventAndSelectsItAgain)
{
    const struct
    {
        const char* name;
        std::function<void(frmMain&)> run;
    } ways[] = {
        {"toolbar", [](frmMain& m) { m.Toolbar1->Button("editevent")->trigger(); }},
        {"double click", [](frmMain& m) { Q_EMIT m.ListEvents->DblClick(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The files are written again and Start builds a new window for each way, so the second
        // way does not see the first one's edit.
        WriteFile("Events.xml", {Weekly("111111", "Water plants"), Weekly("222222", "Bins out")});
        Start();
        Choose("111111");
        main->TimerRefresh->start();
        WhenShown<frmEvent>([&](frmEvent& d) {
            EXPECT_TRUE(main->TimerRefresh->isActive()) << "the tick runs on while an edit is open";
            EXPECT_EQ(d.txtDesc->toPlainText(), "Water plants");
            d.txtDesc->setPlainText("Water the garden");
            d.cmdSave->click();
        });
        way.run(*main);

        EXPECT_TRUE(shown_);
        const auto stored = Reload("Events.xml");
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored.at("111111")->Desc(), "Water the garden");
        EXPECT_EQ(stored.at("222222")->Desc(), "Bins out");
        EXPECT_EQ(Current(), "111111");
        // Column 4 shows the description, so the row now shows the edited text.
        EXPECT_EQ(CurrentText(4), "Water the garden");
    }
}

// The refresh timer runs on under a modal dialog: alarms still fire, but an open event dialog
// holds back the new day's pass for the event being edited, while the settings dialog does not.
TEST_F(MainCommandsEditTest, TicksDuringAnOpenDialogSoundTheAlarmsAndTheNewDayWaitsForTheEdit)
{
    auto bins = Weekly("222222", "Bins out");
    bins->setAlarmSet(true);
    bins->setAlarmTime(OleDate::TimeSerial(14, 5, 0));
    WriteFile("Events.xml", {Weekly("111111", "Water plants"), bins});
    // Fired alarms are cleared before Start, so whatever Start fires is cleared again in the loop
    // before each case.
    FiredAlarms().Reset();
    Start();
    main->LastReminderDate = OleDate::FromQDate(kToday);
    Choose("111111");
    main->TimerRefresh->start();
    const struct
    {
        const char* name;
        std::function<void()> open;
        bool holdsNewDay;
    } dialogs[] = {
        {"event dialog", [&] { main->Toolbar1->Button("editevent")->trigger(); }, true},
        {"settings dialog", [&] { main->mnuSettings->trigger(); }, false},
    };
    for (const auto& c : dialogs) {
        SCOPED_TRACE(c.name);
        FiredAlarms().Reset();
        CloseAlarmPopUps();
        // At 14:00 the 14:05 alarm is not due yet, so this tick fires nothing.
        Clock::SetFakeNow(QDateTime(kToday, QTime(14, 0)));
        main->TimerRefresh_Timer();
        const auto whileOpen = [&](QDialog& d) {
            EXPECT_TRUE(main->TimerRefresh->isActive());
            // The user leaves the dialog open over the alarm's minute and beyond.
            Clock::SetFakeNow(QDateTime(kToday, QTime(15, 30)));
            // At 15:30 the 14:05 alarm is 85 minutes late (15×60+30 − 14×60−5 = 85), which is the
            // figure the log line must carry.
            main->TimerRefresh_Timer();
            EXPECT_EQ(AlarmPopUpLines(), QStringList{"Bins out"});
            EXPECT_TRUE(LogText().contains("Alarm due at 14:05 fired 85 minutes late: Bins out"));
            // The next morning the edited event has not moved on under an event dialog.
            Clock::SetFakeNow(QDateTime(kToday.addDays(1), QTime(9, 0)));
            main->TimerRefresh_Timer();
            // With the event dialog open its event keeps today's due date; under the settings
            // dialog the pass has already moved it a week on.
            EXPECT_EQ(ctx.LocalEvents->ReadEvent("111111")->DueDate() == D(2008, 4, 15), c.holdsNewDay);
            d.reject();
        };
        if (c.holdsNewDay)
            WhenShown<frmEvent>(whileOpen);
        else
            WhenShown<frmOptions>(whileOpen);
        c.open();
        EXPECT_TRUE(shown_);
        EXPECT_TRUE(main->TimerRefresh->isActive());

        // The first tick after the dialog runs the new day's pass.
        main->TimerRefresh_Timer();
        EXPECT_EQ(main->LastReminderDate, OleDate::FromQDate(kToday.addDays(1)));
        EXPECT_EQ(ctx.LocalEvents->ReadEvent("111111")->DueDate(), D(2008, 4, 22));
        // Files, store, last reminder date, list and current row are put back, so the next case
        // starts as the first one did.
        WriteFile("Events.xml", {Weekly("111111", "Water plants"), bins});
        ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
        main->LastReminderDate = OleDate::FromQDate(kToday);
        main->FillEvents(20);
        Choose("111111");
    }
    CloseAlarmPopUps();
}

// While the share is away, the peer's alarm from the last load still fires and the owner's change
// waits. When the share comes back, the next refresh writes the change and says once that the
// folder can be reached again.
TEST_F(MainCommandsShareTest, WhileTheShareIsAwayPeersAlarmsFireAndOwnChangesGoOutOnTheRefreshOfItsReturn)
{
    StartSharing({Shared(WithAlarm(Weekly("200001", "Bob's bins", "Bob"), 14, 5))},
                 {Shared(Weekly("100001", "Own shared"))});
    ASSERT_EQ(ListedIDs(), QStringList({"100001", "200001"}));

    // The share goes away (sshfs unmounts itself), and the user changes a shared event meanwhile.
    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 0)));
    main->TimerRefresh_Timer();
    ctx.LocalEvents->ReadEvent("100001")->setDesc("OwnSharedChanged");
    // The change is saved locally only; the owner's shared file on the share can be written only
    // once the share is back.
    ctx.LocalEvents->SaveDB();
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 10)));
    // At 14:10 the peer's 14:05 alarm fires from the events of the last load, since the peer's
    // file cannot be read.
    main->TimerRefresh_Timer();
    EXPECT_EQ(ListedIDs(), QStringList({"100001", "200001"}));
    EXPECT_EQ(AlarmPopUpLines(), QStringList{"Bob's bins"});
    ASSERT_EQ(prompts->Reports().size(), 1u) << "told once, without waiting for the user";
    EXPECT_TRUE(prompts->Reports()[0].prompt.startsWith("The shared folder " + folder.file("net") +
                                                        "/ cannot be reached: it is not there."));
    EXPECT_EQ(prompts->Messages().size(), 1u);
    // Nothing was written into the renamed folder while it was unreachable.
    EXPECT_FALSE(QFile::exists(folder.file("net.away/Shared_Alice.xml")));

    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 11)));
    // The first refresh after the share returns writes the waiting change to the owner's shared
    // file and reports the return as a second report.
    main->TimerRefresh_Timer();
    EXPECT_TRUE(folder.read("net/Shared_Alice.xml").contains("OwnSharedChanged"));
    ASSERT_EQ(prompts->Reports().size(), 2u);
    EXPECT_TRUE(prompts->Reports()[1].prompt.startsWith("The shared folder " + folder.file("net") +
                                                        "/ can be reached again"));
    EXPECT_EQ(ListedIDs(), QStringList({"100001", "200001"}));
    CloseAlarmPopUps();
}

// The settings promise a change to the user list that waits a try at every refresh: the tick makes
// it whether the program runs networked or not.
TEST_F(MainCommandsTest, TheTickMakesAWaitingUserListChangeOutsideNetworkedModeToo)
{
    QDir(folder.path()).mkdir("net");
    Start("Owner,Alice\r\nSharedDataPath," + folder.file("net").toUtf8() + "\r\n");
    // The waiting change names the share's user list file and holds one user; the tick writes that
    // list and clears the change, although the settings leave networked mode off.
    ctx.UserListWaiting = modZovSubs::UserListChange{folder.file("net") + "/ZovShared.ini", {"Bob"}, {}};
    main->TimerRefresh_Timer();
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Bob\r\n");
    EXPECT_FALSE(ctx.UserListWaiting);
}

// The laptop slept from before the alarms until the next morning: the first tick fires the user's
// and the peer's alarms in one pop-up before the new day's pass expires the one-off, and TODAY!
// names them.
TEST_F(MainCommandsShareTest, TheTickAfterMidnightFiresOwnAndPeersMissedAlarmsTogetherBeforeTheNewDay)
{
    // The owner's event is one-off, so the new day's pass expires it after its alarm has fired.
    auto own = WithAlarm(Weekly("100001", "Flight check"), 23, 50);
    own->setRecurring(false);
    StartSharing({Shared(WithAlarm(Weekly("200001", "Bob's flight", "Bob"), 23, 50))}, {own});
    // At 23:00 neither 23:50 alarm is due yet, so no pop-up opens.
    Clock::SetFakeNow(QDateTime(kToday, QTime(23, 0)));
    main->TimerRefresh_Timer();
    ASSERT_TRUE(AlarmPopUpLines().isEmpty());

    Clock::SetFakeNow(QDateTime(kToday.addDays(1), QTime(6, 10)));
    // The clock jumps from 23:00 to 06:10 the next day, so this single tick must fire both missed
    // alarms and also run the new day's pass.
    main->TimerRefresh_Timer();

    // The alarm lines are built from the day number and the minute of the day: 23×60+50 = 1430.
    const long day = D(2008, 4, 15).DayNumber();
    const int minute = 23 * 60 + 50;
    QStringList alarmLines = AlarmPopUpLines();
    // Sorting makes the check independent of the order in which the two alarms are listed.
    alarmLines.sort();
    EXPECT_EQ(alarmLines, QStringList({clsReminder::EarlierAlarmLine("Bob's flight", day, minute),
                                       clsReminder::EarlierAlarmLine("Flight check", day, minute)}));
    EXPECT_EQ(OpenPopUps("ALARM!"), 1);
    const QStringList today = PopUpLines("TODAY!");
    EXPECT_TRUE(today.contains(clsReminder::MissedAlarmLine("Flight check", day, minute)))
        << today.join('|').toStdString();
    EXPECT_TRUE(today.contains(clsReminder::MissedAlarmLine("Bob's flight", day, minute)));
    const QByteArray logged = LogText();
    EXPECT_TRUE(logged.contains(clsReminder::LateAlarmLine("Flight check", AlarmMemory::StampOf(day, minute),
                                                           AlarmMemory::StampOf(day + 1, 6 * 60 + 10))
                                    .toLatin1()));
    // Firing 380 minutes late (10 minutes to midnight plus 6×60+10) is logged before the expiry of
    // the same event, so the alarm fired before the pass removed it.
    EXPECT_TRUE(logged.indexOf("fired 380 minutes late: Flight check") <
                logged.indexOf("Event expired and deleted: " + CStr(Value(D(2008, 4, 15))).toLatin1() +
                               " Flight check"));
    // The expired one-off now lives only in the expired file.
    EXPECT_EQ(IDsIn("Expired.xml"), QStringList{"100001"});
    CloseAlarmPopUps();
}

// The program ended while the share was mounted and started again once it was not: the empty mount
// point is no share, the peers' alarms of the last load fire, and nothing goes into the mount point.
TEST_F(MainCommandsShareTest, AStartWhileTheShareIsUnmountedKeepsThePeersAlarmsAndWritesNothingThere)
{
    const QByteArray settings = OnTheShare();
    Start(settings);
    ASSERT_EQ(ListedIDs(), QStringList({"100001", "200001"}));
    // Ending the first window stands for the program ending while the share was mounted.
    main.reset();

    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    // An empty folder at the mount point is what an unmounted share leaves behind.
    ASSERT_TRUE(QDir(folder.path()).mkdir("net"));
    // The shared-folder state is reset so the second start judges the folder afresh rather than
    // from the first run.
    ctx.SharedState = SharedFolderState();
    Start(settings);
    main->LastReminderDate = OleDate::FromQDate(kToday);
    FiredAlarms().Reset();
    EXPECT_EQ(ListedIDs(), QStringList({"100001", "200001"})) << "the peer's event of the last load";
    ctx.LocalEvents->ReadEvent("100001")->setDesc("OwnSharedChanged");
    ctx.LocalEvents->SaveDB();
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 5)));
    main->TimerRefresh_Timer();
    EXPECT_EQ(AlarmPopUpLines(), QStringList{"Bob's bins"});
    // Nothing, not even a hidden file, was written into the empty mount point.
    EXPECT_TRUE(QDir(folder.file("net")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    ASSERT_EQ(prompts->Reports().size(), 1u);
    EXPECT_TRUE(
        prompts->Reports()[0].prompt.startsWith("The shared folder " + folder.file("net") +
                                                "/ cannot be reached: its user list ZovShared.ini is gone."))
        << prompts->Reports()[0].prompt.toStdString();

    // Mounted again: the change that waited goes out at the next refresh.
    ASSERT_TRUE(QDir(folder.path()).rmdir("net"));
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 6)));
    main->TimerRefresh_Timer();
    // Once the share is mounted again, the refresh writes the change that waited.
    EXPECT_TRUE(folder.read("net/Shared_Alice.xml").contains("OwnSharedChanged"));
    EXPECT_EQ(ListedIDs(), QStringList({"100001", "200001"}));
    CloseAlarmPopUps();
}

TEST_F(MainCommandsEditTest, WhatATickHasToReportWaitsForNobody)
{
    WriteFile("Events.xml", {Weekly("111111", "Water plants")});
    Start();
    // A peer put a link where the user's own shared file belongs.
    folder.write("elsewhere.xml", "");
    // The owner's shared file name is a symbolic link into another file, which must not be written
    // through.
    ASSERT_TRUE(QFile::link(folder.file("elsewhere.xml"), folder.file("Shared_Alice.xml")));
    // With the day before as the last reminder date, the first tick takes today as a new day.
    main->LastReminderDate = OleDate::FromQDate(kToday.addDays(-1));
    main->TimerRefresh->start();

    main->TimerRefresh_Timer();

    ASSERT_EQ(prompts->Reports().size(), 1u);
    EXPECT_TRUE(prompts->Reports()[0].prompt.startsWith("Your shared events were not written to " +
                                                        folder.file("Shared_Alice.xml") +
                                                        ": it is a symbolic link"));
    // One message, and it is the report, so the tick did not stop on a box waiting for the user.
    EXPECT_EQ(prompts->Messages().size(), 1u) << "no message box waited for the user";
    EXPECT_TRUE(LogText().contains("Not writing " + folder.file("Shared_Alice.xml").toLatin1()));
    // The refresh timer keeps running after the report.
    EXPECT_TRUE(main->TimerRefresh->isActive());
}

TEST_F(MainCommandsEditTest, AnAbortedEditLeavesFileAndListAlone)
{
    WriteFile("Events.xml", {Weekly("111111", "Water plants")});
    Start();
    Choose("111111");
    // RefillCount counts model resets of the list from here on, so a refill after the abort would
    // show up.
    const RefillCount refills(*main);
    const QByteArray file = folder.read("Events.xml");
    WhenShown<frmEvent>([&](frmEvent& d) {
        d.txtDesc->setPlainText("Something else");
        d.cmdAbort->click();
    });
    main->Toolbar1_ButtonClick("editevent");
    EXPECT_TRUE(shown_);
    EXPECT_EQ(folder.read("Events.xml"), file);
    EXPECT_EQ(refills.count, 0) << "no refill after a cancelled edit";
}

TEST_F(MainCommandsEditTest, AnotherUsersRowIsRefusedWithoutTheDialog)
{
    WriteFile("Events.xml", {Weekly("333333", "Bob's dentist", "Bob")});
    Start();
    Choose("333333");
    // Column 7 shows "S" for a shared row of another user.
    ASSERT_EQ(main->ListEvents->Text(Row("333333"), 7), "S");
    // The handler only closes the dialog in case it opens, so a wrong open is seen as shown_
    // rather than left hanging.
    WhenShown<frmEvent>([](frmEvent& d) { d.cmdAbort->click(); });
    main->Toolbar1_ButtonClick("editevent");
    EXPECT_EQ(Messages(), QStringList{"You can't edit a shared item belonging to someone else"});
    // Pending events are run so that a dialog opened later would also have been caught before
    // shown_ is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown_);
}

TEST_F(MainCommandsEditTest, ALocalEventWhoseRuleGivesNoDateIsStillEditedFromTheLocalFile)
{
    auto stuck = Weekly("555555", "No weekday ticked");
    // Weekdays 0 ticks no weekday at all.
    stuck->setWeekDays(0); // the rule gives no date: the event keeps its past one
    stuck->setDueDate(D(2008, 4, 8));
    stuck->setDaysLeft(-7);
    WriteFile("Events.xml", {stuck});
    Start();
    Choose("555555");
    ASSERT_EQ(main->ListEvents->Text(Row("555555"), EventListModel::LeftColumn), "never due");
    // The left column must be at least as wide as the text it shows, so "never due" is not cut
    // short.
    EXPECT_GE(main->ListEvents->columnWidth(EventListModel::LeftColumn),
              main->ListEvents->fontMetrics().horizontalAdvance("never due"))
        << "the words are not cut short";
    EXPECT_EQ(main->ListEvents->Text(Row("555555"), 7), "") << "not an event of the expired file";
    WhenShown<frmEvent>([](frmEvent& d) { d.cmdAbort->click(); });
    main->Toolbar1_ButtonClick("editevent");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown_);
}

TEST_F(MainCommandsEditTest, AnExpiredEventThatIsSavedMovesToTheLocalFile)
{
    WriteFile("Expired.xml", {Expired("444444", "Old chore")});
    Start();
    // Expired rows are listed only while this box is ticked.
    main->chkExpired->setChecked(true);
    Choose("444444");
    ASSERT_EQ(main->ListEvents->Text(Row("444444"), 7), "E");
    WhenShown<frmEvent>([&](frmEvent& d) { d.cmdSave->click(); });
    main->Toolbar1_ButtonClick("editevent");

    EXPECT_TRUE(shown_);
    EXPECT_EQ(IDsIn("Events.xml"), QStringList{"444444"});
    EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
    EXPECT_EQ(Current(), "444444");
    // After the save the row is no longer flagged as an expired one in column 7.
    EXPECT_EQ(CurrentText(7), "");
}

TEST_F(MainCommandsPushTest, TheCurrentEventMovesToItsNextDate)
{
    const struct
    {
        const char* name;
        bool expired;
    } cases[] = {{"own event", false}, {"expired event", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed before each case, so each starts with the event only in the file
        // that case writes.
        QFile::remove(folder.file("Events.xml"));
        QFile::remove(folder.file("Expired.xml"));
        if (c.expired)
            WriteFile("Expired.xml", {Expired("555555", "Gym")});
        else
            WriteFile("Events.xml", {Weekly("555555", "Gym")});
        Start();
        main->chkExpired->setChecked(c.expired);
        Choose("555555");
        main->Toolbar1->Button("pushevent")->trigger();

        const auto stored = Reload("Events.xml");
        ASSERT_EQ(stored.count("555555"), 1u);
        // An own event due today moves a week on. An expired event, due a week before today, moves
        // one step to today and goes back to the local file.
        EXPECT_EQ(stored.at("555555")->DueDate(), c.expired ? D(2008, 4, 15) : D(2008, 4, 22));
        EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
        EXPECT_EQ(ListedIDs(), QStringList{"555555"});
        EXPECT_TRUE(Messages().isEmpty());
    }
}

TEST_F(MainCommandsPushTest, TheSelectionStaysOnThePushedEvent)
{
    auto later = Weekly("666666", "Later");
    later->setDueDate(D(2008, 4, 18));
    WriteFile("Events.xml", {Weekly("555555", "Gym"), later});
    Start();
    // The pushed event is due today, so it starts on the first row, before the later event due
    // three days on.
    Choose("555555");
    ASSERT_EQ(main->ListEvents->CurrentRow(), 1);
    main->Toolbar1_ButtonClick("pushevent");
    EXPECT_EQ(Current(), "555555");
    EXPECT_EQ(main->ListEvents->CurrentRow(), 2) << "pushed to the 22nd, after the 18th";
    EXPECT_EQ(main->ListEvents->SelectedRows(), QList<int>{2});
}

TEST_F(MainCommandsPushTest, NothingMovesForAnotherUsersRowOrWithoutACurrentRow)
{
    WriteFile("Events.xml", {Weekly("666666", "Bob's walk", "Bob"), Weekly("777777", "Mine")});
    Start();
    const QByteArray file = folder.read("Events.xml");

    Choose("666666");
    const RefillCount refills(*main);
    main->Toolbar1_ButtonClick("pushevent");
    EXPECT_EQ(Messages(), QStringList{"You can't push a shared item belonging to someone else"});
    EXPECT_EQ(refills.count, 0) << "a refused push does not refill";

    // Without a current row the push does nothing and asks nothing, so the message count stays at
    // the single refusal above.
    ChooseNothing();
    main->Toolbar1_ButtonClick("pushevent");
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_EQ(folder.read("Events.xml"), file);
    EXPECT_EQ(main->ListEvents->Count(), 2);
}

// A confirmed delete removes the selected own and expired rows, refuses the other user's row with
// a second message, and keeps every unselected row.
TEST_F(MainCommandsDeleteTest, ConfirmedDeleteRemovesOwnAndExpiredRowsAndRefusesOthers)
{
    WriteFile("Events.xml",
              {Weekly("100001", "Mine"), Weekly("100002", "Bob's", "Bob"), Weekly("100003", "Kept")});
    WriteFile("Expired.xml", {Expired("200001", "Gone by")});
    Start();
    main->chkExpired->setChecked(true);
    Choose("100001", {"100002", "200001"});
    // The queued answer is the reply to the confirmation question, which is asked before anything
    // is removed.
    prompts->QueueAnswer(Prompter::Result::Yes);

    main->Toolbar1->Button("deleteevent")->trigger();

    EXPECT_EQ(Messages(), (QStringList{"Are you sure you want to delete the selected event(s)?",
                                       "You can't delete events belonging to another user"}));
    // The confirmation is asked with Yes and No buttons.
    EXPECT_EQ(prompts->Messages()[0].buttons, Prompter::Buttons::YesNo);
    EXPECT_EQ(prompts->Messages()[0].caption, "Zov2");
    EXPECT_EQ(IDsIn("Events.xml"), (QStringList{"100002", "100003"}));
    EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
    EXPECT_EQ(ListedIDs(), (QStringList{"100002", "100003"}));
}

// IDs are unique only within one store: a command on a row acts on the store the row came from.
TEST_F(MainCommandsTest, CommandsOnAnExpiredRowLeaveALocalEventOfTheSameIDAlone)
{
    // Each case says how many local events remain: a delete leaves only the local event, while a
    // push or an edit brings the expired event back beside it.
    const struct
    {
        const char* name;
        std::function<void()> run;
        size_t localEventsAfter;
    } cases[] = {
        {"delete",
         [&] {
             prompts->QueueAnswer(Prompter::Result::Yes);
             main->Toolbar1_ButtonClick("deleteevent");
         },
         1},
        {"push", [&] { main->Toolbar1_ButtonClick("pushevent"); }, 2},
        {"edit",
         [&] {
             WhenShown<frmEvent>([](frmEvent& d) { d.cmdSave->click(); });
             main->Toolbar1_ButtonClick("editevent");
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A hand-edited expired file: its event's days left say nothing about where it lives.
        auto expired = Expired("100003", "Old chore");
        // Positive days left on an event of the expired file still mark it expired; the row flag
        // comes from the file the event was read from.
        expired->setDaysLeft(5);
        WriteFile("Expired.xml", {expired});
        WriteFile("Events.xml", {Weekly("100003", "Water plants")});
        Start();
        main->chkExpired->setChecked(true);
        // ExpiredRow picks the row flagged "E", not the local row that has the same ID.
        const int expiredRow = ExpiredRow("100003");
        ASSERT_TRUE(expiredRow) << "every event of the expired file is flagged E";
        main->ListEvents->SelectOnly(expiredRow);
        c.run();

        const auto local = Reload("Events.xml");
        ASSERT_EQ(local.count("100003"), 1u);
        EXPECT_EQ(local.at("100003")->Desc(), "Water plants");
        EXPECT_EQ(local.at("100003")->DueDate(), D(2008, 4, 15));
        // Reload keys events by ID, so two local events mean the event brought back from the
        // expired file was stored under another ID, while the local one keeps its text and date.
        EXPECT_EQ(local.size(), c.localEventsAfter);
        EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
    }
}

// This run's expiry pass moved the event to the expired list and left its local entry marked
// deleted: that entry is the event itself, so every command that brings it back keeps its ID.
TEST_F(MainCommandsTest, AnEventThatExpiredInThisRunKeepsItsIDThroughEveryCommand)
{
    const struct
    {
        const char* name;
        std::function<void()> run;
        bool shares;
    } cases[] = {
        {"push", [&] { main->Toolbar1_ButtonClick("pushevent"); }, false},
        {"edit",
         [&] {
             WhenShown<frmEvent>([](frmEvent& d) { d.cmdSave->click(); });
             main->Toolbar1_ButtonClick("editevent");
         },
         false},
        {"share with",
         [&] {
             WhenShown<frmEvent>([](frmEvent& d) {
                 d.chkShared->click();
                 d.cmdSave->click();
             });
             main->mnuShareWith->trigger();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The local file still holds the event, as the expiry pass leaves it in the store marked
        // deleted, and the expired file holds it too.
        WriteFile("Events.xml", {Expired("100003", "Water plants"), Weekly("100002", "Own")});
        WriteFile("Expired.xml", {Expired("100003", "Water plants")});
        Start();
        // Marking the loaded local entry deleted reproduces what this run's expiry pass leaves
        // behind.
        ctx.LocalEvents->ReadEvent("100003")->Deleted = true;
        main->chkExpired->setChecked(true);
        const int expiredRow = ExpiredRow("100003");
        ASSERT_TRUE(expiredRow);
        main->ListEvents->SelectOnly(expiredRow);
        main->ListEvents->setSelected(Row("100002"), true);
        c.run();

        // The event comes back under its own ID, reusing the deleted local entry, and the expired
        // file is empty afterwards.
        EXPECT_EQ(IDsIn("Events.xml"), (QStringList{"100002", "100003"}));
        EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
        std::map<QString, bool> sharedByDesc;
        // Keyed by description, since the sharing of both selected rows is checked.
        for (const auto& [id, e] : Reload("Events.xml"))
            sharedByDesc[e->Desc()] = e->SharedEvent;
        // The other selected row takes the sharing too.
        EXPECT_EQ(sharedByDesc, (std::map<QString, bool>{{"Water plants", c.shares}, {"Own", c.shares}}));
    }
}

// Answering No, or having nothing selected, deletes nothing, but the confirmation question is
// asked in both cases.
TEST_F(MainCommandsDeleteTest, NoOrNoSelectionDeletesNothing)
{
    WriteFile("Events.xml", {Weekly("100001", "Mine")});
    const struct
    {
        const char* name;
        Prompter::Result answer;
        bool selected;
    } cases[] = {{"answered No", Prompter::Result::No, true},
                 {"nothing selected", Prompter::Result::Yes, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded messages are cleared so that each case sees only its own question.
        prompts->Clear();
        Start();
        if (c.selected)
            Choose("100001");
        else
            ChooseNothing();
        prompts->QueueAnswer(c.answer);
        main->Toolbar1_ButtonClick("deleteevent");
        EXPECT_EQ(Messages(), QStringList{"Are you sure you want to delete the selected event(s)?"});
        EXPECT_EQ(IDsIn("Events.xml"), QStringList{"100001"});
        EXPECT_EQ(main->ListEvents->Count(), 1);
    }
}

TEST_F(MainCommandsShareTest, OwnSelectedRowsTakeTheSharingChosenForTheCurrentOne)
{
    // The user list holds a third user, who is chosen as the only one to share with.
    folder.write("ZovShared.ini", "Alice\r\nBob\r\nCarol\r\n");
    WriteFile("Events.xml",
              {Weekly("100001", "Source"), Weekly("100002", "Own"), Shared(Weekly("100003", "Own shared")),
               Weekly("100004", "Bob's", "Bob"), Weekly("100005", "Not selected")});
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    // The first event is current; an own unshared event, an own shared event and the peer's event
    // are selected with it, while one event stays unselected.
    Choose("100001", {"100002", "100003", "100004"});
    main->TimerRefresh->start();
    WhenShown<frmEvent>([&](frmEvent& d) {
        EXPECT_TRUE(main->TimerRefresh->isActive());
        d.chkShared->click();
        d.chkSpecificShare->click();
        const auto carol = d.lstUsers->findItems("Carol", Qt::MatchExactly);
        ASSERT_EQ(carol.size(), 1);
        carol[0]->setSelected(true);
        d.cmdSave->click();
    });
    main->mnuShareWith->trigger();

    EXPECT_TRUE(shown_);
    const auto stored = Reload("Events.xml");
    // Every own selected row takes the current row's sharing: shared only with the third user.
    for (const char* id : {"100001", "100002", "100003"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(stored.at(id)->SharedEvent);
        EXPECT_TRUE(stored.at(id)->ShareWithSpecific);
        EXPECT_EQ(stored.at(id)->ShareNames(), "Carol\r\n");
    }
    // The peer's row is skipped although selected, and the unselected row is left alone.
    for (const char* id : {"100004", "100005"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(stored.at(id)->SharedEvent);
        EXPECT_TRUE(stored.at(id)->ShareNames().isEmpty());
    }
    EXPECT_EQ(Current(), "100001");
    // Column 8 shows who the current row is shared with.
    EXPECT_EQ(CurrentText(8), "Carol");
}

TEST_F(MainCommandsShareTest, AnExpiredSourceStoredUnderANewIDStillPassesItsSharingOn)
{
    WriteFile("Events.xml", {Weekly("100001", "Unrelated"), Weekly("100002", "Own")});
    // The expired source has the same ID as an unrelated local event.
    WriteFile("Expired.xml", {Expired("100001", "Old source")});
    Start();
    main->chkExpired->setChecked(true);
    const int expiredRow = ExpiredRow("100001");
    ASSERT_TRUE(expiredRow);
    main->ListEvents->SelectOnly(expiredRow);
    main->ListEvents->setSelected(Row("100002"), true);
    WhenShown<frmEvent>([&](frmEvent& d) {
        d.chkShared->click();
        d.cmdSave->click();
    });
    main->mnuShareWith->trigger();

    EXPECT_TRUE(shown_);
    std::map<QString, bool> sharedByDesc;
    for (const auto& [id, e] : Reload("Events.xml"))
        sharedByDesc[e->Desc()] = e->SharedEvent;
    // Reload keys by ID, so three entries mean the source was stored under a new ID; its sharing
    // still reached the other selected row.
    EXPECT_EQ(sharedByDesc,
              (std::map<QString, bool>{{"Unrelated", false}, {"Own", true}, {"Old source", true}}));
    EXPECT_TRUE(IDsIn("Expired.xml").isEmpty());
}

TEST_F(MainCommandsShareTest, AnAbortedShareChangesNoRow)
{
    WriteFile("Events.xml", {Weekly("100001", "Source"), Weekly("100002", "Own")});
    Start();
    Choose("100001", {"100002"});
    const QByteArray file = folder.read("Events.xml");
    WhenShown<frmEvent>([&](frmEvent& d) {
        d.chkShared->click();
        d.cmdAbort->click();
    });
    main->mnuShareWith->trigger();
    EXPECT_TRUE(shown_);
    EXPECT_EQ(folder.read("Events.xml"), file);
}

TEST_F(MainCommandsWindowsTest, CategoryEditorRenamesAndTheFilterShowsAllCategories)
{
    auto garden = Weekly("100001", "Mow");
    garden->setLayer(3);
    WriteFile("Events.xml", {garden, Weekly("100002", "Water")});
    Start();
    // The filter at index 3 lists only the event of category 3.
    main->cmbCategories->setCurrentIndex(3);
    ASSERT_EQ(ListedIDs(), QStringList{"100001"});
    WhenShown<frmEditLayers>([&](frmEditLayers& d) {
        d.txtDesc[3]->setText("Garden");
        d.txtDesc[0]->setText("Everyone");
        d.cmdAccept->click();
    });
    main->Toolbar1->Button("editlayers")->trigger();

    EXPECT_TRUE(shown_);
    // 21 entries: the categories plus "All Categories" at index 20, which the filter moves to
    // after the edit.
    EXPECT_EQ(main->cmbCategories->count(), 21);
    EXPECT_EQ(main->cmbCategories->itemText(3), "Garden");
    // Entry 0 keeps the caption "Shared" whatever was typed for it in the editor.
    EXPECT_EQ(main->cmbCategories->itemText(0), "Shared");
    EXPECT_EQ(main->cmbCategories->currentIndex(), 20);
    EXPECT_EQ(main->cmbCategories->currentText(), "All Categories");
    // The list follows at once: every category, under the new names.
    EXPECT_EQ(ListedIDs(), (QStringList{"100001", "100002"}));
    // Column 5 shows the category name, already the renamed one.
    EXPECT_EQ(main->ListEvents->Text(Row("100001"), 5), "Garden");
}

TEST_F(MainCommandsWindowsTest, TaskListOpensModalToTheMainWindowWhileTheTickRunsOn)
{
    folder.write("tasklist.xml", TaskList::FileBytes({"Water plants"}));
    Start();
    main->TimerRefresh->start();
    WhenShown<frmTasks>([&](frmTasks& d) {
        EXPECT_EQ(d.windowTitle(), "Task List");
        // The task list is modal to its parent window only.
        EXPECT_EQ(d.windowModality(), Qt::WindowModal);
        EXPECT_EQ(d.parentWidget(), main.get());
        EXPECT_TRUE(main->TimerRefresh->isActive());
        EXPECT_EQ(d.lst_tasks->count(), 1);
        d.Cmd_exit->click();
    });
    main->Toolbar1->Button("tasklist")->trigger();
    EXPECT_TRUE(shown_);
}

TEST_F(MainCommandsWindowsTest, SettingsCommandReloadsFileNamesAndStoresEvenAfterCancel)
{
    WriteFile("Events.xml", {Weekly("100001", "Old folder")});
    QDir(folder.path()).mkdir("data");
    WriteFile("data/Events.xml", {Weekly("200001", "New folder")});
    WriteFile("data/Expired.xml", {Expired("300001", "New expired")});
    Start();
    main->TimerRefresh->start();
    WhenShown<frmOptions>([&](frmOptions& d) {
        EXPECT_TRUE(main->TimerRefresh->isActive());
        // What a Save in the dialog would leave behind.
        settings.sSet("DataPath", folder.file("data"));
        settings.sSet("Owner", "Alice2");
        d.reject();
    });
    main->mnuSettings->trigger();

    EXPECT_TRUE(shown_);
    // The stores now follow the new data folder, and the shared file name follows the new owner.
    EXPECT_EQ(ctx.LocalEventsFile, folder.file("data/Events.xml"));
    EXPECT_EQ(ctx.SharedFileName, "Shared_Alice2.xml");
    ASSERT_TRUE(ctx.LocalEvents->ReadEvent("200001"));
    EXPECT_FALSE(ctx.LocalEvents->ReadEvent("100001"));
    EXPECT_TRUE(ctx.ExpiredEvents->ReadEvent("300001"));
    EXPECT_EQ(ListedIDs(), QStringList{"200001"});
}

// The stores follow a data folder changed in the settings only with its lock: another copy running
// on the new folder keeps them and the setting on the old one, and the user is told who holds it.
// Once they have moved, the old folder's lock is let go of.
TEST_F(MainCommandsWindowsTest, ANewDataFolderIsLockedBeforeTheStoresMoveThere)
{
    WriteFile("Events.xml", {Weekly("100001", "Old folder")});
    QDir(folder.path()).mkdir("data");
    QDir(folder.path()).mkdir("other");
    WriteFile("data/Events.xml", {Weekly("200001", "New folder")});
    WriteFile("other/Events.xml", {Weekly("300001", "Other folder")});
    Start();
    DataFolderLock lock;
    // An empty answer from Take means the lock on the current data folder was taken.
    ASSERT_EQ(lock.Take(ctx.DataFolder(), ctx.ProgramFolder), "");
    main->SetDataFolderLock(&lock);
    const auto chooseDataPath = [&](const QString& path) {
        WhenShown<frmOptions>([&](frmOptions& d) {
            settings.sSet("DataPath", path);
            d.reject();
        });
        main->EditOptions();
    };
    // A channel locking the new folder stands for another running copy; it belongs to this
    // process, so the message names this process's id.
    InstanceChannel running(folder.file("data"));
    ASSERT_TRUE(running.TryLock());

    chooseDataPath(folder.file("data"));
    EXPECT_EQ(Messages(), QStringList{"Another copy of Zov2 (process " + QString::number(::getpid()) +
                                      ") runs on the events in the data folder " + folder.file("data") +
                                      ". Zov2 stays on the events in the data folder " + folder.path() +
                                      ", and the data path is set back to it."});
    // The data path is put back both in the settings store and in the saved settings file.
    EXPECT_FALSE(settings.IsSettingPresent("DataPath"));
    EXPECT_FALSE(folder.read("Zov.ini").contains("data")) << "the saved setting is put back too";
    EXPECT_EQ(ctx.LocalEventsFile, folder.file("Events.xml"));
    EXPECT_TRUE(ctx.LocalEvents->ReadEvent("100001"));

    chooseDataPath(folder.file("other"));
    // The free folder is taken without a new message, so the count stays at the one from the
    // refused move.
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_TRUE(ctx.LocalEvents->ReadEvent("300001"));
    InstanceChannel later(folder.file("other"));
    EXPECT_FALSE(later.TryLock());
    EXPECT_EQ(later.LockFault(), "") << "held by this copy";

    // Once the other copy lets go, the move to that folder succeeds and the lock on the folder
    // being left is given up.
    running.Release();
    chooseDataPath(folder.file("data"));
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_TRUE(ctx.LocalEvents->ReadEvent("200001"));
    EXPECT_TRUE(later.TryLock()) << "the folder left is let go of";
}

TEST_F(MainCommandsWindowsTest, AnUnusableOwnerKeepsTheSharedFileName)
{
    Start();
    WhenShown<frmOptions>([&](frmOptions& d) {
        // This owner name would point outside the folder, so the shared file name keeps the old
        // owner and the fault is logged under EditOptions.
        settings.sSet("Owner", "../elsewhere");
        d.reject();
    });
    main->EditOptions();
    EXPECT_EQ(ctx.SharedFileName, "Shared_Alice.xml");
    EXPECT_TRUE(LogText().contains("in EditOptions of module frmMain"));
}

// The settings dialog reads the stores again from the data folder; one whose failed save waits keeps
// the changes its file lacks.
TEST_F(MainCommandsWindowsTest, TheSettingsKeepTheChangesAFailedSaveLeftWaiting)
{
    WriteFile("Events.xml", {Weekly("111111", "Water plants")});
    Start();
    const QString file = folder.file("Events.xml");
    // The fault makes every save of the events file fail as a full disk; the optional lets the
    // test lift it partway through.
    std::optional<ScopedFileFaults> full(
        FileFaults{[file](const QString& p) { return p == file ? rterr::DiskFull : 0; }, {}});
    // The new event exists only in memory once the save fails.
    ctx.LocalEvents->StoreRecord(Weekly("222222", "Added while the disk was full"));
    ASSERT_FALSE(ctx.LocalEvents->SaveDB());
    WhenShown<frmOptions>([&](frmOptions& d) { d.reject(); });
    main->EditOptions();
    EXPECT_TRUE(ctx.LocalEvents->ReadEvent("222222"));
    // Reloading the stores for the settings kept the unsaved event and its pending save.
    EXPECT_TRUE(ctx.LocalEvents->SavePending());
    EXPECT_TRUE(ListedIDs().contains("222222"));
    full.reset();
    // With the fault lifted, the save that waited writes the event.
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    EXPECT_TRUE(folder.read("Events.xml").contains("222222"));
}

TEST_F(MainCommandsWindowsTest, MonthViewOpensOnTodaysMonthForAllCategoriesWhileTheTickRunsOn)
{
    Start();
    main->TimerRefresh->start();
    WhenShown<frmMonthView>([&](frmMonthView& view) {
        EXPECT_TRUE(view.isModal());
        EXPECT_TRUE(main->TimerRefresh->isActive());
        EXPECT_EQ(view.windowTitle(), "Zov Monthly View (All Categories)");
        EXPECT_EQ(view.lblDate->text(), "April 2008");
        // Index 20 is "All Categories", matching the window title.
        EXPECT_EQ(view.cmbLayers->currentIndex(), 20);
        view.cmd_exit->click();
    });
    main->Toolbar1->Button("monthview")->trigger();
    EXPECT_TRUE(shown_);
    // Once the view is closed, no month view is left among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmMonthView*>(w)) << "the month view is released";
}

TEST_F(MainCommandsWindowsTest, AboutBoxIsShownModally)
{
    Start();
    WhenShown<fSHAREDAbout>([](fSHAREDAbout& d) { d.cmdExit->click(); });
    main->mnuAbout->trigger();
    EXPECT_TRUE(shown_);
}

TEST_F(MainCommandsFilesTest, LogHelpAndBackupsFolderOpenWithTheirPrograms)
{
    Start();
    QDir(folder.path()).mkdir("Help");
    folder.write("Help/Index.htm", "<html></html>");
    const struct
    {
        const char* name;
        std::function<void(frmMain&)> run;
        QString target;
    } cases[] = {
        {"log", [](frmMain& m) { m.Toolbar1->Button("log")->trigger(); }, folder.file("log.txt")},
        {"view backups", [](frmMain& m) { m.mnuViewBackups->trigger(); }, folder.file("Autobackups")},
        {"help", [](frmMain& m) { m.mnuHelp->trigger(); }, folder.file("Help/Index.htm")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scoped shell records the open requests instead of starting programs.
        ScopedShell shell;
        c.run(*main);
        ASSERT_EQ(shell->Calls().size(), 1u);
        EXPECT_EQ(shell->Calls()[0].target, c.target);
        EXPECT_TRUE(Messages().isEmpty());
        // Without a program to open it the user hears why nothing came up.
        shell->QueueResult(false);
        c.run(*main);
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].startsWith("Unable to open " + c.target)) << Messages()[0].toStdString();
        // Recorded messages are cleared so the next case starts from none.
        prompts->Clear();
    }
}

TEST_F(MainCommandsFilesTest, ManualBackupOffersToOpenItsFolder)
{
    Start();
    const struct
    {
        const char* name;
        // The archiver result 0 counts as a written backup; NothingToDo counts as a failure.
        qint32 archiverResult;
        Prompter::Result answer;
        QStringList messages;
        QStringList opened;
    } cases[] = {
        {"written, Yes",
         0,
         Prompter::Result::Yes,
         {"Backup complete. Your files were zipped to the folder " + folder.file("Autobackups") +
          "\r\nWould you like to open this folder now?"},
         {folder.file("Autobackups")}},
        {"written, No", 0, Prompter::Result::No, {}, {}},
        {"failed", Archiver::NothingToDo, Prompter::Result::Yes, {"Backup failed."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts->Clear();
        ScopedArchiver archiver;
        archiver->QueueResult(c.archiverResult);
        ScopedShell shell;
        prompts->QueueAnswer(c.answer);

        main->mnuBackup->trigger();

        // When the user answers No, the question is the only message and nothing is opened.
        if (!c.messages.isEmpty())
            EXPECT_EQ(Messages(), c.messages);
        else
            EXPECT_EQ(Messages().size(), 1); // the question, answered No
        QStringList opened;
        for (const auto& call : shell->Calls())
            opened << call.target;
        EXPECT_EQ(opened, c.opened);
        // Each case makes exactly one archiver call.
        EXPECT_EQ(archiver->Calls().size(), 1u);
    }
}

TEST_F(MainCommandsFailureTest, FailuresGoToTheTrailUnderTheCommandsName)
{
    WriteFile("Events.xml", {Weekly("100001", "Mine")});
    Start();
    Choose("100001");
    // The row outlives its event: the edit finds nothing to open.
    ctx.LocalEvents->AllEvents.Clear();
    // The edit returns false and logs its fault under its own method name.
    EXPECT_FALSE(main->EditSelectedEvent(false));
    EXPECT_TRUE(LogText().contains("(91) in EditSelectedEvent of module frmMain"));

    // A store that is gone fails the push, which the button's handler records.
    Choose("100001");
    // With the store gone, the push fails inside the button handler, which logs the fault.
    ctx.LocalEvents.reset();
    main->Toolbar1_ButtonClick("pushevent");
    EXPECT_TRUE(LogText().contains("in Toolbar1_ButtonClick of module frmMain"));
}

TEST_F(MainCommandsExitDeathTest, ExitEndsTheProgramAndSavesTheSettings)
{
    Start();
    // The start-up's save ends first: a child forked while its thread runs could never join it.
    ctx.WaitForPendingSave();
    settings.sSet("MarkOfThisRun", "yes");
    EXPECT_EXIT(main->Toolbar1->Button("exit")->trigger(), ::testing::ExitedWithCode(0), "");
    // The parent reads the settings file the child wrote before exiting with code 0, so the marker
    // shows the settings were saved.
    EXPECT_TRUE(folder.read("Zov.ini").contains("MARKOFTHISRUN,yes\r\n"));
}

// The save the start-up left to its thread is written whole before the program ends.
TEST_F(MainCommandsExitDeathTest, ExitWaitsForTheSaveBeingWritten)
{
    Start();
    ctx.WaitForPendingSave();
    // Twenty thousand events make the background save large, so the exit starts while it is still
    // being written.
    constexpr int kEvents = 20000;
    for (int i = 0; i < kEvents; ++i)
        ctx.LocalEvents->AllEvents.Add(Weekly(QString::number(200000 + i), "many"));
    EXPECT_EXIT(
        {
            ctx.LocalEvents->SaveDBInBackground();
            main->Toolbar1->Button("exit")->trigger();
        },
        ::testing::ExitedWithCode(0), "");
    // The parent reloads the file the child left, and every event must be there.
    EXPECT_EQ(Reload("Events.xml").size(), size_t(kEvents));
    // Its finish ran too: the user's shared file was written after it.
    EXPECT_TRUE(folder.read("log.txt").contains("Background save of " + folder.file("Events.xml").toLatin1() +
                                                " done"));
    EXPECT_TRUE(QFileInfo::exists(folder.file("Shared_Alice.xml")));
}

// A deletion from the list is written in the background: quitting while it is written loses it not.
TEST_F(MainCommandsExitDeathTest, ExitWaitsForTheDeletionsSave)
{
    Start();
    ctx.WaitForPendingSave();
    const qsizetype before = IDsIn("Events.xml").size();
    constexpr int kEvents = 20000;
    for (int i = 0; i < kEvents; ++i)
        ctx.LocalEvents->AllEvents.Add(Weekly(QString::number(300000 + i), "many"));
    // The list is refilled so the new rows can be chosen.
    main->FillEvents(20);
    EXPECT_EXIT(
        {
            Choose("300001");
            prompts->QueueAnswer(Prompter::Result::Yes);
            // The refill after the deletion pumps events: held, the save's finish waits for the
            // exit however soon the file is written.
            ctx.Saving().Hold();
            main->Toolbar1->Button("deleteevent")->trigger();
            if (!ctx.Saving().Pending())
                std::_Exit(3); // not in the background
            main->Toolbar1->Button("exit")->trigger();
        },
        ::testing::ExitedWithCode(0), "");
    const QStringList ids = IDsIn("Events.xml");
    // Exactly the one deleted event is gone from the file the child wrote.
    EXPECT_EQ(ids.size(), before - 1 + kEvents);
    EXPECT_FALSE(ids.contains("300001"));
}

// Each dialog of the main window is window modal: it blocks the main window but not a pop-up that
// is a top-level window of its own.
TEST_F(MainWindowLifeTest, DialogsOfTheMainWindowLeaveThePopUpsUsable)
{
    Start();
    main->show();
    // The pop-up has no parent, so a window-modal dialog of the main window does not block it.
    auto* popup = new frmReminder(ctx);
    popup->show();
    const BlockWatch popupWatch(popup);
    const BlockWatch mainWatch(main.get());
    auto whileOpen = [&](QDialog& d) {
        EXPECT_EQ(d.windowModality(), Qt::WindowModal) << d.objectName().toStdString();
        // The watches report the blocked state as Qt sends it to each window.
        EXPECT_TRUE(mainWatch.blocked) << d.objectName().toStdString();
        EXPECT_FALSE(popupWatch.blocked) << d.objectName().toStdString();
        d.reject();
    };
    const std::vector<std::function<void()>> commands = {
        [&] {
            WhenShown<frmEditLayers>(whileOpen);
            main->Toolbar1->Button("editlayers")->trigger();
        },
        [&] {
            WhenShown<frmOptions>(whileOpen);
            main->mnuSettings->trigger();
        },
        [&] {
            WhenShown<fSHAREDAbout>(whileOpen);
            main->mnuAbout->trigger();
        },
        [&] {
            WhenShown<frmEvent>(whileOpen);
            main->Toolbar1->Button("addevent")->trigger();
        },
        [&] {
            WhenShown<frmTasks>(whileOpen);
            main->Toolbar1_ButtonClick("tasklist");
        },
        [&] {
            WhenShown<frmMonthView>(whileOpen);
            main->Toolbar1_ButtonClick("monthview");
        },
    };
    for (const auto& command : commands) {
        command();
        EXPECT_TRUE(shown_);
    }
    popup->close();
}

TEST_F(MainWindowLifeTest, ASecondCopyBringsBackAMinimisedWindow)
{
    Start();
    main->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->isVisible());

    // A second copy asks the running one to show its window, which restores it from minimised and
    // logs that it did.
    main->Runner_ShowWindow();

    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(LogText().contains("Main window minimised - restoring it"));
}

// The end closed the window and waits on a question (a full disk's "Retry"): a second copy started
// meanwhile brings that question forward, never the closed window over it.
TEST_F(MainWindowLifeTest, ASecondCopyDuringTheEndShowsItsQuestionNotTheWindow)
{
    Start();
    // The window is closed as the program's end would close it.
    ShutDownWindows(main.get());
    QDialog question;
    question.setModal(true);
    question.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), &question);

    // With a modal question open during the end, a second copy brings the question forward and
    // leaves the closed window hidden.
    main->Runner_ShowWindow();

    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(question.isVisible());
    EXPECT_TRUE(LogText().contains("Main window closed for the end - showing its open question"));
}

TEST_F(MainWindowLifeTest, AWindowBroughtBackLiesWithinTheScreensAvailableArea)
{
    Start();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"hidden, a second copy",
         [&] {
             main->hide();
             main->Runner_ShowWindow();
         }},
        {"minimised, a second copy",
         [&] {
             main->showMinimized();
             QCoreApplication::processEvents();
             main->Runner_ShowWindow();
         }},
        {"hidden, the tray menu",
         [&] {
             main->hide();
             main->mnuShow->trigger();
         }},
    };
    for (const auto& [name, bringBack] : ways) {
        SCOPED_TRACE(name);
        main->showNormal();
        // The window is placed so it reaches past the bottom-right corner of the available area.
        main->setGeometry(area.right() - 200, area.bottom() - 100, 640, 440);
        QCoreApplication::processEvents();
        bringBack();
        QCoreApplication::processEvents(); // the platform reports the new geometry
        EXPECT_TRUE(area.contains(main->frameGeometry()))
            << main->frameGeometry().x() << "," << main->frameGeometry().y();
        // Bringing the window back moves it inside the area but keeps its size.
        EXPECT_EQ(main->size(), QSize(640, 440));
    }
}

TEST_F(MainWindowLifeTest, TheLoadedWindowOpensWithinTheScreenWhateverSizeWasSaved)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    // The saved size is in twips, 1440 to the inch: at 96 dots per inch, a width of 3840 pixels is
    // saved as 3840×1440/96 = 57600.
    auto twips = [&](int pixels) { return QByteArray::number(pixels * 1440 / dpi); };
    const QByteArray widerThanTheScreen = "MainWindowWidth," + twips(area.width() * 2) +
                                          "\r\nMainWindowHeight," + twips(area.height() / 2) + "\r\n";
    Start("Owner,Alice\r\nSilentStart,-1 \r\nNoSounds,-1 \r\n" + widerThanTheScreen);
    // The window starts near the bottom-right corner, with a saved width twice the screen's, so
    // only a load that both shrinks and moves it fits the area.
    main->move(area.right() - 100, area.bottom() - 100);
    main->Form_Load();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(main->frameGeometry()))
        << main->frameGeometry().x() << "," << main->frameGeometry().y() << " "
        << main->frameGeometry().width() << "x" << main->frameGeometry().height();
}

TEST_F(MainWindowLifeTest, ShowFromTheTrayMenuBringsTheWindowBackNormal)
{
    Start();
    const std::vector<std::pair<const char*, std::function<void()>>> states = {
        {"hidden", [&] { main->hide(); }},
        {"minimised", [&] { main->showMinimized(); }},
        {"maximised", [&] { main->showMaximized(); }},
    };
    for (const auto& [name, enter] : states) {
        enter();
        QCoreApplication::processEvents();
        // Show brings the window back normal from hidden, minimised or maximised alike.
        main->mnuShow->trigger();
        EXPECT_TRUE(main->isVisible()) << name;
        EXPECT_EQ(main->windowState(), Qt::WindowNoState) << name;
    }
}

TEST_F(MainWindowLifeTest, WithoutATrayTheFirstCloseSaysOnceInTheRunThatTheProgramGoesOn)
{
    Start();
    // TrayAvailable is replaced so the test decides whether a tray exists.
    main->TrayAvailable = [] { return false; };
    main->ShowProgramInTray();
    EXPECT_TRUE(LogText().contains("No system tray; running without an icon"));
    EXPECT_FALSE(LogText().contains("Displaying system tray icon"));

    // Without a tray, closing minimises the window instead of hiding it, and only the first of
    // three closes shows the message.
    for (int close = 1; close <= 3; ++close) {
        SCOPED_TRACE(close);
        main->showNormal();
        QCoreApplication::processEvents();
        main->close();
        EXPECT_TRUE(main->isMinimized());
    }
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].prompt,
              "Brevant keeps running and still shows your reminders and alarms, but this desktop has no "
              "system tray for its icon. To open this window again, start Brevant from the applications "
              "menu.");
    EXPECT_EQ(prompts->Messages()[0].buttons, Prompter::Buttons::OK);
}

TEST_F(MainWindowLifeTest, ASilentStartWithoutATraySaysOnceThatItRunsAndHowToOpenIt)
{
    // The recorder stands in for the desktop notifications, keeping what is sent and letting the
    // test report a failure.
    RecordingNotifications notices;
    Start();
    main->hide();
    main->TrayAvailable = [] { return false; };
    main->ShowProgramInTray();
    main->TimerTray_Timer();
    // A second tray tick sends no second notification.
    main->TimerTray_Timer();
    ASSERT_EQ(notices.sent.size(), 1u) << "once, as a notification";
    EXPECT_EQ(notices.sent[0].notice.summary, "Brevant is running");
    EXPECT_TRUE(notices.sent[0].notice.body.endsWith("start Brevant from the applications menu."));
    EXPECT_TRUE(prompts->Messages().empty());

    // Where no server shows it, the message says it, and closing the window later says no more.
    Q_EMIT notices.Failed(notices.sent[0].handle);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].prompt.startsWith("Brevant keeps running"));
    main->TimerTray_Timer();
    main->showNormal();
    main->close();
    EXPECT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(notices.sent.size(), 1u);
}

TEST_F(MainWindowLifeTest, APanelThatComesLateGetsOneIconFromTheTimerAndItsSignalTogether)
{
#ifdef __SANITIZE_THREAD__
    // The bus's own thread makes every later child of this process one of a multi-threaded fork,
    // whose threads ThreadSanitizer refuses; the icon's count is no matter of threads.
    GTEST_SKIP() << "a session bus in this process stops ThreadSanitizer's children";
#endif
    // The test needs its own session bus; without dbus-daemon there is none and it is skipped.
    if (PrivateSessionBus::Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    Start();
    main->ShowProgramInTray();
    ASSERT_EQ(main->TrayIcon, nullptr);
    ASSERT_TRUE(main->TimerTray->isActive());

    // A watcher service appearing on the bus stands for a tray panel that comes up after the
    // program.
    PrivateSessionBus::Service panel(QStringLiteral("watcher"));
    ASSERT_TRUE(panel.Running());
    // The tray's timer ticks as the host's signal comes, both finding the new host.
    QElapsedTimer waited;
    waited.start();
    // The loop drives the tray timer and the event loop together, so the timer and the bus signal
    // can both find the new host; it stops after 20 seconds at most.
    while (!main->TrayIcon && waited.elapsed() < 20000) {
        if (main->TimerTray->isActive())
            main->TimerTray_Timer();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_NE(main->TrayIcon, nullptr);
    const QPointer<QSystemTrayIcon> icon = main->TrayIcon;
    // Whatever of the host's news is still on its way arrives with a last answer of the panel.
    panel.Recorded();
    for (int i = 0; i < 5; ++i) {
        if (main->TimerTray->isActive())
            main->TimerTray_Timer();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The icon kept is the same object, so the timer and the signal together made it once.
    EXPECT_EQ(main->TrayIcon, icon.data()) << "the icon was made twice";
    EXPECT_EQ(LogText().count("System tray found - displaying icon"), 1);
    EXPECT_FALSE(LogText().contains("System tray came back"));
}

TEST_F(MainWindowLifeTest, WithATrayTheIconOpensTheWindowOnOneClickAndTheCloseBoxSaysNothing)
{
    Start();
    main->TrayAvailable = [] { return true; };
    main->ShowProgramInTray();
    ASSERT_NE(main->TrayIcon, nullptr);
    EXPECT_TRUE(LogText().contains("Displaying system tray icon"));
    EXPECT_FALSE(LogText().contains("No system tray"));
    EXPECT_EQ(main->TrayIcon->toolTip(), "Brevant - click to open");

    const QSystemTrayIcon::ActivationReason clicks[] = {QSystemTrayIcon::Trigger,
                                                        QSystemTrayIcon::DoubleClick};
    for (const QSystemTrayIcon::ActivationReason click : clicks) {
        SCOPED_TRACE(click);
        main->show();
        main->close();
        // With a tray, the close box hides the window without any message.
        EXPECT_FALSE(main->isVisible());
        Q_EMIT main->TrayIcon->activated(click);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(main->windowState(), Qt::WindowNoState);
    }
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(MainWindowLifeTest, ATrayThatComesLaterGetsTheIconAndTheCloseBoxMinimisesUntilThen)
{
    Start();
    bool tray = false;
    // The lambda reads the local flag, so setting tray below makes the next timer tick find a
    // tray.
    main->TrayAvailable = [&] { return tray; };
    main->ShowProgramInTray();
    EXPECT_EQ(main->TrayIcon, nullptr);
    EXPECT_TRUE(main->TimerTray->isActive());

    // Hiding the only window without an icon would leave no way back to it.
    main->show();
    main->close();
    // Without an icon, the close box minimises instead of hiding, so the window can still be
    // reached.
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMinimized());

    main->TimerTray_Timer();
    EXPECT_EQ(main->TrayIcon, nullptr);
    tray = true;
    main->TimerTray_Timer();
    ASSERT_NE(main->TrayIcon, nullptr);
    EXPECT_TRUE(main->TrayIcon->isVisible());
    // Once the icon is made, the tray timer stops.
    EXPECT_FALSE(main->TimerTray->isActive());
    EXPECT_TRUE(LogText().contains("System tray found - displaying icon"));

    main->showNormal();
    main->close();
    // With the icon in place, the close box hides the window.
    EXPECT_FALSE(main->isVisible());
}

} // namespace
