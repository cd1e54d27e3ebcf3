/*
 * Tests cSharedDateSubs, which reads a locale's date layout, separator, decimal mark and month
 * names on first use, then formats OleDate values and expands date placeholders. Each test gets
 * its own log, because the first-use probe writes five trail entries and failed formatting writes
 * more. trail() flushes those entries to log.txt and strips each line's prefix, so entries can be
 * compared as plain text. Tests that expand placeholders fake the current time through Clock,
 * which TearDown resets.
 */
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>

namespace {

OleDate at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // The time fields default to midnight, so at(y, mo, d) is the start of that day.
    return OleDate::FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// Every test gets its own log, since the probe and the date helpers write to the trail.
class LocaleTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override
    {
        SetProgramLog(nullptr);
        Clock::Reset();
    }
    // The trail, flushed to the file and read back without the line prefix "1 hh:mm:ss, ".
    QStringList trail()
    {
        // Pending trail entries exist only in memory until they are flushed, so they are written
        // out before the file is read.
        log.WriteActionsToLog();
        QStringList out;
        for (const QString& line :
             QString::fromLatin1(folder.read("log.txt")).split("\r\n", Qt::SkipEmptyParts))
            out << line.section(", ", 1);
        return out;
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
};

// Field numbers give each field's position in the numeric pattern: for "MM/DD/YYYY" the year is 3,
// the month 1 and the day 2. The full pattern always puts the day first, then the month name, then
// a four-digit year, joined by the locale's separator. CommaThousandSeparator is true for the two
// locales whose decimal mark is a comma. Short month names are uppercase and keep the locale's own
// trailing dot.
TEST_F(LocaleTest, ProbeReadsTheLocalesDateLayoutDecimalMarkAndMonthNames)
{
    struct Case
    {
        const char* locale;
        const char* pattern;
        int year, month, day;
        const char* separator;
        const char* fullPattern;
        bool comma, translate;
        const char* december;
    };
    const Case cases[] = {
        {"en_US", "MM/DD/YYYY", 3, 1, 2, "/", "DD/MMM/YYYY", false, false, "DEC"},
        {"de_DE", "DD.MM.YYYY", 3, 2, 1, ".", "DD.MMM.YYYY", true, true, "DEZ"},
        {"sv_SE", "YYYY-MM-DD", 1, 2, 3, "-", "DD-MMM-YYYY", true, true, "DEC."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const cSharedDateSubs subs{QLocale(c.locale)};
        EXPECT_EQ(subs.DateFormatString(), c.pattern);
        EXPECT_EQ(subs.LocalDateFormat(), c.pattern);
        EXPECT_EQ(subs.SysDateYearField(), c.year);
        EXPECT_EQ(subs.SysDateMonthField(), c.month);
        EXPECT_EQ(subs.SysDateDayField(), c.day);
        EXPECT_EQ(subs.DateSeparator(), c.separator);
        EXPECT_EQ(subs.FullDateFormatString(), c.fullPattern);
        EXPECT_EQ(subs.FullDateFormatPlusTimeString(), QString(c.fullPattern) + " HH:MM");
        EXPECT_EQ(subs.CommaThousandSeparator(), c.comma);
        EXPECT_EQ(subs.TranslateMonthNames(), c.translate);
        EXPECT_EQ(subs.ShortMonthNames(12), c.december);
        EXPECT_EQ(subs.TrueStr(), "TRUE");
        EXPECT_EQ(subs.FalseStr(), "FALSE");
    }
}

// Constructing the object logs nothing. The first query triggers the probe, which adds five
// entries, and later queries or formatting calls add none.
TEST_F(LocaleTest, ProbeRunsOnceAtFirstUseAndLeavesFiveTrailEntries)
{
    const cSharedDateSubs subs{QLocale("en_US")};
    EXPECT_EQ(log.PendingActions(), 0);
    subs.DateSeparator();
    EXPECT_EQ(log.PendingActions(), 5);
    subs.DateFormatString();
    subs.FormatDate(at(2001, 12, 25));
    EXPECT_EQ(trail(), QStringList({"Date format: MM/DD/YYYY", "Full date format: DD/MMM/YYYY",
                                    "Full date format plus time: DD/MMM/YYYY HH:MM", "Date separator: /",
                                    "True string: TRUE False string: FALSE"}));
}

// Each sample uses day 25, month 12 and year 2001, so every field can be told apart by its value.
// A two-digit year yields YY. Blanks and the trailing dot are ignored. The full pattern always
// uses a four-digit year and falls back to "/" as the separator.
TEST_F(LocaleTest, SampleTextGivesFieldOrderPatternAndSeparator)
{
    struct Case
    {
        const char* sample;
        const char* pattern;
        int year, month, day;
        const char* fullPattern;
        const char* separator;
    };
    const Case cases[] = {
        {"12/25/2001", "MM/DD/YYYY", 3, 1, 2, "DD/MMM/YYYY", "/"},
        {"25.12.2001", "DD.MM.YYYY", 3, 2, 1, "DD.MMM.YYYY", "."},
        {"2001-12-25", "YYYY-MM-DD", 1, 2, 3, "DD-MMM-YYYY", "-"},
        {"2001/25/12", "YYYY/DD/MM", 1, 3, 2, "DD/MMM/YYYY", "/"},
        {"25/12/01", "DD/MM/YY", 3, 2, 1, "DD/MMM/YYYY", "/"},
        {"2001. 12. 25.", "YYYY.MM.DD", 1, 2, 3, "DD.MMM.YYYY", "."},
        // A month written in words leaves the pattern and the month and day places empty.
        {"2001 Dec 25", "", 1, 0, 0, "DD/MMM/YYYY", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        const auto layout = cSharedDateSubs::LayoutOfSample(c.sample);
        EXPECT_EQ(layout.pattern, c.pattern);
        EXPECT_EQ(layout.yearField, c.year);
        EXPECT_EQ(layout.monthField, c.month);
        EXPECT_EQ(layout.dayField, c.day);
        EXPECT_EQ(cSharedDateSubs::FullFormatOfSample(c.sample), c.fullPattern);
        EXPECT_EQ(cSharedDateSubs::SeparatorOfSample(c.sample), c.separator);
    }
}

// Month indexes run 1 to 12. The edges 0 and 13 give an empty string, and anything further out
// throws SubscriptOutOfRange. The English tables do not depend on the locale, but ShortMonthNames
// does.
TEST_F(LocaleTest, MonthNameTablesAndTheirIndexRange)
{
    const cSharedDateSubs en{QLocale("en_US")}, de{QLocale("de_DE")};
    EXPECT_EQ(en.FullEnglishMonthNames(1), "January");
    EXPECT_EQ(de.FullEnglishMonthNames(12), "December");
    EXPECT_EQ(en.EnglishMonthNames(9), "SEP");
    EXPECT_EQ(en.ShortMonthNames(5), "MAY");
    EXPECT_EQ(de.ShortMonthNames(3), "MÄR");
    EXPECT_EQ(de.EnglishMonthNames(3), "MAR");
    for (int edge : {0, 13}) {
        EXPECT_EQ(en.FullEnglishMonthNames(edge), "");
        EXPECT_EQ(en.EnglishMonthNames(edge), "");
        EXPECT_EQ(de.ShortMonthNames(edge), "");
    }
    for (int bad : {-1, 14}) {
        EXPECT_EQ(ErrorOf([&] { en.FullEnglishMonthNames(bad); }), rterr::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { en.EnglishMonthNames(bad); }), rterr::SubscriptOutOfRange);
        EXPECT_EQ(ErrorOf([&] { en.ShortMonthNames(bad); }), rterr::SubscriptOutOfRange);
    }
}

// FormatDate uses a two-digit day, the locale's separator, the locale's own abbreviated month name
// and a four-digit year. The plus-time form appends a 24-hour HH:MM and drops the seconds, so
// 14:05:59 shows as 14:05. The short form follows the locale's numeric pattern.
TEST_F(LocaleTest, DatesFormatInTheLocalesOrderWithFourDigitYears)
{
    struct Case
    {
        const char* locale;
        OleDate date;
        const char* full;
        const char* plusTime;
        const char* shortForm;
    };
    const Case cases[] = {
        {"en_US", at(2001, 12, 25), "25/Dec/2001", "25/Dec/2001 00:00", "12/25/2001"},
        {"en_US", at(2008, 3, 3, 14, 5, 59), "03/Mar/2008", "03/Mar/2008 14:05", "03/03/2008"},
        {"de_DE", at(2001, 12, 25, 9, 7), "25.Dez.2001", "25.Dez.2001 09:07", "25.12.2001"},
        {"sv_SE", at(1850, 7, 4, 23, 59), "04-juli-1850", "04-juli-1850 23:59", "1850-07-04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const cSharedDateSubs subs{QLocale(c.locale)};
        EXPECT_EQ(subs.FormatDate(c.date), c.full);
        EXPECT_EQ(subs.FormatDatePlusTime(c.date), c.plusTime);
        EXPECT_EQ(subs.ShortFormatDate(c.date), c.shortForm);
    }
}

// An MM directly after an hour field means minutes, so "MM HH MM" gives month, hour, minute as "03
// 09 07". Single lowercase letters are not zero-padded. The separators in the pattern are replaced
// by the locale's own: "." for de_DE dates and "." for fi_FI times.
TEST_F(LocaleTest, PatternFieldsSeparatorsAndMinutesAfterTheHour)
{
    const cSharedDateSubs en{QLocale("en_US")}, de{QLocale("de_DE")}, fi{QLocale("fi_FI")};
    const OleDate d = at(2008, 3, 3, 9, 7, 5);
    struct Case
    {
        const cSharedDateSubs& subs;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {en, "DD MMMM YYYY", "03 March 2008"},
        {en, "d/m/yy", "3/3/08"},
        {en, "YYYYMMDD", "20080303"},
        {en, "HH:MM:SS", "09:07:05"},
        {en, "MM HH MM", "03 09 07"},
        {en, "DD-MM at h.m", "03-03 at 9.7"},
        {de, "DD/MM/YYYY HH:MM", "03.03.2008 09:07"},
        {de, "MMMM", "März"},
        {fi, "HH:MM", "09.07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(c.subs.FormatPattern(d, c.pattern), c.expected);
    }
}

TEST_F(LocaleTest, DateOutsideTheRunTimesRangeFormatsAsEmptyTextWithATrailEntry)
{
    const cSharedDateSubs subs{QLocale("en_US")};
    const OleDate farFuture(3e6); // beyond the year 9999
    // FormatPattern throws for a date beyond the supported range. The three Format wrappers below
    // catch that error, return empty text and add one trail entry each, naming the function and
    // module cDateSubs.
    EXPECT_EQ(ErrorOf([&] { subs.FormatPattern(farFuture, "DD"); }), rterr::InvalidCall);
    EXPECT_EQ(subs.FormatDate(farFuture), "");
    EXPECT_EQ(subs.FormatDatePlusTime(farFuture), "");
    EXPECT_EQ(subs.ShortFormatDate(farFuture), "");
    // The expected entry text is the standard description of the error followed by its numeric
    // code.
    const QString why = RuntimeError::StandardDescription(rterr::InvalidCall) + " (5) in ";
    const QStringList entries = trail();
    ASSERT_EQ(entries.size(), 8); // the probe's five first
    EXPECT_EQ(entries.mid(5), QStringList({why + "FormatDate of module cDateSubs",
                                           why + "FormatDatePlusTime of module cDateSubs",
                                           why + "ShortFormatDate of module cDateSubs"}));
}

// Only the seconds are removed. The case before day 0 checks that a negative serial keeps its hour
// and minute, and 23:59 with no seconds comes back unchanged.
TEST_F(LocaleTest, RemoveSecondsKeepsDateHourAndMinute)
{
    const cSharedDateSubs subs{QLocale("en_US")};
    const std::pair<OleDate, OleDate> cases[] = {
        {at(2001, 12, 25, 14, 5, 59), at(2001, 12, 25, 14, 5)},
        {at(2001, 12, 25, 0, 0, 1), at(2001, 12, 25)},
        {at(1899, 12, 28, 6, 30, 30), at(1899, 12, 28, 6, 30)}, // before day 0
        {at(2008, 3, 3, 23, 59), at(2008, 3, 3, 23, 59)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(subs.RemoveSeconds(in), out) << in.Serial();
}

// Placeholders are matched without regard to case, and an unknown one is left as it stands.
// $TODAY$ and $7daysago$ use the locale's short form, $DATE$ gives year, month and day with no
// separators, and $time$ joins hour, minute and second with dots.
TEST_F(LocaleTest, ConvertMyDateVarFillsPlaceholdersWithoutRegardToCase)
{
    Clock::SetFakeNow(QDateTime(QDate(2008, 3, 3), QTime(9, 7, 5))); // a Monday
    const cSharedDateSubs subs{QLocale("en_US")};
    const std::pair<const char*, const char*> cases[] = {
        {"$weekday$ $yyyy$", "Mon 2008"},
        {"backup_$DATE$.zip", "backup_20080303.zip"},
        {"$Mmm$|$dd$|$mm$|$month$|$yy$|$year$", "Mar|03|03|March|08|2008"},
        {"$TODAY$ and $7daysago$", "03/03/2008 and 02/25/2008"},
        {"at $time$", "at 09.07.05"},
        {"$day$$DAY$", "MonMon"},
        {"no $placeholder$ here", "no $placeholder$ here"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(subs.ConvertMyDateVar(in), out) << in;
}

TEST_F(LocaleTest, ConvertMyDateVarRecordsTheWeekdayNameItUsed)
{
    Clock::SetFakeNow(QDateTime(QDate(2008, 3, 3), QTime(9, 7, 5)));
    const cSharedDateSubs subs{QLocale("en_US")};
    // The first call may trigger the probe, so the count is taken only after it. A second $year$
    // adds nothing, while a weekday placeholder adds one "Day name:" entry.
    subs.ConvertMyDateVar("$year$");
    const auto before = log.PendingActions();
    subs.ConvertMyDateVar("$year$");
    EXPECT_EQ(log.PendingActions(), before);
    subs.ConvertMyDateVar("$Weekday$");
    EXPECT_EQ(log.PendingActions(), before + 1);
    EXPECT_EQ(log.CurrentAction(), "Day name: Mon");
}

} // namespace
