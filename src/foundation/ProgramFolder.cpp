// The program folder, set once by the start-up and read by the dialogs below the event model.
#include "ProgramFolder.h"

#include "cSharedFileSubs.h"

namespace ProgramFolder {
namespace {
QString& folder()
{
    static QString path;
    return path;
}
} // namespace

QString Path()
{
    return folder();
}

void Set(const QString& path)
{
    // "/" alone keeps its slash.
    folder() = path.size() > 1 ? Files().RemoveSlashFromEnd(path) : path;
}
} // namespace ProgramFolder
