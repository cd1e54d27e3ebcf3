/*
 * Builds DesktopNotice values on a shared base (desktop entry, icon, no sound) and escapes every
 * event text put into a body. Days keeps, for each list kind, the day its notice last went out. It
 * holds them in a hash and, once a path is kept, in a small file of "kind day" lines that is
 * rewritten whole on each new day.
 */
#include "ReminderNotices.h"

#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"

#include <QFile>

namespace ReminderNotices {

namespace {
QString& icon()
{
    static QString path;
    return path;
}

DesktopNotice base()
{
    DesktopNotice notice;
    notice.desktopEntry = kDesktopEntry;
    // An empty path, as before any UseIcon, names the icon by the desktop entry's ID.
    notice.icon = icon().isEmpty() ? kDesktopEntry : icon();
    notice.suppressSound = true;
    return notice;
}

QString escapedLines(const QStringList& lines)
{
    QStringList escaped;
    escaped.reserve(lines.size());
    for (const QString& line : lines)
        escaped << Escaped(line);
    return escaped.join(QLatin1Char('\n'));
}

QString countLine(Kind kind, qsizetype count)
{
    const QString events = count == 1 ? QStringLiteral(" event") : QStringLiteral(" events");
    const QString when = kind == Kind::Today ? QStringLiteral(" today") : QStringLiteral(" coming up");
    // A count of 1 for Today gives "1 event today:"; 5 for ComingUp gives "5 events coming up:".
    return QString::number(count) + events + when + QLatin1Char(':');
}
} // namespace

void UseIcon(const QString& path)
{
    icon() = path;
}

QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each character is mapped once, so the & of an entity just written is never escaped again;
    // quotes pass unchanged.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

DesktopNotice Alarm(const QStringList& lines, int sleepMinutes)
{
    DesktopNotice notice = base();
    notice.summary = QStringLiteral("ALARM!");
    notice.body = escapedLines(lines);
    notice.critical = true;
    const QString minutes = sleepMinutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes");
    // Actions are key and label pairs; 5 minutes gives "Sleep 5 minutes" and 1 gives "Sleep 1
    // minute".
    notice.actions = {kSleep, QStringLiteral("Sleep ") + QString::number(sleepMinutes) + minutes,
                      kOK,    QStringLiteral("OK"),
                      kShow,  QStringLiteral("Show"),
                      kOpen,  QStringLiteral("Show")};
    return notice;
}

DesktopNotice List(Kind kind, const QStringList& first, qsizetype count)
{
    DesktopNotice notice = base();
    notice.summary = kind == Kind::Today ? QStringLiteral("TODAY!") : QStringLiteral("COMING UP");
    const QStringList shown = first.mid(0, kListedLines);
    QString body = countLine(kind, count) + QLatin1Char('\n') + escapedLines(shown);
    // The rest is counted from `count`, not from `first`: a count of 10 with five lines given
    // shows three and ends "and 7 more".
    if (count > shown.size())
        body += QStringLiteral("\nand ") + QString::number(count - shown.size()) + QStringLiteral(" more");
    notice.body = body;
    notice.actions = {kOpen, QStringLiteral("Open"), kShow, QStringLiteral("Show")};
    return notice;
}

DesktopNotice Running(const QString& text)
{
    DesktopNotice notice = base();
    notice.summary = QStringLiteral("Brevant is running");
    notice.body = Escaped(text);
    return notice;
}

namespace {
// A kept file holds one line a kind: its number and the day its notice went out.
constexpr qint64 kKeptBytes = 256;
} // namespace

void Days::Keep(const QString& path)
{
    // The same path is not read again, so days recorded in this run are not overwritten from the
    // file.
    if (path == path_)
        return;
    path_ = path;
    QFile file(path);
    // A file that cannot be opened still leaves path_ set for FirstToday's writes.
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : file.read(kKeptBytes).split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        bool kindOk = false, dayOk = false;
        const int kind = parts.size() == 2 ? parts[0].toInt(&kindOk) : 0;
        const long day = parts.size() == 2 ? parts[1].toLong(&dayOk) : 0;
        // Only Today, ComingUp and Alarm are taken; a line without exactly two numbers is skipped.
        if (kindOk && dayOk && kind > int(Kind::None) && kind <= int(Kind::Alarm))
            days_.insert(kind, day);
    }
}

bool Days::FirstToday(Kind kind, long day)
{
    const int key = int(kind);
    if (days_.contains(key) && days_.value(key) == day)
        return false;
    // The hash is updated before the write, so the day counts in this run whatever the file holds.
    days_.insert(key, day);
    if (path_.isEmpty())
        return true;
    QByteArray kept;
    for (auto it = days_.cbegin(); it != days_.cend(); ++it)
        kept += QByteArray::number(it.key()) + ' ' + QByteArray::number(qlonglong(it.value())) + '\n';
    Trap("FirstToday", "ReminderNotices", [&] { WriteWholeFile(path_, kept); });
    return true;
}

Days& SentDays()
{
    static Days days;
    return days;
}

} // namespace ReminderNotices
