#include "net/TransferLimits.h"
#include "NetTestBase.h"

namespace {
class TransferLimitsTest : public NetTestBase
{
};

// The package's cap is the setting UpdatePackageLimitMB, 512 MB when it says no positive number.
TEST_F(TransferLimitsTest, ThePackageCapComesFromTheSetting)
{
    constexpr qint64 MB = 1024 * 1024;
    const struct
    {
        const char* value; // null: unset
        qint64 bytes;
    } cases[] = {{nullptr, 512 * MB}, {"2", 2 * MB}, {"0", 512 * MB}, {"-5", 512 * MB}, {"many", 512 * MB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            settings.sSet(QStringLiteral("UpdatePackageLimitMB"), QString::fromLatin1(c.value));
        EXPECT_EQ(TransferLimits::Package(settings).maxBytes, c.bytes);
    }
    EXPECT_EQ(TransferLimits::Text().maxBytes, MB);
    EXPECT_EQ(TransferLimits::Signature().maxBytes, 4096);
}
} // namespace
