// Memo fields of a version-1 file, and files whose memos would make the reading swell or spin.
#include "converter/JetFile.h"
#include "ErrorOf.h"
#include "JetFixture.h"
#include "TempProgramFolder.h"
#include "converter/DaoEngine.h"
#include "converter/SqliteStore.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dao;
namespace jf = jetfixture;

namespace {

// Jet column type number for a memo, as listed with the other types in JetFixture.h.
constexpr int kMemo = 12;

// Builds a Notes table of memo columns named Memo0, Memo1 and so on. It has no index, so a
// recordset walks it in file order, matching the order of rows.
jf::Table Notes(int memoColumns, const QList<QVariantList>& rows)
{
    jf::Table table{"Notes", {}, {}, rows};
    for (int i = 0; i < memoColumns; ++i)
        table.columns.append({QString("Memo%1").arg(i), kMemo});
    return table;
}

// Reads Memo0 of every row. A Null becomes the text "(Null)", so it stays distinct from an empty
// memo.
QStringList FirstColumn(Database& db)
{
    QStringList texts;
    auto rs = db.OpenRecordset("Notes");
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext())
        texts << (rs->Fields("Memo0").isNull() ? QString("(Null)") : CStr(rs->Fields("Memo0")));
    return texts;
}

TEST(JetFileTest, MemosReadWholeFromTheirRowFromALongValueAndFromAChain)
{
    const QString inRow = "Caf\u00e9 kept in the row";
    const QString whole = QString(1800, 'x') + "\u00e9";
    const QString first = QString(1500, 'a'), second = QString(700, 'b') + "\u00e9";
    for (const bool jet4 : {false, true}) {
        SCOPED_TRACE(jet4 ? "Jet 4" : "Jet 3");
        TempProgramFolder folder;
        const QString path = folder.file("notes.mdb");
        const int unit = jet4 ? 2 : 1; // bytes a character
        // The second column keeps the tools from exporting the Null as an empty line.
        jf::Write(
            path,
            {Notes(2, {{inRow, "1"},
                       {jf::InLongValue("whole"), "2"},
                       {jf::InChain("first", unit * (first.size() + second.size())), "3"},
                       {QVariant(), "4"}})},
            jet4,
            {{"whole", whole, false, ""}, {"first", first, true, "second"}, {"second", second, true, ""}});
        DBEngine engine;
        Database db = engine.OpenDatabase(path);
        EXPECT_EQ(FirstColumn(db), QStringList({inRow, whole, first + second, "(Null)"}));
    }
}

TEST(JetFileTest, MemosThatWouldSwellOrSpinTheReadingMakeTheFileDamaged)
{
    QList<QVariantList> shared, sharedChain;
    QList<jf::LongValue> chain;
    // 200 rows, each with 18 fields pointing at the same long value or at the same chain head. A
    // reader that follows every pointer copies far more than the file holds.
    for (int i = 0; i < 200; ++i) {
        shared.append(QVariantList(18, jf::InLongValue("long")));
        sharedChain.append(QVariantList(18, jf::InChain("link0", 40)));
    }
    // Forty links, each naming the next one. The last link has an empty next, which ends the
    // chain.
    for (int i = 0; i < 40; ++i)
        chain.append(
            {QString("link%1").arg(i), "y", true, i < 39 ? QString("link%1").arg(i + 1) : QString()});
    struct Case
    {
        const char* what;
        jf::Table table;
        QList<jf::LongValue> longValues;
    };
    const QList<Case> cases = {
        // A copy of 7 MB from a file of 60 KB.
        {"fields that all point at one long value",
         Notes(18, shared),
         {{"long", QString(2000, 'x'), false, ""}}},
        // 144,000 long-value rows read from a file with room for 18,000.
        {"fields that all follow one chain through 40 pages", Notes(18, sharedChain), chain},
        // libmdb would read it a byte at a time until the 16 MB that the field claims.
        {"a chain that leads back to its own page",
         Notes(1, {{jf::InChain("loop", 0xFFFFFF)}}),
         {{"loop", "y", true, "loop"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        const QString path = folder.file("events.mdb");
        // WriteDamaged checks only that mdb-tables lists the table, since exporting the rows would
        // follow the damage.
        jf::WriteDamaged(path, {c.table}, c.longValues);
        Store store(path);
        // The direct importer into the Store and the engine must both refuse the file with
        // CannotOpen.
        EXPECT_EQ(ErrorOf([&] { jet::Import(path, store); }), err::CannotOpen);
        DBEngine engine;
        try {
            engine.OpenDatabase(path);
            ADD_FAILURE() << "opened";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::CannotOpen);
            // The engine's message must begin by naming the path in quotes.
            EXPECT_TRUE(e.Description().startsWith("Cannot open database '" + path + "'"))
                << e.Description().toStdString();
        }
    }
}

} // namespace
