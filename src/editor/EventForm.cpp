#include "EventForm.h"

#include "events/clsLayers.h"
#include "foundation/cSharedDateSubs.h"
#include "runtime/Blanks.h"
#include "runtime/Cp1252.h"
#include "runtime/Value.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kInvalidPropertyValue = 380;
constexpr int kMaxWarning = 60;

const QString kTimeMessage = QStringLiteral("Please specify a time in the range of 00:00 to 23:59");
const QString kMaxWarningMessage = QStringLiteral("Maximum warning is 60 minutes");
const QString kDayOfMonthMessage = QStringLiteral("Please enter a valid day of the month");
const QString kStartDateMessage = QStringLiteral("Please enter a valid starting date");
const QString kRepeatMessage = QStringLiteral("Please enter a number in the repeat box");
const QString kGeneralMessage = QStringLiteral("An error occurred.  Please check the data fields.");
// Values that would give the event no date at all, and an alarm or a file that cannot work.
const QString kNoWeekdayMessage = QStringLiteral("Please tick at least one day of the week");
const QString kDayRangeMessage = QStringLiteral("Please enter a day of the month from 1 to 31");
const QString kPeriodRangeMessage = QStringLiteral("Please enter a number of 1 or more in the repeat box");
const QString kAlarmDayMessage =
    QStringLiteral("The alarm (event time less the warning) must fall on the day of the event. "
                   "Please change the time or the warning");
const QString kRunFileMessage = QStringLiteral("Please choose the file to run, or untick Run File");

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

// A decimal number, optionally signed, with an optional fraction or exponent, blanks around it.
bool IsNumeric(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *$"));
    return number.match(text).hasMatch();
}

// The value of a numeric text, or nothing for text that is no number. The point is the decimal
// sign whatever the user's locale.
std::optional<double> NumberIn(const QString& text)
{
    if (!IsNumeric(text))
        return std::nullopt;
    return trimBlanks(text).toDouble();
}

// A numeric text rounded to a whole number, a half to the even neighbour: 13 for a text that is
// no number, 6 outside the 16-bit range of the record's fields.
int16_t ToInteger(const QString& text)
{
    const std::optional<double> number = NumberIn(text);
    if (!number)
        throw RuntimeError(rterr::TypeMismatch);
    const double value = RoundHalfEven(*number);
    if (!std::isfinite(value) || value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max())
        throw RuntimeError(rterr::Overflow);
    return int16_t(value);
}

// "HH:MM" (a one-digit hour too) as minutes since midnight; nothing when it is no time of day.
std::optional<int> ReadTimeOfDay(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^ *([0-9]{1,2}):([0-9]{2}) *$"));
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int hours = m.captured(1).toInt();
    const int minutes = m.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The description box shows lines ended by "\n"; the record keeps the CR LF that other users'
// programs expect.
QString DescForDisplay(const QString& desc)
{
    QString shown = desc;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QString DescForRecord(const QString& shown)
{
    QString desc = shown;
    desc.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    desc.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return desc;
}

// The event file keeps these texts without encoding them, so a "<" or ">" in them would be read
// back as the file's own marks; and a character the code page lacks would come back as "?".
QString StorableTextProblem(const QString& field, const QString& text, bool stoodRaw)
{
    if (stoodRaw && (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('>'))))
        return field + QStringLiteral(" cannot contain \"<\" or \">\". Please choose another.");
    return Cp1252::UnstorableMessage(field, text);
}

bool InList(int position, int count)
{
    return position >= 0 && position < count;
}

RuntimeError NoSuchEntry()
{
    return RuntimeError(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
}

// One step of the filling: a stored position that the list of `count` entries has, or the failure
// recorded and the list left as it was.
void SelectStored(int position, int count, int& selected, QList<RuntimeError>& skipped)
{
    if (InList(position, count))
        selected = position;
    else
        skipped << NoSuchEntry();
}

} // namespace

EventForm::EventForm(Surroundings surroundings) : surroundings_(std::move(surroundings)) {}

EventFields EventForm::NewFields() const
{
    EventFields f;
    f.DayOfMonth = QString::number(surroundings_.Today.Day());
    f.MonthName = surroundings_.Today.Month() - 1;
    for (int type : {rtEveryXMonths, rtEveryXWeeks, rtEveryXDays}) {
        f.Period[type] = QStringLiteral("2");
        f.StartDate[type] = surroundings_.DatePattern;
    }
    return f;
}

EventFields EventForm::FieldsFor(const clsEvent& e, QList<RuntimeError>& skipped) const
{
    EventFields f = NewFields();
    // The window has shown "Monthly" while it loads; a stored type that names no tab leaves it.
    f.RecurrenceType = rtMonthly;
    f.Desc = DescForDisplay(e.Desc());
    f.EmailTo = !trimBlanks(e.Email()).isEmpty();
    f.EmailAlert = f.EmailTo ? e.Email() : QString();
    f.SpecificShare = e.ShareWithSpecific;
    if (e.ShareWithSpecific)
        f.ShareUsers = e.ShareNames().split(QStringLiteral("\r\n"));
    if (e.AlarmSet()) {
        f.Timed = true;
        const int minute = e.DueTime().MinuteOfDay();
        f.Time = TwoDigits(minute / 60) + QLatin1Char(':') + TwoDigits(minute % 60);
        f.MinutesWarning = QString::number(e.MinutesWarning());
    }
    f.RunFile = e.ExecFile;
    f.ExecFile = e.ExecFile ? e.Filename() : QString();
    f.Repeat = e.Recurring();
    f.MakeNoise = e.PlayWav;
    f.WavFile = e.PlayWav ? e.WavFile() : QString();
    int layer = e.Layer();
    // The category "Shared" has always meant a shared event; it becomes one explicitly.
    f.Shared = e.SharedEvent || layer == clsLayers::SharedLayer;
    if (!e.SharedEvent && layer == clsLayers::SharedLayer)
        layer = 1;
    SelectStored(layer, clsLayers::LayerCount, f.Layer, skipped);
    if (InList(int(e.RecurrenceType()), 6))
        f.RecurrenceType = int(e.RecurrenceType());
    else
        skipped << RuntimeError(rterr::SubscriptOutOfRange);
    f.DaysWarning = QString::number(e.DaysWarning());
    FillRecurrence(e, f, skipped);
    ShowByItsDate(e, f);
    return f;
}

// An event shown once whose weekday rule names no day (a calendar's single date comes in so) has
// only its due date: it opens as every few days from that date, so Save keeps the day it holds.
void EventForm::ShowByItsDate(const clsEvent& e, EventFields& f) const
{
    constexpr int kAnyDay = 0xFE; // the bits of Monday to Sunday
    if (e.Recurring() || f.RecurrenceType != rtDayOfWeek || (e.WeekDays() & kAnyDay) != 0)
        return;
    f.RecurrenceType = rtEveryXDays;
    for (int type : {rtEveryXMonths, rtEveryXWeeks, rtEveryXDays}) {
        f.StartDate[type] = FormatStartDate(e.DueDate());
        f.Period[type] = QStringLiteral("1");
    }
}

// The fields of the frame shown. Each list is a step of its own: a value that names no entry
// leaves its list as it was, and the other values still come in.
void EventForm::FillRecurrence(const clsEvent& e, EventFields& f, QList<RuntimeError>& skipped) const
{
    switch (f.RecurrenceType) {
    case rtDayOfWeek:
        for (int day = 1; day <= 7; ++day)
            f.Days[size_t(day)] = (e.WeekDays() & (1 << day)) != 0;
        return;
    case rtMonthly:
        f.DayOfMonth = QString::number(e.DayOfMonth());
        SelectStored(e.MonthNumber() - 1, 13, f.MonthName, skipped);
        return;
    case rtEveryXMonths:
    case rtEveryXWeeks:
    case rtEveryXDays:
        // All three frames show the start and the period, whichever type it is.
        for (int type : {rtEveryXMonths, rtEveryXWeeks, rtEveryXDays}) {
            f.StartDate[type] = FormatStartDate(e.StartDate());
            f.Period[type] = QString::number(e.Period());
        }
        return;
    case rtDayXOfMonth:
        SelectStored(e.Daynumber() - 1, 5, f.DayNumber, skipped);
        SelectStored(e.DayOfWeek() - 1, 7, f.DayName, skipped);
        SelectStored(e.MonthNumber(), 13, f.Months, skipped);
        return;
    default:
        return;
    }
}

EventForm::Saved EventForm::Save(const EventFields& fields, const clsEvent& base) const
{
    Saved out;
    out.Fields = fields;
    EventFields& f = out.Fields;
    if (!f.MakeNoise)
        f.WavFile.clear();
    if (!CheckTimeAndWarning(f, out.Refusal))
        return out;

    clsEvent e = base;
    try {
        out.Refusal = CopyFields(f, e, out.DefaultEmail);
    } catch (const RuntimeError& error) {
        // A text that is no time or no number; anything else (a number too large for its field
        // among them) gets the general message.
        if (error.Number() == rterr::TypeMismatch || error.Number() == rterr::InvalidCall)
            out.Refusal = f.Timed ? QStringLiteral("Time field ") + f.Time +
                                        QStringLiteral(" is not valid, please correct")
                                  : error.Description();
        else
            out.Refusal = kGeneralMessage;
    } catch (const std::exception&) {
        out.Refusal = kGeneralMessage;
    }
    if (out.Refusal.isEmpty())
        out.Record = std::move(e);
    return out;
}

EventForm::Saved EventForm::SaveSharing(const EventFields& fields, const clsEvent& base) const
{
    Saved out;
    out.Fields = fields;
    clsEvent e = base;
    CopySharing(fields, e);
    // The category "Shared" opened as the "Shared Event" mark on category 1. The mark now says
    // it, as after the whole form, so that unticking the mark is kept.
    if (e.Layer() == clsLayers::SharedLayer)
        e.setLayer(int16_t(fields.Layer));
    e.setOwner(surroundings_.Owner);
    out.Record = std::move(e);
    return out;
}

void EventForm::CopySharing(const EventFields& f, clsEvent& e)
{
    e.SharedEvent = f.Shared;
    e.ShareWithSpecific = f.Shared && f.SpecificShare;
    if (!e.ShareWithSpecific)
        e.setShareNames(QString());
    else if (f.UsersOffered) // without a user list the names chosen earlier stay
        e.setShareNames(f.ShareUsers.isEmpty() ? QString()
                                               : f.ShareUsers.join(QStringLiteral("\r\n")) + "\r\n");
}

// Checked on every save, ticked alarm or not. The time box is tidied on the way.
bool EventForm::CheckTimeAndWarning(EventFields& f, QString& refusal) const
{
    QString time = f.Time;
    time.replace(QLatin1Char(';'), QLatin1Char(':'));
    f.Time = trimBlanks(time);
    const qsizetype colon = f.Time.indexOf(QLatin1Char(':'));
    const double minutes = Val(f.Time.right(2));
    const double hours = Val(f.Time.left(2));
    if (f.Time.size() != 5 || colon != 2 || minutes < 0 || minutes > 59 || hours < 0 || hours > 23) {
        refusal = kTimeMessage;
        return false;
    }
    if (f.MinutesWarning.isEmpty())
        f.MinutesWarning = QStringLiteral("0");
    if (Val(f.MinutesWarning) > kMaxWarning) {
        refusal = kMaxWarningMessage;
        return false;
    }
    return true;
}

// The fields into the record in the order of Save; the first refusal, or "" when all passed.
QString EventForm::CopyFields(EventFields& f, clsEvent& e, QString& defaultEmail) const
{
    if (QString problem = StorableTextProblem(QStringLiteral("The description"), f.Desc, false);
        !problem.isEmpty())
        return problem;
    e.setDesc(DescForRecord(f.Desc));
    if (trimBlanks(f.MinutesWarning).isEmpty())
        f.MinutesWarning = QStringLiteral("0");
    if (trimBlanks(f.DaysWarning).isEmpty())
        f.DaysWarning = QStringLiteral("0");

    CopySharing(f, e);

    if (f.EmailTo) {
        if (QString problem = StorableTextProblem(QStringLiteral("The e-mail address"), f.EmailAlert, true);
            !problem.isEmpty())
            return problem;
        e.setEmail(f.EmailAlert);
        defaultEmail = e.Email();
    } else {
        e.setEmail(QString());
    }
    e.setOwner(surroundings_.Owner);
    if (QString refusal = CopyAlarm(f, e); !refusal.isEmpty())
        return refusal;
    if (QString refusal = CopyFiles(f, e); !refusal.isEmpty())
        return refusal;

    e.setRecurrenceType(f.RecurrenceType);
    e.setDaysWarning(ToInteger(f.DaysWarning));
    e.setStartDate(surroundings_.Today);
    e.setLayer(int16_t(f.Layer));
    return CopyRecurrence(f, e);
}

QString EventForm::CopyAlarm(const EventFields& f, clsEvent& e) const
{
    if (!f.Timed) {
        e.setAlarmSet(false);
        return {};
    }
    const std::optional<int> eventMinute = ReadTimeOfDay(f.Time);
    if (!eventMinute)
        throw RuntimeError(rterr::TypeMismatch);
    const int16_t warning = ToInteger(f.MinutesWarning);
    e.setDueTime(OleDate::TimeSerial(0, *eventMinute, 0));
    e.setMinutesWarning(warning);
    // The alarm is looked for on the event's day only, so one that falls on another day would
    // never sound.
    const int alarmMinute = *eventMinute - warning;
    if (alarmMinute < 0 || alarmMinute >= kMinutesPerDay)
        return kAlarmDayMessage;
    e.setAlarmTime(OleDate::TimeSerial(0, alarmMinute, 0));
    e.setAlarmSet(true);
    return {};
}

// The sound, "Repeat Forever" and the file to run.
QString EventForm::CopyFiles(EventFields& f, clsEvent& e) const
{
    if (!f.MakeNoise) {
        e.PlayWav = false;
        e.setWavFile(QString());
    } else {
        if (!surroundings_.FileExists(f.WavFile))
            f.WavFile = surroundings_.DefaultWavFile();
        if (QString problem = StorableTextProblem(QStringLiteral("The sound file"), f.WavFile, true);
            !problem.isEmpty())
            return problem;
        e.setWavFile(f.WavFile);
        e.PlayWav = true;
    }

    e.setRecurring(f.Repeat);

    if (!f.RunFile) {
        e.ExecFile = false;
        return {};
    }
    if (trimBlanks(f.ExecFile).isEmpty())
        return kRunFileMessage;
    if (QString problem = StorableTextProblem(QStringLiteral("The file to run"), f.ExecFile, true);
        !problem.isEmpty())
        return problem;
    e.ExecFile = true;
    e.setFilename(f.ExecFile);
    return {};
}

QString EventForm::CopyRecurrence(const EventFields& f, clsEvent& e) const
{
    switch (f.RecurrenceType) {
    case rtDayOfWeek: {
        int16_t bits = 0;
        for (int day = 1; day <= 7; ++day)
            if (f.Days[size_t(day)])
                bits = int16_t(bits | (1 << day));
        if (bits == 0)
            return kNoWeekdayMessage;
        e.setWeekDays(bits);
        return {};
    }
    case rtMonthly: {
        if (!IsNumeric(f.DayOfMonth))
            return kDayOfMonthMessage;
        const int16_t day = ToInteger(f.DayOfMonth);
        if (day < 1 || day > 31)
            return kDayRangeMessage;
        e.setDayOfMonth(day);
        e.setMonthNumber(int16_t(f.MonthName + 1));
        return {};
    }
    case rtEveryXMonths:
    case rtEveryXWeeks:
    case rtEveryXDays: {
        const std::optional<OleDate> start = ReadStartDate(f.StartDate[size_t(f.RecurrenceType)]);
        if (!start)
            return kStartDateMessage;
        const QString& repeat = f.Period[size_t(f.RecurrenceType)];
        if (!IsNumeric(repeat))
            return kRepeatMessage;
        const int16_t period = ToInteger(repeat);
        if (period < 1)
            return kPeriodRangeMessage;
        e.setStartDate(*start);
        e.setPeriod(period);
        return {};
    }
    case rtDayXOfMonth:
        e.setDaynumber(int16_t(f.DayNumber + 1));
        e.setDayOfWeek(int16_t(f.DayName + 1));
        e.setMonthNumber(int16_t(f.Months));
        return {};
    default:
        return {};
    }
}

QString EventForm::AlarmAdvice(bool timed, const QString& time, const QString& warning)
{
    if (!timed)
        return {};
    const std::optional<int> eventMinute = ReadTimeOfDay(time);
    if (!eventMinute)
        return {};
    // Save refuses an alarm off the event's day, so the advice says so rather than name a time.
    // A warning that is no number, such as a half-typed "3x", is no warning yet.
    const double alarm = *eventMinute - RoundHalfEven(NumberIn(warning).value_or(0));
    if (alarm < 0)
        return QStringLiteral("(Alarm falls the day before)");
    if (alarm >= kMinutesPerDay)
        return QStringLiteral("(Alarm falls the day after)");
    const int minute = int(alarm);
    const int hour = minute / 60;
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("(Alarm will sound at ") + QString::number(hour12) + QLatin1Char(':') +
           TwoDigits(minute % 60) + (hour < 12 ? QStringLiteral("am") : QStringLiteral("pm")) +
           QLatin1Char(')');
}

QString EventForm::FormatStartDate(OleDate date) const
{
    return DateSubs().FormatPattern(date, surroundings_.DatePattern);
}

DateOrder EventForm::StartDateOrder() const
{
    return surroundings_.DatePattern.startsWith(QLatin1Char('D')) ? DateOrder::DayFirst
                                                                  : DateOrder::MonthFirst;
}

std::optional<OleDate> EventForm::ReadStartDate(const QString& text) const
{
    static const QRegularExpression form(QStringLiteral("^ *([0-9]{1,2})\\D([0-9]{1,2})\\D([0-9]{4}) *$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool dayFirst = StartDateOrder() == DateOrder::DayFirst;
    const int first = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    const int year = m.captured(3).toInt();
    const QDate date(year, dayFirst ? second : first, dayFirst ? first : second);
    if (!date.isValid() || !OleDate::IsValidYear(year))
        return std::nullopt;
    return OleDate::FromQDate(date);
}
