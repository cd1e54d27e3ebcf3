/*
 * Builds Jet database files for tests. It describes the tables and long values as JSON, runs an
 * external Python generator on that description, and checks the result with the mdbtools commands
 * mdb-tables and mdb-export. Write and WriteDamaged both go through Generate and then Check; the
 * damaged form skips the row export. EventRow, Events, Layers and Options build the version-1
 * tables, and Events turns each row map into a value list in the order of its kept columns. Any
 * failure of the generator or the tools is thrown as std::runtime_error.
 */
#include "JetFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <stdexcept>

namespace jetfixture {

namespace {

// Jet column type numbers, passed unchanged to the generator in the JSON description.
constexpr int kBool = 1, kShort = 3, kLong = 4, kDate = 8, kText = 10;

// Runs a program and returns its standard output. A run longer than 60 seconds, a crash, or a
// non-zero exit code throws, with the command line and its standard error in the message.
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            (program + " " + args.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError()))
                .toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every index is sent as primary and unique on one column, since the fixture's Index holds only a
// name and one column.
QJsonObject ToJson(const Table& t)
{
    QJsonArray columns, indexes, rows;
    for (const Column& c : t.columns)
        columns.append(QJsonObject{{"name", c.name}, {"type", c.type}, {"size", c.size}});
    for (const Index& i : t.indexes)
        indexes.append(QJsonObject{
            {"name", i.name}, {"columns", QJsonArray{i.column}}, {"primary", true}, {"unique", true}});
    for (const QVariantList& r : t.rows)
        rows.append(QJsonArray::fromVariantList(r));
    return QJsonObject{{"name", t.name}, {"columns", columns}, {"indexes", indexes}, {"rows", rows}};
}

// The tools must list every table and, when asked, export every row of it.
void Check(const QString& path, const QList<Table>& tables, bool rows = true)
{
    // mdb-tables -1 prints one table name per line, so the split gives the list of names.
    const QStringList listed = Run("mdb-tables", {"-1", path}).split('\n', Qt::SkipEmptyParts);
    for (const Table& t : tables) {
        if (!listed.contains(t.name))
            throw std::runtime_error(("mdb-tables does not list " + t.name).toStdString());
        if (!rows)
            continue;
        // mdb-export prints a header line and then one line per row, hence rows + 1. Empty lines
        // are skipped, so a row exported as an empty line would not be counted.
        const auto lines = Run("mdb-export", {path, t.name}).split('\n', Qt::SkipEmptyParts);
        if (lines.size() != t.rows.size() + 1)
            throw std::runtime_error(("mdb-export gives the wrong rows of " + t.name).toStdString());
    }
}

// The version-1 Events columns in file order. Text columns carry their width; the others keep size
// 0.
const QList<Column> kEventColumns = {
    {"IDCode", kText, 8},       {"DaysWarning", kShort}, {"Desc", kText, 80},        {"DueDate", kDate},
    {"DueTime", kDate},         {"AlarmTime", kDate},    {"MinutesWarning", kShort}, {"NextDueDate", kDate},
    {"RecurrenceType", kShort}, {"Weekdays", kShort},    {"Recurring", kBool},       {"DayOfMonth", kShort},
    {"DayOfWeek", kShort},      {"DayNumber", kShort},   {"MonthNumber", kShort},    {"AlarmSet", kBool},
    {"Period", kShort},         {"StartDate", kDate},    {"DaysLeft", kLong},        {"Layer", kShort},
    {"Owner", kText, 8},
};

void Generate(const QString& path, const QList<Table>& tables, bool jet4, const QList<LongValue>& longValues)
{
    QJsonArray list, values;
    for (const Table& t : tables)
        list.append(ToJson(t));
    for (const LongValue& v : longValues) {
        QJsonObject value{{"name", v.name}, {"text", v.text}};
        // A chained value always gets a next key, which is Null for the last link. An unchained
        // value has no next key at all.
        if (v.chained)
            value.insert("next", v.next.isEmpty() ? QJsonValue() : QJsonValue(v.next));
        values.append(value);
    }
    // The description is written beside the target as path + ".json" and removed after the
    // generator has run.
    QFile description(path + ".json");
    if (!description.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the description");
    description.write(QJsonDocument(QJsonObject{{"tables", list}, {"long_values", values}}).toJson());
    description.close();
    QStringList args = {ZOV_JET3_GENERATOR, description.fileName(), path};
    // --jet4 goes right after the generator script, ahead of the description and target paths.
    if (jet4)
        args.insert(1, "--jet4");
    Run("/usr/bin/python3", args);
    QFile::remove(description.fileName());
}

} // namespace

void Write(const QString& path, const QList<Table>& tables, bool jet4, const QList<LongValue>& longValues)
{
    Generate(path, tables, jet4, longValues);
    Check(path, tables);
}

void WriteDamaged(const QString& path, const QList<Table>& tables, const QList<LongValue>& longValues)
{
    Generate(path, tables, false, longValues);
    Check(path, tables, false);
}

QVariant InLongValue(const QString& name)
{
    // The generator takes a map with a long_value key as a pointer to the named long value, not as
    // text.
    return QVariantMap{{"long_value", name}};
}

QVariant InChain(const QString& name, qint64 length)
{
    // The length is stored in the field as the chain's whole length, so it need not match the
    // links' text.
    return QVariantMap{{"chain", name}, {"length", length}};
}

QVariantMap EventRow(const QString& id, int layer, const QString& desc)
{
    // Values come from the numeric ID n. For ID 000001: DueDate 45001, NextDueDate 45002, DaysLeft
    // 40001, DayOfMonth 2 and Recurring true.
    const int n = id.toInt();
    return {{"IDCode", id},
            {"DaysWarning", n % 10},
            {"Desc", desc},
            {"DueDate", 45000.0 + n},
            {"DueTime", 0.5},
            {"AlarmTime", 0.375},
            {"MinutesWarning", 15},
            {"NextDueDate", 45001.0 + n},
            {"RecurrenceType", n % 6},
            {"Weekdays", 2 | 8},
            {"Recurring", n % 2 == 1},
            {"DayOfMonth", n % 28 + 1},
            {"DayOfWeek", n % 7 + 1},
            {"DayNumber", n % 4 + 1},
            {"MonthNumber", n % 12 + 1},
            {"AlarmSet", true},
            {"Period", n % 5 + 1},
            {"StartDate", 44900.0},
            {"DaysLeft", 40000 + n},
            {"Layer", layer},
            {"Owner", "Single"}};
}

Table Events(const QList<QVariantMap>& rows, const QStringList& without)
{
    // Each row map is read by column name. A column missing from the map becomes a null QVariant,
    // which the generator writes as Null.
    Table t{"Events", {}, {{"IDCode", "IDCode"}}, {}};
    for (const Column& c : kEventColumns)
        if (!without.contains(c.name))
            t.columns.append(c);
    for (const QVariantMap& row : rows) {
        QVariantList values;
        for (const Column& c : t.columns)
            values.append(row.value(c.name));
        t.rows.append(values);
    }
    return t;
}

Table Layers(bool withRows)
{
    Table t{"Layers", {{"Num", kLong}, {"Title", kText, 10}}, {{"Num", "Num"}}, {}};
    // Eight rows, numbered 0 to 7: 0 is Shared, 7 is All Layers, and the rest are Layer n.
    if (withRows)
        for (int n = 0; n <= 7; ++n)
            t.rows.append({n, n == 0 ? "Shared" : n == 7 ? "All Layers" : QString("Layer %1").arg(n)});
    return t;
}

Table Options(const QStringList& without, const QList<QVariantList>& extra)
{
    Table t{"Options", {{"Title", kText, 15}, {"Value", kText, 80}}, {{"Title", "Title"}}, {}};
    const QList<QVariantList> defaults = {
        {"SharedDB", "Shared.mdb"}, {"Owner", "Not Set"},   {"DateStyle", "1"},
        {"WavFile", "alarm.wav"},   {"Networked", "False"}, {"NoSounds", "False"},
    };
    // Defaults whose titles are in without are dropped, and then the extra rows are appended. This
    // lets a test replace a default row with an unreadable value.
    for (const QVariantList& row : defaults)
        if (!without.contains(row[0].toString()))
            t.rows.append(row);
    t.rows.append(extra);
    return t;
}

QList<Table> FullDatabase(const QList<QVariantMap>& events)
{
    return {Events(events), Layers(), Options()};
}

} // namespace jetfixture
