#pragma once
#include "events/clsEvent.h"
#include "foundation/cSharedDateSubs.h"
#include "runtime/OleDate.h"
#include "runtime/RuntimeError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// What the event dialog holds, as values: the state of each field as the user sees it. List
// choices are positions in their lists, counted from 0.
struct EventFields
{
    // Lines end with "\n", as the box shows them.
    QString Desc;
    bool Repeat = true; // "Repeat Forever"; otherwise "Show Once"
    QString DaysWarning = QString::number(kNewEventDaysWarning);
    bool Timed = false;
    QString Time = QStringLiteral("HH:MM");
    QString MinutesWarning = QString::number(kNewEventMinutesWarning);
    bool RunFile = false;
    QString ExecFile;
    bool MakeNoise = false;
    QString WavFile;
    bool EmailTo = false;
    QString EmailAlert;
    bool Shared = false;
    bool SpecificShare = false;
    // Whether the user list was offered (networked mode); without it the chosen names stay.
    bool UsersOffered = false;
    // The selected user IDs in list order; from a record, the IDs it names.
    QStringList ShareUsers;
    int Layer = 1;
    int RecurrenceType = rtDayOfWeek;
    // Days[1] Monday to Days[7] Sunday; Days[0] is unused.
    std::array<bool, 8> Days{};
    QString DayOfMonth;
    int MonthName = 0;                  // "Monthly": January .. December, "Every Month"
    std::array<QString, 6> Period{};    // repeat boxes, by recurrence type (2, 3 and 5)
    std::array<QString, 6> StartDate{}; // start-date labels, by recurrence type (2, 3 and 5)
    int DayNumber = 0;                  // "1st" .. "4th", "Last"
    int DayName = 0;                    // "Sunday" .. "Saturday"
    int Months = 0;                     // "Every Month", January .. December
};

// The event dialog's rules without the window: the fields for a new or a stored event, the
// checks of Save with their messages in their order, the record a Save gives, and the advice
// that tells when the alarm sounds.
class EventForm
{
public:
    // What the rules need of the program around them.
    struct Surroundings
    {
        OleDate Today;
        // "DD/MM/YYYY" or "MM/DD/YYYY": how the start dates are shown and read.
        QString DatePattern = QStringLiteral("MM/DD/YYYY");
        // The current user, who owns every event saved.
        QString Owner;
        std::function<bool(const QString&)> FileExists;
        // The program's alarm sound, for a sound file that is gone.
        std::function<QString()> DefaultWavFile;
    };

    // The result of a Save: the fields as Save tidied them (they go back into the window either
    // way), and the record or the first refusal.
    struct Saved
    {
        EventFields Fields;
        std::optional<clsEvent> Record;
        QString Refusal;
        // An e-mail address to keep as the setting "DefaultEmail"; empty for none.
        QString DefaultEmail;
    };

    explicit EventForm(Surroundings surroundings);

    // The fields of a new event: today's day and month in "Monthly", the first of each list.
    EventFields NewFields() const;
    // The fields for a stored event, step by step; a step whose value names no list entry is
    // skipped and its failure added to `skipped`.
    EventFields FieldsFor(const clsEvent& event, QList<RuntimeError>& skipped) const;
    // Checks the fields and makes the record from `base`, whose fields the form does not show
    // stay as they are.
    Saved Save(const EventFields& fields, const clsEvent& base) const;
    // The Save of the form that only asks with whom the event is shared: the sharing comes from
    // the fields, and every value the form does not show stays as stored, unchecked, so that any
    // stored event can be shared. Only the category "Shared" gives way to the mark.
    Saved SaveSharing(const EventFields& fields, const clsEvent& base) const;

    // "(Alarm will sound at 2:15pm)", or the day the alarm would fall on instead; empty when
    // the alarm is off or the time is no time of day.
    static QString AlarmAdvice(bool timed, const QString& time, const QString& warning);

    QString FormatStartDate(OleDate date) const;
    // The date a start-date label shows, read in the date pattern; nothing for the placeholder.
    std::optional<OleDate> ReadStartDate(const QString& text) const;
    const QString& DatePattern() const { return surroundings_.DatePattern; }
    // The order of day and month in the date pattern.
    DateOrder StartDateOrder() const;

private:
    bool CheckTimeAndWarning(EventFields& fields, QString& refusal) const;
    QString CopyFields(EventFields& fields, clsEvent& e, QString& defaultEmail) const;
    static void CopySharing(const EventFields& fields, clsEvent& e);
    QString CopyAlarm(const EventFields& fields, clsEvent& e) const;
    QString CopyFiles(EventFields& fields, clsEvent& e) const;
    QString CopyRecurrence(const EventFields& fields, clsEvent& e) const;
    void FillRecurrence(const clsEvent& event, EventFields& f, QList<RuntimeError>& skipped) const;
    void ShowByItsDate(const clsEvent& event, EventFields& f) const;

    Surroundings surroundings_;
};
