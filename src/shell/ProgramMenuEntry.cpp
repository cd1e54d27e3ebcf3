/*
 * Writes a desktop menu entry and PNG icons under the user's data folder for an executable, unless
 * a system data folder already holds the entry or AutostartEntry refuses the executable. Write
 * renders each icon size, and writeChanged rewrites a file only when its bytes differ. Each write
 * runs in its own Trap, so one failure does not stop the others, and the result is false if any of
 * them failed.
 */
#include "ProgramMenuEntry.h"

#include "foundation/AutostartEntry.h"
#include "foundation/DesktopFolders.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <iterator>

namespace ProgramMenuEntry {

namespace {
const char* kModule = "ProgramMenuEntry";
const QString kId = QStringLiteral("example.kestrelon.Brevant");
// The sizes task bars and notification servers look for first.
constexpr int kIconSizes[] = {48, 128};

QByteArray iconPng(const QIcon& icon, int size)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(size, size).save(&buffer, "PNG");
    return png;
}

// Writes `bytes` to `path` unless the file holds them already; throws as WriteWholeFile does.
void writeChanged(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Sizes are compared before the contents are read; a missing file fails to open and falls
    // through to the write.
    if (file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes)
        return;
    file.close();
    // The parent folder is made first, since the hicolor size folder may not exist yet.
    DesktopFolders::MakeUserFolder(QFileInfo(path).path());
    WriteWholeFile(path, bytes);
}
} // namespace

QString IconFile(const QString& dataHome)
{
    // std::end(kIconSizes)[-1] is the array's last element, 128, so this names the 128x128 file;
    // it is the largest only while the array ends with its largest size.
    const int size = std::end(kIconSizes)[-1];
    return dataHome + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + kId + QStringLiteral(".png");
}

QString Text(const QString& executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Brevant\n"
                          "Comment=Reminders and calendar in the notification area\n"
                          "Icon=") +
           kId + QStringLiteral("\nTryExec=") + AutostartEntry::StringValue(executable) +
           QStringLiteral("\nExec=") + AutostartEntry::ExecArgument(executable) +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "Categories=Office;Calendar;\n"
                          "StartupWMClass=Brevant\n");
}

bool Write(const QString& dataHome, const QStringList& dataDirs, const QString& executable, const QIcon& icon)
{
    const QString entry = QStringLiteral("/applications/") + kId + QStringLiteral(".desktop");
    // Empty entries are skipped so that they do not become a check of a root-relative applications
    // path.
    for (const QString& dir : dataDirs)
        if (!dir.isEmpty() && QFileInfo::exists(dir + entry))
            return true;
    // A refusal is logged and counted as success, not as a failed write.
    if (const QString refusal = AutostartEntry(dataHome, executable).Refusal(); !refusal.isEmpty()) {
        Log().LogEvent(QStringLiteral("No menu entry for this copy: ") + refusal);
        return true;
    }
    bool written = true;
    for (const int size : kIconSizes)
        written &= Trap("Write", kModule, [&] {
            writeChanged(dataHome + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + kId +
                             QStringLiteral(".png"),
                         iconPng(icon, size));
        });
    // The entry is written after the icons it names.
    written &= Trap("Write", kModule, [&] { writeChanged(dataHome + entry, Text(executable).toUtf8()); });
    return written;
}

} // namespace ProgramMenuEntry
