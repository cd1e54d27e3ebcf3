#include "JetFile.h"

#include "SqliteStore.h"
#include "platform/ChildProcess.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <QFileInfo>

// glib first: mdbtools.h uses its types without including it.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <unistd.h>

namespace dao::jet {

namespace {

constexpr int kJet3Page = 2048;
// A child that has not finished a file in this time is taken to hang on it.
constexpr auto kChildTimeout = std::chrono::seconds(60);

[[noreturn]] void NotADatabase(const QString& path)
{
    throw RuntimeError(err::UnrecognizedFormat,
                       QStringLiteral("Unrecognized database format '%1'.").arg(path),
                       QStringLiteral("DAO.DBEngine"));
}

RuntimeError DamagedError(const QString& path)
{
    return RuntimeError(
        err::CannotOpen,
        QStringLiteral("Cannot open database '%1'. It may not be a database that your application "
                       "recognizes, or the file may be corrupt.")
            .arg(path),
        QStringLiteral("DAO.DBEngine"));
}

[[noreturn]] void Damaged(const QString& path)
{
    throw DamagedError(path);
}

// The most memory a copy of a file of this size takes: a table of flags, the worst case of an
// intact file, takes eight times its file's room. More comes only from a damaged file, such as
// one whose fields all point at the same long value.
qint64 CopyCap(qint64 fileSize)
{
    return 16 * fileSize + (qint64(1) << 20);
}

// What one file may still take before it counts as damaged.
struct Reading
{
    QString path;
    sqlite3_int64 memoryCap; // what SQLite may hold
    // Long-value rows still to read. Each belongs to one memo, so a sound file holds no more of
    // them than its pages have room for (256 a page); a file whose memos share them costs more.
    qint64 longValueRows;
};

void TakeLongValueRow(Reading& reading)
{
    if (--reading.longValueRows < 0)
        Damaged(reading.path);
}

// The first page names the format; libmdb itself accepts any file whose first byte is 0.
void CheckHead(const QByteArray& head, qint64 size, const QString& path)
{
    const bool jet = head.size() >= 0x20 && head[0] == 0 &&
                     (head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16) ||
                      head.mid(4, 16) == QByteArray("Standard ACE DB\0", 16));
    if (!jet)
        NotADatabase(path);
    const qint64 page = head[0x14] == 0 ? kJet3Page : 2 * kJet3Page;
    // A file cut inside a page, or before its catalog, cannot be read whole.
    if (size % page != 0 || size < 3 * page)
        Damaged(path);
}

void CheckHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Damaged(path);
    CheckHead(file.read(kJet3Page), file.size(), path);
}

struct Handle
{
    MdbHandle* mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

struct TableHandle
{
    MdbTableDef* table = nullptr;
    ~TableHandle()
    {
        if (table)
            mdb_free_tabledef(table);
    }
};

int FieldTypeOf(const MdbColumn* col)
{
    switch (col->col_type) {
    case MDB_BOOL:
        return dbBoolean;
    case MDB_BYTE:
        return dbByte;
    case MDB_INT:
        return dbInteger;
    case MDB_LONGINT:
        return dbLong;
    case MDB_MONEY:
        return dbCurrency;
    case MDB_FLOAT:
        return dbSingle;
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return dbDouble;
    case MDB_DATETIME:
        return dbDate;
    case MDB_BINARY:
        return dbBinary;
    case MDB_OLE:
        return dbLongBinary;
    case MDB_MEMO:
        return dbMemo;
    default:
        return dbText;
    }
}

// Text through libmdb's own conversion (Jet 4 texts, numerics and IDs).
QString MdbText(MdbHandle* mdb, const MdbField& f, int type)
{
    char* text = mdb_col_to_string(mdb, mdb->pg_buf, f.start, type, f.siz);
    const QString s = QString::fromUtf8(text ? text : "");
    g_free(text);
    return s;
}

// The rest of a long value from the row pgRow on, each row starting with the page and row of the
// next. Long values of one memo never share a page, so a chain that comes back to a page it has
// read is damaged: libmdb would walk it round and round until the length that the field claims.
QByteArray ChainBytes(MdbHandle* mdb, int pgRow, quint32 length, Reading& reading)
{
    QByteArray bytes;
    std::set<unsigned> pages;
    void* page = nullptr;
    int start = 0;
    size_t size = 0;
    do {
        if (!pages.insert(unsigned(pgRow) >> 8).second)
            Damaged(reading.path);
        TakeLongValueRow(reading);
        if (mdb_find_pg_row(mdb, pgRow, &page, &start, &size) != 0)
            return {};
        if (size < 4 || quint64(bytes.size()) + size - 4 > length)
            break;
        bytes.append(static_cast<const char*>(page) + start + 4, qsizetype(size - 4));
        pgRow = int(mdb_get_int32(page, start));
    } while (pgRow != 0);
    return bytes;
}

// The bytes of a memo: kept in its row, in one long-value row, or in a chain of them.
QByteArray MemoBytes(MdbHandle* mdb, const MdbField& f, Reading& reading)
{
    if (f.siz < MDB_MEMO_OVERHEAD)
        return {};
    const auto length = quint32(mdb_get_int32(mdb->pg_buf, f.start));
    const auto pgRow = int(mdb_get_int32(mdb->pg_buf, f.start + 4));
    if (length & 0x80000000u)
        return QByteArray(reinterpret_cast<const char*>(mdb->pg_buf) + f.start + MDB_MEMO_OVERHEAD,
                          f.siz - MDB_MEMO_OVERHEAD);
    if (length & 0x40000000u) {
        void* page = nullptr;
        int start = 0;
        size_t size = 0;
        TakeLongValueRow(reading);
        if (mdb_find_pg_row(mdb, pgRow, &page, &start, &size) != 0)
            return {};
        return QByteArray(static_cast<const char*>(page) + start, qsizetype(size));
    }
    return length & 0xff000000u ? QByteArray() : ChainBytes(mdb, pgRow, length, reading);
}

QString MemoText(MdbHandle* mdb, const MdbField& f, Reading& reading)
{
    const QByteArray bytes = MemoBytes(mdb, f, reading);
    if (IS_JET3(mdb) || bytes.isEmpty())
        return Cp1252::Decode(bytes.constData(), bytes.size());
    // UCS-2, perhaps compressed to a byte a character: at most three bytes of UTF-8 for each byte.
    QByteArray text(3 * bytes.size() + 1, '\0');
    const int n =
        mdb_unicode2ascii(mdb, bytes.constData(), size_t(bytes.size()), text.data(), size_t(text.size() - 1));
    return QString::fromUtf8(text.constData(), n);
}

// Binds one field of the current row, read from its raw bytes on the page.
void BindField(Statement& insert, int position, MdbHandle* mdb, const MdbColumn* col, const MdbField& f,
               Reading& reading)
{
    if (col->col_type == MDB_BOOL) {
        insert.BindInt(position, f.is_null ? 0 : 1); // a Boolean's value is its bit in the null mask
        return;
    }
    if (f.is_null) {
        insert.Bind(position, Value::Null(), dbText);
        return;
    }
    const int needs = std::max(f.siz, col->col_type == MDB_DATETIME || col->col_type == MDB_MONEY ? 8 : 0);
    if (f.start < 0 || f.siz < 0 || f.start + needs > mdb->fmt->pg_size)
        Damaged(reading.path);
    const auto* page = mdb->pg_buf;
    switch (col->col_type) {
    case MDB_BYTE:
        insert.BindInt(position, page[f.start]);
        return;
    case MDB_INT:
        insert.BindInt(position, int16_t(mdb_get_int16(mdb->pg_buf, f.start)));
        return;
    case MDB_LONGINT:
        insert.BindInt(position, int32_t(mdb_get_int32(mdb->pg_buf, f.start)));
        return;
    case MDB_FLOAT:
        insert.Bind(position, Value(double(mdb_get_single(mdb->pg_buf, f.start))), dbDouble);
        return;
    case MDB_DATETIME: // the day number itself, never a formatted text
    case MDB_DOUBLE:
        insert.Bind(position, Value(mdb_get_double(mdb->pg_buf, f.start)), dbDouble);
        return;
    case MDB_MONEY: {
        qint64 units = 0;
        std::memcpy(&units, page + f.start, 8);
        insert.Bind(position, Value(double(units) / 10000.0), dbDouble);
        return;
    }
    case MDB_TEXT:
        if (IS_JET3(mdb))
            insert.BindText(position, Cp1252::Decode(reinterpret_cast<const char*>(page + f.start), f.siz));
        else
            insert.BindText(position, MdbText(mdb, f, MDB_TEXT));
        return;
    case MDB_MEMO:
        insert.BindText(position, MemoText(mdb, f, reading));
        return;
    case MDB_REPID:
        insert.BindText(position, MdbText(mdb, f, col->col_type));
        return;
    case MDB_NUMERIC:
        insert.Bind(position, Value(MdbText(mdb, f, MDB_NUMERIC).toDouble()), dbDouble);
        return;
    default: // binary and OLE values were never part of the version-1 data
        insert.Bind(position, Value::Null(), dbText);
        return;
    }
}

void CopyIndexes(MdbTableDef* table, const QString& name, Store& store, const QString& path)
{
    // libmdb leaves the list out when the file's index pages could not be read.
    if (table->num_idxs > 0 && (!table->indices || table->indices->len < table->num_idxs))
        Damaged(path);
    for (unsigned i = 0; i < table->num_idxs; ++i) {
        const auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
        if (idx->index_type == 2 || idx->num_keys == 0) // foreign-key indexes only mirror another one
            continue;
        Index index{QString::fromUtf8(idx->name), {}, idx->index_type == 1, (idx->flags & 0x01) != 0};
        for (unsigned k = 0; k < idx->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
            const int col = idx->key_col_num[k] - 1;
            if (col < 0 || col >= int(table->num_cols))
                continue;
            index.Fields.append(
                QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, col))->name));
        }
        try {
            store.AddIndex(name, index);
        } catch (const RuntimeError& e) {
            if (e.Number() != err::DuplicateKey)
                throw;
            // Rows that break a unique index stay readable; the index keeps its name, not its rule.
            index.Unique = index.Primary = false;
            store.AddIndex(name, index);
        }
    }
}

void CopyTable(MdbCatalogEntry* entry, Store& store, Reading& reading)
{
    const QString& path = reading.path;
    TableHandle t{mdb_read_table(entry)};
    if (!t.table || !mdb_read_columns(t.table))
        Damaged(path);
    mdb_read_indices(t.table);
    MdbTableDef* table = t.table;
    MdbHandle* mdb = entry->mdb;
    const QString name = QString::fromUtf8(entry->object_name);

    QStringList columns, marks;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        const int type = FieldTypeOf(col);
        const int size = type == dbText ? col->col_size / (IS_JET3(mdb) ? 1 : 2) : col->col_size;
        columns.append(Quoted(QString::fromUtf8(col->name)) + QLatin1Char(' ') + DeclaredType(type, size));
        marks.append(QStringLiteral("?%1").arg(i + 1));
    }
    store.Exec(QStringLiteral("CREATE TABLE %1 (%2);").arg(Quoted(name), columns.join(QLatin1Char(','))));
    Statement insert(
        store.Db(),
        QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(Quoted(name), marks.join(QLatin1Char(','))));

    std::vector<MdbField> fields(std::max(256u, table->num_cols));
    unsigned rows = 0;
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0 ||
            mdb_crack_row(table, start & 0x1fff, size, fields.data()) < 0)
            Damaged(path);
        for (unsigned i = 0; i < table->num_cols; ++i)
            BindField(insert, int(i) + 1, mdb, static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i)),
                      fields[i], reading);
        if (insert.Step(), insert.Code() != SQLITE_DONE)
            store.Fail(insert.Code(), name);
        insert.Reset();
        if (sqlite3_memory_used() > reading.memoryCap)
            Damaged(path);
        ++rows;
    }
    // Pages missing from a cut file end the walk early.
    if (rows != table->num_rows)
        Damaged(path);
    CopyIndexes(table, name, store, path);
}

// Writes all n bytes, or fails.
bool WriteAll(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The child's exit codes: the copy follows on the pipe, or an engine error does.
constexpr int kChildCopied = 0;
constexpr int kChildFailed = 3;

int RunChild(const QString& path, int fd)
{
    try {
        Store copy(path);
        Import(path, copy);
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(copy.Db(), "main", &size, 0);
        if (!bytes)
            Damaged(path);
        const bool ok = WriteAll(fd, bytes, size_t(size));
        return ok ? kChildCopied : 2;
    } catch (const RuntimeError& e) {
        // Memory runs out here only at the cap that the file's size sets.
        const RuntimeError error = e.Number() == 3035 ? DamagedError(path) : e;
        const qint32 number = error.Number();
        const QByteArray answer =
            QByteArray(reinterpret_cast<const char*>(&number), 4) + error.Description().toUtf8();
        return WriteAll(fd, answer.constData(), size_t(answer.size())) ? kChildFailed : 2;
    }
}

// Copies the user tables of a file that libmdb has opened.
void ImportOpened(const Handle& h, const QString& path, Store& store, qint64 fileSize)
{
    if (!h.mdb)
        NotADatabase(path);
    if (!mdb_read_catalog(h.mdb, MDB_TABLE))
        Damaged(path);
    // The catalog lists itself and every table; one that lacks itself or lists no table of the
    // user's was not read from an intact page, and an empty copy would pass for a database
    // without events.
    bool catalogListed = false, userTables = false;
    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h.mdb->catalog, i));
        catalogListed = catalogListed || std::strcmp(entry->object_name, "MSysObjects") == 0;
        userTables = userTables || mdb_is_user_table(entry);
    }
    if (!catalogListed || !userTables)
        Damaged(path);
    Reading reading{path, sqlite3_memory_used() + CopyCap(fileSize), fileSize / h.mdb->fmt->pg_size * 256};
    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h.mdb->catalog, i));
        if (mdb_is_user_table(entry))
            CopyTable(entry, store, reading);
    }
}

} // namespace

void Import(const QString& path, Store& store)
{
    CheckHeader(path);
    const Handle h{mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS)};
    ImportOpened(h, path, store, QFileInfo(path).size());
}

void ImportBytes(const QByteArray& bytes, const QString& name, Store& store)
{
    CheckHead(bytes.left(kJet3Page), bytes.size(), name);
    // libmdb only reads the buffer.
    const Handle h{mdb_open_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size()), MDB_NOFLAGS)};
    ImportOpened(h, name, store, bytes.size());
}

void ImportIsolated(const QString& path, Store& store, const Cancellation* cancel)
{
    CheckHeader(path);
    const qint64 copyCap = CopyCap(QFileInfo(path).size());
    // The child holds the copy and its serialised form at once, besides libmdb's own needs.
    const ChildProcess::Limits limits{copyCap, 3 * copyCap + (qint64(256) << 20), kChildTimeout};
    // SQLite takes the answer over as it is, so it lies in SQLite's own memory.
    const ChildProcess::Memory sqliteMemory{
        [](void* bytes, size_t size) { return sqlite3_realloc64(bytes, sqlite3_uint64(size)); },
        sqlite3_free};
    ChildProcess::Answer answer =
        ChildProcess::Run([&](int fd) { return RunChild(path, fd); }, limits, cancel, sqliteMemory);
    if (answer.end == ChildProcess::End::NotStarted)
        throw RuntimeError(3035, QStringLiteral("System resource exceeded."), QStringLiteral("DAO.DBEngine"));
    if (answer.end == ChildProcess::End::Cancelled)
        throw RuntimeError(rterr::UserCancel, QStringLiteral("Reading '%1' was cancelled.").arg(path),
                           QStringLiteral("DAO.DBEngine"));
    const int exitCode = answer.exitCode;
    if (answer.end != ChildProcess::End::Exited || answer.size == 0 ||
        (exitCode != kChildCopied && exitCode != kChildFailed))
        Damaged(path);
    if (exitCode == kChildFailed) {
        if (answer.size < 4)
            Damaged(path);
        qint32 number = 0;
        std::memcpy(&number, answer.data.get(), 4);
        const auto* text = reinterpret_cast<const char*>(answer.data.get()) + 4;
        throw RuntimeError(number, QString::fromUtf8(text, qsizetype(answer.size - 4)),
                           QStringLiteral("DAO.DBEngine"));
    }
    const int code = sqlite3_deserialize(store.Db(), "main", answer.data.release(),
                                         sqlite3_int64(answer.size), sqlite3_int64(answer.capacity),
                                         SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (code != SQLITE_OK)
        store.Fail(code, path);
    store.Changed();
}

} // namespace dao::jet
