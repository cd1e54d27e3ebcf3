/*
 * Tests the main window's update check against a local server that serves a version file from a
 * temporary folder. Start writes settings that point the update site at that server, opens and
 * loads the window, and records each status the updater sends, along with whether the refresh
 * timer was running at that moment. publish writes the version file the server hands out, and
 * requests reads back what the server logged. Tests call TimerUpdate_Timer or trigger the menu
 * directly, and reset main before each new Start so that only one window is live.
 */
#include "../events/AlarmPopUps.h"
#include "../events/EventsTestBase.h"
#include "../net/LoopbackServer.h"
#include "WindowDriver.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsReminder.h"
#include "events/frmReminder.h"
#include "net/fSHAREDUpdater.h"
#include "platform/RecordingPrompter.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The main window, loaded silently, with the maker's site at a loopback stand-in.
class MainUpdateTest : public EventsTestBase
{
protected:
    // A fixed clock makes day numbers, due checks and alarm minutes come out the same on every
    // run.
    MainUpdateTest() { Clock::SetFakeNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0))); }
    // The window goes in the destructor body, before the prompter, server and base fixture it uses
    // are torn down.
    ~MainUpdateTest() override { main.reset(); }

    // Form_Load reads the settings, so they must be written before the window is loaded. The
    // status hook is connected only after Form_Load, so statuses sent during loading are not
    // recorded.
    void Start(const QByteArray& extraSettings = {})
    {
        LoadSettingsFile("Owner,Alice\r\nSilentStart,True\r\nUpdateSite," + server.Address("").toLatin1() +
                         "\r\n" + extraSettings);
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.SharedFileName = "Shared_Alice.xml";
        main = std::make_unique<frmMain>(ctx, nullptr);
        main->Form_Load();
        ASSERT_NE(main->Updater, nullptr);
        QObject::connect(main->Updater, &fSHAREDUpdater::Status, [this](const QString& m) {
            statuses << m;
            // This latches: once a status arrives while the refresh timer is active, the flag
            // stays true.
            refreshRanDuringCheck = refreshRanDuringCheck || main->TimerRefresh->isActive();
        });
    }
    // The first line is the version and the second the download address; the window later takes
    // its file name, for example Zov2_Upd.exe, from that address.
    void publish(const QByteArray& versionFile)
    {
        QDir().mkpath(site.path() + "/versions");
        QFile f(site.path() + "/versions/Zov2_current.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(versionFile);
    }
    // Each recorded line starts with the requested path followed by a tab.
    QStringList requests() const { return RecordedRequests(folder.file("requests.txt")); }
    QString logText()
    {
        // Actions are written to the log first, so the text read back includes them.
        log.WriteActionsToLog();
        return QString::fromLatin1(folder.read("log.txt"));
    }
    // Gives the day number that LastUpdateCheck is stored as; three days before the fixed today
    // comes out as 46367.
    static long day(int y, int m, int d) { return OleDate::FromQDate(QDate(y, m, d)).DayNumber(); }

    QTemporaryDir site;
    LoopbackServer server{QStringLiteral("update_site.py"), {folder.file("requests.txt"), site.path()}};
    ScopedPrompter prompts;
    std::unique_ptr<frmMain> main;
    QStringList statuses;
    bool refreshRanDuringCheck = false;
};

TEST_F(MainUpdateTest, ByDefaultTheTimerChecksNothing)
{
    publish("99.0.0\nhttp://x/p.exe");
    Start();
    EXPECT_TRUE(main->TimerUpdate->isActive());
    EXPECT_EQ(main->TimerUpdate->interval(), 5000);
    EXPECT_TRUE(main->TimerUpdate->isSingleShot());
    // The handler is called directly rather than after the 5000 ms single shot; because checking
    // is disabled by default, it sends no request and records no date.
    main->TimerUpdate_Timer();
    EXPECT_FALSE(main->TimerUpdate->isActive());
    EXPECT_TRUE(logText().contains("Automatic update check is disabled"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(settings.sGet("LastUpdateCheck").isEmpty());
}

TEST_F(MainUpdateTest, ADueSilentCheckRunsUnseen)
{
    publish("2.2.0\nhttp://x/p.exe");
    Start("DisableAutoUpdateCheck,False\r\n");
    main->TimerUpdate_Timer();
    ASSERT_EQ(requests().size(), 1);
    EXPECT_TRUE(requests()[0].startsWith("/versions/Zov2_current.txt\t"));
    EXPECT_FALSE(main->Updater->isVisible());
    EXPECT_TRUE(prompts->Messages().empty());
    EXPECT_TRUE(refreshRanDuringCheck) << "the ticks run on while the check waits for the site";
    EXPECT_TRUE(main->TimerRefresh->isActive());
    // A check that ran stores today's day number as a 32-bit value.
    EXPECT_EQ(settings.sGet("LastUpdateCheck"), Value(int32_t(day(2026, 12, 14))));
}

// Checks last made 3 or 2 days back skip the request, while those made 7 or 10 days back, never
// made, or unreadable send it. A date may be given as a day number or as day/abbreviated
// month/year text.
TEST_F(MainUpdateTest, DueOrNot)
{
    // The date text names the month as the user's language abbreviates it.
    const QByteArray dec = QLocale::system().standaloneMonthName(12, QLocale::ShortFormat).toUtf8();
    const struct
    {
        QByteArray last;
        bool checked;
    } cases[] = {
        {"", true},                                         // never checked
        {"LastUpdateCheck, 46367 \r\n", false},             // 11 December 2026: 3 days back
        {"LastUpdateCheck, 46363 \r\n", true},              // 7 days back
        {"LastUpdateCheck,04/" + dec + "/2026\r\n", true},  // as a date text, 10 days back
        {"LastUpdateCheck,12/" + dec + "/2026\r\n", false}, // 2 days back
        {"LastUpdateCheck,31/Xyz/2026\r\n", true},          // unreadable: checked, logged
    };
    // Guards the literal day numbers in the cases against the clock and conversion.
    ASSERT_EQ(day(2026, 12, 11), 46367);
    publish("2.2.0\nhttp://x/p.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last.constData());
        // The request log is cleared so each round counts only its own requests.
        QFile::remove(folder.file("requests.txt"));
        Start("DisableAutoUpdateCheck,False\r\n" + c.last);
        main->TimerUpdate_Timer();
        EXPECT_EQ(requests().size(), c.checked ? 1 : 0);
        // Each round ends with the window gone, so the next Start reloads the settings.
        main.reset();
    }
    EXPECT_TRUE(logText().contains("TimerUpdate_Timer")) << logText().toStdString();
}

TEST_F(MainUpdateTest, TheMenuCheckLeavesTheWindowOpen)
{
    publish("99.0.0\nhttp://x/Zov2_Upd.exe");
    Start();
    EXPECT_TRUE(main->TimerRefresh->isActive());
    main->mnuCheckForUpdate->trigger();
    EXPECT_TRUE(main->Updater->isVisible());
    // Non-modal, so the refresh timer keeps ticking while the window is open, as the next checks
    // confirm.
    EXPECT_FALSE(main->Updater->isModal());
    EXPECT_EQ(main->Updater->lblUpdate->text(), QStringLiteral("Version 99.0.0 is available!"));
    EXPECT_TRUE(refreshRanDuringCheck);
    EXPECT_TRUE(main->TimerRefresh->isActive());
    EXPECT_TRUE(prompts->Messages().empty());
    // The addresses come from the site setting.
    EXPECT_EQ(main->Updater->Check().UpdateURL, server.Address("/versions/Zov2_current.txt"));
    EXPECT_EQ(main->Updater->Check().DetailsURL, server.Address("/versions/Zov2_details.txt"));
    EXPECT_EQ(main->Updater->Check().UpdateFile, QStringLiteral("Zov2_Upd.exe"));
    main->Updater->cmdExit->click();
}

// The window that the start-up check's question opened checks again when asked, as from the menu.
TEST_F(MainUpdateTest, CheckAgainWorksInTheWindowTheStartUpQuestionOpened)
{
    publish("99.0.0\nhttp://x/Zov2_Upd.exe");
    Start("DisableAutoUpdateCheck,False\r\n");
    // Yes answers the start-up question, which opens the updater window that the callback below
    // drives.
    prompts->QueueAnswer(Prompter::Result::Yes);
    QString label;
    whenShown<fSHAREDUpdater>([&](fSHAREDUpdater& window) {
        // The site is down.
        QFile::remove(site.path() + "/versions/Zov2_current.txt");
        // With the version file gone, the second request fails, which gives two requests and the
        // error label.
        window.cmdCheckAgain->click();
        label = window.lblUpdate->text();
        window.cmdExit->click();
    });
    main->TimerUpdate_Timer();
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(label, QStringLiteral("Could not retrieve update status"));
    EXPECT_TRUE(main->TimerRefresh->isActive());
}

// Answers the update question as a user would who takes a while: meanwhile the clock moves on
// and the refresh timer ticks.
class SlowUser : public Prompter
{
public:
    std::function<void()> meanwhile;
    Result answer = Result::No;

protected:
    // Runs meanwhile before answering, so ticks happen while the question is still open.
    Result ShowMessage(const MessageRequest&) override
    {
        meanwhile();
        return answer;
    }
    // Input requests are declined.
    std::optional<QString> ShowInput(const InputRequest&) override { return std::nullopt; }
};

TEST_F(MainUpdateTest, AnAlarmDueWhileTheUpdateQuestionOrWindowIsOpenFiresOnItsMinute)
{
    publish("99.0.0\nhttp://x/Zov2_Upd.exe");
    auto wake = std::make_shared<clsEvent>();
    wake->setDesc("Wake");
    wake->setDueDate(OleDate::FromQDate(QDate(2026, 12, 14)));
    wake->setAlarmSet(true);
    wake->setAlarmTime(OleDate::TimeSerial(10, 1, 0));
    struct Case
    {
        const char* name;
        Prompter::Result answer;
    } const cases[] = {{"the question", Prompter::Result::No}, {"the window", Prompter::Result::Yes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Thirty seconds before the 10:01 alarm, so the first tick below fires nothing.
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 30)));
        FiredAlarms().Reset();
        Start("DisableAutoUpdateCheck,False\r\n");
        // Clearing the store leaves Wake as the only event that can fire.
        ctx.LocalEvents->AllEvents.Clear();
        ctx.LocalEvents->StoreRecord(std::make_shared<clsEvent>(*wake));
        main->TimerRefresh_Timer();
        QStringList firedWhileOpen;
        // The alarm's minute comes while the user reads the question or the window.
        auto tickOnTheMinute = [&] {
            EXPECT_TRUE(main->TimerRefresh->isActive());
            Clock::SetFakeNow(QDateTime(QDate(2026, 12, 14), QTime(10, 1, 10)));
            main->TimerRefresh_Timer();
            firedWhileOpen = AlarmPopUpLines();
        };
        SlowUser user;
        user.answer = c.answer;
        user.meanwhile = [&] {
            // With No, the tick happens inside the question; with Yes, it happens in the window's
            // callback.
            if (c.answer == Prompter::Result::No)
                tickOnTheMinute();
        };
        Prompter::SetInstance(&user);
        if (c.answer == Prompter::Result::Yes)
            whenShown<fSHAREDUpdater>([&](fSHAREDUpdater& window) {
                tickOnTheMinute();
                window.cmdExit->click();
            });
        main->TimerUpdate_Timer();
        // The recorder is restored before the checks, so nothing later reaches user after it goes
        // out of scope.
        Prompter::SetInstance(&prompts.Recorder());
        EXPECT_EQ(firedWhileOpen, QStringList{"Wake"});
        EXPECT_TRUE(main->TimerRefresh->isActive());
        // An alarm that fired after its minute would be logged as late.
        EXPECT_FALSE(logText().contains("late: Wake")) << "fired on its minute";
        CloseAlarmPopUps();
        main.reset();
    }
}
} // namespace
