// The menu entry and icon of a copy that no package installed, so the desktop knows its name.
#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>

namespace ProgramMenuEntry {

// The largest icon file Write puts into `dataHome`.
QString IconFile(const QString& dataHome);
// The entry's text: starts `executable`, named "Brevant" with the program's icon.
QString Text(const QString& executable);
// Writes the menu entry into `dataHome`/applications and the icon into its hicolor theme, as the
// login entry is written, unless an entry of the program is installed in one of `dataDirs` or the
// executable's name cannot be carried by one. What is there already and the same is left alone;
// an entry that names another copy is replaced. False with a log line when a write failed.
bool Write(const QString& dataHome, const QStringList& dataDirs, const QString& executable,
           const QIcon& icon);

} // namespace ProgramMenuEntry
