#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Real version-1 databases for the tests: Jet 3 files written by the test generator
// (make_jet3.py) and checked with the mdbtools command-line tools before any test reads them.
namespace jetfixture {

struct Column
{
    QString name;
    int type; // 1 Boolean, 3 16-bit, 4 32-bit, 8 date, 10 text, 12 memo
    int size = 0;
};

struct Index
{
    QString name;
    QString column;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QList<Index> indexes;     // primary and unique
    QList<QVariantList> rows; // a null QVariant is a Null
};

// A memo's text kept on a page of its own, which memo fields point at (LongValue, Chain). A link of
// a chain starts with the page and row of the next link, `next` (empty for the last).
struct LongValue
{
    QString name;
    QString text;
    bool chained = false;
    QString next;
};

// Writes the file (Jet 3, or Jet 4 when asked) and checks it with mdb-tables and mdb-export;
// throws std::runtime_error when the generator or the tools fail.
void Write(const QString& path, const QList<Table>& tables, bool jet4 = false,
           const QList<LongValue>& longValues = {});
// The same for a damaged file, which the tools would read for as long as its damage lets them:
// only mdb-tables checks it.
void WriteDamaged(const QString& path, const QList<Table>& tables, const QList<LongValue>& longValues);
// A memo field's value that points at a long value holding the whole text, or at the first link of
// a chain whose whole length the field gives.
QVariant InLongValue(const QString& name);
QVariant InChain(const QString& name, qint64 length);

// One version-1 event row, column name to value, with values derived from the ID.
QVariantMap EventRow(const QString& id, int layer, const QString& desc);
// The Events table of the version-1 layout, without the named columns (an older file).
Table Events(const QList<QVariantMap>& rows, const QStringList& without = {});
// The Layers table with its eight rows, or empty.
Table Layers(bool withRows = true);
// The Options table with the default rows, without the named titles.
Table Options(const QStringList& without = {}, const QList<QVariantList>& extra = {});
// The whole version-1 layout.
QList<Table> FullDatabase(const QList<QVariantMap>& events);

} // namespace jetfixture
