// The program's two folders, set once by the start-up and read by the dialogs below the event
// model: the user's folder, where everything the program writes lies, and the resources folder.
#pragma once
#include <QString>

namespace ProgramFolder {
// The user's folder (settings, log, events, backups, own words) without a trailing "/"; "" until
// the start-up sets it.
QString Path();
// Set once by the start-up; a test sets its own folder and restores the one it found.
void Set(const QString& folder);
// The folder of the resources the program reads (help, languages, word lists, sounds) without a
// trailing "/"; the user's folder until one is set, as in a portable copy.
QString Resources();
// Set once by the start-up; "" goes back to the user's folder.
void SetResources(const QString& folder);
} // namespace ProgramFolder
