/*
 * Decides whether a stored recurrence rule can yield any date at all, with one check per rule kind
 * that GivesDate picks by recurrenceType, and builds the closing message that names events which
 * never fall due.
 */
#include "RecurrenceRule.h"

namespace RecurrenceRule {
namespace {
// Caps how many descriptions the note quotes by name.
constexpr int kNamed = 10;
} // namespace

bool WeekdaysGiveDate(int weekDays)
{
    // 0xFE keeps bits 1 to 7 only, so weekDays 1 (bit 0 alone) gives no date while 2 or 128 does.
    return (weekDays & 0xFE) != 0;
}

bool MonthlyGivesDate(int dayOfMonth, int monthNumber)
{
    return dayOfMonth >= 1 && monthNumber >= 1 && monthNumber <= 13;
}

bool DayXOfMonthGivesDate(int daynumber, int dayOfWeek, int monthNumber)
{
    // A daynumber below 1 skips the weekday test, so daynumber 0, dayOfWeek 0, month 5 passes;
    // daynumber 2 with dayOfWeek 0 fails.
    return monthNumber >= 0 && monthNumber <= 12 && (daynumber < 1 || (dayOfWeek >= 1 && dayOfWeek <= 7));
}

bool PeriodGivesDate(long startDay, long baseDay, int period)
{
    // A start already on or after the base day needs no period; startDay 100, today 120, period 0
    // gives false.
    return startDay >= baseDay || period >= 1;
}

bool GivesDate(const Values& rule, long today)
{
    switch (rule.recurrenceType) {
    case 0:
        return WeekdaysGiveDate(rule.weekDays);
    case 1:
        return MonthlyGivesDate(rule.dayOfMonth, rule.monthNumber);
    case 2:
    case 3:
    case 5:
        return PeriodGivesDate(rule.startDay, today, rule.period);
    case 4:
        return DayXOfMonthGivesDate(rule.daynumber, rule.dayOfWeek, rule.monthNumber);
    default:
        return false;
    }
}

QString NeverDueNote(const QStringList& descriptions)
{
    if (descriptions.isEmpty())
        return {};
    QStringList named;
    for (qsizetype i = 0; i < descriptions.size() && i < kNamed; ++i)
        named << QLatin1Char('"') + descriptions[i] + QLatin1Char('"');
    QString list = named.join(QStringLiteral(", "));
    // With 12 descriptions the first 10 are quoted and " and 2 more" follows.
    if (descriptions.size() > kNamed)
        list += QStringLiteral(" and %1 more").arg(descriptions.size() - kNamed);
    const bool one = descriptions.size() == 1;
    return (one ? QStringLiteral("This repeating event never falls due as it is set, so it will never "
                                 "remind you: ")
                : QStringLiteral("These repeating events never fall due as they are set, so they will "
                                 "never remind you: ")) +
           list +
           (one ? QStringLiteral(". It shows \"never due\" in the event list until you set how it repeats.")
                : QStringLiteral(". Each shows \"never due\" in the event list until you set how it "
                                 "repeats."));
}

} // namespace RecurrenceRule
