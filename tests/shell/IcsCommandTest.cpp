/*
 * Tests the command-line path that imports or exports an iCalendar file through the copy of the
 * program already running. IcsCommand::ChannelCommand builds the text sent over the channel, and
 * Answer runs it on the running copy's stores and returns a reply. The reply starts with an "OK"
 * line on success and is empty for commands it leaves to the window. PrintAnswer turns a reply
 * into the printed outcome and an exit status, and HandOver sends a command through an
 * InstanceChannel and waits for the reply. Each test writes its own settings, events file and
 * input calendar in a fixture folder.
 */
#include "shell/IcsCommand.h"
#include "../events/EventsTestBase.h"
#include "platform/InstanceChannel.h"
#include "platform/RecordingPrompter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

using CommandLine::Action;

// Every test starts from one calendar file holding a single event with a display alarm, and an
// events store whose saves land in the fixture folder, so Reload sees what Answer stored.
class IcsCommandTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        // The fake clock sits before the calendar event's start, so the imported event still lies
        // ahead of now.
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        LoadSettingsFile("Owner,Bob\r\n");
        // Without this the store would save outside the fixture folder and Reload("Events.xml")
        // would find nothing.
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        folder.write("in.ics",
                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                     "SUMMARY:Dentist\r\nDTSTART:20270105T090000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                     "TRIGGER:-PT10M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    // The status and the two streams of printing an answer.
    static std::tuple<int, std::string, std::string> Printed(const QByteArray& answer)
    {
        // Both streams are captured before the call, so anything PrintAnswer writes to either one
        // is caught, and the status is kept apart from the text.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = IcsCommand::PrintAnswer(answer);
        const std::string out = testing::internal::GetCapturedStdout();
        return {status, out, testing::internal::GetCapturedStderr()};
    }
};

TEST_F(IcsCommandTest, TheRunningCopyAnswersImportAndExportWithTheClosingMessage)
{
    bool imported = false;
    // Answer returns the whole reply text and sets imported to true when the command was an
    // import.
    const QByteArray added = IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")), imported);
    EXPECT_TRUE(imported);
    EXPECT_EQ(added, "OK\n1 event added from in.ics.\n");
    EXPECT_EQ(Reload("Events.xml").size(), 1u);

    const QByteArray exported = IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ExportIcs, folder.file("out.ics")), imported);
    // The flag is set on each call, not only raised, so an export after an import leaves it false.
    EXPECT_FALSE(imported);
    EXPECT_EQ(exported, "OK\n1 event exported to out.ics.\n");
    EXPECT_TRUE(folder.read("out.ics").contains("SUMMARY:Dentist"));

    // Answer gives an empty reply for a command it does not handle, which lets the caller pass it
    // on to the window.
    EXPECT_EQ(IcsCommand::Answer(ctx, "SHOW", imported), "") << "the window's own commands pass on";
}

TEST_F(IcsCommandTest, AnOutcomeGoesToStandardOutputAndAFaultToStandardError)
{
    bool imported = false;
    // PrintAnswer drops the leading "OK" line, prints the rest on standard output and returns 0.
    const auto [okStatus, okOut, okErr] = Printed(IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")), imported));
    EXPECT_EQ(okStatus, 0);
    EXPECT_EQ(okOut, "1 event added from in.ics.\n");
    EXPECT_EQ(okErr, "");
    // A failed import's reply has no "OK" line; its text goes to standard error and the status is
    // not 0.
    const auto [failStatus, failOut, failErr] = Printed(IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("missing.ics")), imported));
    EXPECT_NE(failStatus, 0);
    EXPECT_EQ(failOut, "");
    EXPECT_EQ(failErr, "The file missing.ics could not be imported: it cannot be opened.\n");
    // A reply that is neither an "OK" reply nor a fault still gives a failing status.
    EXPECT_NE(std::get<0>(Printed("garbage")), 0);
}

// The caller of a channel command waits for its answer: what the import's save meets on the
// shared folder is shown after the answer is made, in a window nobody waits for, and only once.
TEST_F(IcsCommandTest, WhatTheSaveOfAChannelImportMeetsIsReportedOnceAfterTheAnswer)
{
    // The store is set up again because the new settings file switches on networked mode.
    LoadSettingsFile("Owner,Bob\r\nNetworked,True\r\n");
    ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
    folder.write("ZovShared.ini", "ann\r\nBob\r\n");
    // With a named pipe where the peer's shared file should be, the import's save meets a peer
    // file that is not a regular file, and that is what the report checked below is about.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("Shared_ann.xml")).constData(), 0600),
              0); // a peer's pipe
    ScopedPrompter prompts;
    bool imported = false;
    EXPECT_EQ(IcsCommand::Answer(ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")),
                                 imported),
              "OK\n1 event added from in.ics.\n");
    // Exactly one message is recorded, and it is a report the handler does not wait on, so the
    // reply above came back without the user answering anything.
    ASSERT_EQ(prompts->Messages().size(), 1u);
    ASSERT_EQ(prompts->Reports().size(), 1u) << "no box inside the command's handler";
    EXPECT_TRUE(prompts->Reports()[0].prompt.startsWith("These users' shared events are not shown"));
    // A new UID makes the second import add a separate event; the same fault is met again but is
    // not reported a second time.
    folder.write("in.ics", QByteArray(folder.read("in.ics")).replace("UID:1", "UID:2"));
    ASSERT_TRUE(IcsCommand::Answer(ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")),
                                   imported)
                    .startsWith("OK"));
    EXPECT_EQ(prompts->Messages().size(), 1u) << "told once";
}

// The running copy exports to the very file the command line named, whatever its name holds.
TEST_F(IcsCommandTest, AnExportHandedToTheRunningCopyWritesTheFileNamedExactly)
{
    bool imported = false;
    // Importing first puts one event in the store, so the export below has something to write.
    ASSERT_TRUE(IcsCommand::Answer(ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")),
                                   imported)
                    .startsWith("OK"));
    // This channel plays the running copy: it takes the folder's lock, listens, and sends each
    // command it gets to Answer on the test's stores.
    InstanceChannel running(folder.path());
    ASSERT_TRUE(running.TryLock());
    ASSERT_TRUE(running.Listen());
    running.SetAnswerer([&](const QString& command) { return IcsCommand::Answer(ctx, command, imported); });
    // The name holds a line break, spaces at both ends and non-ASCII letters, so any trimming,
    // splitting or re-encoding on the way would show up as a different file.
    const QString name = "a\n b \u00e9t\u00e9.ics ";
    InstanceChannel second(folder.path());
    std::atomic<bool> done = false;
    int status = -2;
    testing::internal::CaptureStdout();
    // HandOver blocks until the reply comes, while the listening channel needs this thread's event
    // loop to take the command and answer it, so the sender runs on a thread of its own.
    std::thread sender([&] {
        status = IcsCommand::HandOver(second, Action::ExportIcs, folder.file(name));
        done = true;
    });
    const QDeadlineTimer deadline(30000); // only stops a hung run
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The join comes only after the loop has stopped, so a hung sender is caught by the deadline
    // rather than blocking the test forever.
    sender.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, ("1 event exported to " + name + ".\n").toStdString());
    EXPECT_TRUE(folder.read(name).contains("SUMMARY:Dentist"));
    // A single file starting with "a" shows the export wrote only the exact name, with no trimmed
    // or changed variant beside it.
    EXPECT_EQ(QDir(folder.path()).entryList({"a*"}, QDir::Files), QStringList{name});
}

} // namespace
