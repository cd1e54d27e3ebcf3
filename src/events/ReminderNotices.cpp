#include "ReminderNotices.h"

namespace ReminderNotices {

namespace {
DesktopNotice base()
{
    DesktopNotice notice;
    notice.desktopEntry = kDesktopEntry;
    notice.icon = kDesktopEntry;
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
    return QString::number(count) + events + when + QLatin1Char(':');
}
} // namespace

QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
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
    notice.actions = {kSleep, QStringLiteral("Sleep ") + QString::number(sleepMinutes) + minutes, kOK,
                      QStringLiteral("OK")};
    return notice;
}

DesktopNotice List(Kind kind, const QStringList& first, qsizetype count)
{
    DesktopNotice notice = base();
    notice.summary = kind == Kind::Today ? QStringLiteral("TODAY!") : QStringLiteral("COMING UP");
    const QStringList shown = first.mid(0, kListedLines);
    QString body = countLine(kind, count) + QLatin1Char('\n') + escapedLines(shown);
    if (count > shown.size())
        body += QStringLiteral("\nand ") + QString::number(count - shown.size()) + QStringLiteral(" more");
    notice.body = body;
    notice.actions = {kOpen, QStringLiteral("Open")};
    return notice;
}

bool Days::FirstToday(Kind kind, long day)
{
    const int key = int(kind);
    if (days_.contains(key) && days_.value(key) == day)
        return false;
    days_.insert(key, day);
    return true;
}

Days& SentDays()
{
    static Days days;
    return days;
}

} // namespace ReminderNotices
