// The main window on a shared folder whose file system stops answering while the test says so.
#include "../events/AlarmPopUps.h"
#include "BlockingMount.h"
#include "MainCommandsFixture.h"
#include "editor/frmMonthView.h"
#include "events/ShareWorker.h"
#include "shell/EventListModel.h"
#include "ui_services/CommonControls.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

// The shared folder on a file system that stops answering while the test says so: the window's
// refreshes, saves and alarms go on meanwhile, and what the share answers late is taken in.
class MainShareHangTest : public MainCommandsTest
{
protected:
    MainShareHangTest() { ShareWorker::SetLimitForTest(std::chrono::milliseconds(1000)); }
    ~MainShareHangTest() override { ShareWorker::SetLimitForTest(std::chrono::milliseconds(2000)); }
    void TearDown() override
    {
        // The window goes while the share answers; the mount goes after it.
        if (share)
            share->Unblock();
        MainCommandsTest::TearDown();
        share.reset();
    }
    // The shared folder "net" on the blocking file system, showing the folder "server".
    bool Mount()
    {
        QDir(folder.path()).mkdir("net");
        QDir(folder.path()).mkdir("server");
        share.emplace(ZOV_BLOCKFS, folder.file("server"), folder.file("net"));
        return share->Missing().isEmpty();
    }
    // Alice with her shared event, and Ann's shared event with an alarm at 14:05, the window's tick
    // running.
    void StartOnTheShare()
    {
        folder.write("net/ZovShared.ini", "Alice\r\nAnn\r\n");
        anns = Weekly("200001", "Ann's bins", "Ann");
        anns->setAlarmSet(true);
        anns->setAlarmTime(OleDate::TimeSerial(14, 5, 0));
        WriteFile("net/Shared_Ann.xml", {Shared(anns)});
        WriteFile("Events.xml", {Shared(Weekly("100001", "Own shared"))});
        Start("Owner,Alice\r\nNetworked,-1 \r\nNoSounds,-1 \r\nSharedDataPath," +
              folder.file("net").toUtf8() + "\r\n");
        main->LastReminderDate = OleDate::FromQDate(kToday);
        main->TimerRefresh->start();
        FiredAlarms().Reset();
        CloseAlarmPopUps();
    }
    // Pumps the window thread's events until `done` holds, for 30 s at most.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    QStringList ListedDescs()
    {
        QStringList descs;
        for (int row = 1; row <= main->ListEvents->Count(); ++row)
            descs << main->ListEvents->Text(row, EventListModel::EventColumn);
        descs.sort();
        return descs;
    }

    std::optional<BlockingMount> share;
    clsDbXml::EventPtr anns;
};

TEST_F(MainShareHangTest, AShareThatHangsHoldsNeitherRefreshNorSaveNorAlarmsAndItsLateAnswerComesIn)
{
    if (!Mount())
        GTEST_SKIP() << share->Missing().toStdString();
    StartOnTheShare();
    ASSERT_EQ(ListedIDs(), QStringList({"100001", "200001"}));

    // The server stops answering; Ann changes her event there meanwhile, and the user his own.
    share->Block();
    anns->setDesc("Ann's bins, later");
    WriteFile("server/Shared_Ann.xml", {Shared(anns)});
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 0)));
    main->TimerRefresh_Timer();
    ctx.LocalEvents->ReadEvent("100001")->setDesc("OwnSharedChanged");
    ctx.LocalEvents->SaveDB();
    ctx.SharedEvents->LoadMultiple(folder.file("net/ZovShared.ini"));
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 10)));
    main->TimerRefresh_Timer();
    EXPECT_TRUE(ListedDescs().contains("Ann's bins")) << "the peer's events last read stay";
    EXPECT_EQ(AlarmPopUpLines(), QStringList{"Ann's bins"});
    ASSERT_TRUE(share->Unblock()) << "a call waited for the share until the test's bound let it go";
    ASSERT_EQ(prompts->Reports().size(), 1u);
    EXPECT_TRUE(prompts->Reports()[0].prompt.startsWith("The shared folder " + folder.file("net") +
                                                        "/ cannot be reached: it does not answer."))
        << prompts->Reports()[0].prompt.toStdString();

    // The share answers again: the late answer and the next refresh bring Ann's change in, and the
    // user's waiting changes go out.
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 11)));
    main->TimerRefresh_Timer();
    EXPECT_EQ(ListedDescs(), QStringList({"Ann's bins, later", "OwnSharedChanged"}));
    EXPECT_TRUE(folder.read("server/Shared_Alice.xml").contains("OwnSharedChanged"));
    ASSERT_EQ(prompts->Reports().size(), 2u);
    EXPECT_TRUE(prompts->Reports()[1].prompt.startsWith("The shared folder " + folder.file("net") +
                                                        "/ can be reached again"));
    CloseAlarmPopUps();
}

TEST_F(MainShareHangTest, TheUsersOwnSharedFileThatHangsLeavesHisChangesWaiting)
{
    if (!Mount())
        GTEST_SKIP() << share->Missing().toStdString();
    StartOnTheShare();
    ctx.LocalEvents->SaveDB();
    const QByteArray own = folder.read("server/Shared_Alice.xml");
    ASSERT_TRUE(own.contains("100001"));

    // Only the user's own shared file stops answering, as the save reads what others put in it.
    share->Block(std::chrono::seconds(60), "Shared_Alice.xml");
    ctx.LocalEvents->ReadEvent("100001")->setDesc("OwnSharedChanged");
    ctx.LocalEvents->SaveDB();
    ASSERT_TRUE(share->Unblock()) << "the save waited for the user's own shared file";
    EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(folder.read("server/Shared_Alice.xml"), own);
    EXPECT_TRUE(ListedDescs().contains("Ann's bins"));

    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    Clock::SetFakeNow(QDateTime(kToday, QTime(9, 1)));
    main->TimerRefresh_Timer();
    EXPECT_TRUE(folder.read("server/Shared_Alice.xml").contains("OwnSharedChanged"));
    EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_EQ(ListedDescs(), QStringList({"Ann's bins", "OwnSharedChanged"}));
}

// A share on a slow disk or line that still answers: the user's own shared file of some megabytes takes
// longer than the limit to read and to write, and that is neither an outage nor a lost change.
TEST_F(MainShareHangTest, ALargeOwnFileOnASlowShareThatAnswersIsNoOutageAndItsChangesGoOut)
{
    if (!Mount())
        GTEST_SKIP() << share->Missing().toStdString();
    StartOnTheShare();
    const QString words = QString("Ferry timetable and the bins, with room for notes ").repeated(8);
    for (int i = 0; i < 15000; ++i)
        ASSERT_TRUE(ctx.LocalEvents->StoreRecord(Shared(Weekly(QString::number(300000 + i), words))));
    ctx.LocalEvents->SaveDB();
    ASSERT_GT(QFileInfo(folder.file("server/Shared_Alice.xml")).size(), 6 << 20);
    ASSERT_FALSE(ctx.SharedState.OwnChangesWaiting());
    // Copied by another program: the save reads it again, as it reads a file that others wrote to.
    ASSERT_TRUE(QFile::copy(folder.file("server/Shared_Alice.xml"), folder.file("server/copy.xml")));
    ASSERT_TRUE(QFile::remove(folder.file("server/Shared_Alice.xml")));
    ASSERT_TRUE(QFile::rename(folder.file("server/copy.xml"), folder.file("server/Shared_Alice.xml")));

    // A tenth of a second a megabyte: each call answers well within the limit, a whole file does not.
    share->Pace(std::chrono::microseconds(100));
    ctx.LocalEvents->ReadEvent("100001")->setDesc("OwnSharedChanged");
    ctx.LocalEvents->SaveDB();
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    Clock::SetFakeNow(QDateTime(kToday, QTime(9, 1)));
    main->TimerRefresh_Timer();
    ASSERT_TRUE(PumpUntil([&] { return !ctx.ShareIO().Busy(); }));
    share->Pace(std::chrono::microseconds(0));

    EXPECT_TRUE(prompts->Reports().empty()) << prompts->Reports()[0].prompt.toStdString();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_FALSE(ctx.SharedState.Outage());
    EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_TRUE(folder.read("server/Shared_Alice.xml").contains("OwnSharedChanged"));
    EXPECT_TRUE(ListedDescs().contains("Ann's bins"));
    EXPECT_TRUE(ListedDescs().contains("OwnSharedChanged"));
    EXPECT_FALSE(LogText().contains("cannot be reached"));
}

// The month view opened while the share hangs opens with the peers' events the shared store last
// loaded, and shows the month again from their files once the share answers.
TEST_F(MainShareHangTest, TheMonthViewOnAShareThatHangsShowsThePeersEventsLastLoaded)
{
    if (!Mount())
        GTEST_SKIP() << share->Missing().toStdString();
    StartOnTheShare();
    share->Block(std::chrono::seconds(20));
    anns->setDesc("Ann's bins, later");
    WriteFile("server/Shared_Ann.xml", {Shared(anns)});
    auto cellsHold = [](frmMonthView& view, const QString& text) {
        for (const QLabel* cell : view.Calbox)
            if (cell->text().contains(text))
                return true;
        return false;
    };
    WhenShown<frmMonthView>([&](frmMonthView& view) {
        EXPECT_TRUE(cellsHold(view, "Ann's bins"));
        EXPECT_FALSE(cellsHold(view, "later"));
        EXPECT_TRUE(cellsHold(view, "Own shared"));
        EXPECT_TRUE(share->Unblock()) << "the month view waited for the share";
        EXPECT_TRUE(PumpUntil([&] { return cellsHold(view, "Ann's bins, later"); }));
        view.cmd_exit->click();
    });
    main->Toolbar1->Button("monthview")->trigger();
    EXPECT_TRUE(shown_);
    EXPECT_TRUE(
        LogText().contains("The shared folder did not answer in time: " + folder.file("net").toUtf8()));
}

// A Samba or sshfs mount whose server has gone answers a look at the user list with an I/O error:
// the folder is out of reach, and the user is not told that the list is gone.
TEST_F(MainShareHangTest, AUserListThatAnswersWithAnErrorIsUnreadableNotGone)
{
    if (!Mount())
        GTEST_SKIP() << share->Missing().toStdString();
    StartOnTheShare();
    share->Fail("ZovShared.ini");
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 0)));
    main->TimerRefresh_Timer();
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 10)));
    main->TimerRefresh_Timer();
    EXPECT_EQ(ListedIDs(), QStringList({"100001", "200001"}));
    EXPECT_EQ(AlarmPopUpLines(), QStringList{"Ann's bins"});
    ASSERT_EQ(prompts->Reports().size(), 1u);
    EXPECT_TRUE(prompts->Reports()[0].prompt.startsWith(
        "The shared folder " + folder.file("net") +
        "/ cannot be reached: its user list ZovShared.ini cannot be read."))
        << prompts->Reports()[0].prompt.toStdString();

    share->Mend();
    Clock::SetFakeNow(QDateTime(kToday, QTime(14, 11)));
    main->TimerRefresh_Timer();
    ASSERT_EQ(prompts->Reports().size(), 2u);
    EXPECT_TRUE(prompts->Reports()[1].prompt.startsWith("The shared folder " + folder.file("net") +
                                                        "/ can be reached again"));
    CloseAlarmPopUps();
}
