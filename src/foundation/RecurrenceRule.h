#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The values with which a recurrence rule can give a date at all, shared by the calculation and
// by the readers of older files, which name the events that will never remind their user.
namespace RecurrenceRule {

// Rule 0: at least one weekday bit, Monday 2 to Sunday 128.
bool WeekdaysGiveDate(int weekDays);
// Rule 1: a day of the month of at least 1, in one month (1 to 12) or every month (13).
bool MonthlyGivesDate(int dayOfMonth, int monthNumber);
// Rule 4: every month (0) or one month (1 to 12), and a weekday 1 to 7 unless the day number
// below 1 picks the first of the month.
bool DayXOfMonthGivesDate(int daynumber, int dayOfWeek, int monthNumber);
// Rules 2, 3 and 5: a start on or after the base day, or a period of at least 1.
bool PeriodGivesDate(long startDay, long baseDay, int period);

// The rule of one event.
struct Values
{
    int32_t recurrenceType = 0;
    int16_t weekDays = 0;
    int16_t dayOfMonth = 0;
    int16_t monthNumber = 0;
    int16_t daynumber = 0;
    int16_t dayOfWeek = 0;
    int16_t period = 0;
    long startDay = 0;
};
// Whether the rule gives a date on or after `today` (a day number); a rule kind outside 0 to 5
// never moves its event.
bool GivesDate(const Values& rule, long today);

// What a closing message says of repeating events that never fall due: their descriptions, the
// first few quoted, and what becomes of them. Empty for none.
QString NeverDueNote(const QStringList& descriptions);

} // namespace RecurrenceRule
