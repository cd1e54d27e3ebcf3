#include "ErrorOf.h"
#include "JetFixture.h"
#include "TempProgramFolder.h"
#include "converter/clsOptions.h"
#include "foundation/cSHAREDSettings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace jf = jetfixture;

namespace {

TEST(OptionValuesTest, RowsReadAsTheMappingSays)
{
    struct Case
    {
        Value row;
        std::optional<int16_t> dateStyle;
        std::optional<bool> networked;
        std::optional<bool> noSounds;
    };
    const Case cases[] = {
        {Value("2"), 2, true, true},
        {Value("2.5"), 2, true, true}, // a half to the even neighbour
        {Value("3.5"), 4, true, true},
        {Value(""), 0, false, std::nullopt}, // no number
        {Value("-1"), -1, true, true},
        {Value("1"), 1, true, true},
        {Value("0"), 0, false, false},
        {Value("True"), 0, false, true}, // "True" has no leading number
        {Value("false"), 0, false, false},
        {Value("maybe"), 0, false, std::nullopt},
        {Value::Null(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string text = c.row.isNull() ? "Null" : c.row.asString().toStdString();
        EXPECT_EQ(OptionValues::DateStyle(c.row), c.dateStyle) << text;
        EXPECT_EQ(OptionValues::Networked(c.row), c.networked) << text;
        EXPECT_EQ(OptionValues::NoSounds(c.row), c.noSounds) << text;
    }
    EXPECT_EQ(ErrorOf([] { OptionValues::DateStyle(Value("40000")); }), rterr::Overflow);
}

class OptionsTest : public ::testing::Test
{
protected:
    TempProgramFolder folder;
    dao::DBEngine engine;
};

TEST_F(OptionsTest, DefaultsOfANewOptionsTableBecomeTheSixSettings)
{
    clsOptions v1;
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    EXPECT_TRUE(v1.SharedDBAvailable);
    EXPECT_EQ(v1.SharedDBFilename, "Shared.mdb");
    EXPECT_TRUE(v1.FellBack.isEmpty());

    clsOptions2 v2;
    static_cast<OptionRecord&>(v2) = v1;
    v2.SharedDBFilename = "shared.dat";
    cSHAREDSettings store(cSHAREDSettings::Form::Converter);
    store.sSet("Other", Value("kept"));
    ASSERT_TRUE(v2.SaveOptions(store, folder.file("Zov.ini")));
    // The converter's store lists its names in sorted order.
    EXPECT_EQ(folder.read("Zov.ini").toStdString(),
              "DATESTYLE, 1 \r\nNETWORKED,False\r\nNOSOUNDS,False\r\nOTHER,kept\r\n"
              "OWNER,Not Set\r\nSHAREDDB,shared.dat\r\nWAVFILE,alarm.wav\r\n");
}

TEST_F(OptionsTest, UnreadableRowsTakeTheirDefaultsAndAreNamed)
{
    jf::Write(folder.file("events.mdb"),
              {jf::Events({}), jf::Layers(),
               jf::Options({"Owner", "NoSounds", "Networked"},
                           {{"Owner", QVariant()}, {"NoSounds", "perhaps"}, {"Networked", "-1"}})});
    clsOptions v1;
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    EXPECT_EQ(v1.Owner, "Not Set");
    EXPECT_FALSE(v1.NoSounds);
    EXPECT_TRUE(v1.Networked);
    EXPECT_EQ(v1.FellBack, QStringList({"Owner", "NoSounds"}));
}

TEST_F(OptionsTest, ASharedDatabaseInAMissingFolderIsMarkedUnavailable)
{
    jf::Write(folder.file("events.mdb"), {jf::Events({}), jf::Layers(),
                                          jf::Options({"SharedDB"}, {{"SharedDB", "nowhere/Shared.mdb"}})});
    clsOptions v1;
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    EXPECT_FALSE(v1.SharedDBAvailable);
    EXPECT_EQ(v1.SharedDBFilename, "nowhere/Shared.mdb");
}

} // namespace
