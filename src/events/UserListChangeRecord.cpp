/*
 * Keeps one waiting user-list change in a small text file and reads it back. Keep writes a "list="
 * line, one "add=" or "remove=" line per ID and a closing "end" line, or removes the file where
 * nothing waits. Read accepts a record only if it has the end line, a list file and at least one
 * ID, so a file cut short is ignored. The keys here must match on both sides.
 */
#include "UserListChangeRecord.h"

#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <cstring>

namespace UserListChangeRecord {

namespace {
// One line a name, each percent-encoded, so that no name breaks a line; the last line says the
// record was written whole.
constexpr char kListKey[] = "list=";
constexpr char kAddKey[] = "add=";
constexpr char kRemoveKey[] = "remove=";
constexpr char kEnd[] = "end";
// Read refuses a file larger than 4 MiB.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

QByteArray line(const char* key, const QString& value)
{
    // Percent-encoding turns any newline in a value into %0A, so splitting on '\n' recovers whole
    // lines.
    return key + value.toUtf8().toPercentEncoding() + '\n';
}

QString valueOf(const QByteArray& line, const char* key)
{
    // The key is cut off by its length; the rest is decoded back to UTF-8 text.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(qsizetype(std::strlen(key)))));
}
} // namespace

bool Keep(const QString& file, const std::optional<modZovSubs::UserListChange>& change)
{
    if (file.isEmpty())
        return false;
    if (!change) {
        // A file that was already absent counts as removed.
        if (QFile::remove(file) || !QFile::exists(file))
            return true;
        Log().LogEvent(QStringLiteral("The kept change to the user list could not be removed: ") + file);
        return false;
    }
    QByteArray text = line(kListKey, change->listFile);
    for (const QString& id : change->add)
        text += line(kAddKey, id);
    for (const QString& id : change->remove)
        text += line(kRemoveKey, id);
    // Written last, so a record cut short lacks it and Read rejects it.
    text += QByteArray(kEnd) + '\n';
    try {
        WriteWholeFile(file, text, Readers::OwnerOnly);
        return true;
    } catch (const RuntimeError& e) {
        Log().LogEvent(QStringLiteral("The change to the user list that waits was not kept in ") + file +
                       QStringLiteral(": ") + e.Description());
        return false;
    }
}

std::optional<modZovSubs::UserListChange> Read(const QString& file)
{
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes)
        return std::nullopt;
    modZovSubs::UserListChange change;
    bool whole = false;
    // Unknown lines are skipped; a second "list=" line replaces the first.
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (l.startsWith(kListKey))
            change.listFile = valueOf(l, kListKey);
        else if (l.startsWith(kAddKey))
            change.add << valueOf(l, kAddKey);
        else if (l.startsWith(kRemoveKey))
            change.remove << valueOf(l, kRemoveKey);
        else if (l == kEnd)
            whole = true;
    }
    // A record with no IDs to add or remove is treated as unreadable, like one without its end
    // line.
    if (!whole || change.listFile.isEmpty() || (change.add.isEmpty() && change.remove.isEmpty())) {
        Log().LogEvent(QStringLiteral("The kept change to the user list in ") + file +
                       QStringLiteral(" cannot be read and is left alone"));
        return std::nullopt;
    }
    return change;
}

} // namespace UserListChangeRecord
