#pragma once
#include "platform/DesktopNotifications.h"

#include <QHash>
#include <QString>
#include <QStringList>

// What the reminder pop-ups say as desktop notifications: an ALARM! with Sleep and OK, and one
// notice a day for TODAY! and COMING UP that opens the list. Plain rules, no windows.
namespace ReminderNotices {

// Which pop-up a notice stands for.
enum class Kind { None, Today, ComingUp, Alarm };

// The menu entry's ID, which the desktop matches to the program's name and icon.
inline const QString kDesktopEntry = QStringLiteral("example.kestrelon.Brevant");
// The action keys; "default" is a click on the notification itself.
inline const QString kSleep = QStringLiteral("sleep");
inline const QString kOK = QStringLiteral("ok");
inline const QString kOpen = QStringLiteral("default");
inline const QString kShow = QStringLiteral("show");
// How many of a list's lines a notice names.
constexpr int kListedLines = 3;

// The icon the notices name: the menu entry's icon by name, unless the program uses the file
// it wrote for a copy that no package installed (a server that looks only in the installed
// themes finds that one too). "" goes back to the name.
void UseIcon(const QString& path);

// An event's text as plain text in a body that a server may read as markup.
QString Escaped(const QString& text);
// The ALARM! notice: the pop-up's lines, critical, with Sleep (for the minutes given), OK and
// Show; a click on it shows the pop-up too.
DesktopNotice Alarm(const QStringList& lines, int sleepMinutes);
// The TODAY! or COMING UP notice of a list of `count` lines: how many, and the first few of them
// (more than kListedLines given are passed over); a click or Show opens the list.
DesktopNotice List(Kind kind, const QStringList& first, qsizetype count);

// The notice that the program runs without anything on screen, and what to do to open it.
DesktopNotice Running(const QString& text);

// Remembers which of the list notices went out on which day, so each goes once a day, also
// across restarts when it is kept in a file.
class Days
{
public:
    // Keeps the days in `path` (the user's folder), reading what an earlier run kept there; a
    // file that cannot be read counts as no notice sent yet.
    void Keep(const QString& path);
    // True the first time for this kind on this day; false after. A day that cannot be written
    // to the file still counts for this run.
    bool FirstToday(Kind kind, long day);
    void Reset()
    {
        days_.clear();
        path_.clear();
    }

private:
    QHash<int, long> days_;
    QString path_;
};

// The program-wide memory of list notices.
Days& SentDays();

} // namespace ReminderNotices
