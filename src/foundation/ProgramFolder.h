// The folder the program runs from, where its dialogs find their files (languages, dictionary).
#pragma once
#include <QString>

namespace ProgramFolder {
// The folder without a trailing "/"; "" until the start-up sets it.
QString Path();
// Set once by the start-up; a test sets its own folder and restores the one it found.
void Set(const QString& folder);
} // namespace ProgramFolder
