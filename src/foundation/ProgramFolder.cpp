// The program's two folders, set once by the start-up and read by the dialogs below the event model.
#include "ProgramFolder.h"

#include "cSharedFileSubs.h"

namespace ProgramFolder {
namespace {
QString& folder()
{
    static QString path;
    return path;
}
QString& resources()
{
    static QString path;
    return path;
}
QString withoutSlash(const QString& path)
{
    // "/" alone keeps its slash.
    return path.size() > 1 ? Files().RemoveSlashFromEnd(path) : path;
}
} // namespace

QString Path()
{
    return folder();
}

void Set(const QString& path)
{
    folder() = withoutSlash(path);
}

QString Resources()
{
    return resources().isEmpty() ? folder() : resources();
}

void SetResources(const QString& path)
{
    resources() = withoutSlash(path);
}
} // namespace ProgramFolder
