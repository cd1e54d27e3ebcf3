// The version-1 layout and its upgrade: clsDB.CreateDB and its private routines.
#include "clsDB.h"

#include "runtime/RuntimeError.h"

#include <initializer_list>

namespace {

using dao::dbBoolean;
using dao::dbDate;
using dao::dbInteger;
using dao::dbLong;
using dao::dbText;

// The Events columns after IDCode, in the order of the layout, with their text sizes.
const std::vector<std::pair<QString, int>> kEventFields = {
    {QStringLiteral("DaysWarning"), dbInteger}, {QStringLiteral("Desc"), dbText},
    {QStringLiteral("DueDate"), dbDate},        {QStringLiteral("DueTime"), dbDate},
    {QStringLiteral("AlarmTime"), dbDate},      {QStringLiteral("MinutesWarning"), dbInteger},
    {QStringLiteral("NextDueDate"), dbDate},    {QStringLiteral("RecurrenceType"), dbInteger},
    {QStringLiteral("Weekdays"), dbInteger},    {QStringLiteral("Recurring"), dbBoolean},
    {QStringLiteral("DayOfMonth"), dbInteger},  {QStringLiteral("DayOfWeek"), dbInteger},
    {QStringLiteral("DayNumber"), dbInteger},   {QStringLiteral("MonthNumber"), dbInteger},
    {QStringLiteral("AlarmSet"), dbBoolean},    {QStringLiteral("Period"), dbInteger},
    {QStringLiteral("StartDate"), dbDate},      {QStringLiteral("DaysLeft"), dbLong},
    {QStringLiteral("Layer"), dbInteger},       {QStringLiteral("Owner"), dbText},
};

// Every field gets a size: the text sizes of the layout, the width in bytes for the others.
int SizeOf(const QString& field, int type)
{
    // Non-text sizes are the byte widths: boolean 1, integer 2, long 4, and 8 for everything else,
    // such as dates.
    if (type != dbText)
        return type == dbBoolean ? 1 : type == dbInteger ? 2 : type == dbLong ? 4 : 8;
    if (field == QLatin1String("Desc") || field == QLatin1String("Value"))
        return 80;
    return field == QLatin1String("Title") ? 10 : 8; // the Layers title; IDCode and Owner have 8
}

// Runs a routine, stepping over the error numbers it expects; any other error leaves with the same
// number, the routine's name as source and the description extended by " <- 'clsDB.<routine>'".
template <typename F> void Step(const char* routine, std::initializer_list<int> ignored, F&& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        // An expected error number is swallowed and the routine counts as done.
        for (int n : ignored)
            if (e.Number() == n)
                return;
        const QString name = QString::fromLatin1(routine);
        throw RuntimeError(e.Number(),
                           e.Description() + QStringLiteral(" <- 'clsDB.") + name + QLatin1Char('\''), name);
    }
}

// A default row for the Options table: its Title and the Value stored when that title is missing.
struct DefaultOption
{
    const char* title;
    Value value;
};

} // namespace

void clsDB::CreateDB()
{
    const QString name = DbName();
    // A step that stops at a duplicate (the Layers rows of an existing file) lets the next run.
    const auto run = [](auto&& step) {
        try {
            step();
        } catch (const RuntimeError& e) {
            if (e.Number() != dao::err::DuplicateKey)
                throw;
        }
    };
    // Runs in this order because the database must exist before any table step opens it. A
    // DuplicateKey from any step stops only that step.
    run([&] { CreateDatabase(name); });
    run([&] { CreateEventTable(); });
    run([&] { CreateLayerTable(); });
    run([&] { CreateOptionsTable(); });
}

void clsDB::CreateDatabase(const QString& name)
{
    Step("CreateDatabase", {dao::err::DatabaseExists}, [&] {
        // An existing file keeps its contents because DatabaseExists is ignored. Close releases
        // the new handle at once, since each table step opens its own.
        engine_.CreateDatabase(name, QString::fromLatin1(dao::dbLangGeneral), dao::dbVersion30).Close();
    });
}

bool clsDB::TablePresent(const dao::Database& db, const QString& name)
{
    // The match is case-sensitive, so "events" would not count as the table "Events".
    return db.TableDefNames().contains(name, Qt::CaseSensitive);
}

bool clsDB::FieldPresent(const dao::Recordset& rs, const QString& name)
{
    try {
        rs.Fields(name);
        return true;
    } catch (const RuntimeError& e) {
        // Only ItemNotFound means absent; any other error from Fields counts as present.
        return e.Number() != dao::err::ItemNotFound;
    }
}

void clsDB::CreateField(dao::TableDef& table, const QString& name, const Value& type, const Value& size)
{
    // Rerunning on an existing table appends only the missing fields, because FieldExists is
    // ignored.
    Step("CreateField", {dao::err::FieldExists},
         [&] { table.AppendField(table.CreateField(name, CInt(type), CInt(size))); });
}

void clsDB::CreateIndex(dao::TableDef& table, const QString& indexName, const QString& fieldName, bool unique,
                        bool primary)
{
    // An existing key or index name is ignored, so reruns leave the current index in place.
    Step("CreateIndex", {dao::err::PrimaryKeyExists, dao::err::IndexExists, dao::err::IndexNameExists}, [&] {
        dao::Index index = table.CreateIndex(indexName);
        index.AppendField(fieldName);
        index.Unique = unique;
        index.Primary = primary;
        table.AppendIndex(index);
    });
}

dao::Database clsDB::PrepareTable(const QString& table, const QString& firstColumn,
                                  const std::vector<std::pair<QString, int>>& fields, const QString& key)
{
    dao::Database db = engine_.OpenDatabase(DbName(), false);
    if (!TablePresent(db, table)) {
        // The statement creates only the first column. firstColumn carries the closing text, for
        // example "CREATE TABLE Events (IDCode Text(8));".
        db.Execute(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + firstColumn);
        // A new connection sees the new table.
        db.Close();
        // The table definitions below are read from this second connection.
        db = engine_.OpenDatabase(DbName(), false);
    }
    // Fields are appended in the listed order; those already present are skipped inside
    // CreateField.
    dao::TableDef def = db.TableDefs(table);
    for (const auto& [field, type] : fields)
        CreateField(def, field, Value(int16_t(type)), Value(int16_t(SizeOf(field, type))));
    // Every call makes its index unique and primary.
    CreateIndex(def, key, key, true, true);
    // The database is returned open, and the caller must close it.
    return db;
}

void clsDB::CreateEventTable()
{
    Step("CreateEventTable", {}, [&] {
        // PrepareTable returns the database open, so it is closed here right away.
        PrepareTable(QStringLiteral("Events"), QStringLiteral("IDCode Text(8));"), kEventFields,
                     QStringLiteral("IDCode"))
            .Close();
    });
}

void clsDB::CreateLayerTable()
{
    Step("CreateLayerTable", {}, [&] {
        dao::Database db = PrepareTable(QStringLiteral("Layers"), QStringLiteral("Num Integer);"),
                                        {{QStringLiteral("Title"), dbText}}, QStringLiteral("Num"));
        // The rows are added every time; on a file that has them the first update stops at 3022.
        auto rs = db.OpenRecordset(QStringLiteral("Layers"), dao::dbOpenDynaset);
        // Rows 0 to 7: 0 is "Shared", 7 is "All Layers", and 1 to 6 are "Layer 1" to "Layer 6".
        for (int16_t n = 0; n <= 7; ++n) {
            const QString title = n == 0   ? QStringLiteral("Shared")
                                  : n == 7 ? QStringLiteral("All Layers")
                                           : QStringLiteral("Layer %1").arg(n);
            rs->AddNew();
            rs->SetField(QStringLiteral("Num"), Value(n));
            rs->SetField(QStringLiteral("Title"), Value(title));
            // On an existing file this Update raises DuplicateKey. Step keeps the number and only
            // extends the text, so CreateDB's run catches it and moves on.
            rs->Update();
        }
        rs->Close();
        db.Close();
    });
}

void clsDB::CreateOptionsTable()
{
    Step("CreateOptionsTable", {}, [&] {
        dao::Database db = PrepareTable(QStringLiteral("Options"), QStringLiteral("Title Text(15));"),
                                        {{QStringLiteral("Value"), dbText}}, QStringLiteral("Title"));
        const DefaultOption defaults[] = {
            {"SharedDB", Value("Shared.mdb")}, {"Owner", Value("Not Set")}, {"DateStyle", Value(int16_t(1))},
            {"WavFile", Value("alarm.wav")},   {"Networked", Value(false)}, {"NoSounds", Value(false)},
        };
        // A table-type recordset with an index set is what Seek below searches.
        auto rs = db.OpenRecordset(QStringLiteral("Options"), dao::dbOpenTable);
        rs->setIndex(QStringLiteral("Title"));
        for (const auto& option : defaults) {
            const QString title = QString::fromLatin1(option.title);
            // Existing options keep their stored values; only titles with no row receive the
            // default.
            rs->Seek(QStringLiteral("="), Value(title));
            if (rs->NoMatch()) {
                rs->AddNew();
                rs->SetField(QStringLiteral("Title"), Value(title));
                rs->SetField(QStringLiteral("Value"), option.value);
                rs->Update();
            }
        }
        rs->Close();
        db.Close();
    });
}
