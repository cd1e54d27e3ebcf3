/*
 * Checks the parsing and comparing of update version numbers. ExtractVersionFromAppVer splits a
 * dotted text into major, minor and build numbers plus a revision text, and UpdateVersion compares
 * versions and turns them back into text. ExtractVersionFromWebFile reads a version file whose
 * first line is the version and whose second is the package address, filling the version into the
 * address.
 */
#include "net/UpdateVersion.h"
#include "NetTestBase.h"

#include <gtest/gtest.h>

using namespace UpdateVersionText;

namespace {
class UpdateVersionTest : public NetTestBase
{
};

// Parses a text as the running version is read, failing the test if the parse returns false.
UpdateVersion running(const char* text)
{
    UpdateVersion v;
    EXPECT_TRUE(ExtractVersionFromAppVer(QString::fromLatin1(text), v));
    return v;
}

struct Comparison
{
    const char* available;
    bool newer;
    const char* shown; // the version text in upper case, as the label shows it
};

TEST_F(UpdateVersionTest, AvailableVersionsAgainstRunning2_2_33)
{
    // Each row is measured against 2.2.33: a revision on an equal build counts as newer, a lower
    // build stays older whatever its revision, as 2.2.32z shows, and pieces after the third are
    // dropped from the text, as 2.2.34.7.1 shows.
    const Comparison cases[] = {
        {"2.2.34", true, "2.2.34"},     {"2.2.33b", true, "2.2.33B"}, {"2.02.0033", true, "2.2.3333"},
        {"2.2.33", false, "2.2.33"},    {"3.0.0", true, "3.0.0"},     {"2.1.99", false, "2.1.99"},
        {"2.3.0", true, "2.3.0"},       {"1.9.99", false, "1.9.99"},  {"2.2.32z", false, "2.2.32Z"},
        {"2.2.34.7.1", true, "2.2.34"},
    };
    const UpdateVersion current = running("2.2.33");
    for (const Comparison& c : cases) {
        SCOPED_TRACE(c.available);
        UpdateVersion available;
        ASSERT_TRUE(ExtractVersionFromAppVer(QString::fromLatin1(c.available), available));
        EXPECT_EQ(available.IsNewerThan(current), c.newer);
        // Text() is upper-cased here because the label shows revisions in upper case.
        EXPECT_EQ(available.Text().toUpper(), QString::fromLatin1(c.shown));
    }
}

TEST_F(UpdateVersionTest, RevisionsCompareByCharacterCodes)
{
    const UpdateVersion plain = running("2.2.33");
    const UpdateVersion upper = running("2.2.33B");
    // Lowercase "a" has a higher character code than uppercase "B", so 2.2.33a is newer than
    // 2.2.33B even though "a" comes first in the alphabet.
    const UpdateVersion lower = running("2.2.33a");
    EXPECT_TRUE(upper.IsNewerThan(plain));
    EXPECT_TRUE(lower.IsNewerThan(upper));
    EXPECT_FALSE(upper.IsNewerThan(lower));
    // A version is never newer than itself.
    EXPECT_FALSE(plain.IsNewerThan(plain));
}

TEST_F(UpdateVersionTest, BuildPiecesSplitIntoNumberAndRevision)
{
    const struct
    {
        const char* text;
        int major, minor, build;
        const char* revision;
    } cases[] = {
        {"2.2.34b", 2, 2, 34, "b"}, {"2.02.0033", 2, 2, 33, "33"}, {"x.y.z", 0, 0, 0, ""},
        {"2.2.3 4", 2, 2, 34, "4"}, {"1.2.2.5", 1, 2, 2, ""},      {"2.5.7rc1", 2, 5, 7, "rc1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UpdateVersion v = running(c.text);
        EXPECT_EQ(v.Major, c.major);
        EXPECT_EQ(v.Minor, c.minor);
        EXPECT_EQ(v.Build, c.build);
        EXPECT_EQ(v.Revision, QString::fromLatin1(c.revision));
    }
}

TEST_F(UpdateVersionTest, FewerThanThreePiecesLeaveTheVersionAlone)
{
    UpdateVersion v;
    v.Revision = QStringLiteral("kept");
    // With only two pieces the parse returns false and leaves the object untouched, so the
    // revision set beforehand survives.
    EXPECT_FALSE(ExtractVersionFromAppVer(QStringLiteral("2.2"), v));
    EXPECT_EQ(v.Text(), QStringLiteral("0.0.0kept"));
}

TEST_F(UpdateVersionTest, ANumberBeyondSixteenBitsKeepsZeroAndIsLogged)
{
    UpdateVersion v;
    // 99999 is beyond the range of a 16-bit number, so the parse still succeeds but Major keeps
    // zero and the overflow is written to the log with the function's name.
    EXPECT_TRUE(ExtractVersionFromAppVer(QStringLiteral("99999.2.3"), v));
    EXPECT_EQ(v.Major, 0);
    EXPECT_EQ(v.Minor, 2);
    EXPECT_EQ(v.Build, 3);
    EXPECT_TRUE(LogText().contains("Overflow(6)")) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains("ExtractVersionFromAppVer"));
}

TEST_F(UpdateVersionTest, VersionFiles)
{
    const struct
    {
        const char* data;
        bool ok;
        const char* version;
        const char* address;
    } cases[] = {
        {"2.2.34\nhttp://h/p.exe", true, "2.2.34", "http://h/p.exe"},
        {"2.2.34\r\nhttp://h/p.exe\r\n", true, "2.2.34", "http://h/p.exe"},
        {"2.2.34\nhttp://h/p.exe\nanything\nmore", true, "2.2.34", "http://h/p.exe"},
        {"2.2.35\nhttp://h/pkg@@@.exe", true, "2.2.35", "http://h/pkg2235.exe"},
        {"2.2.35b\nhttp://h/pkg@@@.exe?v=@@@", true, "2.2.35b", "http://h/pkg2235b.exe?v=2235b"},
        {"2.2.34", false, "0.0.0", ""},
        {"2.2.34\n", true, "2.2.34", ""},
        {"2.2\nhttp://h/p.exe", false, "0.0.0", "http://h/p.exe"},
        {"", false, "0.0.0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        VersionFile file;
        EXPECT_EQ(ExtractVersionFromWebFile(QString::fromLatin1(c.data), file), c.ok);
        EXPECT_EQ(file.Version.Text(), QString::fromLatin1(c.version));
        EXPECT_EQ(file.ProgURL, QString::fromLatin1(c.address));
    }
}
} // namespace
