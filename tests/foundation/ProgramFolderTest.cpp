// The program folder the start-up sets once: kept without a trailing "/", "/" alone kept.
#include "foundation/ProgramFolder.h"

#include <gtest/gtest.h>

TEST(ProgramFolder, IsKeptWithoutATrailingSlash)
{
    const QString previous = ProgramFolder::Path();
    const std::pair<QString, QString> cases[] = {
        {"/opt/zov", "/opt/zov"}, {"/opt/zov/", "/opt/zov"}, {"/", "/"}, {"", ""},
    };
    for (const auto& [given, kept] : cases) {
        ProgramFolder::Set(given);
        EXPECT_EQ(ProgramFolder::Path(), kept) << given.toStdString();
    }
    ProgramFolder::Set(previous);
}
