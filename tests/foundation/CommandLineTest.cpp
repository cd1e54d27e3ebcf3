// The programs' own options, read before any window or file.
#include "foundation/CommandLine.h"

#include <gtest/gtest.h>

namespace {
using CommandLine::Action;

TEST(CommandLine, EachArgumentListGivesItsAction)
{
    struct Case
    {
        QStringList arguments;
        bool withAutostart;
        Action action;
        bool autostart;
        QString unknown;
    };
    const Case cases[] = {
        {{}, true, Action::Run, false, ""},
        {{"--autostart"}, true, Action::Run, true, ""},
        {{"--version"}, true, Action::Version, false, ""},
        {{"--help"}, false, Action::Help, false, ""},
        {{"-h"}, false, Action::Help, false, ""},
        {{"--autostart", "--version"}, true, Action::Version, true, ""},
        // The converter starts at no login.
        {{"--autostart"}, false, Action::Unknown, false, "--autostart"},
        {{"--frobnicate"}, true, Action::Unknown, false, "--frobnicate"},
        {{"Events.xml"}, true, Action::Unknown, false, "Events.xml"},
        // The toolkit's own options, and a session manager's restart, pass.
        {{"-platform", "offscreen", "--autostart"}, true, Action::Run, true, ""},
        {{"-session", "10abc", "-reverse"}, true, Action::Run, false, ""},
        {{"--style=Fusion"}, true, Action::Run, false, ""},
        {{"-platform"}, true, Action::Unknown, false, "-platform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine::Parsed parsed = CommandLine::Parse(c.arguments, c.withAutostart);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.autostart, c.autostart);
        EXPECT_EQ(parsed.unknown, c.unknown);
    }
}

TEST(CommandLine, TheCalendarCommandsTakeTheirFile)
{
    const CommandLine::Parsed exported = CommandLine::Parse({"--export-ics", "out.ics"}, true);
    EXPECT_EQ(exported.action, Action::ExportIcs);
    EXPECT_EQ(exported.file, "out.ics");
    const CommandLine::Parsed imported = CommandLine::Parse({"--autostart", "--import-ics", "in.ics"}, true);
    EXPECT_EQ(imported.action, Action::ImportIcs);
    EXPECT_EQ(imported.file, "in.ics");
    EXPECT_EQ(CommandLine::Parse({"--import-ics"}, true).action, Action::Unknown);
    EXPECT_EQ(CommandLine::Parse({"--export-ics", "x.ics"}, false).action, Action::Unknown);
    EXPECT_TRUE(CommandLine::HelpText("Zov2", "Reminders.", true).contains("--import-ics FILE"));
}

TEST(CommandLine, TheTextsNameTheProgramItsVersionAndItsOptions)
{
    EXPECT_EQ(CommandLine::VersionText("Zov2"), QStringLiteral("Zov2 %1.%2.%3\n")
                                                    .arg(ZOV_VERSION_MAJOR)
                                                    .arg(ZOV_VERSION_MINOR)
                                                    .arg(ZOV_VERSION_PATCH));
    const QString help = CommandLine::HelpText("Zov2", "Reminders.", true);
    EXPECT_TRUE(help.startsWith("Usage: Zov2 [option]\nReminders.\n"));
    for (const char* option : {"--autostart", "--help", "--version"})
        EXPECT_TRUE(help.contains(option)) << option;
    EXPECT_FALSE(CommandLine::HelpText("ZovConvert", "Converts.", false).contains("--autostart"));
}

TEST(CommandLine, TheHelpsOptionDescriptionsStartInOneColumn)
{
    for (const bool withAutostart : {true, false}) {
        const QStringList lines = CommandLine::HelpText("Zov2", "Reminders.", withAutostart).split('\n');
        QList<qsizetype> columns;
        for (const QString& line : lines) {
            if (!line.startsWith(QLatin1String("  --")))
                continue;
            const qsizetype gap = line.indexOf(QLatin1String("  "), 2);
            ASSERT_GT(gap, 0) << line.toStdString();
            qsizetype column = gap;
            while (line.at(column) == QLatin1Char(' '))
                ++column;
            columns.append(column);
        }
        ASSERT_EQ(columns.size(), withAutostart ? 5 : 2);
        for (const qsizetype column : columns)
            EXPECT_EQ(column, columns.front()) << "with --autostart: " << withAutostart;
    }
}

TEST(CommandLine, OnlyARunGoesOnAndAnUnknownOptionEndsWithStatusTwo)
{
    const auto answer = [](Action action) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = CommandLine::Answer({action, false, "--x", {}}, "Zov2", "Reminders.", true);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        return std::make_tuple(status, out, err);
    };
    EXPECT_EQ(std::get<0>(answer(Action::Run)), -1);
    const auto [versionStatus, versionOut, versionErr] = answer(Action::Version);
    EXPECT_EQ(versionStatus, 0);
    EXPECT_EQ(versionOut, CommandLine::VersionText("Zov2").toStdString());
    EXPECT_EQ(versionErr, "");
    EXPECT_EQ(std::get<0>(answer(Action::Help)), 0);
    const auto [unknownStatus, unknownOut, unknownErr] = answer(Action::Unknown);
    EXPECT_EQ(unknownStatus, 2);
    EXPECT_EQ(unknownOut, "");
    EXPECT_EQ(unknownErr, "Zov2: unknown option \"--x\"\nTry \"Zov2 --help\".\n");
}

} // namespace
