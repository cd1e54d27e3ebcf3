/*
 * Checks that the help entry points open an existing help file through the shell, and that a
 * missing help file produces exactly one OK message and opens nothing. The fixture installs a log,
 * a recording shell and a recording prompter, so no real document or dialog is involved. The
 * kCalls table pairs each entry point with the file it looks for, so both tests loop over the same
 * calls.
 */
#include "TempProgramFolder.h"
#include "foundation/cSharedHelp.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override
    {
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    ScopedShell shell;
    ScopedPrompter prompts;
};

struct HelpCall
{
    const char* name;
    std::function<QString(const TempProgramFolder&)> file; // the file the call looks for
    std::function<void(const QString& file)> call;
};

// ShowHelp is given only a topic and is expected to look for Help/Index.htm in the program folder.
// ShowHelpFile is handed the file directly.
const HelpCall kCalls[] = {
    {"ShowHelp", [](const TempProgramFolder& f) { return f.file("Help/Index.htm"); },
     [](const QString&) { Help().ShowHelp(nullptr, QStringLiteral("Reminders")); }},
    {"ShowHelpFile", [](const TempProgramFolder& f) { return f.file("Manual/Guide.htm"); },
     [](const QString& file) { Help().ShowHelpFile(file); }},
};

TEST_F(HelpTest, HelpFileIsBesideTheProgram)
{
    EXPECT_EQ(cSharedHelp::HelpFilePath(), folder.file("Help/Index.htm"));
}

TEST_F(HelpTest, AnExistingHelpFileIsOpened)
{
    for (const HelpCall& c : kCalls) {
        shell->Clear();
        const QString file = c.file(folder);
        QDir().mkpath(QFileInfo(file).path());
        // folder.write takes a path relative to the program folder, so the absolute file is
        // converted back to a relative one first.
        folder.write(QDir(folder.path()).relativeFilePath(file), "<html></html>");
        c.call(file);
        ASSERT_EQ(shell->Calls().size(), 1u) << c.name;
        EXPECT_EQ(shell->Calls()[0].kind, RecordingShell::Kind::OpenDocument) << c.name;
        EXPECT_EQ(shell->Calls()[0].target, file) << c.name;
    }
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(HelpTest, AMissingHelpFileIsReportedAndNothingOpens)
{
    for (const HelpCall& c : kCalls) {
        prompts->Clear();
        const QString file = c.file(folder);
        c.call(file);
        ASSERT_EQ(prompts->Messages().size(), 1u) << c.name;
        const auto& message = prompts->Messages()[0];
        EXPECT_EQ(message.prompt, QStringLiteral("Cannot find help file ") + file) << c.name;
        EXPECT_EQ(message.caption, QStringLiteral("Zov2")) << c.name;
        EXPECT_EQ(message.buttons, Prompter::Buttons::OK) << c.name;
    }
    EXPECT_TRUE(shell->Calls().empty());
    // A missing help file is reported only to the user: nothing is launched and no trail entry is
    // left.
    EXPECT_EQ(log.PendingActions(), 0);
}

} // namespace
