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
        const char* host;
    } cases[] = {
        {nullptr, "https://www.kestrelon.example", "www.kestrelon.example"},
        {"", "https://www.kestrelon.example", "www.kestrelon.example"},
        {"http://updates.lan", "http://updates.lan", "updates.lan"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", "127.0.0.1"},
        {" https://mirror.example/zov// ", "https://mirror.example/zov", "mirror.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        cSHAREDSettings settings;
        if (c.setting)
            settings.sSet("UpdateSite", QString::fromLatin1(c.setting));
        EXPECT_EQ(UpdateSite::Address(settings), QString::fromLatin1(c.address));
        EXPECT_EQ(UpdateSite::Host(settings), QString::fromLatin1(c.host));
    }
    EXPECT_TRUE(UpdateSite::DefaultAddress().startsWith("https://"));
}
} // namespace
