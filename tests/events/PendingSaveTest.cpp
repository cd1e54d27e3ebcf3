// The save that the start-up leaves to a thread of its own, and everything that waits for it.
#include "events/PendingSave.h"
#include "EventsTestBase.h"
#include "events/AppContext.h"
#include "events/ShareWorker.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/clsReminder.h"
#include "events/modZovSubs.h"
#include "platform/RecordingPrompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Runs the event loop until the condition holds.
void processEventsUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(PendingSaveTest, TheFinishRunsOnTheStartingThreadOnceItsLoopHearsTheWorkEnded)
{
    PendingSave save;
    std::thread::id workedOn;
    std::thread::id finishedOn;
    save.Start([&] { workedOn = std::this_thread::get_id(); },
               [&] { finishedOn = std::this_thread::get_id(); });
    processEventsUntil([&] { return !save.Pending(); });
    EXPECT_NE(workedOn, std::this_thread::get_id());
    EXPECT_EQ(finishedOn, std::this_thread::get_id());
}

TEST(PendingSaveTest, AWaitFinishesTheSaveOnceAndAWaitFromItsFinishReturns)
{
    PendingSave save;
    bool worked = false;
    int finished = 0;
    save.Start([&] { worked = true; },
               [&] {
                   ++finished;
                   save.Wait();
               });
    save.Wait();
    EXPECT_TRUE(worked);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(save.Pending());
    // The loop's own call for the save comes later and finds nothing to do.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
}

TEST(PendingSaveTest, ASecondSaveStartsOnceTheFirstIsFinished)
{
    PendingSave save;
    QStringList order;
    save.Start([] {}, [&] { order << "first finished"; });
    save.Start([] {}, [&] { order << "second finished"; });
    EXPECT_EQ(order, QStringList{"first finished"});
    save.Wait();
    EXPECT_EQ(order, (QStringList{"first finished", "second finished"}));
}

// The start-up holds the finish until its window is shown; a Wait finishes the save all the same.
TEST(PendingSaveTest, AHeldFinishWaitsForTheLetGoOrAWait)
{
    for (const bool byWait : {false, true}) {
        SCOPED_TRACE(byWait ? "a wait" : "the let-go");
        PendingSave save;
        std::atomic<bool> worked = false;
        int finished = 0;
        save.Hold();
        save.Start([&] { worked = true; }, [&] { ++finished; });
        processEventsUntil([&] { return worked.load(); });
        QCoreApplication::processEvents();
        EXPECT_EQ(finished, 0);
        EXPECT_TRUE(save.Pending());
        if (byWait)
            save.Wait();
        else
            save.LetGo();
        processEventsUntil([&] { return !save.Pending(); });
        EXPECT_EQ(finished, 1);
    }
}

// Bob's local file with a few thousand events, some of them shared, and a shared folder of his own.
class BackgroundSaveTest : public EventsTestBase
{
protected:
    BackgroundSaveTest()
    {
        LoadSettingsFile("Owner,Bob\r\n");
        ctx.LocalEventsFile = folder.file("Events.xml");
        clsDbXml& local = *ctx.LocalEvents;
        local.SetDBFilename(ctx.LocalEventsFile);
        for (int i = 0; i < 3000; ++i) {
            auto e = event("event " + QString::number(i), "Bob", i % 10 == 0 ? 0 : 2);
            e->IDCode = QString::number(100000 + i);
            local.AllEvents.Add(e);
        }
    }
    clsDbXml& local() { return *ctx.LocalEvents; }
    QString LogText() const { return QString::fromLatin1(folder.read("log.txt")); }
    bool SaveFinished() const
    {
        return LogText().contains("Background save of " + ctx.LocalEventsFile + " done");
    }
};

TEST_F(BackgroundSaveTest, WritesTheFilesASaveWritesAndSaysSoWhenFinished)
{
    const QByteArray bytes = local().FileBytes();
    local().SaveDBInBackground();
    EXPECT_TRUE(LogText().contains("Saving in the background: " + ctx.LocalEventsFile));
    processEventsUntil([&] { return !ctx.Saving().Pending(); });
    EXPECT_TRUE(SaveFinished());
    EXPECT_EQ(folder.read("Events.xml"), bytes);
    EXPECT_EQ(QFileInfo(folder.file("Shared_Bob.xml")).exists(), true);
    EXPECT_FALSE(local().DatabaseChanged());

    // The same as a save on this thread writes.
    const QByteArray shared = folder.read("Shared_Bob.xml");
    QFile::remove(folder.file("Shared_Bob.xml"));
    ASSERT_TRUE(local().SaveDB());
    EXPECT_EQ(folder.read("Shared_Bob.xml"), shared);
}

// The export after a background save compares the user's shared file with what the save's
// thread found of its events: it is written again exactly when one of them changed, and then as a
// save on this thread writes it.
TEST_F(BackgroundSaveTest, TheSharedFileIsWrittenAgainOnlyWhenItsEventsChanged)
{
    const struct
    {
        const char* what;
        std::function<void(clsDbXml&, AppContext&)> change;
        bool rewritten;
    } cases[] = {
        {"nothing changed", [](clsDbXml&, AppContext&) {}, false},
        {"an event not shared edited", [](clsDbXml& l, AppContext&) { l.ReadEvent("100001")->setDesc("x"); },
         false},
        {"a shared event edited", [](clsDbXml& l, AppContext&) { l.ReadEvent("100010")->setDesc("y"); },
         true},
        {"a shared event's warning days changed",
         [](clsDbXml& l, AppContext&) { l.ReadEvent("100020")->setDaysWarning(9); }, true},
        {"a shared event deleted", [](clsDbXml& l, AppContext&) { l.DeleteRecord("100030"); }, true},
        {"its category renamed", [](clsDbXml&, AppContext& c) { c.CategoryTable->setLayer(0, "Everyone"); },
         true},
    };
    const QString path = folder.file("Shared_Bob.xml");
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        local().SaveDBInBackground();
        processEventsUntil([&] { return !ctx.Saving().Pending(); });
        const ino_t before = inode();
        ASSERT_NE(before, ino_t(0));
        c.change(local(), ctx);
        local().SaveDBInBackground();
        processEventsUntil([&] { return !ctx.Saving().Pending(); });
        EXPECT_EQ(inode() != before, c.rewritten);
        const QByteArray shared = folder.read("Shared_Bob.xml");
        QFile::remove(path);
        ASSERT_TRUE(local().SaveDB());
        EXPECT_EQ(folder.read("Shared_Bob.xml"), shared);
    }
}

// Whatever changes the stores or saves waits for the save: it is finished, the file whole, when
// the change begins.
TEST_F(BackgroundSaveTest, EveryChangeAndSaveWaitsForThePendingSave)
{
    const struct
    {
        const char* what;
        std::function<void(AppContext&)> change;
        bool writesTheLocalFile;
    } cases[] = {
        {"a second save", [](AppContext& c) { c.LocalEvents->SaveDB(); }, true},
        {"a save of another store", [](AppContext& c) { c.ExpiredEvents->SaveDB(); }, false},
        {"an event stored", [](AppContext& c) { c.LocalEvents->StoreRecord(event("new")); }, false},
        {"an event taken to be changed", [](AppContext& c) { c.LocalEvents->ReadEvent("100001"); }, false},
        {"an event deleted", [](AppContext& c) { c.LocalEvents->DeleteRecord("100001"); }, true},
        {"a load", [](AppContext& c) { c.LocalEvents->LoadDB(c.LocalEventsFile); }, false},
        {"an owner renamed", [](AppContext& c) { c.LocalEvents->RenameOwner("Bob", "Rob"); }, true},
        {"the shared export", [](AppContext& c) { modZovSubs::CopyToShared(c); }, false},
        {"a reminder pass", [](AppContext& c) { clsReminder(c, {}).UpdateAllEvents(); }, true},
        // Last: the stores the save writes from are replaced.
        {"the stores made again", [](AppContext& c) { c.CreateStores(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = local().FileBytes();
        local().SaveDBInBackground();
        c.change(ctx);
        EXPECT_FALSE(ctx.Saving().Pending());
        EXPECT_TRUE(SaveFinished());
        if (!c.writesTheLocalFile) {
            EXPECT_EQ(folder.read("Events.xml"), bytes);
        }
        folder.write("log.txt", "");
    }
}

// An edit made while the save is pending is neither lost nor half in the file: it waits, then the
// next save writes it whole.
TEST_F(BackgroundSaveTest, AnEditWhileTheSaveIsPendingIsNeitherLostNorTorn)
{
    const QByteArray before = local().FileBytes();
    local().SaveDBInBackground();
    const clsDbXml::EventPtr e = local().ReadEvent("100010");
    ASSERT_TRUE(e);
    EXPECT_EQ(folder.read("Events.xml"), before);
    e->setDesc("changed while the save was pending");
    e->setDaysWarning(7);
    ASSERT_TRUE(local().SaveDB());

    clsDbXml back(ctx);
    back.LoadDB(ctx.LocalEventsFile);
    const clsDbXml::EventPtr read = back.ReadEvent("100010");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Desc(), "changed while the save was pending");
    EXPECT_EQ(read->DaysWarning(), 7);
}

// The inode of a file, 0 where it is missing: a rewrite gives the file a new one.
ino_t inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
}

// A share held at one of the save's jobs on it until the test lets it go, as a share that stops
// answering holds a call.
struct HeldShare
{
    explicit HeldShare(ShareWorker& worker, int atJob) : worker(worker)
    {
        worker.SetHoldForTest([this, atJob] {
            entered = ++jobs;
            while (entered.load() == atJob && !released.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldShare()
    {
        released = true;
        worker.SetHoldForTest({});
    }
    ShareWorker& worker;
    std::atomic<int> jobs = 0;
    std::atomic<int> entered = 0;
    std::atomic<bool> released = false;
};

// A short limit while the share is held, the program's own afterwards.
struct ShortShareLimit
{
    ShortShareLimit() { ShareWorker::SetLimitForTest(std::chrono::milliseconds(1000)); }
    ~ShortShareLimit() { ShareWorker::SetLimitForTest(std::chrono::milliseconds(2000)); }
};

// Once the shared folder was read, the export's work on the share (the look at the folder, the own
// file, its write, the other users' files read again) is done from the save's own thread: the
// window thread's loop goes on while the share holds it, and the file is the one a save on the
// window thread writes.
TEST_F(BackgroundSaveTest, TheExportWaitsForTheShareOnTheSaveThreadWhileTheWindowGoesOn)
{
    ASSERT_TRUE(local().SaveDB());
    for (const int atJob : {1, 2, 3}) {
        SCOPED_TRACE(atJob);
        local().ReadEvent("100010")->setDesc("changedBeforeJob" + QString::number(atJob));
        HeldShare share(ctx.SaveShareIO(), atJob);
        local().SaveDBInBackground();
        processEventsUntil([&] { return share.entered.load() >= atJob; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(ctx.Saving().Pending());
        EXPECT_FALSE(SaveFinished());
        share.released = true;
        processEventsUntil([&] { return !ctx.Saving().Pending(); });
        EXPECT_TRUE(SaveFinished());
        EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
        EXPECT_EQ(share.jobs.load(), 4) << "the look, the own file, its write and the folder read again";
        folder.write("log.txt", "");
    }
    const QByteArray shared = folder.read("Shared_Bob.xml");
    EXPECT_TRUE(shared.contains("changedBeforeJob3"));
    QFile::remove(folder.file("Shared_Bob.xml"));
    ASSERT_TRUE(local().SaveDB());
    EXPECT_EQ(folder.read("Shared_Bob.xml"), shared);
}

// The export's write that does not answer in time leaves the changes waiting, as on the window
// thread; while it still runs, no other write of the file joins it, and once it ends it is taken in.
TEST_F(BackgroundSaveTest, AnExportWriteThatAnswersLateIsJoinedByNoOtherAndTakenInWhenItEnds)
{
    ASSERT_TRUE(local().SaveDB());
    const QString path = folder.file("Shared_Bob.xml");
    {
        const ShortShareLimit limit;
        HeldShare share(ctx.SaveShareIO(), 3);
        local().ReadEvent("100010")->setDesc("writtenLate");
        local().SaveDBInBackground();
        processEventsUntil([&] { return !ctx.Saving().Pending(); });
        EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
        EXPECT_TRUE(LogText().contains("cannot be reached: it does not answer")) << LogText().toStdString();

        const ino_t held = inodeOf(path);
        local().ReadEvent("100020")->setDesc("savedBesideIt");
        ASSERT_TRUE(local().SaveDB());
        EXPECT_EQ(inodeOf(path), held) << "no second write beside the one that still runs";
        EXPECT_TRUE(ctx.SharedState.OwnChangesWaiting());
        share.released = true;
        processEventsUntil([&] { return !ctx.SaveShareIO().Busy(); });
    }
    EXPECT_TRUE(LogText().contains("The shared folder answered late: " + path + " written"));
    EXPECT_TRUE(folder.read("Shared_Bob.xml").contains("writtenLate"));
    // The changes that waited go out once the folder is tried again.
    EXPECT_TRUE(modZovSubs::WriteWaitingShared(ctx));
    EXPECT_FALSE(ctx.SharedState.OwnChangesWaiting());
    EXPECT_TRUE(folder.read("Shared_Bob.xml").contains("savedBesideIt"));
}

// Notes the thread each message comes on.
class ThreadNotingPrompter : public RecordingPrompter
{
public:
    std::vector<std::thread::id> threads;

protected:
    Result ShowMessage(const MessageRequest& request) override
    {
        threads.push_back(std::this_thread::get_id());
        return RecordingPrompter::ShowMessage(request);
    }
    void ShowReport(const MessageRequest& request) override
    {
        threads.push_back(std::this_thread::get_id());
        RecordingPrompter::ShowReport(request);
    }
};

// A background write that fails says so in the log as a save on this thread does, never as done,
// and tells the user on the window thread, in a report that waits for no one.
TEST_F(BackgroundSaveTest, AFailedWriteIsReported)
{
    ThreadNotingPrompter prompter;
    Prompter* const previous = Prompter::Installed();
    Prompter::SetInstance(&prompter);
    const QString path = folder.file("no such folder/Events.xml");
    local().SetDBFilename(path);
    local().SaveDBInBackground();
    processEventsUntil([&] { return !ctx.Saving().Pending(); });
    Prompter::SetInstance(previous);
    const QString log = LogText();
    EXPECT_TRUE(log.contains("Unable to write events to " + path)) << log.toStdString();
    EXPECT_TRUE(log.contains("Background save of " + path + " failed")) << log.toStdString();
    EXPECT_FALSE(log.contains("Background save of " + path + " done"));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(prompter.Reports().size(), 1u);
    EXPECT_TRUE(prompter.Reports()[0].prompt.startsWith("Your events could not be saved to " + path +
                                                        ": its folder does not exist."));
    EXPECT_EQ(prompter.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

} // namespace
