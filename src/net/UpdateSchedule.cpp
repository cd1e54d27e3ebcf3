/*
 * Decides when the automatic update check is due and keeps its record under LastUpdateCheck in the
 * shared settings. DoCheckNow reads that record, first turning a date text into a day number
 * through DayNumberOfDateText, and compares it with today's number less 7. SaveLastCheckDate
 * writes a day number and SaveNewerFoundDate writes a date text, so both forms have to stay
 * readable. Month names come from the locale given at construction.
 */
#include "UpdateSchedule.h"

#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Blanks.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <QStringList>

namespace {
const QString kLastUpdateCheck = QStringLiteral("LastUpdateCheck");

QString twoDigits(int n)
{
    // Pads to at least two digits without cutting: 5 gives "05", and 12 stays "12".
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}
} // namespace

UpdateSchedule::UpdateSchedule(cSHAREDSettings& settings, QLocale locale)
    : settings_(settings), locale_(std::move(locale))
{
}

long UpdateSchedule::DayNumber(OleDate moment)
{
    // The serial counts days with the time of day as a fraction, so rounding it to a whole number
    // gives the day number; 45000.75 becomes 45001.
    return long(RoundHalfEven(moment.Serial()));
}

QString UpdateSchedule::DateText(OleDate day) const
{
    const QDate d = day.ToQDate();
    // For 7 March 2024 under an English locale this gives "07/Mar/2024"; the year is padded to
    // four digits.
    return twoDigits(d.day()) + QLatin1Char('/') +
           locale_.standaloneMonthName(d.month(), QLocale::ShortFormat) + QLatin1Char('/') +
           QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
}

long UpdateSchedule::DayNumberOfDateText(const QString& text) const
{
    const QStringList parts = TrimBlanks(text).toString().split(QLatin1Char('/'));
    if (parts.size() != 3)
        throw RuntimeError(rterr::TypeMismatch);
    bool dayOk = false;
    bool yearOk = false;
    const int day = TrimBlanks(parts[0]).toString().toInt(&dayOk);
    const int year = TrimBlanks(parts[2]).toString().toInt(&yearOk);
    const QString name = TrimBlanks(parts[1]).toString();
    int month = 0;
    // The outer loop stops at the first month with a matching name, so under any locale "3", "03"
    // and the English "Mar" all give month 3.
    for (int m = 1; m <= 12 && month == 0; ++m) {
        // Any of the names the user's language gives a month, the English abbreviation (a record
        // written under another language) and the numbers.
        for (const QString& candidate :
             {locale_.standaloneMonthName(m, QLocale::ShortFormat),
              locale_.monthName(m, QLocale::ShortFormat), locale_.standaloneMonthName(m, QLocale::LongFormat),
              QLocale::c().standaloneMonthName(m, QLocale::ShortFormat), QString::number(m), twoDigits(m)}) {
            if (name.compare(candidate, Qt::CaseInsensitive) == 0) {
                month = m;
                break;
            }
        }
    }
    const QDate date(year, month, day);
    // The date is built before the checks. A failed number, an unknown month or a day the month
    // lacks, such as "31/Feb/2024", all end here.
    if (!dayOk || !yearOk || month == 0 || !date.isValid() || !OleDate::IsValidYear(year))
        throw RuntimeError(rterr::TypeMismatch);
    return OleDate::FromQDate(date).DayNumber();
}

bool UpdateSchedule::NoAutoCheck() const
{
    if (CBool(settings_.sGet(QStringLiteral("DisableAutoUpdateCheck"), true))) {
        Log().LogEvent(QStringLiteral("Automatic update check is disabled"));
        return true;
    }
    return false;
}

bool UpdateSchedule::DoCheckNow() const
{
    const long today = DayNumber(Clock::NowDate());
    // An absent record defaults to today less 7, which compares equal below, so with no record the
    // check is due at once.
    QString s = CStr(settings_.sGet(kLastUpdateCheck, int32_t(today - 7)));
    if (s.contains(QLatin1Char('/')))
        s = QString::number(DayNumberOfDateText(s));
    // With today at 45400 the threshold is "45393": a record of "45390" is due, and "45395" is
    // not.
    const QString t = QString::number(today - 7);
    // Day numbers of this century all have five digits, so the texts sort as the numbers do.
    return TrimBlanks(s).toString().compare(t, Qt::CaseSensitive) <= 0;
}

void UpdateSchedule::SaveLastCheckDate()
{
    settings_.sSet(kLastUpdateCheck, int32_t(DayNumber(Clock::NowDate())));
}

void UpdateSchedule::SaveNewerFoundDate()
{
    settings_.sSet(kLastUpdateCheck, DateText(Clock::Today()));
}
