#include "shell/IcsCommand.h"
#include "../events/EventsTestBase.h"

namespace {

using CommandLine::Action;

class IcsCommandTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        LoadSettingsFile("Owner,Bob\r\n");
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        folder.write("in.ics",
                     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
                     "SUMMARY:Dentist\r\nDTSTART:20270105T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    // The status and the two streams of printing an answer.
    static std::tuple<int, std::string, std::string> Printed(const QByteArray& answer)
    {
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
    const QByteArray added = IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")), imported);
    EXPECT_TRUE(imported);
    EXPECT_EQ(added, "OK\n1 event added from in.ics.\n");
    EXPECT_EQ(Reload("Events.xml").size(), 1u);

    const QByteArray exported = IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ExportIcs, folder.file("out.ics")), imported);
    EXPECT_FALSE(imported);
    EXPECT_EQ(exported, "OK\n1 event exported to out.ics.\n");
    EXPECT_TRUE(folder.read("out.ics").contains("SUMMARY:Dentist"));

    EXPECT_EQ(IcsCommand::Answer(ctx, "SHOW", imported), "") << "the window's own commands pass on";
}

TEST_F(IcsCommandTest, AnOutcomeGoesToStandardOutputAndAFaultToStandardError)
{
    bool imported = false;
    const auto [okStatus, okOut, okErr] = Printed(IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("in.ics")), imported));
    EXPECT_EQ(okStatus, 0);
    EXPECT_EQ(okOut, "1 event added from in.ics.\n");
    EXPECT_EQ(okErr, "");
    const auto [failStatus, failOut, failErr] = Printed(IcsCommand::Answer(
        ctx, IcsCommand::ChannelCommand(Action::ImportIcs, folder.file("missing.ics")), imported));
    EXPECT_NE(failStatus, 0);
    EXPECT_EQ(failOut, "");
    EXPECT_EQ(failErr, "The file missing.ics could not be imported: it cannot be opened.\n");
    EXPECT_NE(std::get<0>(Printed("garbage")), 0);
}

} // namespace
