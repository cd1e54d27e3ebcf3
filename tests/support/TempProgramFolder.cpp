/*
 * Reads and writes whole files by name in the test's temporary program folder.
 */
#include "TempProgramFolder.h"

#include <QFile>

TempProgramFolder::TempProgramFolder() = default;

QByteArray TempProgramFolder::read(const QString& name) const
{
    QFile f(file(name));
    // A missing or unreadable file reads as empty bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TempProgramFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    // An open that fails writes nothing and reports nothing.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}
