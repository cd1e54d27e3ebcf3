/*
 * Detects event files cut short by searching their bytes in place, without regard to case, for the
 * root and event tags, and keeps a damaged file's bytes under numbered ".damaged" names beside it.
 */
#include "DamagedEventFile.h"

#include "foundation/cSharedFileSubs.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <QFileInfo>

namespace DamagedEventFile {
namespace {
// After 99 names that are taken, KeepAside gives up and returns "".
constexpr int kMostCopies = 99;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// `what` is given in lower case.
bool matchesAt(QByteArrayView text, qsizetype at, QByteArrayView what)
{
    // A negative start comes from a text shorter than the tag, which then never matches.
    if (at < 0 || at + what.size() > text.size())
        return false;
    for (qsizetype i = 0; i < what.size(); ++i)
        if (lower(text[at + i]) != what[i])
            return false;
    return true;
}

// Both searches look at the bytes in place: the file may be a hundred megabytes.
qsizetype indexIgnoringCase(QByteArrayView text, QByteArrayView what, qsizetype from)
{
    for (qsizetype i = from; i + what.size() <= text.size(); ++i)
        if (matchesAt(text, i, what))
            return i;
    return -1;
}

qsizetype lastIndexIgnoringCase(QByteArrayView text, QByteArrayView what)
{
    for (qsizetype i = text.size() - what.size(); i >= 0; --i)
        if (matchesAt(text, i, what))
            return i;
    return -1;
}

QString copyName(const QString& path, int n)
{
    // n = 1 gives "Events.xml.damaged"; n = 3 gives "Events.xml.damaged.3".
    return path + QStringLiteral(".damaged") + (n > 1 ? QLatin1Char('.') + QString::number(n) : QString());
}
} // namespace

bool IsCutShort(QByteArrayView bytes)
{
    return HasRoot(bytes) && EndsCutShort(bytes);
}

bool HasRoot(QByteArrayView bytes)
{
    return indexIgnoringCase(bytes, "<zov2>", 0) >= 0;
}

bool EndsCutShort(QByteArrayView tail)
{
    qsizetype end = tail.size();
    while (end > 0 && isBlank(tail[end - 1]))
        --end;
    const QByteArrayView text = tail.first(end);
    // A text shorter than seven bytes has no closing root tag and counts as cut short.
    if (!matchesAt(text, text.size() - 7, "</zov2>"))
        return true;
    // The piece after the last closing event tag opens an event that never closes.
    const qsizetype lastClose = lastIndexIgnoringCase(text, "</event>");
    // With no closing event tag, the search starts at 0, so any opening event tag means an
    // unclosed event.
    return indexIgnoringCase(text, "<event>", lastClose < 0 ? 0 : lastClose) >= 0;
}

bool DeclarationAlone(QByteArrayView bytes)
{
    const QByteArrayView text = bytes.trimmed();
    // A single "<" means that no element follows the declaration.
    return text.startsWith("<?xml") && text.endsWith("?>") && text.count('<') == 1;
}

QString KeepAside(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    for (int n = 1; n <= kMostCopies; ++n) {
        const QString copy = copyName(path, n);
        const QFileInfo existing(copy);
        if (existing.exists()) {
            if (existing.size() == bytes.size() && existing.lastModified() == modified)
                return copy;
            continue;
        }
        try {
            WriteWholeFile(copy, bytes);
        } catch (const RuntimeError&) {
            return {};
        }
        QFile written(copy);
        // The copy takes the original's modification time so that the size-and-date match finds it
        // on the next run; if the open fails, the copy keeps the time of its write.
        if (written.open(QIODevice::ReadWrite))
            written.setFileTime(modified, QFileDevice::FileModificationTime);
        return copy;
    }
    return {};
}

} // namespace DamagedEventFile
