#pragma once
#include <QByteArray>
#include <QString>

// Reading a Jet database file (through libmdb) into the engine's in-memory SQLite copy.
namespace dao {

class Store;

namespace jet {
// Copies every user table of the Jet file, with its column types, rows, Nulls and indexes, into
// the store. Raises 3343 for a file that is no Jet database and 3049 for one that cannot be read
// whole; the description names the file. Runs libmdb in this process.
void Import(const QString& path, Store& store);
// The same for a file's bytes held in memory, `name` standing for the file in errors.
void ImportBytes(const QByteArray& bytes, const QString& name, Store& store);
// The same in a child process, so that a damaged file can neither crash nor hang the program:
// the child hands the finished copy back as a serialised SQLite database.
void ImportIsolated(const QString& path, Store& store);
} // namespace jet

} // namespace dao
