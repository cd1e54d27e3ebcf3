#pragma once
#include "DaoEngine.h"

#include <QHash>
#include <QString>
#include <sqlite3.h>

// The in-memory SQLite database behind one version-1 database, shared by all its connections.
// Column types are kept as the declared types of the SQLite columns ("SHORT", "TEXT(80)", ...),
// index names and flags in the hidden table zov_indexes.
namespace dao {

// The declared SQLite type that stands for an engine field type and size, and back.
QString DeclaredType(int type, int size);
Field FieldFromDeclared(const QString& name, const QString& declared);
// A name quoted for SQL.
QString Quoted(const QString& name);

// A prepared statement that finalises itself.
class Statement
{
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int position, const Value& value, int type);
    void BindText(int position, const QString& text);
    void BindInt(int position, qint64 value);
    // Steps once: true while a row is there.
    bool Step();
    void Reset();
    qint64 Int(int column) const;
    QString Text(int column) const;
    // The column as a value of an engine field type (Null stays Null).
    Value Read(int column, int type) const;
    int Code() const { return code_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

class Store
{
public:
    explicit Store(QString name);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const QString& Name() const { return name_; }
    sqlite3* Db() const { return db_; }
    // Runs statements; raises the engine error for a failure.
    void Exec(const QString& sql);
    // Counts changes of rows and schema, so that recordsets know when to re-read their order.
    quint64 Generation() const { return generation_; }
    void Changed() { ++generation_; }
    // Open connections to this database.
    int connections = 0;

    QStringList Tables() const;
    // The table's name as stored (Jet compares table names without regard to case); 3078 if none.
    QString TableName(const QString& name) const;
    QList<Field> Columns(const QString& table) const;
    QList<Index> Indexes(const QString& table) const;
    void AddIndex(const QString& table, const Index& index);

    // Raises the engine error that stands for a failed SQLite call.
    [[noreturn]] void Fail(int code, const QString& what) const;

private:
    QString name_;
    sqlite3* db_ = nullptr;
    quint64 generation_ = 0;
};

} // namespace dao
