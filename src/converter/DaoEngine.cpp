/*
 * Emulates the DAO object model on top of a `Store`. `DBEngine` resolves each file name as a file
 * system that ignores letter case would. It brings a Jet file into a new `Store` once through
 * `jet::ImportIsolated` and hands the same `Store` to every later open of that path. `Database`
 * objects share the `Store` and count their open connections on it, and `TableDef` adds columns
 * and indexes through it. `Recordset` walks a table in the order of its current index, using an
 * `Order` snapshot that it rebuilds whenever the `Store`'s generation differs from the one the
 * snapshot was built for. Field edits collect in `pending_` until `Update` turns them into one
 * `INSERT` or `UPDATE`. Every failure leaves as a `RuntimeError` with a DAO error number and a
 * source such as "DAO.Recordset".
 */
#include "DaoEngine.h"

#include "JetFile.h"
#include "SqliteStore.h"
#include "runtime/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

namespace dao {

namespace {

[[noreturn]] void Raise(int number, const QString& description, const char* source)
{
    throw RuntimeError(number, description, QString::fromLatin1(source));
}

[[noreturn]] void NoCurrentRecord()
{
    Raise(err::NoCurrentRecord, QStringLiteral("No current record."), "DAO.Recordset");
}

[[noreturn]] void ItemNotFound(const char* source)
{
    Raise(err::ItemNotFound, QStringLiteral("Item not found in this collection."), source);
}

[[noreturn]] void NotValidPath(const QString& path, const char* source)
{
    Raise(
        err::NotValidPath,
        QStringLiteral("'%1' is not a valid path. Make sure that the path name is spelled correctly and that "
                       "you are connected to the server on which the file resides.")
            .arg(path),
        source);
}

// Compares names without letter case and returns the first match, or null. The pointer points into
// the given list, so it stays valid only while that list lives, for example `order->columns` until
// the order is rebuilt.
const Field* FindField(const QList<Field>& fields, const QString& name)
{
    for (const Field& f : fields)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

bool IsText(int type)
{
    return type == dbText || type == dbMemo;
}

// A null stored value never matches. Text is compared without letter case and only against a
// string key, so a numeric key never matches a text field; other types use `Value` equality. This
// mirrors the `COLLATE NOCASE` of the seek statement.
bool SameKey(const Value& stored, const Value& key, int type)
{
    if (stored.isNull())
        return false;
    if (IsText(type))
        return key.isString() && stored.asString().compare(key.asString(), Qt::CaseInsensitive) == 0;
    return stored == key;
}

// Text keys sort with `NOCASE` so that the walk order agrees with the case-insensitive seek: "abc"
// and "ABC" count as the same key.
QString KeyColumn(const Field& f)
{
    return Quoted(f.Name) + (IsText(f.Type) ? QStringLiteral(" COLLATE NOCASE") : QString());
}

} // namespace

// --- TableDef ---

TableDef::TableDef(std::shared_ptr<Store> store, QString name)
    : store_(std::move(store)), name_(std::move(name))
{
}

Field TableDef::CreateField(const QString& name, int type, int size) const
{
    // Called only for its refusal; its result is dropped here, and `AppendField` calls it again to
    // build the SQL type.
    DeclaredType(type, size); // refuses a type the engine does not know
    return Field{name, type, size};
}

void TableDef::AppendField(const Field& field)
{
    // Checks against the table's current columns without letter case, so "Desc" and "DESC" count
    // as the same field.
    if (FindField(store_->Columns(name_), field.Name))
        Raise(err::FieldExists, QStringLiteral("Cannot define field more than once."), "DAO.Fields");
    store_->Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;")
                     .arg(Quoted(name_), Quoted(field.Name), DeclaredType(field.Type, field.Size)));
}

QList<Field> TableDef::Fields() const
{
    return store_->Columns(name_);
}

Index TableDef::CreateIndex(const QString& name) const
{
    return Index{name, {}, false, false};
}

void TableDef::AppendIndex(const Index& index)
{
    // An index with no fields is refused before any existing index is looked at.
    if (index.Fields.isEmpty())
        Raise(3264, QStringLiteral("No field defined--cannot append TableDef or Index."), "DAO.Indexes");
    for (const dao::Index& existing : store_->Indexes(name_)) {
        if (existing.Name.compare(index.Name, Qt::CaseInsensitive) == 0)
            Raise(err::IndexNameExists,
                  QStringLiteral("Table '%1' already has an index named '%2'.").arg(name_, index.Name),
                  "DAO.Indexes");
        if (index.Primary && existing.Primary)
            Raise(err::PrimaryKeyExists, QStringLiteral("Primary key already exists."), "DAO.Indexes");
        // Field lists are compared joined with ';' and without letter case, so their order
        // matters: (A;B) and (B;A) are different indexes.
        if (existing.Fields.join(QLatin1Char(';'))
                .compare(index.Fields.join(QLatin1Char(';')), Qt::CaseInsensitive) == 0)
            Raise(err::IndexExists, QStringLiteral("Index already exists."), "DAO.Indexes");
    }
    store_->AddIndex(name_, index);
}

QList<Index> TableDef::Indexes() const
{
    return store_->Indexes(name_);
}

// --- Recordset ---

struct Recordset::Order
{
    // The `Store` generation this snapshot was built for; `refreshOrder` rebuilds the snapshot
    // when it no longer matches.
    quint64 generation = 0;
    QList<Field> columns;
    QHash<QString, int> columnAt;    // case-folded name -> position
    QHash<QString, int> columnExact; // name as stored -> position (spares the folding)
    // Stays -1 when the index's first field is not among the table's columns.
    int seekColumn = -1;
    std::vector<qint64> rows;
    // Maps each rowid to its place in `rows`, which lets `MoveNext` step on from any current row.
    QHash<qint64, qsizetype> positions;
    // Statements kept for the walk and the seeks, made for this generation's columns.
    std::unique_ptr<Statement> readRow;
    std::unique_ptr<Statement> seek;
    int seekType = dbText;
};

Recordset::Recordset(std::shared_ptr<Store> store, QString table, RecordsetType type)
    : store_(std::move(store)), table_(store_->TableName(table)), type_(type)
{
}

Recordset::~Recordset() = default;

void Recordset::requireOpen() const
{
    if (!open_)
        Raise(err::ObjectClosed, QStringLiteral("Object invalid or no longer set."), "DAO.Recordset");
}

void Recordset::setIndex(const QString& name)
{
    requireOpen();
    // Choosing the current index again keeps the snapshot and the current row. Any other index
    // drops the snapshot, so the next access rebuilds it in the new order.
    if (!index_.isEmpty() && index_.compare(name, Qt::CaseInsensitive) == 0)
        return;
    for (const dao::Index& index : store_->Indexes(table_))
        if (index.Name.compare(name, Qt::CaseInsensitive) == 0) {
            index_ = index.Name;
            indexFields_ = index.Fields;
            // Only a single-field unique or primary index counts as unique, because the shortcut
            // in `Seek` relies on a key matching at most one row.
            indexUnique_ = (index.Unique || index.Primary) && index.Fields.size() == 1;
            order_.reset();
            return;
        }
    Raise(err::NotAnIndex, QStringLiteral("'%1' isn't an index in this table.").arg(name), "DAO.Recordset");
}

// Although `const`, this rebuilds the mutable snapshot. Index fields missing from the table are
// skipped, and the kept statements are prepared afresh for the new columns.
void Recordset::refreshOrder() const
{
    if (order_ && order_->generation == store_->Generation())
        return;
    auto order = std::make_unique<Order>();
    order->generation = store_->Generation();
    order->columns = store_->Columns(table_);
    for (int i = 0; i < order->columns.size(); ++i) {
        order->columnAt.insert(order->columns[i].Name.toCaseFolded(), i);
        order->columnExact.insert(order->columns[i].Name, i);
    }
    QStringList keys;
    for (const QString& f : indexFields_)
        if (const Field* field = FindField(order->columns, f))
            keys.append(KeyColumn(*field));
    // `rowid` as the last key makes the order total: rows with equal keys keep the order in which
    // they were inserted.
    keys.append(QStringLiteral("rowid"));
    Statement s(
        store_->Db(),
        QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(Quoted(table_), keys.join(QLatin1Char(','))));
    // Example: rowids 7, 3, 9 holding keys "b", "A", "c" give rows {3, 7, 9} and positions {3→0,
    // 7→1, 9→2}.
    while (s.Step()) {
        order->positions.insert(s.Int(0), qsizetype(order->rows.size()));
        order->rows.push_back(s.Int(0));
    }
    order->readRow = std::make_unique<Statement>(
        store_->Db(), QStringLiteral("SELECT * FROM %1 WHERE rowid = ?1").arg(Quoted(table_)));
    // Seeks search the first index field only.
    if (!indexFields_.isEmpty())
        if (const Field* field = FindField(order->columns, indexFields_.first())) {
            order->seek = std::make_unique<Statement>(
                store_->Db(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?1%3 LIMIT 1")
                                  .arg(Quoted(table_), Quoted(field->Name),
                                       IsText(field->Type) ? QStringLiteral(" COLLATE NOCASE") : QString()));
            order->seekType = field->Type;
            order->seekColumn = order->columnExact.value(field->Name, -1);
        }
    order_ = std::move(order);
    // The columns may have changed, so the cached values of the current row are read again.
    currentLoaded_ = false;
}

qsizetype Recordset::positionOf(qint64 rowid) const
{
    // A row that has left the snapshot (deleted, for example) gives -1, and `MoveNext` then raises
    // "No current record".
    refreshOrder();
    return order_->positions.value(rowid, -1);
}

void Recordset::moveTo(qsizetype position)
{
    // Stepping one past the last row sets `currentRow_` to -1, which `IsEOF` reports.
    const bool inside = position >= 0 && position < qsizetype(order_->rows.size());
    currentRow_ = inside ? order_->rows[size_t(position)] : -1;
    pastEnd_ = !inside;
    currentLoaded_ = false;
}

void Recordset::MoveFirst()
{
    requireOpen();
    refreshOrder();
    // An empty table raises "No current record" instead of landing on EOF.
    if (order_->rows.empty())
        NoCurrentRecord();
    moveTo(0);
}

void Recordset::MoveNext()
{
    requireOpen();
    if (currentRow_ < 0)
        NoCurrentRecord();
    const qsizetype at = positionOf(currentRow_);
    if (at < 0)
        NoCurrentRecord();
    moveTo(at + 1);
}

// Also true after a `Seek` without a match and after `Delete`, since both leave `currentRow_` at
// -1.
bool Recordset::IsEOF() const
{
    return currentRow_ < 0;
}

void Recordset::Seek(const QString& comparison, const Value& key)
{
    requireOpen();
    if (indexFields_.isEmpty())
        Raise(err::NoCurrentIndex, QStringLiteral("Operation invalid without a current index."),
              "DAO.Recordset");
    // Only "=" is accepted; any other comparison raises 3001.
    if (comparison != QLatin1String("="))
        Raise(3001, QStringLiteral("Invalid argument."), "DAO.Recordset");
    refreshOrder();
    // There is no seek statement when the index's first field is not in the table.
    if (!order_->seek)
        ItemNotFound("DAO.Recordset");
    // On a unique index, a current row that holds the key is the row sought (each event of a
    // walk is read through a seek of its own IDCode).
    if (indexUnique_ && currentLoaded_ && order_->seekColumn >= 0 && !key.isNull() &&
        SameKey(currentValues_[size_t(order_->seekColumn)], key, order_->seekType)) {
        noMatch_ = false;
        pastEnd_ = false;
        return;
    }
    Statement& s = *order_->seek;
    s.Bind(1, key, order_->seekType);
    noMatch_ = !s.Step();
    const qint64 found = noMatch_ ? -1 : s.Int(0);
    // The statement is kept for later seeks, so it is reset before the next bind.
    s.Reset();
    // A seek of the current row (each event of a walk is read through a seek) keeps its values.
    if (found != currentRow_)
        currentLoaded_ = false;
    currentRow_ = found;
    pastEnd_ = false;
}

void Recordset::loadCurrent() const
{
    refreshOrder();
    if (currentLoaded_)
        return;
    // The current row must still be in the snapshot, not only have a rowid.
    if (currentRow_ < 0 || !order_->positions.contains(currentRow_))
        NoCurrentRecord();
    Statement& s = *order_->readRow;
    s.BindInt(1, currentRow_);
    const bool found = s.Step();
    currentValues_.clear();
    // Values are read with each column's declared type and in column order, so their positions
    // match those in `columnAt` and `columnExact`.
    for (int i = 0; found && i < order_->columns.size(); ++i)
        currentValues_.push_back(s.Read(i, order_->columns[i].Type));
    s.Reset();
    if (!found)
        NoCurrentRecord();
    currentLoaded_ = true;
}

Value Recordset::Fields(const QString& name) const
{
    requireOpen();
    refreshOrder();
    // The exact spelling is tried first, which spares the case folding; the folded lookup is the
    // fallback.
    int at = order_->columnExact.value(name, -1);
    if (at < 0)
        at = order_->columnAt.value(name.toCaseFolded(), -1);
    if (at < 0)
        ItemNotFound("DAO.Fields");
    // While adding or editing, a pending value wins. While adding, an unset field reads as Null
    // rather than as the current row's value.
    if (mode_ != EditMode::None)
        for (const auto& [field, value] : pending_)
            if (field.compare(name, Qt::CaseInsensitive) == 0)
                return value;
    if (mode_ == EditMode::Add)
        return Value::Null();
    loadCurrent();
    return currentValues_[size_t(at)];
}

void Recordset::SetField(const QString& name, const Value& value)
{
    requireOpen();
    if (mode_ == EditMode::None)
        Raise(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."), "DAO.Field");
    refreshOrder();
    const Field* field = FindField(order_->columns, name);
    if (!field)
        ItemNotFound("DAO.Fields");
    // Only `dbText` fields are checked, by the length of `CStr(value)`. A 13-character value for a
    // field of `Size` 12 raises `FieldTooSmall`; null and empty values pass.
    if (field->Type == dbText && !value.isNull() && !value.isEmpty() && CStr(value).size() > field->Size)
        Raise(err::FieldTooSmall,
              QStringLiteral("The field is too small to accept the amount of data you attempted to add."),
              "DAO.Field");
    // Setting the same field twice replaces its pending value, which is kept under the table's own
    // spelling of the field name.
    for (auto& [f, v] : pending_)
        if (f.compare(field->Name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    pending_.emplace_back(field->Name, value);
}

void Recordset::AddNew()
{
    requireOpen();
    mode_ = EditMode::Add;
    pending_.clear();
}

void Recordset::Edit()
{
    requireOpen();
    // Loading first makes `Edit` at EOF raise before the mode changes.
    loadCurrent();
    mode_ = EditMode::Edit;
    pending_.clear();
}

void Recordset::Update()
{
    requireOpen();
    if (mode_ == EditMode::None)
        Raise(3020, QStringLiteral("Update or CancelUpdate without AddNew or Edit."), "DAO.Recordset");
    refreshOrder();
    QStringList names, marks;
    // Placeholders are numbered from 1 in pending order. Two fields give "?1,?2" for an add, or "a
    // = ?1,b = ?2" for an edit, with the rowid bound as ?3.
    for (size_t i = 0; i < pending_.size(); ++i) {
        names.append(Quoted(pending_[i].first));
        marks.append(mode_ == EditMode::Add ? QStringLiteral("?%1").arg(i + 1)
                                            : QStringLiteral("%1 = ?%2").arg(names.last()).arg(i + 1));
    }
    QString sql;
    if (mode_ == EditMode::Add)
        sql = pending_.empty()
                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quoted(table_))
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(Quoted(table_), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    else if (!pending_.empty())
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                  .arg(Quoted(table_), marks.join(QLatin1Char(',')))
                  .arg(pending_.size() + 1);
    if (!sql.isEmpty()) {
        Statement s(store_->Db(), sql);
        for (size_t i = 0; i < pending_.size(); ++i)
            s.Bind(int(i) + 1, pending_[i].second, FindField(order_->columns, pending_[i].first)->Type);
        if (mode_ == EditMode::Edit)
            s.BindInt(int(pending_.size()) + 1, currentRow_);
        // The comma operator steps first and then tests the result: anything but `SQLITE_DONE`
        // goes to `store_->Fail` together with the table name.
        if (s.Step(), s.Code() != SQLITE_DONE)
            store_->Fail(s.Code(), table_);
        // Reported after every write; each snapshot compares its generation with the `Store`'s
        // before it is used.
        store_->Changed();
    }
    mode_ = EditMode::None;
    pending_.clear();
    // The next read fetches the row from the table again. After `AddNew`, the current row stays
    // the one it was before the add.
    currentLoaded_ = false;
}

void Recordset::Delete()
{
    requireOpen();
    loadCurrent();
    Statement s(store_->Db(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(Quoted(table_)));
    s.BindInt(1, currentRow_);
    if (s.Step(), s.Code() != SQLITE_DONE)
        store_->Fail(s.Code(), table_);
    store_->Changed();
    // After `Delete` the recordset is at EOF, and `MoveNext` raises.
    currentRow_ = -1;
    currentLoaded_ = false;
}

void Recordset::Close()
{
    // Drops the snapshot and its statements; from now on every method that checks `requireOpen`
    // raises `ObjectClosed`.
    open_ = false;
    order_.reset();
}

// --- Database ---

Database::Database(std::shared_ptr<Store> store) : store_(std::move(store))
{
    // Only `Close` on an open `Database` takes the count back down. A moved-from object has
    // `open_` false, so its destructor does not take it down a second time.
    ++store_->connections;
}

Database::~Database()
{
    Close();
}

Database::Database(Database&& other) noexcept : store_(std::move(other.store_)), open_(other.open_)
{
    other.open_ = false;
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        Close();
        store_ = std::move(other.store_);
        open_ = other.open_;
        other.open_ = false;
    }
    return *this;
}

const QString& Database::Name() const
{
    return store_->Name();
}

void Database::requireOpen() const
{
    if (!open_)
        Raise(err::ObjectClosed, QStringLiteral("Object invalid or no longer set."), "DAO.Database");
}

void Database::Execute(const QString& sql)
{
    requireOpen();
    // Captures the table name after `CREATE TABLE`, with an optional '[', up to whitespace, '(' or
    // ']'. That name is compared without letter case against the existing tables; any other SQL is
    // passed on unchecked.
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+\\[?([^\\s(\\]]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = create.match(sql);
    if (m.hasMatch()) {
        const QString table = m.captured(1);
        for (const QString& t : store_->Tables())
            if (t.compare(table, Qt::CaseInsensitive) == 0)
                Raise(err::TableExists, QStringLiteral("Table '%1' already exists.").arg(table),
                      "DAO.Database");
    }
    store_->Exec(sql);
}

QStringList Database::TableDefNames() const
{
    requireOpen();
    return store_->Tables();
}

TableDef Database::TableDefs(const QString& name) const
{
    requireOpen();
    for (const QString& t : store_->Tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return TableDef(store_, t);
    // `ItemNotFound` never returns, so no `return` follows it.
    ItemNotFound("DAO.TableDefs");
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString& table, RecordsetType type)
{
    requireOpen();
    return std::make_unique<Recordset>(store_, table, type);
}

void Database::Close()
{
    if (open_ && store_)
        --store_->connections;
    open_ = false;
}

// --- DBEngine ---

DBEngine::DBEngine(const jet::Cancellation* cancel) : cancel_(cancel) {}
DBEngine::~DBEngine() = default;

// Returns empty both when `stat` fails and for a regular file, so a missing path also gives empty;
// callers test existence on their own. `stat` follows symbolic links.
QString NotAFileKind(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

// Tries, in order: the exact absolute path, if a store knows it or it exists; a known store in the
// same folder whose name matches without letter case; a folder entry that matches the same way;
// otherwise the absolute path unchanged. For example, "Events.MDB" beside a file "events.mdb"
// resolves to that file. If several entries differ only in case, the first one `entryList` gives
// wins.
QString DBEngine::Resolve(const QString& name) const
{
    const QString path = QFileInfo(name).absoluteFilePath();
    if (stores_.count(path) || QFileInfo::exists(path))
        return path;
    // The version-1 program ran on a file system that ignores letter case.
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    for (const auto& [known, store] : stores_)
        if (QFileInfo(known).absolutePath() == folder &&
            QFileInfo(known).fileName().compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return known;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    return path;
}

int DBEngine::OpenConnections() const
{
    int n = 0;
    for (const auto& [name, store] : stores_)
        n += store->connections;
    return n;
}

Database DBEngine::OpenDatabase(const QString& name, bool exclusive)
{
    const QString path = Resolve(name);
    // A path opened before gets a new `Database` on the same `Store`; the file is not read again.
    if (const auto it = stores_.find(path); it != stores_.end())
        return Database(it->second);
    const QFileInfo info(path);
    // The folder is checked before the file, so a missing folder raises `NotValidPath` and a
    // missing file raises `FileNotFound`.
    if (!QFileInfo(info.absolutePath()).isDir())
        NotValidPath(path, "DAO.DBEngine");
    if (!info.exists())
        Raise(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path), "DAO.DBEngine");
    // Opening a pipe to read its header would wait for a writer that never comes.
    if (const QString kind = NotAFileKind(path); !kind.isEmpty())
        Raise(err::CannotOpen,
              QStringLiteral("Cannot open database '%1'. It is %2, not a database file.").arg(path, kind),
              "DAO.DBEngine");
    auto store = std::make_shared<Store>(path);
    // The store is registered only after the import returns. If the import throws, cancellation
    // included, nothing stays in `stores_`, and a later open tries again.
    jet::ImportIsolated(path, *store, cancel_);
    stores_.emplace(path, store);
    return Database(store);
}

Database DBEngine::CreateDatabase(const QString& name, const QString& locale, int options)
{
    const QString path = Resolve(name);
    // Refuses a path that exists on disk or is already held as a store, either of which counts as
    // an existing database.
    if (stores_.count(path) || QFileInfo::exists(path))
        Raise(err::DatabaseExists, QStringLiteral("Database already exists."), "DAO.Workspace");
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        NotValidPath(path, "DAO.Workspace");
    auto store = std::make_shared<Store>(path);
    stores_.emplace(path, store);
    return Database(store);
}

} // namespace dao
