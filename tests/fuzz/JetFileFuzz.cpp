// A version-1 database ("events.mdb") as the converter's engine reads it: the Jet file copied
// through libmdb into the engine's store, whose tables, columns, indexes and rows are then read
// back. Any input ends in a copy or in an engine error. The reader runs in this process on the
// input's bytes in memory (the program runs it in a child process per file, which would cost
// more than the reading); what the converter then makes of a copy is the converter tests' matter,
// its schema upgrade costing twenty times the reading.
#include "FuzzSupport.h"
#include "converter/JetFile.h"
#include "converter/SqliteStore.h"
#include "runtime/RuntimeError.h"

#include <sqlite3.h>

namespace {
// Steps through every value of the table's rows as the engine's recordsets take them.
void readRows(const dao::Store& store, const QString& table)
{
    const QByteArray sql = "SELECT * FROM \"" + table.toUtf8().replace('"', "\"\"") + '"';
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(store.Db(), sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            (void)sqlite3_column_bytes(statement, i);
    sqlite3_finalize(statement);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    const QString name = Fuzz::File(QStringLiteral("events.mdb"));
    try {
        dao::Store store(name);
        dao::jet::ImportBytes(bytes, name, store);
        for (const QString& table : store.Tables()) {
            (void)store.Columns(table);
            (void)store.Indexes(table);
            readRows(store, table);
        }
    } catch (const RuntimeError&) {
    }
    return 0;
}
