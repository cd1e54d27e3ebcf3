#include "net/TransferTexts.h"

#include <gtest/gtest.h>

namespace {
struct RoundCase
{
    double value;
    int decimals;
    const char* english;
    const char* german;
};

TEST(TransferTextsTest, NumbersAreRoundedHalvesToEvenAndWrittenPlainly)
{
    const RoundCase cases[] = {
        {3, 2, "3", "3"},
        {2100 / 1024.0, 2, "2.05", "2,05"},
        {2100 / 1024.0, 0, "2", "2"},
        {0.125, 2, "0.12", "0,12"},
        {0.375, 2, "0.38", "0,38"},
        {2.5, 0, "2", "2"},
        {3.5, 0, "4", "4"},
        {1.10, 2, "1.1", "1,1"},
        {123456.0, 2, "123456", "123456"},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(TransferTexts::Rounded(c.value, c.decimals, QLocale::c()), QLatin1String(c.english))
            << c.value;
        EXPECT_EQ(TransferTexts::Rounded(c.value, c.decimals, QLocale(QLocale::German)),
                  QLatin1String(c.german));
    }
}

TEST(TransferTextsTest, ChunkReports)
{
    auto report = TransferTexts::ChunkReport(1024, 2048, true, TransferTexts::Percent(1024, 2048));
    EXPECT_EQ(report.message, QLatin1String("1 kb of 2 kb (50%)"));
    EXPECT_EQ(report.percent, 50);
    report = TransferTexts::ChunkReport(1024, 2048, false, 50);
    EXPECT_EQ(report.message, QLatin1String("1 kb downloaded"));
    EXPECT_EQ(report.percent, 0);
    report = TransferTexts::ChunkReport(3072, -1, true, 0);
    EXPECT_EQ(report.message, QLatin1String("Downloaded 3kb"));
    EXPECT_EQ(report.percent, 100);
    // Whole chunks are counted, so the count may pass the size.
    EXPECT_EQ(TransferTexts::Percent(3072, 2100), 146);
    EXPECT_EQ(TransferTexts::Completed(3072), QLatin1String("Downloaded 3 kb (100%)"));
    // Fractions are written with the system's decimal separator.
    EXPECT_EQ(TransferTexts::OtherState(2100), QStringLiteral("File Size: 2") +
                                                   QLocale::system().decimalPoint() +
                                                   QStringLiteral("05 kb.  Downloaded 0 kb (0%)"));
    EXPECT_EQ(TransferTexts::OtherState(-1), QLatin1String("Downloaded 0kb"));
}

// A package may be larger than 2 GB: sizes, counts and percentages hold past 2^31 and 2^32 bytes.
TEST(TransferTextsTest, CountsPastTwoAndFourGigabytes)
{
    constexpr qint64 two = qint64(1) << 31;
    constexpr qint64 four = qint64(1) << 32;
    const struct
    {
        const char* header;
        qint64 bytes;
    } lengths[] = {{"2147483647", two - 1},
                   {"2147483648", two},
                   {"4294967296", four},
                   {"4294967296.5", four},
                   {"99999999999999999999999", -1}};
    for (const auto& l : lengths)
        EXPECT_EQ(TransferTexts::ContentLength(QLatin1String(l.header)), l.bytes) << l.header;
    EXPECT_EQ(TransferTexts::Percent(two, four), 50);
    EXPECT_EQ(TransferTexts::Percent(two + 1024, two), 100);
    EXPECT_EQ(TransferTexts::Percent(four, two), 200);
    EXPECT_EQ(TransferTexts::ChunkReport(two, four, true, 50).message,
              QLatin1String("2097152 kb of 4194304 kb (50%)"));
    EXPECT_EQ(TransferTexts::ChunkReport(four + 1024, four, false, 100).message,
              QLatin1String("4194305 kb downloaded"));
    EXPECT_EQ(TransferTexts::ChunkReport(four, -1, true, 0).message, QLatin1String("Downloaded 4194304kb"));
    EXPECT_EQ(TransferTexts::Completed(four), QLatin1String("Downloaded 4194304 kb (100%)"));
    EXPECT_EQ(TransferTexts::OtherState(two), QLatin1String("File Size: 2097152 kb.  Downloaded 0 kb (0%)"));
}

struct FtpCase
{
    const char* address;
    const char* host;
    const char* folder;
    const char* name;
};

TEST(FtpAddressTest, HostFolderAndName)
{
    const FtpCase cases[] = {
        {"FTP.example.com/pub/x.zip", "FTP.example.com", "/pub/", "x.zip"},
        {"ftp://example.com/pub/x.zip", "example.com", "/pub/", "x.zip"},
        {"ftp:\\\\example.com\\pub\\x.zip", "example.com", "/pub/", "x.zip"},
        {"ftp://example.com:2121/x.zip", "example.com:2121", "/", "x.zip"},
        {"ftp://example.com/a b/c d.zip", "example.com", "/a b/", "c d.zip"},
        {"FTP.example.com", "", "", ""},
        {"ftp://example.com", "", "", ""},
        {"ftp:/", "", "", ""},
    };
    for (const FtpCase& c : cases) {
        const FtpAddress a = FtpAddress::Parse(QString::fromLatin1(c.address));
        EXPECT_EQ(a.host, QLatin1String(c.host)) << c.address;
        EXPECT_EQ(a.folder, QLatin1String(c.folder)) << c.address;
        EXPECT_EQ(a.name, QLatin1String(c.name)) << c.address;
    }
    EXPECT_EQ(FtpAddress::Parse(QStringLiteral("ftp://h/a b/c d.zip")).Url(),
              QLatin1String("ftp://h/a%20b/c%20d.zip"));
    EXPECT_EQ(FtpAddress::Parse(QStringLiteral("FTP.h/pub/x.zip")).Url(),
              QLatin1String("ftp://FTP.h/pub/x.zip"));
}

TEST(RedactAddressTest, UserAndPasswordAreLeftOut)
{
    EXPECT_EQ(RedactAddress(QStringLiteral("ftp://me:secret@host/x")), QLatin1String("ftp://host/x"));
    EXPECT_EQ(RedactAddress(QStringLiteral("me:secret@proxy:8080")), QLatin1String("proxy:8080"));
    EXPECT_EQ(RedactAddress(QStringLiteral("http://host/a@b")), QLatin1String("http://host/a@b"));
    EXPECT_EQ(RedactAddress(QStringLiteral("proxy:8080")), QLatin1String("proxy:8080"));
}
} // namespace
