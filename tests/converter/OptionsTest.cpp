/*
 * Tests reading and writing of program options. OptionValues maps one Options row to a date style
 * or a flag. clsOptions loads and saves the version-1 Options table through the DAO engine.
 * clsOptions2 saves and loads the version-2 settings file through cSHAREDSettings. Values pass
 * from a loaded version-1 record to a version-2 one by assigning the shared OptionRecord base,
 * after which the shared database name is set for the new format.
 */
#include "ErrorOf.h"
#include "JetFixture.h"
#include "TempProgramFolder.h"
#include "converter/clsOptions.h"
#include "foundation/cSHAREDSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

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
    // Text is read by its leading number, so "2.5" gives 2 and "3.5" gives 4. Networked is true
    // for any non-zero number and false otherwise. NoSounds also accepts the words true and false
    // in any case, and gives no value for text it cannot read. Null gives no value for any of the
    // three.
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
    // 40000 does not fit a 16-bit date style, so the reading raises Overflow instead of
    // truncating.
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
    // No events.mdb is written by this test, so the loaded values are the defaults and nothing is
    // listed as fallen back.
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    EXPECT_TRUE(v1.SharedDBAvailable);
    EXPECT_EQ(v1.SharedDBFilename, "Shared.mdb");
    EXPECT_TRUE(v1.FellBack.isEmpty());

    clsOptions2 v2;
    // Assigning through the OptionRecord base copies only the shared settings. The shared database
    // name is set for the new format afterwards.
    static_cast<OptionRecord&>(v2) = v1;
    v2.SharedDBFilename = "shared.dat";
    cSHAREDSettings store(cSHAREDSettings::Form::Converter);
    // An entry outside the options, which the expected file shows is kept through the save.
    store.sSet("Other", Value("kept"));
    ASSERT_TRUE(v2.SaveOptions(store, folder.file("Zov.ini")));
    // The converter's store lists its names in sorted order.
    EXPECT_EQ(folder.read("Zov.ini").toStdString(),
              "DATESTYLE, 1 \r\nNETWORKED,False\r\nNOSOUNDS,False\r\nOTHER,kept\r\n"
              "OWNER,Not Set\r\nSHAREDDB,shared.dat\r\nWAVFILE,alarm.wav\r\n");
}

TEST_F(OptionsTest, UnreadableRowsTakeTheirDefaultsAndAreNamed)
{
    // The Owner, NoSounds and Networked rows are replaced by Null, "perhaps" and "-1". The first
    // two cannot be read, so they take their defaults and are named in FellBack. "-1" reads as
    // true.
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

// The SharedDB row names its database as the version-1 program found it: a relative name
// against the input folder (not the current one), in any letter case.
TEST_F(OptionsTest, TheSharedDatabaseIsFoundInTheInputFolderInAnyCase)
{
    jf::Write(folder.file("events.mdb"),
              {jf::Events({}), jf::Layers(), jf::Options({"SharedDB"}, {{"SharedDB", "TEAM.MDB"}})});
    jf::Write(folder.file("team.mdb"), {jf::Events({jf::EventRow("000042", 0, "team")})});
    const QByteArray before = folder.read("team.mdb");
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The current directory is moved elsewhere, so a name resolved against it would miss. It is
    // restored right after loading.
    QDir::setCurrent(elsewhere.path());
    clsOptions v1;
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    QDir::setCurrent(previous);
    EXPECT_TRUE(v1.SharedDBAvailable);
    // The existing file was upgraded (on its copy), not a new database made beside it.
    dao::Database team = engine.OpenDatabase(folder.file("team.mdb"));
    EXPECT_EQ(team.TableDefNames(), QStringList({"Events", "Layers", "Options"}));
    EXPECT_EQ(folder.read("team.mdb"), before);
    // No TEAM.MDB exists in the other directory, which confirms the name was resolved against the
    // input folder.
    EXPECT_EQ(ErrorOf([&] { engine.OpenDatabase(elsewhere.filePath("TEAM.MDB")); }), dao::err::FileNotFound);
}

// The two members nothing in the conversion calls: the version-1 record written back to its
// table, the version-2 record read back from its settings file.
TEST_F(OptionsTest, EachRecordReadsBackWhatItsOtherDirectionWrote)
{
    jf::Write(folder.file("events.mdb"), {jf::Events({}), jf::Layers(), jf::Options()});
    const QByteArray before = folder.read("events.mdb");
    clsOptions v1;
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    v1.Owner = "Anna";
    v1.DateStyle = 3;
    v1.NoSounds = true;
    // Saving writes through the engine. A new load sees the saved values, while the bytes of
    // events.mdb on disk stay unchanged.
    v1.SaveOptions(folder.file("events.mdb"), engine);
    clsOptions again;
    again.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    EXPECT_EQ((std::tuple{again.Owner, again.DateStyle, again.NoSounds, again.Networked}),
              (std::tuple{QString("Anna"), int16_t(3), true, false}));
    EXPECT_EQ(folder.read("events.mdb"), before);

    clsOptions2 v2;
    cSHAREDSettings store(cSHAREDSettings::Form::Converter);
    // A missing settings file gives the version-2 defaults, with file names made absolute against
    // the program folder.
    v2.LoadOptions(store, folder.file("missing.ini"), folder.path());
    EXPECT_EQ(
        (std::tuple{v2.SharedDBFilename, v2.Owner, v2.DateStyle, v2.Networked, v2.WavFile, v2.NoSounds}),
        (std::tuple{folder.file("Shared.dat"), QString("Not Set"), int16_t(1), false,
                    folder.file("alarm.wav"), false}));
    // The reloaded version-1 values are copied in and saved. They are then read back through a
    // fresh store, so the values come from the file and not from the store that wrote it.
    static_cast<OptionRecord&>(v2) = again;
    v2.SharedDBFilename = "shared.dat";
    ASSERT_TRUE(v2.SaveOptions(store, folder.file("Zov.ini")));
    clsOptions2 back;
    cSHAREDSettings fresh(cSHAREDSettings::Form::Converter);
    back.LoadOptions(fresh, folder.file("Zov.ini"), folder.path());
    EXPECT_EQ((std::tuple{back.SharedDBFilename, back.Owner, back.DateStyle, back.NoSounds, back.WavFile}),
              (std::tuple{QString("shared.dat"), QString("Anna"), int16_t(3), true, QString("alarm.wav")}));
    EXPECT_TRUE(back.SharedDBAvailable);
}

TEST_F(OptionsTest, ASharedDatabaseInAMissingFolderIsMarkedUnavailable)
{
    // A relative path into a folder that does not exist. The name is kept as written, and the
    // database is marked unavailable.
    jf::Write(folder.file("events.mdb"), {jf::Events({}), jf::Layers(),
                                          jf::Options({"SharedDB"}, {{"SharedDB", "nowhere/Shared.mdb"}})});
    clsOptions v1;
    v1.LoadOptions(folder.file("events.mdb"), folder.path(), engine);
    EXPECT_FALSE(v1.SharedDBAvailable);
    EXPECT_EQ(v1.SharedDBFilename, "nowhere/Shared.mdb");
}

} // namespace
