/*
 * Tests UpdateHandOff::Run, which writes "updater.ini" naming the package Zov2_Upd.exe and then
 * starts Updater.exe from the given folder with the caption as its arguments. A shell script
 * written as Updater.exe records its own path, each argument in brackets and what updater.ini held
 * into started.txt, so each test compares what the updater actually received. The cases cover a
 * working updater, a missing one, one that cannot be executed, a read-only updater.ini, and the
 * main window's handler, which must end the process.
 */
#include "shell/UpdateHandOff.h"
#include "../events/EventsTestBase.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "shell/frmMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {
class UpdateHandOffTest : public EventsTestBase
{
protected:
    // A stand-in for the external updater: records its arguments and what "updater.ini" held.
    void installStandIn(bool executable = true)
    {
        // The record is written under started.tmp and only then renamed, so record() never sees
        // started.txt half written.
        folder.write("Updater.exe", "#!/bin/sh\n"
                                    "cd \"$(dirname \"$0\")\"\n"
                                    "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]' \"$a\"; done;"
                                    " printf '\\n'; cat updater.ini; } > started.tmp\n"
                                    "mv started.tmp started.txt\n");
        // Without the owner's execute bit the file exists but cannot be started, which is the case
        // AnUpdaterThatCannotStartIsReported needs.
        QFile::setPermissions(folder.file("Updater.exe"),
                              executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                         : QFile::ReadOwner | QFile::WriteOwner);
    }
    // Waits for the stand-in to finish writing its record.
    QByteArray record()
    {
        // The updater runs on its own after Run returns, so this polls every 10 ms for up to 20 s
        // before reading.
        const QDeadlineTimer deadline(20000);
        while (!QFile::exists(folder.file("started.txt")) && !deadline.hasExpired())
            QThread::msleep(10);
        return folder.read("started.txt");
    }

    ScopedPrompter prompts;
    const QString caption = QStringLiteral("Brevant 2 - Kestrelon Software");
};

TEST_F(UpdateHandOffTest, TheUpdaterStartsWithTheCaption)
{
    installStandIn();
    EXPECT_TRUE(UpdateHandOff::Run(folder.path(), caption));
    EXPECT_EQ(folder.read("updater.ini"), QByteArray("Zov2_Upd.exe"));
    // The caption is split on spaces: "Brevant 2 - Kestrelon Software" arrives as five arguments,
    // [Brevant][2][-][Kestrelon][Software]. updater.ini has no line ending, so its text follows
    // the last newline directly.
    EXPECT_EQ(record(),
              folder.file("Updater.exe").toUtf8() + "\n[Brevant][2][-][Kestrelon][Software]\nZov2_Upd.exe");
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(UpdateHandOffTest, WithoutTheUpdaterTheUserIsToldToRunThePackage)
{
    // With no Updater.exe, the recorded shell must see no start at all, yet updater.ini is still
    // written.
    ScopedShell shell;
    EXPECT_FALSE(UpdateHandOff::Run(folder.path(), caption));
    EXPECT_EQ(folder.read("updater.ini"), QByteArray("Zov2_Upd.exe"));
    EXPECT_TRUE(shell->Calls().empty());
    // The message breaks lines with \r, names the package's full path in the folder, and carries
    // the caption "Zov2" rather than the window's caption.
    EXPECT_EQ(prompts->MessageTexts(), QStringList{"Updater.exe not found.\rPlease exit Zov and run " +
                                                   folder.path() + "/Zov2_Upd.exe manually."});
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Zov2"));
}

TEST_F(UpdateHandOffTest, AnUpdaterThatCannotStartIsReported)
{
    installStandIn(false);
    EXPECT_FALSE(UpdateHandOff::Run(folder.path(), caption));
    EXPECT_EQ(folder.read("updater.ini"), QByteArray("Zov2_Upd.exe"));
    EXPECT_EQ(prompts->MessageTexts(),
              QStringList{"Updater.exe could not be started.\rPlease exit Zov and run " + folder.path() +
                          "/Zov2_Upd.exe manually."});
    // The log is kept in memory until written out, so it is flushed to log.txt before being read.
    log.WriteActionsToLog();
    EXPECT_TRUE(folder.read("log.txt").contains("Could not start " + folder.file("Updater.exe").toUtf8()));
}

TEST_F(UpdateHandOffTest, AReadOnlyHandOverFileIsRewritten)
{
    // Old contents plus owner-only read permission: Run must still replace them with the package
    // name.
    folder.write("updater.ini", "old.exe\r\n");
    QFile::setPermissions(folder.file("updater.ini"), QFile::ReadOwner);
    ScopedShell shell;
    installStandIn();
    UpdateHandOff::Run(folder.path(), caption);
    EXPECT_EQ(folder.read("updater.ini"), QByteArray("Zov2_Upd.exe"));
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].target, folder.file("Updater.exe"));
}

using UpdateHandOffDeathTest = UpdateHandOffTest;

// The main window's handler of InstallFile: the stand-in is started with the window's caption
// and the program ends.
TEST_F(UpdateHandOffDeathTest, TheMainWindowHandsOverAndEnds)
{
    installStandIn();
    LoadSettingsFile("Owner,Alice\r\nSilentStart,True\r\n");
    ctx.LocalEventsFile = folder.file("Events.xml");
    ctx.SharedFileName = "Shared_Alice.xml";
    frmMain main(ctx, nullptr);
    main.Form_Load();
    // The start-up's save ends first: a child forked while its thread runs could never join it.
    ctx.WaitForPendingSave();
    // EXPECT_EXIT runs the handler in a child process that must exit with code 0; the record is
    // then read in this process.
    EXPECT_EXIT(main.Updater_InstallFile(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(record(),
              folder.file("Updater.exe").toUtf8() + "\n[Brevant][2][-][Kestrelon][Software]\nZov2_Upd.exe");
}
} // namespace
