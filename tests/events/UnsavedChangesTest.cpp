#include "events/UnsavedChanges.h"
#include "EventsTestBase.h"
#include "ValuePrint.h"
#include "foundation/FileFaults.h"
#include "platform/RecordingPrompter.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// Changes whose save failed: tried again on the tick, kept beside at the end, taken in at the start.
class UnsavedChangesTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        settings.sSet("Owner", QString("Bob"));
        ctx.CreateStores();
        ctx.LocalEvents->IsEventsDB = true;
        ctx.ExpiredEvents->IsExpiredDB = true;
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        ctx.ExpiredEvents->SetDBFilename(folder.file("Expired.xml"));
        Clock::SetFakeMonotonic(1'000'000);
        // The runtime folder is the test's own, so the second place a copy can go is known.
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override
    {
        faults.reset();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // From here on no write to the named paths succeeds: the disk they are on is full.
    void FillDisk(std::set<QString> paths)
    {
        faults.reset(); // the faults in place go first: their end empties the current faults
        faults = std::make_unique<ScopedFileFaults>(
            FileFaults{[paths](const QString& p) { return paths.count(p) ? rterr::DiskFull : 0; }, {}});
    }
    // The live descriptions of an event file.
    QStringList Descs(const QString& name)
    {
        QStringList out;
        for (const auto& e : Reload(name))
            out << e->Desc();
        return out;
    }
    // How often the log says a save was tried again.
    int Tries()
    {
        QFile file(log.CurrentLogFilename());
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("Trying again to save")) : 0;
    }
    // A local store saved with "old", then "new" added while the disk is full.
    void AddWhileDiskFull()
    {
        ctx.LocalEvents->StoreRecord(event("old"));
        ASSERT_TRUE(ctx.LocalEvents->SaveDB());
        FillDisk({folder.file("Events.xml")});
        ctx.LocalEvents->StoreRecord(event("new"));
        ASSERT_FALSE(ctx.LocalEvents->SaveDB());
    }
    // What the next start does: the store loaded from its file, then the copy taken in.
    void StartAgain()
    {
        ctx.CreateStores();
        ctx.LocalEvents->IsEventsDB = true;
        ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
        UnsavedChanges::TakeIn(ctx, *ctx.LocalEvents);
    }

    QTemporaryDir runtime;
    std::unique_ptr<ScopedFileFaults> faults;
};

TEST_F(UnsavedChangesTest, TheTickTriesAFailedSaveAgainLessAndLessOftenUntilItLands)
{
    ScopedPrompter prompts;
    AddWhileDiskFull();
    EXPECT_TRUE(ctx.LocalEvents->SavePending());
    EXPECT_EQ(ctx.LocalEvents->SaveFailure(), "the disk is full");

    const auto tick = [&](qint64 ms) {
        Clock::Advance(ms);
        UnsavedChanges::RetryFailedSaves(ctx);
        ctx.WaitForPendingSave();
    };
    tick(29'000);
    EXPECT_EQ(Tries(), 0) << "not due before half a minute";
    tick(1'000); // tried and failed again: next due a minute later
    EXPECT_EQ(Tries(), 1);
    EXPECT_TRUE(ctx.LocalEvents->SavePending());
    tick(59'000);
    EXPECT_EQ(Tries(), 1);
    EXPECT_EQ(Descs("Events.xml"), QStringList{"old"});

    faults.reset(); // the user freed some room
    tick(1'000);
    EXPECT_EQ(Tries(), 2);
    EXPECT_FALSE(ctx.LocalEvents->SavePending());
    EXPECT_EQ(Descs("Events.xml"), (QStringList{"old", "new"}));
    const QStringList told = prompts->MessageTexts();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains("Zov2 keeps your changes and saves them as soon as it can"))
        << qPrintable(told[0]);
    EXPECT_EQ(told[1], "Your events are saved to " + folder.file("Events.xml") +
                           " again: the changes that waited are in the file now.");
}

// The end tries once more; what still cannot be written goes to the first place that takes it, and
// the next start takes it in, saves it to the file and removes the copy.
TEST_F(UnsavedChangesTest, TheEndKeepsWhatCannotBeSavedAndTheNextStartTakesItIn)
{
    const QString copyHere = folder.file("Events.xml.unsaved");
    const QStringList places = UnsavedChanges::CopyPlaces(ctx, folder.file("Events.xml"));
    ASSERT_EQ(places.size(), 2);
    ASSERT_EQ(places[0], copyHere);
    const QString copyInMemory = places[1];
    ASSERT_TRUE(copyInMemory.startsWith(runtime.path() + "/brevant-"));

    const struct
    {
        const char* what;
        std::set<QString> full;
        QString keptAt; // "" where nothing could take the copy
    } rows[] = {
        {"the disk is full for the event file only", {folder.file("Events.xml")}, copyHere},
        {"the user's folder is full too", {folder.file("Events.xml"), copyHere}, copyInMemory},
        {"nothing takes a copy", {folder.file("Events.xml"), copyHere, copyInMemory}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedPrompter prompts;
        QFile::remove(folder.file("Events.xml"));
        ctx.CreateStores();
        ctx.LocalEvents->IsEventsDB = true;
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        AddWhileDiskFull();
        FillDisk(row.full);

        const UnsavedChanges::AtTheEnd end = UnsavedChanges::SaveAtTheEnd(ctx);
        const QString failed =
            "Your events could not be saved to " + folder.file("Events.xml") + ": the disk is full";
        if (row.keptAt.isEmpty()) {
            EXPECT_TRUE(end.lost);
            EXPECT_EQ(end.message, failed + ", and no copy of them could be kept anywhere else.");
            continue;
        }
        EXPECT_FALSE(end.lost);
        const QString inMemory =
            row.keptAt == copyInMemory
                ? " (a folder in memory: it is gone when you log out or the computer restarts)"
                : "";
        EXPECT_EQ(end.message, failed + ".\r\nYour changes are kept in " + row.keptAt + inMemory +
                                   "; Zov2 takes them in when it starts again.");
        EXPECT_TRUE(QFileInfo::exists(row.keptAt));

        faults.reset();
        StartAgain();
        EXPECT_EQ(Descs("Events.xml"), (QStringList{"old", "new"}));
        EXPECT_FALSE(QFileInfo::exists(row.keptAt));
        EXPECT_EQ(prompts->MessageTexts().last(),
                  "Your events that could not be saved when Zov2 last ended were taken in from " +
                      row.keptAt + " and saved to " + folder.file("Events.xml") + ".");
    }
}

// A copy that the file was written after is not the newer state: it is set aside, and said so.
TEST_F(UnsavedChangesTest, ACopyOlderThanItsFileIsSetAsideNotTakenIn)
{
    ScopedPrompter prompts;
    AddWhileDiskFull();
    ASSERT_FALSE(UnsavedChanges::SaveAtTheEnd(ctx).lost);
    faults.reset();
    const QString copy = folder.file("Events.xml.unsaved");
    QFile(copy).setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    WriteFile("Events.xml", {event("written since")});

    StartAgain();
    EXPECT_EQ(Descs("Events.xml"), QStringList{"written since"});
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(copy + ".old"));
    EXPECT_TRUE(
        prompts->MessageTexts().last().endsWith("so it was not taken in. It is kept as " + copy + ".old."));
}

// Taken in but still not writable: the copy stays until a save of the store works, then goes.
TEST_F(UnsavedChangesTest, ACopyTakenInStaysUntilItsEventsAreSaved)
{
    ScopedPrompter prompts;
    AddWhileDiskFull();
    ASSERT_FALSE(UnsavedChanges::SaveAtTheEnd(ctx).lost);
    const QString copy = folder.file("Events.xml.unsaved");

    StartAgain(); // the disk is still full
    EXPECT_TRUE(ctx.LocalEvents->SavePending());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(prompts->MessageTexts().last().contains(
        ", but they could not be saved to " + folder.file("Events.xml") + " yet: the disk is full."));

    faults.reset();
    Clock::Advance(30'000);
    UnsavedChanges::RetryFailedSaves(ctx);
    ctx.WaitForPendingSave();
    EXPECT_EQ(Descs("Events.xml"), (QStringList{"old", "new"}));
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// A copy that cannot be read whole replaces nothing; of two copies the newest is taken in, and both go.
TEST_F(UnsavedChangesTest, OnlyTheNewestCopyReadWholeIsTakenIn)
{
    ScopedPrompter prompts;
    AddWhileDiskFull();
    ASSERT_FALSE(UnsavedChanges::SaveAtTheEnd(ctx).lost);
    faults.reset();
    const QString copy = folder.file("Events.xml.unsaved");
    const QByteArray whole = folder.read("Events.xml.unsaved");
    folder.write("Events.xml.unsaved", whole.left(whole.size() - 12)); // cut before its closing tags
    QFile(folder.file("Events.xml"))
        .setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);

    StartAgain();
    EXPECT_EQ(Descs("Events.xml"), QStringList{"old"});
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(prompts->MessageTexts().last().contains("could not be read whole, so it was not taken in"));

    // A later end kept a newer copy in the memory folder only; the older one in the user's folder stays.
    const QString inMemory = UnsavedChanges::CopyPlaces(ctx, folder.file("Events.xml"))[1];
    ASSERT_TRUE(QDir().mkpath(QFileInfo(inMemory).path()));
    ctx.LocalEvents->StoreRecord(event("newer"));
    ASSERT_TRUE(ctx.LocalEvents->WriteCopy(inMemory));
    QFile(copy).setFileTime(QDateTime::currentDateTime().addSecs(-30), QFileDevice::FileModificationTime);
    StartAgain();
    EXPECT_EQ(Descs("Events.xml"), (QStringList{"old", "newer"}));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(inMemory));
}

// The last event deleted while the disk is full: the copy holds no events, and taking it in keeps
// the deletion rather than bringing the event back.
TEST_F(UnsavedChangesTest, ACopyWithoutEventsIsTakenIn)
{
    ScopedPrompter prompts;
    ctx.LocalEvents->StoreRecord(event("deleted later"));
    ASSERT_TRUE(ctx.LocalEvents->SaveDB());
    FillDisk({folder.file("Events.xml")});
    ctx.LocalEvents->DeleteRecord(ctx.LocalEvents->AllEvents.Item(1)->IDCode);
    ASSERT_FALSE(ctx.LocalEvents->SaveDB());
    ASSERT_FALSE(UnsavedChanges::SaveAtTheEnd(ctx).lost);
    faults.reset();

    StartAgain();
    EXPECT_EQ(Descs("Events.xml"), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(folder.file("Events.xml.unsaved")));
    EXPECT_TRUE(prompts->MessageTexts().last().contains(" were taken in from "));
}

// A data folder apart from the user's folder marks its copy's name, so that another data folder's
// file of the same name never takes it in.
TEST_F(UnsavedChangesTest, ACopyOfAnotherFoldersFileIsNamedForThatFile)
{
    const QStringList here = UnsavedChanges::CopyPlaces(ctx, folder.file("Events.xml"));
    const QStringList a = UnsavedChanges::CopyPlaces(ctx, folder.file("a/Events.xml"));
    const QStringList b = UnsavedChanges::CopyPlaces(ctx, folder.file("b/Events.xml"));
    EXPECT_EQ(QFileInfo(a[0]).path(), QDir::cleanPath(folder.path()));
    EXPECT_NE(a[0], here[0]);
    EXPECT_NE(a[0], b[0]);
    EXPECT_TRUE(a[0].endsWith(".unsaved"));
}

} // namespace
