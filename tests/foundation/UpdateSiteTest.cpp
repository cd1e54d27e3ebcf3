#include "foundation/UpdateSite.h"
#include "foundation/cSHAREDSettings.h"

#include <gtest/gtest.h>

namespace {
TEST(UpdateSiteTest, TheSettingIsUsedAsSetWithoutTrailingSlash)
{
    const struct
    {
        const char* setting; // nullptr: unset
        const char* address;
    } cases[] = {
        {nullptr, "https://www.kestrelon.example"},
        {"", "https://www.kestrelon.example"},
        {"http://updates.lan", "http://updates.lan"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {" https://mirror.example/zov// ", "https://mirror.example/zov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        // A fresh settings object for each case, so a value stored by an earlier case cannot reach
        // the unset one.
        cSHAREDSettings settings;
        if (c.setting)
            settings.sSet("UpdateSite", QString::fromLatin1(c.setting));
        EXPECT_EQ(UpdateSite::Address(settings), QString::fromLatin1(c.address));
    }
    EXPECT_TRUE(UpdateSite::DefaultAddress().startsWith("https://"));
}
} // namespace
