#include "SqliteStore.h"

#include "runtime/RuntimeError.h"

#include <QRegularExpression>

namespace dao {

namespace {

// One row of the name table: an engine field type, the declared word that stands for it, and the
// size a field gets when its declaration carries no number.
struct TypeName
{
    int type;
    const char* declared;
    int size;
};

// Our own declared names first (they are what DeclaredType writes), then the Jet SQL names that
// the schema's CREATE TABLE statements use. In Jet SQL, INTEGER is the 32-bit Long.
constexpr TypeName kTypeNames[] = {
    {dbBoolean, "BIT", 1},
    {dbByte, "BYTE", 1},
    {dbInteger, "SHORT", 2},
    {dbLong, "LONG", 4},
    {dbCurrency, "CURRENCY", 8},
    {dbSingle, "SINGLE", 4},
    {dbDouble, "DOUBLE", 8},
    {dbDate, "DATETIME", 8},
    {dbBinary, "BINARY", 255},
    {dbText, "TEXT", 255},
    {dbLongBinary, "LONGBINARY", 0},
    {dbMemo, "MEMO", 0},
    {dbBoolean, "YESNO", 1},
    {dbBoolean, "LOGICAL", 1},
    {dbInteger, "SMALLINT", 2},
    {dbInteger, "INTEGER2", 2},
    {dbLong, "INTEGER", 4},
    {dbLong, "INT", 4},
    {dbLong, "INTEGER4", 4},
    {dbSingle, "REAL", 4},
    {dbDouble, "FLOAT", 8},
    {dbDate, "DATE", 8},
    {dbDate, "TIME", 8},
    {dbText, "CHAR", 255},
    {dbText, "VARCHAR", 255},
    {dbMemo, "LONGTEXT", 0},
    {dbCurrency, "MONEY", 8},
};

// Raises the engine's conversion error under the source DAO; Bind uses it for strings given to
// date columns and in place of any other RuntimeError a conversion raises.
[[noreturn]] void ConversionFailed()
{
    throw RuntimeError(err::ConversionError, QStringLiteral("Data type conversion error."),
                       QStringLiteral("DAO"));
}

} // namespace

// The first row whose type matches wins, so the engine's own names are what get written: dbLong
// gives "LONG", never "INTEGER". Only text and binary carry their size, so dbText with 80 gives
// "TEXT(80)". An unknown type raises "Invalid field data type."
QString DeclaredType(int type, int size)
{
    for (const auto& t : kTypeNames)
        if (t.type == type) {
            const QString name = QString::fromLatin1(t.declared);
            return type == dbText || type == dbBinary ? QStringLiteral("%1(%2)").arg(name).arg(size) : name;
        }
    throw RuntimeError(err::ConversionError, QStringLiteral("Invalid field data type."),
                       QStringLiteral("DAO"));
}

Field FieldFromDeclared(const QString& name, const QString& declared)
{
    // Takes the leading word and an optional parenthesised number and ignores whatever follows.
    static const QRegularExpression form(QStringLiteral("^\\s*([A-Za-z0-9]+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?"));
    const auto m = form.match(declared);
    // The word is upper-cased and compared whole: "varchar( 40 )" gives dbText of size 40,
    // "INTEGER" gives dbLong of size 4, and "INT" is matched by its own row rather than as a
    // prefix.
    const QString word = m.captured(1).toUpper();
    for (const auto& t : kTypeNames)
        if (word == QLatin1String(t.declared)) {
            const int size = m.captured(2).isEmpty() ? t.size : m.captured(2).toInt();
            return Field{name, t.type, size};
        }
    // An unknown or empty declared type reads as Text of size 255.
    return Field{name, dbText, 255};
}

// Doubles each inner quote and wraps the name in quotes, so a"b becomes "a""b".
QString Quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

Statement::Statement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray text = sql.toUtf8();
    // Passes the byte length so that SQLite need not scan for a terminator. With no tail pointer,
    // only the first statement in the text is compiled, so several statements need Store::Exec.
    code_ = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr);
    if (code_ != SQLITE_OK)
        throw RuntimeError(
            3000, QStringLiteral("Database engine error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))),
            QStringLiteral("DAO"));
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::BindText(int position, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this method
    // returns.
    sqlite3_bind_text(stmt_, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void Statement::BindInt(int position, qint64 value)
{
    sqlite3_bind_int64(stmt_, position, value);
}

void Statement::Bind(int position, const Value& value, int type)
{
    // Null and Empty both bind SQL NULL, whatever the field type.
    if (value.isNull() || value.isEmpty()) {
        sqlite3_bind_null(stmt_, position);
        return;
    }
    try {
        switch (type) {
        case dbBoolean:
            BindInt(position, CBool(value) ? 1 : 0);
            return;
        case dbByte: {
            // Converted to 16 bits first and then range-checked: 300 raises Overflow, which the
            // catch below turns into a conversion error.
            const int16_t b = CInt(value);
            if (b < 0 || b > 255)
                throw RuntimeError(rterr::Overflow);
            BindInt(position, b);
            return;
        }
        case dbInteger:
            BindInt(position, CInt(value));
            return;
        case dbLong:
            BindInt(position, CLng(value));
            return;
        case dbDate:
            // A string is refused for a date column even when it would parse. A Date binds its
            // serial number and any other value binds through CDbl.
            if (value.isString())
                ConversionFailed();
            sqlite3_bind_double(stmt_, position,
                                value.type() == Value::Type::Date ? value.asDate().Serial() : CDbl(value));
            return;
        case dbCurrency:
        case dbSingle:
        case dbDouble:
            sqlite3_bind_double(stmt_, position, CDbl(value));
            return;
        default:
            // Text, memo, binary and any other type bind as the value's string form.
            BindText(position, CStr(value));
            return;
        }
    } catch (const RuntimeError& e) {
        // Conversion errors pass through unchanged; every other RuntimeError, such as Overflow or
        // a type mismatch, is reported as a conversion error instead.
        if (e.Number() == err::ConversionError)
            throw;
        ConversionFailed();
    }
}

bool Statement::Step()
{
    // Keeps the step's result code so that, after a false return, callers such as AddIndex can
    // tell SQLITE_DONE from a failure.
    code_ = sqlite3_step(stmt_);
    return code_ == SQLITE_ROW;
}

void Statement::Reset()
{
    sqlite3_reset(stmt_);
    // Clears the bindings after the reset, so a reused statement starts with every parameter NULL.
    sqlite3_clear_bindings(stmt_);
}

qint64 Statement::Int(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

QString Statement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asks for the byte count after fetching the text, so the count is the UTF-8 length; a NULL
    // column gives an empty string.
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

Value Statement::Read(int column, int type) const
{
    // Checked first so that a NULL does not read as 0 or "".
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return Value::Null();
    switch (type) {
    case dbBoolean:
        return Value(sqlite3_column_int64(stmt_, column) != 0);
    case dbByte:
    case dbInteger:
        // Byte and Integer both come back as 16-bit values, and Long is cut to 32 bits.
        return Value(int16_t(sqlite3_column_int64(stmt_, column)));
    case dbLong:
        return Value(int32_t(sqlite3_column_int64(stmt_, column)));
    case dbSingle:
        return Value(float(sqlite3_column_double(stmt_, column)));
    case dbCurrency:
    case dbDouble:
        return Value(sqlite3_column_double(stmt_, column));
    case dbDate:
        // Dates are stored as serial numbers and rebuilt into OleDate here.
        return Value(OleDate(sqlite3_column_double(stmt_, column)));
    default:
        return Value(Text(column));
    }
}

Store::Store(QString name) : name_(std::move(name))
{
    // A failed open is reported as SQLITE_NOMEM, which Fail maps to error 3035.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        Fail(SQLITE_NOMEM, name_);
    // NOCASE on tbl and name makes lookups ignore case, and the primary key rejects a second index
    // of the same name on one table, whatever its case.
    Exec(QStringLiteral("CREATE TABLE zov_indexes(tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, "
                        "fields TEXT, is_primary INTEGER, is_unique INTEGER, PRIMARY KEY(tbl, name));"));
}

Store::~Store()
{
    sqlite3_close(db_);
}

void Store::Exec(const QString& sql)
{
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text; its error message is allocated by SQLite,
    // copied here and then freed.
    const int code = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    if (code != SQLITE_OK)
        Fail(code, text);
    // The generation counter goes up only when the whole text succeeded.
    Changed();
}

QStringList Store::Tables() const
{
    QStringList names;
    // Leaves out SQLite's own tables (the escape makes the underscore literal) and zov_indexes;
    // ordering by rowid lists tables in the order they were created.
    Statement s(db_, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                    "'sqlite\\_%' ESCAPE '\\' AND name <> 'zov_indexes' ORDER BY rowid"));
    while (s.Step())
        names.append(s.Text(0));
    return names;
}

QString Store::TableName(const QString& name) const
{
    // The first table whose name matches, ignoring case, in creation order.
    for (const QString& t : Tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw RuntimeError(
        err::TableNotFound,
        QStringLiteral("The database engine cannot find the input table or query '%1'. Make sure it "
                       "exists and that its name is spelled correctly.")
            .arg(name),
        QStringLiteral("DAO.Database"));
}

QList<Field> Store::Columns(const QString& table) const
{
    QList<Field> fields;
    Statement s(db_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid"));
    s.BindText(1, table);
    while (s.Step())
        fields.append(FieldFromDeclared(s.Text(0), s.Text(1)));
    return fields;
}

QList<Index> Store::Indexes(const QString& table) const
{
    QList<Index> indexes;
    Statement s(db_,
                QStringLiteral("SELECT name, fields, is_primary, is_unique FROM zov_indexes WHERE tbl = ?1 "
                               "ORDER BY rowid"));
    s.BindText(1, table);
    while (s.Step())
        indexes.append(Index{s.Text(0), s.Text(1).split(QLatin1Char(';')), s.Int(2) != 0, s.Int(3) != 0});
    return indexes;
}

void Store::AddIndex(const QString& table, const Index& index)
{
    // Each index field is looked up in the table's columns ignoring case, and the column's stored
    // spelling is what goes into the index; an unknown field raises ItemNotFound.
    const QList<Field> columns = Columns(table);
    QStringList keys;
    for (const QString& f : index.Fields) {
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const Field& c) {
            return c.Name.compare(f, Qt::CaseInsensitive) == 0;
        });
        if (it == columns.end())
            throw RuntimeError(err::ItemNotFound, QStringLiteral("Item not found in this collection."),
                               QStringLiteral("DAO.Index"));
        // Text and memo keys use NOCASE, so uniqueness and ordering ignore case.
        const bool text = it->Type == dbText || it->Type == dbMemo;
        keys.append(Quoted(it->Name) + (text ? QStringLiteral(" COLLATE NOCASE") : QString()));
    }
    // A primary index is always made unique.
    const bool unique = index.Unique || index.Primary;
    // The SQLite index is named "table.index", e.g. "Events.IDCode", so that two tables can each
    // have an index of the same name within SQLite's single index namespace.
    Exec(QStringLiteral("CREATE %1INDEX %2 ON %3(%4);")
             .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                  Quoted(table + QLatin1Char('.') + index.Name), Quoted(table), keys.join(QLatin1Char(','))));
    Statement s(db_, QStringLiteral("INSERT INTO zov_indexes VALUES(?1, ?2, ?3, ?4, ?5)"));
    s.BindText(1, table);
    s.BindText(2, index.Name);
    s.BindText(3, index.Fields.join(QLatin1Char(';')));
    s.BindInt(4, index.Primary);
    s.BindInt(5, unique);
    // Steps once and then checks for SQLITE_DONE; a clash on the (tbl, name) key arrives as a
    // constraint failure and becomes DuplicateKey.
    if (s.Step(), s.Code() != SQLITE_DONE)
        Fail(s.Code(), index.Name);
}

void Store::Fail(int code, const QString& what) const
{
    // Masking with 0xff reduces an extended result code to its primary code, e.g.
    // SQLITE_CONSTRAINT_UNIQUE (2067) becomes SQLITE_CONSTRAINT (19).
    if ((code & 0xff) == SQLITE_CONSTRAINT)
        throw RuntimeError(
            err::DuplicateKey,
            QStringLiteral("The changes you requested to the table were not successful because they "
                           "would create duplicate values in the index, primary key, or "
                           "relationship."),
            QStringLiteral("DAO.Recordset"));
    // Out-of-memory and full-database failures both become 3035.
    if ((code & 0xff) == SQLITE_NOMEM || (code & 0xff) == SQLITE_FULL)
        throw RuntimeError(3035, QStringLiteral("System resource exceeded."), QStringLiteral("DAO"));
    // Any other code becomes 3000, naming the store and the detail given.
    throw RuntimeError(3000, QStringLiteral("Database engine error in '%1': %2").arg(name_, what),
                       QStringLiteral("DAO"));
}

} // namespace dao
