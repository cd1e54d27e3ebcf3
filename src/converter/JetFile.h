#pragma once
#include <QByteArray>
#include <QString>

// Reading a Jet database file (through libmdb) into the engine's in-memory SQLite copy.
namespace ChildProcess {
class Cancellation;
}

namespace dao {

class Store;

namespace jet {
using Cancellation = ::ChildProcess::Cancellation;

// Copies every user table of the Jet file, with its column types, rows, Nulls and indexes, into
// the store. Raises 3343 for a file that is no Jet database and 3049 for one that cannot be read
// whole or whose copy would take more room than a file of its size can hold; the description
// names the file. Runs libmdb in this process.
void Import(const QString& path, Store& store);
// The same for a file's bytes held in memory, `name` standing for the file in errors.
void ImportBytes(const QByteArray& bytes, const QString& name, Store& store);
// The same in a child process, so that a damaged file can neither crash, hang nor swell the
// program: the child hands the finished copy back as a serialised SQLite database. Its memory and
// its answer are capped by the file's size, and the window's events go on while it reads. A
// cancelled read raises 20001.
void ImportIsolated(const QString& path, Store& store, const Cancellation* cancel = nullptr);
} // namespace jet

} // namespace dao
