#include "JetFile.h"

#include "SqliteStore.h"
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
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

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

[[noreturn]] void Damaged(const QString& path)
{
    throw RuntimeError(
        err::CannotOpen,
        QStringLiteral("Cannot open database '%1'. It may not be a database that your application "
                       "recognizes, or the file may be corrupt.")
            .arg(path),
        QStringLiteral("DAO.DBEngine"));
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

// Text through libmdb's own conversion (Jet 4 texts, memos, numerics and IDs).
QString MdbText(MdbHandle* mdb, const MdbField& f, int type)
{
    char* text = mdb_col_to_string(mdb, mdb->pg_buf, f.start, type, f.siz);
    const QString s = QString::fromUtf8(text ? text : "");
    g_free(text);
    return s;
}

// Binds one field of the current row, read from its raw bytes on the page.
void BindField(Statement& insert, int position, MdbHandle* mdb, const MdbColumn* col, const MdbField& f,
               const QString& path)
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
        Damaged(path);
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

void CopyTable(MdbCatalogEntry* entry, Store& store, const QString& path)
{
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
                      fields[i], path);
        if (insert.Step(), insert.Code() != SQLITE_DONE)
            store.Fail(insert.Code(), name);
        insert.Reset();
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

[[noreturn]] void RunChild(const QString& path, int fd)
{
    try {
        Store copy(path);
        Import(path, copy);
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(copy.Db(), "main", &size, 0);
        if (!bytes)
            throw RuntimeError(3035, QStringLiteral("System resource exceeded."));
        const bool ok = WriteAll(fd, bytes, size_t(size));
        _exit(ok ? kChildCopied : 2);
    } catch (const RuntimeError& e) {
        const qint32 number = e.Number();
        const QByteArray answer = QByteArray(reinterpret_cast<const char*>(&number), 4) + e.Description().toUtf8();
        _exit(WriteAll(fd, answer.constData(), size_t(answer.size())) ? kChildFailed : 2);
    } catch (...) {
        _exit(2);
    }
}

// What the child wrote, in memory that SQLite can take over without a further copy.
struct ChildBytes {
    unsigned char* data = nullptr;
    sqlite3_uint64 size = 0;
    sqlite3_uint64 capacity = 0;

    ChildBytes() = default;
    ChildBytes(const ChildBytes&) = delete;
    ChildBytes& operator=(const ChildBytes&) = delete;
    ~ChildBytes() { sqlite3_free(data); }

    bool grow()
    {
        const sqlite3_uint64 want = std::max<sqlite3_uint64>(capacity * 2, sqlite3_uint64(1) << 20);
        auto* more = static_cast<unsigned char*>(sqlite3_realloc64(data, want));
        if (!more)
            return false;
        data = more;
        capacity = want;
        return true;
    }
    unsigned char* release() { return std::exchange(data, nullptr); }
};

// Reads everything the child writes; false when it took too long or memory ran out.
bool ReadChild(int fd, pid_t child, ChildBytes& into)
{
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (into.size == into.capacity && !into.grow())) {
            kill(child, SIGKILL);
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fd, into.data + into.size, size_t(into.capacity - into.size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        into.size += sqlite3_uint64(n);
    }
}

// Copies the user tables of a file that libmdb has opened.
void ImportOpened(const Handle& h, const QString& path, Store& store)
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
    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h.mdb->catalog, i));
        if (mdb_is_user_table(entry))
            CopyTable(entry, store, path);
    }
}

} // namespace

void Import(const QString& path, Store& store)
{
    CheckHeader(path);
    const Handle h{mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS)};
    ImportOpened(h, path, store);
}

void ImportBytes(const QByteArray& bytes, const QString& name, Store& store)
{
    CheckHead(bytes.left(kJet3Page), bytes.size(), name);
    // libmdb only reads the buffer.
    const Handle h{mdb_open_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size()), MDB_NOFLAGS)};
    ImportOpened(h, name, store);
}

void ImportIsolated(const QString& path, Store& store)
{
    CheckHeader(path);
    int fds[2];
    if (pipe(fds) != 0)
        throw RuntimeError(3035, QStringLiteral("System resource exceeded."), QStringLiteral("DAO.DBEngine"));
    const pid_t child = fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw RuntimeError(3035, QStringLiteral("System resource exceeded."), QStringLiteral("DAO.DBEngine"));
    }
    if (child == 0) {
        ::close(fds[0]);
        RunChild(path, fds[1]);
    }
    ::close(fds[1]);
    ChildBytes answer;
    const bool read = ReadChild(fds[0], child, answer);
    ::close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!read || answer.size == 0 || (exitCode != kChildCopied && exitCode != kChildFailed))
        Damaged(path);
    if (exitCode == kChildFailed) {
        if (answer.size < 4)
            Damaged(path);
        qint32 number = 0;
        std::memcpy(&number, answer.data, 4);
        const auto* text = reinterpret_cast<const char*>(answer.data) + 4;
        throw RuntimeError(number, QString::fromUtf8(text, qsizetype(answer.size - 4)),
                           QStringLiteral("DAO.DBEngine"));
    }
    const auto size = sqlite3_int64(answer.size);
    const auto capacity = sqlite3_int64(answer.capacity);
    const int code = sqlite3_deserialize(store.Db(), "main", answer.release(), size, capacity,
                                         SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (code != SQLITE_OK)
        store.Fail(code, path);
    store.Changed();
}

} // namespace dao::jet
