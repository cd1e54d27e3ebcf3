/*
 * Reads the locale's date and number conventions into cached fields and formats dates in the
 * program's own patterns. Each accessor calls ensureProbed before reading its field. ProbeLocale
 * fills the fields one guarded step at a time, so a failing step does not stop the others. The
 * layout rules read a sample date, 25 December 2001, printed in the locale's short format. The
 * positions of its year, month and day give the field order, and its punctuation picks '/', '.' or
 * '-'. FormatPattern expands runs of D, M, Y, H and S using the cached separators.
 * ConvertMyDateVar fills $...$ placeholders from today's date.
 */
#include "cSharedDateSubs.h"

#include "Trap.h"
#include "cSHAREDSettings.h"
#include "cSharedLogging.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"

#include <exception>

namespace {

constexpr const char* kModule = "cDateSubs";

// Entries 0 and 13 are empty, so months index from 1 and checkMonthIndex can accept 0 to 13
// without leaving the arrays.
const char* const kFullEnglishMonths[14] = {"",        "January",  "February", "March",  "April",
                                            "May",     "June",     "July",     "August", "September",
                                            "October", "November", "December", ""};
const char* const kEnglishMonths[14] = {"",    "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC", ""};

void checkMonthIndex(int index)
{
    if (index < 0 || index > 13)
        throw RuntimeError(rterr::SubscriptOutOfRange);
}

QString twoDigits(int n)
{
    // Pads to at least two digits: 7 gives '07', and 123 stays '123'.
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Positions count from 1, 0 when absent, as the layout rules are written.
qsizetype position(const QString& text, const QString& what)
{
    return text.indexOf(what) + 1;
}

} // namespace

cSharedDateSubs::cSharedDateSubs(QLocale locale) : locale_(std::move(locale)) {}

bool cSharedDateSubs::TranslateMonthNames() const
{
    ensureProbed();
    return translateMonthNames_;
}

QString cSharedDateSubs::ShortMonthNames(int Index) const
{
    ensureProbed();
    checkMonthIndex(Index);
    // Entries 0 and 13 pass the range check but are never filled by the probe.
    return shortMonthNames_[Index];
}

QString cSharedDateSubs::EnglishMonthNames(int Index) const
{
    ensureProbed();
    checkMonthIndex(Index);
    return QString::fromLatin1(kEnglishMonths[Index]);
}

QString cSharedDateSubs::FullEnglishMonthNames(int Index) const
{
    ensureProbed();
    checkMonthIndex(Index);
    return QString::fromLatin1(kFullEnglishMonths[Index]);
}

bool cSharedDateSubs::CommaThousandSeparator() const
{
    ensureProbed();
    return commaThousandSeparator_;
}

int cSharedDateSubs::SysDateYearField() const
{
    ensureProbed();
    return sysDateYearField_;
}

int cSharedDateSubs::SysDateMonthField() const
{
    ensureProbed();
    return sysDateMonthField_;
}

int cSharedDateSubs::SysDateDayField() const
{
    ensureProbed();
    return sysDateDayField_;
}

QString cSharedDateSubs::TrueStr() const
{
    ensureProbed();
    return trueStr_;
}

QString cSharedDateSubs::FalseStr() const
{
    ensureProbed();
    return falseStr_;
}

QString cSharedDateSubs::DateFormatString() const
{
    ensureProbed();
    return dateFormatString_;
}

QString cSharedDateSubs::FullDateFormatString() const
{
    ensureProbed();
    return fullDateFormatString_;
}

QString cSharedDateSubs::FullDateFormatPlusTimeString() const
{
    ensureProbed();
    return fullDateFormatPlusTimeString_;
}

QString cSharedDateSubs::DateSeparator() const
{
    ensureProbed();
    return dateSeparator_;
}

void cSharedDateSubs::ProbeLocale() const
{
    // A failed step leaves its items at their defaults and counts as a decimal comma, the
    // safer reading of numbers; the probe then goes on.
    auto step = [this](auto&& body) {
        try {
            body();
        } catch (const std::exception&) {
            commaThousandSeparator_ = true;
        }
    };
    step([&] {
        bool ok = false;
        // Gives 229 where '.' groups thousands and 2.29 where it is the decimal point; a locale
        // that rejects the text also counts as using a decimal comma.
        const double v = locale_.toDouble(QStringLiteral("2.29"), &ok);
        commaThousandSeparator_ = !ok || v == 229.0;
    });
    step([&] {
        for (int m = 1; m <= 12; ++m) {
            // Upper-cased abbreviations are compared with the English ones; any difference marks
            // the month names for translation. An English locale gives 'DEC' for 12, which
            // matches.
            shortMonthNames_[m] = monthAbbreviation(m).toUpper();
            if (shortMonthNames_[m] != QLatin1String(kEnglishMonths[m]))
                translateMonthNames_ = true;
        }
    });
    step([&] { dateFormatString_ = fLocalDateFormatString(); });
    step([&] {
        fullDateFormatString_ = fLocalFullDateFormat();
        // The fixed ' HH:MM' is read by FormatPattern as minutes after hours, and its ':' becomes
        // the locale's time separator.
        fullDateFormatPlusTimeString_ = fullDateFormatString_ + QStringLiteral(" HH:MM");
    });
    step([&] { dateSeparator_ = fDateSeparator(); });
    step([&] {
        // The time separator is whatever follows the hour in the locale's own time format.
        const QString fmt = locale_.timeFormat(QLocale::ShortFormat);
        auto isHour = [&](qsizetype i) { return fmt[i] == QLatin1Char('h') || fmt[i] == QLatin1Char('H'); };
        qsizetype i = 0;
        while (i < fmt.size() && !isHour(i))
            ++i;
        while (i < fmt.size() && isHour(i))
            ++i;
        // For 'h:mm AP' the hour run ends at index 1 and ':' follows; for 'HH.mm' the separator is
        // '.'. If a letter or nothing follows the hour, ':' is used.
        timeSeparator_ = (i < fmt.size() && !fmt[i].isLetter()) ? QString(fmt[i]) : QStringLiteral(":");
    });
    step([&] {
        // Qt has no locale words for Booleans; the program writes the run time's English ones.
        trueStr_ = QStringLiteral("True").toUpper();
        falseStr_ = QStringLiteral("False").toUpper();
    });
    step([&] {
        Log().AddAction(QStringLiteral("Date format: ") + dateFormatString_);
        Log().AddAction(QStringLiteral("Full date format: ") + fullDateFormatString_);
        Log().AddAction(QStringLiteral("Full date format plus time: ") + fullDateFormatPlusTimeString_);
        Log().AddAction(QStringLiteral("Date separator: ") + dateSeparator_);
        Log().AddAction(QStringLiteral("True string: ") + trueStr_ + QStringLiteral(" False string: ") +
                        falseStr_);
    });
    // Set after every step has run, whether or not any of them failed.
    probeDone_ = true;
}

QString cSharedDateSubs::sampleDate() const
{
    // The program always shows four-digit years, so a two-digit year format is widened.
    QString fmt = locale_.dateFormat(QLocale::ShortFormat);
    // 'M/d/yy' becomes 'M/d/yyyy'. A format already holding 'yyyy' is left alone, because
    // replacing 'yy' there would give eight y's.
    if (!fmt.contains(QLatin1String("yyyy")))
        fmt.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    // In this date the day 25, month 12 and year 2001 (or 01) cannot be mistaken for one another
    // in the text.
    return locale_.toString(QDate(2001, 12, 25), fmt);
}

cSharedDateSubs::SampleLayout cSharedDateSubs::LayoutOfSample(const QString& sample)
{
    SampleLayout out;
    bool twoDigitYear = false;
    qsizetype year = position(sample, QStringLiteral("2001"));
    if (year == 0) {
        year = position(sample, QStringLiteral("01"));
        twoDigitYear = true;
    }
    const qsizetype month = position(sample, QStringLiteral("12"));
    const qsizetype day = position(sample, QStringLiteral("25"));

    // With the year first, the order of month and day decides. '2001-12-25' gives year 1, month 6
    // and day 9, so the pattern is 'YYYY/MM/DD', and later 'YYYY-MM-DD'.
    if (year == 1) {
        out.yearField = 1;
        if (month > year && day > month) {
            out.pattern = QStringLiteral("YYYY/MM/DD");
            out.monthField = 2;
            out.dayField = 3;
        } else if (day < month) {
            out.pattern = QStringLiteral("YYYY/DD/MM");
            out.monthField = 3;
            out.dayField = 2;
        }
    } else {
        out.yearField = 3;
        // A year that does not lead is taken to be last. '25/12/2001' has month 4 and day 1,
        // giving 'DD/MM/YYYY'; '12/25/2001' gives 'MM/DD/YYYY'.
        if (month > day) {
            out.pattern = QStringLiteral("DD/MM/YYYY");
            out.monthField = 2;
            out.dayField = 1;
        } else {
            out.pattern = QStringLiteral("MM/DD/YYYY");
            out.monthField = 1;
            out.dayField = 2;
        }
    }
    // Only '.' and '-' are carried over; any other separator leaves '/'.
    if (sample.contains(QLatin1Char('.')))
        out.pattern.replace(QLatin1Char('/'), QLatin1Char('.'));
    if (sample.contains(QLatin1Char('-')))
        out.pattern.replace(QLatin1Char('/'), QLatin1Char('-'));
    // 'YYYY' becomes 'YY' when only '01' was found in the sample.
    if (twoDigitYear)
        out.pattern.replace(QLatin1String("YYYY"), QLatin1String("YY"));
    return out;
}

QString cSharedDateSubs::FullFormatOfSample(const QString& sample)
{
    // The full format puts the day first with the month's abbreviation whatever the locale's
    // order; only the separator follows the sample.
    QString pattern = QStringLiteral("DD/MMM/YYYY");
    if (sample.contains(QLatin1Char('.')))
        pattern.replace(QLatin1Char('/'), QLatin1Char('.'));
    if (sample.contains(QLatin1Char('-')))
        pattern.replace(QLatin1Char('/'), QLatin1Char('-'));
    return pattern;
}

QString cSharedDateSubs::SeparatorOfSample(const QString& sample)
{
    // The first match wins, in the order '/', '.', '-'; a sample with none of them gives '/'.
    for (const char* sep : {"/", ".", "-"}) {
        if (sample.contains(QLatin1String(sep)))
            return QString::fromLatin1(sep);
    }
    return QStringLiteral("/");
}

QString cSharedDateSubs::fDateSeparator() const
{
    QString result;
    Trap("fDateSeparator", kModule, [&] { result = SeparatorOfSample(sampleDate()); });
    return result;
}

QString cSharedDateSubs::fLocalDateFormatString() const
{
    QString result;
    Trap("fLocalDateFormatString", kModule, [&] {
        const SampleLayout layout = LayoutOfSample(sampleDate());
        // Fills the field numbers as a side effect, so the SysDate*Field values come from the
        // probe's step for the date format.
        sysDateYearField_ = layout.yearField;
        sysDateMonthField_ = layout.monthField;
        sysDateDayField_ = layout.dayField;
        result = layout.pattern;
    });
    return result;
}

QString cSharedDateSubs::fLocalFullDateFormat() const
{
    QString result;
    Trap("fLocalFullDateFormat", kModule, [&] { result = FullFormatOfSample(sampleDate()); });
    return result;
}

QString cSharedDateSubs::monthAbbreviation(int month) const
{
    // The stand-alone form: the name sits between separators, and the in-sentence forms of
    // some locales end in a dot ("25.Dez..2001").
    return locale_.standaloneMonthName(month, QLocale::ShortFormat);
}

QString cSharedDateSubs::FormatPattern(OleDate date, const QString& pattern) const
{
    ensureProbed();
    const QDate d = date.ToQDate();
    if (!d.isValid() || !OleDate::IsValidYear(d.year()))
        throw RuntimeError(rterr::InvalidCall);
    const QTime t = date.ToQTime();

    QString out;
    // afterHour records that the previous field was an hour run, which makes a following M or MM
    // mean minutes instead of month. Literal characters in between do not reset it, so 'HH:MM'
    // gives '13:05' while 'MM/DD' gives the month.
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toUpper();
        const bool field = c == QLatin1Char('D') || c == QLatin1Char('M') || c == QLatin1Char('Y') ||
                           c == QLatin1Char('H') || c == QLatin1Char('S');
        if (!field) {
            if (c == QLatin1Char('/'))
                out += dateSeparator_;
            else if (c == QLatin1Char(':'))
                out += timeSeparator_;
            else
                out += pattern[i];
            ++i;
            continue;
        }
        qsizetype n = 1;
        // Runs are counted without regard to case, so 'dd' and 'DD' both mean a two-digit day.
        while (i + n < pattern.size() && pattern[i + n].toUpper() == c)
            ++n;
        i += n;
        const char letter = char(c.unicode());
        if (letter == 'D') {
            out += n == 1 ? QString::number(d.day()) : twoDigits(d.day());
        } else if (letter == 'M' && n <= 2 && afterHour) {
            out += n == 1 ? QString::number(t.minute()) : twoDigits(t.minute());
        } else if (letter == 'M') {
            // Three M give the stand-alone short month name; four or more give the locale's long
            // name.
            if (n == 1)
                out += QString::number(d.month());
            else if (n == 2)
                out += twoDigits(d.month());
            else if (n == 3)
                out += monthAbbreviation(d.month());
            else
                out += locale_.monthName(d.month(), QLocale::LongFormat);
        } else if (letter == 'Y') {
            // One or two Y give the last two digits (2001 gives '01'); three or more give at least
            // four digits, zero-padded.
            out += n <= 2 ? twoDigits(d.year() % 100)
                          : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        } else if (letter == 'H') {
            out += n == 1 ? QString::number(t.hour()) : twoDigits(t.hour());
        } else {
            // The only letter left here is S, the seconds.
            out += n == 1 ? QString::number(t.second()) : twoDigits(t.second());
        }
        afterHour = letter == 'H';
    }
    return out;
}

QString cSharedDateSubs::FormatDate(OleDate DateToFormat) const
{
    QString result;
    // If FormatPattern raises an error, such as InvalidCall for a date out of range, Trap receives
    // it and the empty result is returned.
    Trap("FormatDate", kModule, [&] { result = FormatPattern(DateToFormat, FullDateFormatString()); });
    return result;
}

QString cSharedDateSubs::FormatDatePlusTime(OleDate DateToFormat) const
{
    QString result;
    Trap("FormatDatePlusTime", kModule,
         [&] { result = FormatPattern(DateToFormat, FullDateFormatPlusTimeString()); });
    return result;
}

QString cSharedDateSubs::ShortFormatDate(OleDate DateToFormat) const
{
    QString result;
    Trap("ShortFormatDate", kModule, [&] { result = FormatPattern(DateToFormat, DateFormatString()); });
    return result;
}

OleDate cSharedDateSubs::RemoveSeconds(OleDate DateOfTrade) const
{
    const QTime t = DateOfTrade.ToQTime();
    // Rebuilds the time from hour and minute only, which drops the seconds and keeps the date.
    return OleDate::FromQDateTime(QDateTime(DateOfTrade.ToQDate(), QTime(t.hour(), t.minute())));
}

QString cSharedDateSubs::ConvertMyDateVar(const QString& ConvString) const
{
    constexpr auto ci = Qt::CaseInsensitive;
    QString s = ConvString;
    // Maps the alternative spellings first, so the steps below deal with one spelling each.
    s.replace(QLatin1String("$WEEKDAY$"), QLatin1String("$DAY$"), ci);
    s.replace(QLatin1String("$YYYY$"), QLatin1String("$YEAR$"), ci);

    const OleDate now = Clock::NowDate();
    if (s.contains(QLatin1String("$DAY$"), ci)) {
        const QString name = locale_.standaloneDayName(now.WeekdayMonday1(), QLocale::ShortFormat);
        s.replace(QLatin1String("$DAY$"), name, ci);
        Log().AddAction(QStringLiteral("Day name: ") + name);
    }
    const struct
    {
        const char* placeholder;
        const char* pattern;
    } fields[] = {{"$DATE$", "YYYYMMDD"}, {"$MMM$", "MMM"}, {"$DD$", "DD"},    {"$MM$", "MM"},
                  {"$MONTH$", "MMMM"},    {"$YY$", "YY"},   {"$YEAR$", "YYYY"}};
    // Each placeholder becomes today's date in a FormatPattern pattern. On 25 December 2001,
    // '$DATE$' gives '20011225' and '$YY$' gives '01'.
    for (const auto& f : fields) {
        if (s.contains(QLatin1String(f.placeholder), ci))
            s.replace(QLatin1String(f.placeholder), FormatPattern(now, QLatin1String(f.pattern)), ci);
    }
    if (s.contains(QLatin1String("$TODAY$"), ci))
        s.replace(QLatin1String("$TODAY$"), ShortFormatDate(now), ci);
    if (s.contains(QLatin1String("$7DAYSAGO$"), ci))
        s.replace(QLatin1String("$7DAYSAGO$"), ShortFormatDate(now.AddDays(-7)), ci);
    // The dots are literal characters, unlike ':', which FormatPattern would turn into the
    // locale's time separator. 13:05:09 gives '13.05.09'.
    if (s.contains(QLatin1String("$TIME$"), ci))
        s.replace(QLatin1String("$TIME$"), FormatPattern(now, QStringLiteral("HH.MM.SS")), ci);
    return s;
}

cSharedDateSubs& DateSubs()
{
    static cSharedDateSubs instance;
    return instance;
}

DateOrder DateStyleOrder(const cSHAREDSettings& settings)
{
    // A DateStyle of 1 means day first. Any other value, including an unknown setting or one CInt
    // cannot convert, means month first.
    try {
        return CInt(settings.sGet(QStringLiteral("DateStyle"))) == 1 ? DateOrder::DayFirst
                                                                     : DateOrder::MonthFirst;
    } catch (const RuntimeError&) {
        return DateOrder::MonthFirst;
    }
}
