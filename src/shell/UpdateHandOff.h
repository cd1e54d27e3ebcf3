#pragma once
#include <QString>

// The hand-over of a downloaded update package to the external updater: "updater.ini" naming
// the package, then "Updater.exe" from the program folder, or the message to install by hand.
namespace UpdateHandOff {
// The package the external updater installs, and what "updater.ini" holds.
inline QString PackageName()
{
    return QStringLiteral("Zov2_Upd.exe");
}
// Writes "updater.ini" and starts "Updater.exe" with the caption as its command tail (the
// caption's words as arguments, as an unquoted command tail reads); without it, or when it
// cannot be started, tells the user to run the package by hand. True when it was started.
bool Run(const QString& programFolder, const QString& caption);
} // namespace UpdateHandOff
