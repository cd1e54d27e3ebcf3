#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

class AppContext;

// What every fuzz target shares: an offscreen application, a private program folder with its own
// log, settings and program context, and answers for every message box and error report, so no
// input can open a window that waits for a user.
namespace Fuzz {

// Sets everything up once; LLVMFuzzerInitialize of FuzzSupport.cpp calls it.
void Initialise(int* argc, char*** argv);
// Forgets what the previous input left behind (recorded prompts, settings), so memory stays flat.
void StartInput();

AppContext& Context();
// A path in the private program folder.
QString File(const QString& name);
// Writes the input as the whole file `name` of the program folder; returns its path.
QString Write(const QString& name, const uint8_t* data, size_t size);
inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace Fuzz
