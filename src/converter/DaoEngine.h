#pragma once
#include "runtime/Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

// The database engine the converter's version-1 classes talk to: the DAO operations they use,
// with the engine's orders, error numbers and effects, over a private in-memory SQLite copy of
// each database. A Jet file is read once, read-only; nothing is ever written back to it.
namespace ChildProcess {
class Cancellation;
}

namespace dao {

// Field types, as the engine numbers them.
enum FieldType {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12
};
enum RecordsetType { dbOpenTable = 1, dbOpenDynaset = 2 };
constexpr int dbVersion30 = 32;
constexpr auto dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

// Error numbers the callers test.
namespace err {
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022;
constexpr int FileNotFound = 3024;
constexpr int NotValidPath = 3044;
constexpr int CannotOpen = 3049;
constexpr int TableExists = 3010;
constexpr int NoCurrentIndex = 3019;
constexpr int TableNotFound = 3078;
constexpr int FieldExists = 3191;
constexpr int DatabaseExists = 3204;
constexpr int ItemNotFound = 3265;
constexpr int PrimaryKeyExists = 3283;
constexpr int IndexExists = 3284;
constexpr int UnrecognizedFormat = 3343;
constexpr int IndexNameExists = 3375;
constexpr int ConversionError = 3421;
constexpr int FieldTooSmall = 3163;
constexpr int NotAnIndex = 3800;
constexpr int ObjectClosed = 3420;
} // namespace err

class Store;
namespace jet {
using Cancellation = ::ChildProcess::Cancellation;
}

// A field of a table: its name, type code and size (characters for texts, bytes otherwise).
struct Field
{
    QString Name;
    int Type = dbText;
    int Size = 0;
};

// An index of a table: one or more fields, the primary and unique flags.
struct Index
{
    QString Name;
    QStringList Fields;
    bool Primary = false;
    bool Unique = false;

    // Index.CreateField followed by Index.Fields.Append.
    void AppendField(const QString& fieldName) { Fields.append(fieldName); }
};

// A table definition, taken from a database's TableDefs.
class TableDef
{
public:
    TableDef(std::shared_ptr<Store> store, QString name);
    const QString& Name() const { return name_; }

    Field CreateField(const QString& name, int type, int size) const;
    // Fields.Append: adds the column to the table; existing rows hold Null in it. 3191 when the
    // table already has a field of that name.
    void AppendField(const Field& field);
    QList<Field> Fields() const;

    Index CreateIndex(const QString& name) const;
    // Indexes.Append: 3375 for a name in use, 3283 for a second primary key, 3284 for a second
    // index on the same fields, 3022 when the rows already break a unique index.
    void AppendIndex(const Index& index);
    QList<Index> Indexes() const;

private:
    std::shared_ptr<Store> store_;
    QString name_;
};

// A table-type or dynaset recordset on one table.
class Recordset
{
public:
    Recordset(std::shared_ptr<Store> store, QString table, RecordsetType type);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // The index that orders a table-type recordset; 3800 for a name the table lacks.
    QString Index() const { return index_; }
    void setIndex(const QString& name);

    // Seek "=" on the current index: the first row whose key equals the value becomes current.
    void Seek(const QString& comparison, const Value& key);
    bool NoMatch() const { return noMatch_; }
    void MoveFirst();
    void MoveNext();
    bool IsEOF() const;

    // The value of a field of the current row (3021 when there is none), read as the field's type.
    Value Fields(const QString& name) const;
    // Sets a field of the row being added or edited.
    void SetField(const QString& name, const Value& value);

    void AddNew();
    void Edit();
    // Writes the added or edited row; 3022 when a unique index would hold a value twice.
    void Update();
    void Delete();
    void Close();

private:
    struct Order;
    void requireOpen() const;
    void refreshOrder() const;
    void moveTo(qsizetype position);
    void loadCurrent() const;
    qsizetype positionOf(qint64 rowid) const;

    std::shared_ptr<Store> store_;
    QString table_;
    RecordsetType type_;
    QString index_;
    QStringList indexFields_;
    bool indexUnique_ = false;
    bool open_ = true;
    bool noMatch_ = false;
    // Rows in the order of the index (or of insertion), rebuilt when the table changes.
    mutable std::unique_ptr<Order> order_;
    qint64 currentRow_ = -1; // rowid of the current row, -1 for none
    bool pastEnd_ = false;
    mutable std::vector<Value> currentValues_;
    mutable bool currentLoaded_ = false;
    enum class EditMode { None, Add, Edit } mode_ = EditMode::None;
    std::vector<std::pair<QString, Value>> pending_;
};

// One open connection to a database.
class Database
{
public:
    explicit Database(std::shared_ptr<Store> store);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    const QString& Name() const;

    // Runs a statement made inside the program (the CREATE TABLE statements of the schema).
    // Never pass text from outside the program: it is not parsed or checked here.
    void Execute(const QString& sql);
    QStringList TableDefNames() const;
    // TableDefs(name): 3265 when there is no such table.
    TableDef TableDefs(const QString& name) const;
    std::unique_ptr<Recordset> OpenRecordset(const QString& table, RecordsetType type = dbOpenTable);
    void Close();

private:
    void requireOpen() const;
    std::shared_ptr<Store> store_;
    bool open_ = true;
};

// What a path names when it is there but is no regular file ("a folder", "a named pipe (FIFO)",
// ...); empty for a regular file or nothing at all. Links are followed.
QString NotAFileKind(const QString& path);

// The engine: opens and creates databases. The in-memory copy of each database lives for the
// engine's lifetime, so that every connection of a run sees the same data; each run makes an
// engine of its own, so that it reads the files as they are now.
class DBEngine
{
public:
    // A cancelled read (see jet::Cancellation) raises 20001, and so does every later open of a
    // file not yet read.
    explicit DBEngine(const jet::Cancellation* cancel = nullptr);
    ~DBEngine();

    // Opens a database: a database made by CreateDatabase in this run, or a Jet file read into a
    // private copy. 3024 for a missing file, 3044 for a missing folder, 3343 for a file that is
    // no database, 3049 for a damaged one or for a folder, pipe or device in its place.
    Database OpenDatabase(const QString& name, bool exclusive = false);
    // Workspaces(0).CreateDatabase: an empty database that later opens of the same name find.
    // 3204 when the file or database already exists, 3044 for a missing folder.
    Database CreateDatabase(const QString& name, const QString& locale = dbLangGeneral,
                            int options = dbVersion30);

    // Where a name leads: the file or database of exactly that name, else one in the same folder
    // whose name differs only in letter case, else the name itself (made absolute).
    QString Resolve(const QString& name) const;
    // Connections open now, over all databases (the engine's Databases.Count).
    int OpenConnections() const;

private:
    std::map<QString, std::shared_ptr<Store>> stores_;
    const jet::Cancellation* cancel_;
};

} // namespace dao
