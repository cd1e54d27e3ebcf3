/*
 * Tests the DAO-style engine against real Jet files that the jetfixture helpers write into a
 * temporary program folder. Each test writes a file, opens it through DBEngine, and checks table
 * definitions, recordset walks, Seek, updates and the error numbers raised. Each test gets its own
 * TempProgramFolder and DBEngine from the fixture. Errors are compared by number through ErrorOf,
 * or caught as RuntimeError where the description must also name the file.
 */
#include "converter/DaoEngine.h"
#include "ErrorOf.h"
#include "JetFixture.h"
#include "TempProgramFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dao;
namespace jf = jetfixture;

namespace {

class DaoEngineTest : public ::testing::Test
{
protected:
    // Writes the tables as a Jet 3 file in the temporary folder and returns its full path.
    // jf::Write throws if the generator or the mdbtools check fails, so a bad fixture fails the
    // test before any engine call.
    QString WriteDb(const QString& name, const QList<jf::Table>& tables)
    {
        const QString path = folder.file(name);
        jf::Write(path, tables);
        return path;
    }
    // An Events table whose rows stand in the file out of IDCode order.
    QString Unordered()
    {
        // The IDCodes 000300, 000001 and 000200 are written in that order, so a walk without an
        // index (file order) differs from a walk through the IDCode index. Layers is left empty so
        // a test can use it as an empty table.
        return WriteDb("events.mdb",
                       {jf::Events({jf::EventRow("000300", 1, "c"), jf::EventRow("000001", 3, "a"),
                                    jf::EventRow("000200", 3, "b")}),
                        jf::Layers(false), jf::Options()});
    }

    // Members are destroyed in reverse order, so engine is torn down before the folder holding the
    // files it opened.
    TempProgramFolder folder;
    DBEngine engine;
};

// Starts with MoveFirst on every call, so the same recordset can be walked again after setIndex
// changes its order. MoveFirst on an empty recordset raises NoCurrentRecord, as the Layers case
// shows.
QStringList WalkIds(Recordset& rs)
{
    QStringList ids;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        ids << CStr(rs.Fields("IDCode"));
    return ids;
}

TEST_F(DaoEngineTest, ReadsEveryTableWithItsColumnTypesIndexesRowsAndNulls)
{
    // This row sets text, date and 16-bit fields to Null. Recurring reads false because EventRow
    // sets it only for odd IDs, and 2 is even.
    QVariantMap withNulls = jf::EventRow("000002", 1, "");
    withNulls["Desc"] = QVariant();
    withNulls["DueDate"] = QVariant();
    withNulls["Layer"] = QVariant();
    const QString path = WriteDb(
        "events.mdb", jf::FullDatabase({jf::EventRow("000001", 3, "Caf\u00e9 \u00e9t\u00e9"), withNulls}));

    Database db = engine.OpenDatabase(path);
    EXPECT_EQ(db.TableDefNames(), QStringList({"Events", "Layers", "Options"}));
    // The table is named in lower case here, so the TableDefs lookup must ignore case.
    const QList<Field> fields = db.TableDefs("events").Fields();
    // The 21 columns are kEventColumns of the fixture. Positions 0, 1, 3, 10 and 18 are IDCode,
    // DaysWarning, DueDate, Recurring and DaysLeft in that list.
    ASSERT_EQ(fields.size(), 21);
    EXPECT_EQ(fields[0].Name, "IDCode");
    EXPECT_EQ((std::pair{fields[0].Type, fields[0].Size}), (std::pair{int(dbText), 8}));
    EXPECT_EQ(fields[1].Type, dbInteger);
    EXPECT_EQ(fields[3].Type, dbDate);
    EXPECT_EQ(fields[10].Type, dbBoolean);
    EXPECT_EQ(fields[18].Type, dbLong);
    const QList<Index> indexes = db.TableDefs("Events").Indexes();
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_TRUE(indexes[0].Primary && indexes[0].Unique);
    EXPECT_EQ(indexes[0].Fields, QStringList{"IDCode"});

    auto rs = db.OpenRecordset("Events");
    rs->setIndex("IDCode");
    // With the IDCode index set, MoveFirst lands on 000001 before the row with Nulls.
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("Desc"), Value("Caf\u00e9 \u00e9t\u00e9"));
    EXPECT_EQ(rs->Fields("DueDate"), Value(OleDate(45001))); // the day number itself
    EXPECT_EQ(rs->Fields("DueTime"), Value(OleDate(0.5)));
    EXPECT_EQ(rs->Fields("Recurring"), Value(true));
    // EventRow sets DaysLeft to 40000 + n, which is 40001 for ID 000001. Weekdays is 2 | 8 = 10 in
    // every row.
    EXPECT_EQ(rs->Fields("DaysLeft"), Value(int32_t(40001)));
    EXPECT_EQ(rs->Fields("weekdays"), Value(int16_t(10))); // field names ignore case
    rs->MoveNext();
    EXPECT_TRUE(rs->Fields("Desc").isNull());
    EXPECT_TRUE(rs->Fields("DueDate").isNull());
    EXPECT_TRUE(rs->Fields("Layer").isNull());
    EXPECT_EQ(rs->Fields("Recurring"), Value(false));
}

TEST_F(DaoEngineTest, AJet4FileReadsAsWell)
{
    QVariantMap withNull = jf::EventRow("000002", 1, "");
    withNull["Desc"] = QVariant();
    const QString path = folder.file("events4.mdb");
    // The third argument asks the generator for a Jet 4 file. The description holds a character
    // outside Latin-1 (the euro sign).
    jf::Write(path, jf::FullDatabase({jf::EventRow("000001", 3, "Caf\u00e9 \u20ac"), withNull}), true);
    Database db = engine.OpenDatabase(path);
    EXPECT_EQ(db.TableDefNames(), QStringList({"Events", "Layers", "Options"}));
    // The fixture declares Desc as 80. The JetFile tests count two bytes per character in Jet 4,
    // so the size reported must be in characters.
    EXPECT_EQ(db.TableDefs("Events").Fields()[2].Size, 80); // characters, not bytes
    auto rs = db.OpenRecordset("Events");
    rs->setIndex("IDCode");
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("Desc"), Value("Caf\u00e9 \u20ac"));
    EXPECT_EQ(rs->Fields("DueDate"), Value(OleDate(45001)));
    EXPECT_EQ(rs->Fields("Recurring"), Value(true));
    rs->MoveNext();
    EXPECT_TRUE(rs->Fields("Desc").isNull());
}

TEST_F(DaoEngineTest, TableRecordsetWalksInIndexOrderAndRaises3021PastTheEnd)
{
    Database db = engine.OpenDatabase(Unordered());
    auto rs = db.OpenRecordset("Events");
    // An unindexed table walk returns rows in file order. Setting the index reorders the same
    // recordset.
    EXPECT_EQ(WalkIds(*rs), QStringList({"000300", "000001", "000200"})); // no index: file order
    rs->setIndex("IDCode");
    EXPECT_EQ(WalkIds(*rs), QStringList({"000001", "000200", "000300"}));
    // After WalkIds the recordset sits past the end. Reading a field and moving further both raise
    // NoCurrentRecord.
    EXPECT_EQ(ErrorOf([&] { rs->Fields("IDCode"); }), err::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), err::NoCurrentRecord);

    auto layers = db.OpenRecordset("Layers");
    EXPECT_EQ(ErrorOf([&] { layers->MoveFirst(); }), err::NoCurrentRecord); // empty table
    // Events carries only the IDCode index, so naming Desc raises NotAnIndex.
    EXPECT_EQ(ErrorOf([&] { rs->setIndex("Desc"); }), err::NotAnIndex);
}

TEST_F(DaoEngineTest, SeekFindsTheRowOrSetsNoMatch)
{
    Database db = engine.OpenDatabase(Unordered());
    auto rs = db.OpenRecordset("Events");
    // Seek needs a current index. Before setIndex it raises NoCurrentIndex instead of searching.
    EXPECT_EQ(ErrorOf([&] { rs->Seek("=", Value("000200")); }), err::NoCurrentIndex);
    rs->setIndex("IDCode");
    rs->Seek("=", Value("000200"));
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("Desc"), Value("b"));
    rs->MoveNext(); // a walk goes on from the row found
    EXPECT_EQ(rs->Fields("IDCode"), Value("000300"));
    // A failed Seek sets NoMatch and leaves no current record, so the next field read raises.
    rs->Seek("=", Value("000999"));
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(ErrorOf([&] { rs->Fields("Desc"); }), err::NoCurrentRecord);

    auto options = db.OpenRecordset("Options");
    // Options is indexed on Title. The fixture's default row is titled "Owner" with the value "Not
    // Set".
    options->setIndex("Title");
    options->Seek("=", Value("OWNER")); // texts compare without regard to case
    EXPECT_EQ(options->Fields("Value"), Value("Not Set"));
}

TEST_F(DaoEngineTest, UpdateOfADuplicateKeyRaises3022AndAddsNothing)
{
    Database db = engine.OpenDatabase(Unordered());
    auto rs = db.OpenRecordset("Events");
    rs->setIndex("IDCode");
    // The new row sets only IDCode, to a key already present. Update must raise DuplicateKey, and
    // a second recordset must still count three rows.
    rs->AddNew();
    rs->SetField("IDCode", Value("000001"));
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), err::DuplicateKey);
    auto check = db.OpenRecordset("Events");
    EXPECT_EQ(WalkIds(*check).size(), 3);

    // A fresh key with only Desc set. After Update, Seek finds the row and the unset DueDate reads
    // back Null.
    rs->AddNew();
    rs->SetField("IDCode", Value("000002"));
    rs->SetField("Desc", Value("new"));
    rs->Update();
    rs->Seek("=", Value("000002"));
    EXPECT_EQ(rs->Fields("Desc"), Value("new"));
    EXPECT_TRUE(rs->Fields("DueDate").isNull());
    // IDCode is Text(8), so the nine-character value raises FieldTooSmall in SetField itself,
    // before any Update.
    EXPECT_EQ(ErrorOf([&] { rs->Edit(), rs->SetField("IDCode", Value("123456789")); }), err::FieldTooSmall);
}

TEST_F(DaoEngineTest, RecreatingWhatExistsRaisesTheEnginesNumbers)
{
    const QString path = Unordered();
    struct Case
    {
        const char* what;
        std::function<void(Database&)> run;
        int number;
    };
    // Each case repeats something the Unordered file already has: the file itself, a table, a
    // field, an index name, a primary key, or an index on IDCode. The names EVENTS and desc differ
    // from the stored ones only in case. The last case asks for a table that does not exist.
    const Case cases[] = {
        {"database file", [&](Database&) { engine.CreateDatabase(path); }, err::DatabaseExists},
        {"table", [](Database& db) { db.Execute("CREATE TABLE EVENTS (IDCode Text(8));"); },
         err::TableExists},
        {"field",
         [](Database& db) {
             TableDef t = db.TableDefs("Events");
             t.AppendField(t.CreateField("desc", dbText, 80));
         },
         err::FieldExists},
        {"index name",
         [](Database& db) {
             TableDef t = db.TableDefs("Events");
             Index i = t.CreateIndex("IDCode");
             i.AppendField("Desc");
             t.AppendIndex(i);
         },
         err::IndexNameExists},
        {"primary key",
         [](Database& db) {
             TableDef t = db.TableDefs("Events");
             Index i = t.CreateIndex("Second");
             i.AppendField("Desc");
             i.Primary = true;
             t.AppendIndex(i);
         },
         err::PrimaryKeyExists},
        {"index on the same field",
         [](Database& db) {
             TableDef t = db.TableDefs("Events");
             Index i = t.CreateIndex("Other");
             i.AppendField("IDCode");
             t.AppendIndex(i);
         },
         err::IndexExists},
        {"unknown table", [](Database& db) { db.TableDefs("Nothing"); }, err::ItemNotFound},
    };
    // All cases run in the listed order against this one open database.
    Database db = engine.OpenDatabase(path);
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { c.run(db); }), c.number) << c.what;
}

TEST_F(DaoEngineTest, ACreatedDatabaseIsFoundByLaterOpensAndNeverWritten)
{
    const QString path = folder.file("Shared.mdb");
    {
        // The block closes the created database before it is opened again under another spelling
        // of its name.
        Database db = engine.CreateDatabase(path);
        db.Execute("CREATE TABLE Layers (Num Integer);");
    }
    // The name differs from the created one only in case, yet the engine finds the database.
    Database again = engine.OpenDatabase(folder.file("shared.MDB"));
    EXPECT_EQ(again.TableDefNames(), QStringList{"Layers"});
    EXPECT_EQ(again.TableDefs("Layers").Fields()[0].Type, dbLong); // Jet SQL's Integer is 32 bits
    // No file exists at the created path, yet the database reopens, so it is kept by the engine
    // rather than written to disk.
    EXPECT_FALSE(QFile::exists(path));
    // A third spelling of the same name is still taken as the existing database.
    EXPECT_EQ(ErrorOf([&] { engine.CreateDatabase(folder.file("SHARED.mdb")); }), err::DatabaseExists);
}

TEST_F(DaoEngineTest, AFileIsFoundByANameThatDiffersOnlyInCase)
{
    jf::Write(folder.file("EVENTS.MDB"), jf::FullDatabase({jf::EventRow("000001", 1, "x")}));
    Database db = engine.OpenDatabase(folder.file("events.mdb"));
    // Name() reports the path as it exists on disk, not the spelling that was asked for.
    EXPECT_EQ(db.Name(), folder.file("EVENTS.MDB"));
}

TEST_F(DaoEngineTest, FilesThatCannotBeReadGiveClearErrorsNamingThem)
{
    const QString good = WriteDb("good.mdb", jf::FullDatabase({jf::EventRow("000001", 1, "x")}));
    const QByteArray bytes = folder.read("good.mdb");
    folder.write("text.mdb", "This is not a database at all, only a text file that is long enough.\r\n");
    folder.write("empty.mdb", "");
    // Both cut copies keep the start of a real file, so they are expected to fail as CannotOpen.
    // The text file and the empty file fail as UnrecognizedFormat instead.
    folder.write("cut.mdb", bytes.left(bytes.size() / 2 + 100));
    folder.write("short.mdb", bytes.left(bytes.size() - 2048)); // the last data page is missing
    struct Case
    {
        QString name;
        int number;
    };
    const Case cases[] = {
        {"text.mdb", err::UnrecognizedFormat}, {"empty.mdb", err::UnrecognizedFormat},
        {"cut.mdb", err::CannotOpen},          {"short.mdb", err::CannotOpen},
        {"missing.mdb", err::FileNotFound},    {"no/folder/events.mdb", err::NotValidPath},
    };
    for (const Case& c : cases) {
        try {
            engine.OpenDatabase(folder.file(c.name));
            ADD_FAILURE() << c.name.toStdString() << " opened";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number) << c.name.toStdString();
            // Every description must contain the full path asked for, even for the missing file
            // and the path through folders that do not exist.
            EXPECT_TRUE(e.Description().contains(folder.file(c.name))) << e.Description().toStdString();
        }
    }
}

TEST_F(DaoEngineTest, ReadsAnEventsTableSpreadOverManyPages)
{
    QList<QVariantMap> rows;
    // IDs 600 down to 1 are written in descending order, so the index walk must reverse the file
    // order.
    for (int n = 600; n >= 1; --n)
        rows.append(
            jf::EventRow(QString("%1").arg(n, 6, 10, QChar('0')), n % 7, QString("Event %1 \u00e9").arg(n)));
    const QString path = WriteDb("events.mdb", jf::FullDatabase(rows));
    // The file must exceed 40 pages of 2048 bytes, so the rows span many data pages.
    ASSERT_GT(QFile(path).size(), 40 * 2048);
    Database db = engine.OpenDatabase(path);
    auto rs = db.OpenRecordset("Events");
    rs->setIndex("IDCode");
    const QStringList ids = WalkIds(*rs);
    ASSERT_EQ(ids.size(), 600);
    EXPECT_EQ(ids.first(), "000001");
    EXPECT_EQ(ids.last(), "000600");
    rs->Seek("=", Value("000417"));
    EXPECT_EQ(rs->Fields("Desc"), Value("Event 417 \u00e9"));
}

} // namespace
