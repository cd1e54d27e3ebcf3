/*
 * Checks clsDB, which reads and changes version-1 Jet databases through a dao::DBEngine, against
 * files built by the jetfixture writer in a temporary folder. CreateDB must add whatever tables,
 * columns and option rows an older file lacks and keep the values it has. It does this in the
 * engine's copy only, so the file's bytes never change. Contents renders a database as one string
 * through a second clsDB on the same engine, and kDefaults is that string for a new layout. Other
 * tests cover reads with their conversions and Null counting, error numbers with their routine
 * trace, and which reads leave a connection open.
 */
#include "converter/clsDB.h"
#include "ErrorOf.h"
#include "JetFixture.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace jf = jetfixture;

namespace {

class clsDBTest : public ::testing::Test
{
protected:
    QString WriteDb(const QList<jf::Table>& tables, const QString& name = "events.mdb")
    {
        const QString path = folder.file(name);
        jf::Write(path, tables);
        return path;
    }
    QStringList Ids(const Collection<clsEventProperties>& events)
    {
        QStringList ids;
        for (const clsEventProperties& e : events)
            ids << e.IDCode();
        return ids;
    }
    // What a database holds, as text: layer titles, option values and event IDs.
    QString Contents(const QString& path)
    {
        // A second clsDB on the shared engine sees the copy the engine holds for this path,
        // including what CreateDB made.
        clsDB db(engine);
        db.SetDbName(path);
        QString s;
        // Layer titles 0 to 7 come first, then six options in a fixed order, then the event IDs,
        // all separated by |.
        for (int16_t n = 0; n <= 7; ++n)
            s += db.LoadLayer(n) + "|";
        for (const char* title : {"SharedDB", "Owner", "DateStyle", "WavFile", "Networked", "NoSounds"})
            s += CStr(db.LoadOption(title)) + "|";
        return s + Ids(db.LoadAllEvents()).join(",");
    }

    TempProgramFolder folder;
    dao::DBEngine engine;
};

// Eight layer titles, then SharedDB, Owner, DateStyle, WavFile, Networked and NoSounds as a new
// layout holds them, with no events after the last |.
const QString kDefaults = "Shared|Layer 1|Layer 2|Layer 3|Layer 4|Layer 5|Layer 6|All Layers|"
                          "Shared.mdb|Not Set|1|alarm.wav|False|False|";

TEST_F(clsDBTest, CreateDBMakesTheWholeLayoutInMemoryForAMissingFile)
{
    clsDB db(engine);
    db.SetDbName(folder.file("events.mdb"));
    db.CreateDB();
    EXPECT_EQ(Contents(folder.file("events.mdb")), kDefaults);
    EXPECT_FALSE(QFile::exists(folder.file("events.mdb"))); // nothing is written
    dao::Database check = engine.OpenDatabase(folder.file("events.mdb"));
    // A new Events table has 21 columns, and the second Options column is 80 characters wide.
    EXPECT_EQ(check.TableDefs("Events").Fields().size(), 21);
    EXPECT_EQ(check.TableDefs("Options").Fields()[1].Size, 80);
}

TEST_F(clsDBTest, CreateDBLeavesAFullFileAsItWasWithoutError)
{
    const QString path = WriteDb({jf::Events({jf::EventRow("000007", 2, "x")}), jf::Layers(),
                                  jf::Options({"Owner"}, {{"Owner", "Anna"}})});
    const QByteArray before = folder.read("events.mdb");
    clsDB db(engine);
    db.SetDbName(path);
    EXPECT_EQ(ErrorOf([&] { db.CreateDB(); }), 0);
    // A second call on a complete file also raises nothing.
    EXPECT_EQ(ErrorOf([&] { db.CreateDB(); }), 0);
    // Owner Anna replaces the default Not Set, and the file's one event follows.
    EXPECT_EQ(Contents(path), QString(kDefaults).replace("Not Set", "Anna") + "000007");
    EXPECT_EQ(folder.read("events.mdb"), before);
}

TEST_F(clsDBTest, CreateDBGivesAnOlderFileWhatItLacksAndKeepsItsValues)
{
    struct Case
    {
        const char* what;
        QList<jf::Table> tables;
        QString contents;
    };
    const auto event = jf::EventRow("000005", 1, "old");
    // Each case takes something away: a column, an option row, the Layers rows, or two tables
    // together with two Events columns. Missing parts get the defaults, while values present stay
    // as they were.
    const Case cases[] = {
        {"no NextDueDate column",
         {jf::Events({event}, {"NextDueDate"}), jf::Layers(), jf::Options()},
         kDefaults + "000005"},
        {"no WavFile row",
         {jf::Events({}), jf::Layers(), jf::Options({"WavFile", "Owner"}, {{"Owner", "Bo"}})},
         QString(kDefaults).replace("Not Set", "Bo")},
        {"empty Layers table", {jf::Events({event}), jf::Layers(false), jf::Options()}, kDefaults + "000005"},
        {"no Layers and Options tables", {jf::Events({event}, {"Layer", "Owner"})}, kDefaults + "000005"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = WriteDb(c.tables, QString("old%1.mdb").arg(++n));
        const QByteArray before = folder.read(QString("old%1.mdb").arg(n));
        clsDB db(engine);
        db.SetDbName(path);
        EXPECT_EQ(ErrorOf([&] { db.CreateDB(); }), 0) << c.what;
        EXPECT_EQ(Contents(path), c.contents) << c.what;
        dao::Database check = engine.OpenDatabase(path);
        EXPECT_EQ(check.TableDefs("Events").Fields().size(), 21) << c.what;
        // Nothing CreateDB added reaches the file.
        EXPECT_EQ(folder.read(QString("old%1.mdb").arg(n)), before) << c.what;
    }
}

TEST_F(clsDBTest, ANullEventColumnReadsAsANewRecordsValueAndIsCounted)
{
    QVariantMap row = jf::EventRow("000004", 2, "d");
    row["Desc"] = QVariant();
    row["DaysLeft"] = QVariant();
    // The Events table is written without NextDueDate, so the old row holds Null there once
    // CreateDB adds the column.
    const QString path = WriteDb({jf::Events({row}, {"NextDueDate"}), jf::Layers(), jf::Options()});
    clsDB db(engine);
    db.SetDbName(path);
    db.CreateDB(); // adds NextDueDate: Null in the old row
    const auto events = db.LoadAllEvents();
    ASSERT_EQ(events.Count(), 1);
    // Null reads as empty text, 0 and date 0. Desc, DaysLeft and NextDueDate make up the 3
    // counted, and Layer keeps its value. The collection counts from 1.
    EXPECT_EQ(events[1].Desc(), "");
    EXPECT_EQ(events[1].DaysLeft(), 0);
    EXPECT_EQ(events[1].NextDueDate(), OleDate(0));
    EXPECT_EQ(events[1].Layer(), 2);
    EXPECT_EQ(db.NullValuesRead(), 3);
}

TEST_F(clsDBTest, AFailingStepExtendsTheEngineTextWithItsRoutine)
{
    // Four zero bytes, the Jet header text, then zeros up to 5000 bytes: a file that starts like a
    // database but fails to open.
    folder.write("damaged.mdb",
                 QByteArray("Standard Jet DB").prepend(QByteArray(4, '\0')).leftJustified(5000, '\0'));
    struct Case
    {
        QString name;
        int number;
        QString source;
        QString ending;
    };
    // A missing folder fails in CreateDatabase, and the damaged file fails in CreateEventTable.
    // Each description must end with the routine and name the file.
    const Case cases[] = {
        {"missing/events.mdb", dao::err::NotValidPath, "CreateDatabase", " <- 'clsDB.CreateDatabase'"},
        {"damaged.mdb", dao::err::CannotOpen, "CreateEventTable", " <- 'clsDB.CreateEventTable'"},
    };
    for (const Case& c : cases) {
        clsDB db(engine);
        db.SetDbName(folder.file(c.name));
        try {
            db.CreateDB();
            ADD_FAILURE() << c.name.toStdString();
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Source(), c.source);
            EXPECT_TRUE(e.Description().endsWith(c.ending)) << e.Description().toStdString();
            EXPECT_TRUE(e.Description().contains(folder.file(c.name))) << e.Description().toStdString();
        }
    }
}

TEST(clsDBTrace, TheUsersTextLeavesOutTheRoutinesTheErrorPassed)
{
    const struct
    {
        QString description;
        QString shown;
    } cases[] = {
        {"Cannot open database '/a/events.mdb' <- 'clsDB.CreateEventTable'",
         "Cannot open database '/a/events.mdb'"},
        {"Field exists <- 'clsDB.CreateField' <- 'clsDB.CreateEventTable'", "Field exists"},
        {"LoadOption<-Item not found in this collection.", "Item not found in this collection."},
        {"ExecuteSQL<-Syntax error in 'a <- b' <- 'clsDB.CreateOptionsTable'", "Syntax error in 'a <- b'"},
        {"Disk full", "Disk full"},
    };
    // Trailing " <- 'clsDB.X'" parts and a leading Name<- prefix are removed. An arrow inside the
    // message itself, as in 'a <- b', stays.
    for (const auto& c : cases)
        EXPECT_EQ(WithoutRoutineTrace(c.description), c.shown);
}

TEST_F(clsDBTest, LoadEventsByLayerGivesTheLayersEventsInIDCodeOrderKeyedByIDCode)
{
    const QString path =
        WriteDb(jf::FullDatabase({jf::EventRow("000300", 3, "c"), jf::EventRow("000010", 7, "a"),
                                  jf::EventRow("000200", 3, "b"), jf::EventRow("000100", 1, "d")}));
    clsDB db(engine);
    db.SetDbName(path);
    const auto all = db.LoadAllEvents();
    // Rows come back in IDCode order whatever order they were written in, and the collection is
    // keyed by IDCode.
    EXPECT_EQ(Ids(all), QStringList({"000010", "000100", "000200", "000300"}));
    EXPECT_EQ(all.Item("000200").Desc(), "b");
    EXPECT_EQ(engine.OpenConnections(), 0); // the walk closes its connection
    // Layer 3 holds 000300 and 000200, while 000010 is on layer 7 and is left out.
    EXPECT_EQ(Ids(db.LoadEventsByLayer(Value(int16_t(3)))), QStringList({"000200", "000300"}));
    EXPECT_EQ(Ids(db.LoadEventsByLayer(Value(int16_t(5)))), QStringList());
    EXPECT_EQ(db.LoadOption("Owner"), Value("Not Set"));
    EXPECT_EQ(engine.OpenConnections(), 1); // option reads keep theirs
}

TEST_F(clsDBTest, ReadEventCopiesAll21ColumnsWithTheirConversions)
{
    QVariantMap row = jf::EventRow("000123", 4, "Caf\u00e9");
    row["DueDate"] = 45100.75; // a date with a time keeps its date part
    const QString path = WriteDb(jf::FullDatabase({row}));
    clsDB db(engine);
    db.SetDbName(path);
    const clsEventProperties e = db.ReadEvent("000123");
    EXPECT_EQ(e.IDCode(), "000123");
    EXPECT_EQ(e.Desc(), "Caf\u00e9");
    EXPECT_EQ(e.Owner(), "Single");
    // 45100.75 keeps only its date part, 45100.
    EXPECT_EQ(e.DueDate(), OleDate(45100));
    EXPECT_EQ(e.DueTime(), OleDate(0.5));
    EXPECT_EQ(e.AlarmTime(), OleDate(0.375));
    EXPECT_EQ(e.NextDueDate(), OleDate(45124));
    EXPECT_EQ(e.StartDate(), OleDate(44900));
    EXPECT_EQ(e.DaysWarning(), 3);
    EXPECT_EQ(e.MinutesWarning(), 15);
    // The fixture derives each number from the ID, for example 123 % 6 = 3 and 123 % 28 + 1 = 12.
    EXPECT_EQ(e.RecurrenceType(), 123 % 6);
    EXPECT_EQ(e.WeekDays(), 10);
    EXPECT_TRUE(e.Recurring());
    EXPECT_TRUE(e.AlarmSet());
    EXPECT_EQ(e.DayOfMonth(), 123 % 28 + 1);
    EXPECT_EQ(e.DayOfWeek(), 123 % 7 + 1);
    EXPECT_EQ(e.Daynumber(), 123 % 4 + 1);
    EXPECT_EQ(e.MonthNumber(), 123 % 12 + 1);
    EXPECT_EQ(e.Period(), 123 % 5 + 1);
    EXPECT_EQ(e.DaysLeft(), 40123);
    EXPECT_EQ(e.Layer(), 4);
}

TEST_F(clsDBTest, MissingRowsAndNamesRaiseTheirErrors)
{
    const QString path = WriteDb({jf::Events({jf::EventRow("000001", 1, "a")}), jf::Layers(false),
                                  jf::Options({}, {{"Empty", QVariant()}})});
    clsDB db(engine);
    db.SetDbName(path);
    try {
        // A missing ID raises 23002 rather than returning a position.
        db.SeekRecord("000999");
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 23002);
        EXPECT_EQ(e.Description(), "000999 not found");
        EXPECT_EQ(e.Source(), "clsDB <- SeekRecord");
    }
    // An option name with no row gives empty text, not an error, and a Null value reads as Null.
    EXPECT_EQ(db.LoadOption("Missing"), Value(QString()));
    EXPECT_TRUE(db.LoadOption("Empty").isNull());
    try {
        // The Layers table is empty here, so reading a layer finds no current record.
        db.LoadLayer(3);
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), dao::err::NoCurrentRecord);
        EXPECT_EQ(e.Source(), "LoadLayer");
        EXPECT_TRUE(e.Description().startsWith("LoadLayer<-"));
    }

    // A clsDB that was never given a file name: each of these entry points must raise 13002.
    clsDB unnamed(engine);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"CreateDB", [&] { unnamed.CreateDB(); }},
        {"LoadAllEvents", [&] { unnamed.LoadAllEvents(); }},
        {"LoadOption", [&] { unnamed.LoadOption("Owner"); }},
        {"SeekRecord", [&] { unnamed.SeekRecord("000001"); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 13002) << name;
            EXPECT_TRUE(e.Description().endsWith("No database filename")) << name;
        }
    }
}

TEST_F(clsDBTest, AnEmptyEventsTableGivesNoEvents)
{
    clsDB db(engine);
    db.SetDbName(WriteDb({jf::Events({}), jf::Layers(), jf::Options()}));
    EXPECT_EQ(db.LoadAllEvents().Count(), 0);
}

TEST_F(clsDBTest, RecordsAreAddedSavedAndDeletedOnTheCopyOnly)
{
    const QString path = WriteDb(jf::FullDatabase({jf::EventRow("000001", 1, "a")}));
    const QByteArray before = folder.read("events.mdb");
    clsDB db(engine);
    db.SetDbName(path);
    clsEventProperties fresh;
    fresh.setDesc("new one");
    fresh.setLayer(5);
    // fresh has no ID, so SaveRecord gives it six characters and writes them back into it.
    db.SaveRecord(fresh);
    EXPECT_EQ(fresh.IDCode().size(), 6);
    EXPECT_EQ(db.ReadEvent(fresh.IDCode()).Desc(), "new one");
    db.SaveOption("Owner", Value("Cleo"));
    db.SaveLayer(0, "Common");
    EXPECT_EQ(db.LoadLayer(0), "Common");
    EXPECT_EQ(db.LoadOption("Owner"), Value("Cleo"));
    db.DeleteRecord("000001");
    EXPECT_EQ(Ids(db.LoadAllEvents()), QStringList{fresh.IDCode()});
    // Every change above, the delete included, lived in the engine's copy, and the file's bytes
    // are unchanged.
    EXPECT_EQ(folder.read("events.mdb"), before);
}

} // namespace
