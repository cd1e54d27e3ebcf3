#pragma once
#include "runtime/OleDate.h"

#include <QLocale>
#include <QString>

class cSHAREDSettings;

// The order of day and month in the short dates the program shows and asks for.
enum class DateOrder { MonthFirst, DayFirst };

// The order the user chose in the setting DateStyle. Only 1 means day first, so a missing or
// unreadable value means month first.
DateOrder DateStyleOrder(const cSHAREDSettings& settings);

// How the user's locale writes dates, Booleans and decimal numbers, learnt once from fixed
// samples, and the program's date formatting built on it.
class cSharedDateSubs
{
public:
    explicit cSharedDateSubs(QLocale locale = QLocale::system());

    // Each property runs the locale probe at its first use.
    bool TranslateMonthNames() const;
    // Index 0 to 13 (0 and 13 are empty); any other index raises 9.
    QString ShortMonthNames(int Index) const;
    QString EnglishMonthNames(int Index) const;
    QString FullEnglishMonthNames(int Index) const;
    bool CommaThousandSeparator() const;
    int SysDateYearField() const;
    int SysDateMonthField() const;
    int SysDateDayField() const;
    QString TrueStr() const;
    QString FalseStr() const;
    QString DateFormatString() const;
    QString FullDateFormatString() const;
    QString FullDateFormatPlusTimeString() const;
    QString DateSeparator() const;
    QString LocalDateFormat() const { return DateFormatString(); }

    // These three return "" after a failure, which goes to the trail.
    QString FormatDate(OleDate DateToFormat) const;
    QString FormatDatePlusTime(OleDate DateToFormat) const;
    QString ShortFormatDate(OleDate DateToFormat) const;
    OleDate RemoveSeconds(OleDate DateOfTrade) const;
    // Replaces $DATE$, $DAY$, $MONTH$, $TIME$ and the like with values of the current moment.
    QString ConvertMyDateVar(const QString& ConvString) const;

    // A date written with a pattern of DD, MM, MMM, MMMM, YY, YYYY, HH, SS (letters in either
    // case; MM after an hour field means minutes), "/" as the date separator and ":" as the
    // time separator; other characters are copied. Raises 5 outside the years 100 to 9999.
    QString FormatPattern(OleDate date, const QString& pattern) const;

    // What the short date of 25 December 2001, written as `sample`, says about the order of
    // its fields (places 1 to 3, 0 when not found) and its separator.
    struct SampleLayout
    {
        QString pattern;
        int yearField = 0;
        int monthField = 0;
        int dayField = 0;
    };
    static SampleLayout LayoutOfSample(const QString& sample);
    static QString FullFormatOfSample(const QString& sample);
    static QString SeparatorOfSample(const QString& sample);

    const QLocale& locale() const { return locale_; }

private:
    void ensureProbed() const
    {
        if (!probeDone_)
            ProbeLocale();
    }
    void ProbeLocale() const;
    QString sampleDate() const;
    QString fDateSeparator() const;
    QString fLocalDateFormatString() const;
    QString fLocalFullDateFormat() const;
    QString monthAbbreviation(int month) const;

    QLocale locale_;
    // The probe's results; the probe fills them at the first read of any property.
    mutable bool probeDone_ = false;
    mutable bool commaThousandSeparator_ = false;
    mutable bool translateMonthNames_ = false;
    mutable QString shortMonthNames_[14];
    mutable QString dateFormatString_;
    mutable QString fullDateFormatString_;
    mutable QString fullDateFormatPlusTimeString_;
    mutable QString dateSeparator_;
    mutable QString timeSeparator_;
    mutable QString trueStr_;
    mutable QString falseStr_;
    mutable int sysDateYearField_ = 0;
    mutable int sysDateMonthField_ = 0;
    mutable int sysDateDayField_ = 0;
};

// The program-wide instance for the system locale, created on first use.
cSharedDateSubs& DateSubs();
