#pragma once
#include "runtime/OleDate.h"

#include <QLocale>
#include <QString>

class cSHAREDSettings;

// When the automatic update check is due, and the record of the last check in the setting
// LastUpdateCheck. Two written forms exist: a day number (days since 30 December 1899, the
// moment rounded to the nearest day, so from noon on it is the next day's number) and a date
// text "DD/MMM/YYYY" with the month abbreviated in the user's language.
class UpdateSchedule
{
public:
    explicit UpdateSchedule(cSHAREDSettings& settings, QLocale locale = QLocale::system());

    // The first written form for a moment.
    static long DayNumber(OleDate moment);
    // The second written form for a day.
    QString DateText(OleDate day) const;
    // The day number of a date text in the second form; raises 13 when it names no date.
    long DayNumberOfDateText(const QString& text) const;

    // True when automatic checks are off (DisableAutoUpdateCheck, default true); logs so.
    bool NoAutoCheck() const;
    // True when no check is recorded or the last one lies 7 or more day numbers back.
    // An unreadable date text raises 13.
    bool DoCheckNow() const;
    // Records now as a day number.
    void SaveLastCheckDate();
    // Records today as a date text (a check that found a newer version).
    void SaveNewerFoundDate();

private:
    cSHAREDSettings& settings_;
    QLocale locale_;
};
