#pragma once
#include "runtime/OleDate.h"
#include "runtime/Value.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// The values of RecurrenceType, one per tab of the event editor.
enum RecurrenceKind : int32_t {
    rtDayOfWeek = 0,
    rtMonthly = 1,
    rtEveryXMonths = 2,
    rtEveryXWeeks = 3,
    rtDayXOfMonth = 4,
    rtEveryXDays = 5,
};

// The warnings the event editor gives a new event: days of COMING UP, and minutes before a timed
// alarm. An event from elsewhere that says nothing of warnings takes them too.
constexpr int kNewEventDaysWarning = 3;
constexpr int kNewEventMinutesWarning = 30;

// One event: what it is, when it is next due, how it warns, how it repeats and whom it is shared
// with; it also moves itself to its next due date under its recurrence rule.
class clsEvent : public RtObject
{
public:
    QString IDCode;

    // Texts most events leave empty; they are kept apart, so such an event pays one pointer.
    const QString& Filename() const { return rare(kFilename); }
    void setFilename(const QString& v) { setRare(kFilename, v); }
    const QString& WavFile() const { return rare(kWavFile); }
    void setWavFile(const QString& v) { setRare(kWavFile, v); }
    const QString& SharedLayerName() const { return rare(kSharedLayerName); }
    void setSharedLayerName(const QString& v) { setRare(kSharedLayerName, v); }
    // User IDs, each followed by CR LF.
    const QString& ShareNames() const { return rare(kShareNames); }
    void setShareNames(const QString& v) { setRare(kShareNames, v); }
    const QString& Email() const { return rare(kEmail); }
    void setEmail(const QString& v) { setRare(kEmail, v); }

    // Whether ShareNames holds NameToLookFor as a whole entry, ignoring case; the last entry
    // counts without its line end.
    bool NameInShared(const QString& NameToLookFor) const;

    OleDate AlarmTime() const { return alarmTime_; }
    void setAlarmTime(OleDate v) { alarmTime_ = v; }
    const QString& Owner() const { return owner_; }
    void setOwner(const QString& v) { owner_ = v; }
    int16_t Layer() const { return layer_; }
    void setLayer(int16_t v) { layer_ = v; }
    int32_t DaysLeft() const { return daysLeft_; }
    void setDaysLeft(int32_t v) { daysLeft_ = v; }
    int16_t Period() const { return period_; }
    void setPeriod(int16_t v) { period_ = v; }
    OleDate StartDate() const { return OleDate(double(startDay_)); }
    void setStartDate(OleDate v); // keeps the day only
    int16_t DayOfWeek() const { return dayOfWeek_; }
    void setDayOfWeek(int16_t v) { dayOfWeek_ = v; }
    int16_t Daynumber() const { return daynumber_; }
    void setDaynumber(int16_t v) { daynumber_ = v; }
    int16_t MonthNumber() const { return monthNumber_; }
    void setMonthNumber(int16_t v) { monthNumber_ = v; }
    int16_t DayOfMonth() const { return dayOfMonth_; }
    void setDayOfMonth(int16_t v) { dayOfMonth_ = v; }
    int16_t WeekDays() const { return weekDays_; }
    void setWeekDays(int16_t v) { weekDays_ = v; }
    bool AlarmSet() const { return alarmSet_; }
    void setAlarmSet(bool v) { alarmSet_ = v; }
    int32_t RecurrenceType() const { return recurrenceType_; }
    void setRecurrenceType(int32_t v) { recurrenceType_ = v; }
    int16_t MinutesWarning() const { return minutesWarning_; }
    void setMinutesWarning(int16_t v) { minutesWarning_ = v; }
    int16_t DaysWarning() const { return daysWarning_; }
    void setDaysWarning(int16_t v) { daysWarning_ = v; }
    bool Recurring() const { return recurring_; }
    void setRecurring(bool v) { recurring_ = v; }
    const QString& Desc() const { return desc_; }
    void setDesc(const QString& v) { desc_ = v; }
    OleDate DueTime() const { return dueTime_; }
    void setDueTime(OleDate v) { dueTime_ = v; }
    OleDate DueDate() const { return OleDate(double(dueDay_)); }
    void setDueDate(OleDate v); // keeps the day only

    // Moves DueDate to the next occurrence on or after today. Both calculations clear MailSent
    // and return false when the rule's values give no date (then the dates stay as they were),
    // so that a caller that loops over occurrences can stop.
    bool CalcNextDueDate();
    // The same from BaseDate, taken with its time of day if it has one.
    bool CalcNextAfterDate(OleDate BaseDate);
    // The same with the clock read once by the caller: reading the wall clock costs far more
    // than the calculation, and a pass over all events then sees one day even across midnight.
    bool CalcNextDueDate(OleDate now);
    bool CalcNextAfterDate(OleDate BaseDate, OleDate now);
    // Whether a repeating event's rule can give no date on or after `today` (a day number): the
    // event keeps its date and never reminds again.
    bool NeverDue(long today) const;
    // DaysLeft = DueDate minus today, in whole days.
    void CalcDaysLeft();

private:
    bool CalcDueDate(OleDate base, std::optional<OleDate> clockNow);

    // The rare texts, one bit each.
    enum RareText : uint8_t {
        kFilename = 1,
        kWavFile = 2,
        kSharedLayerName = 4,
        kShareNames = 8,
        kEmail = 16
    };
    // The rare texts that are not empty, in one block just large enough for them (most events
    // with any have one or two); copied with the event.
    class RareTexts
    {
    public:
        RareTexts() = default;
        RareTexts(const RareTexts& other);
        RareTexts& operator=(const RareTexts& other);
        RareTexts(RareTexts&& other) noexcept
            : texts_(std::exchange(other.texts_, nullptr)), set_(std::exchange(other.set_, 0))
        {
        }
        RareTexts& operator=(RareTexts&& other) noexcept;
        ~RareTexts();

        // The text of this bit, or nothing where it is not kept.
        const QString* Find(RareText bit) const;
        void Set(RareText bit, const QString& v); // v is not empty
        void Clear(RareText bit);

    private:
        // The texts of `set`, each made by `make(bit, place)`, in a block of their own.
        template <typename Make> static QString* made(uint8_t set, Make&& make);
        static void release(QString* texts, uint8_t set);
        void replace(QString* texts, uint8_t set);
        QString* texts_ = nullptr;
        uint8_t set_ = 0; // the bits of the texts kept, in their order
    };
    const QString& rare(RareText bit) const;
    void setRare(RareText bit, const QString& v);

    // Laid out so that an event with its shared count fills a heap block of 176 bytes: the texts,
    // the times, the day numbers, then the flags and small numbers in what the rare texts leave
    // of their last eight bytes.
    QString desc_;
    QString owner_;
    OleDate dueTime_;
    OleDate alarmTime_;
    int32_t dueDay_ = 0;   // DueDate, which keeps the day only
    int32_t startDay_ = 0; // StartDate, the same
    int32_t recurrenceType_ = 0;
    int32_t daysLeft_ = 0;
    [[no_unique_address]] RareTexts rare_;

public:
    bool ExecFile = false;
    bool PlayWav = false;
    bool ShareWithSpecific = false;
    bool MailSent = false;
    bool SharedEvent = false;
    bool Deleted = false;

private:
    bool recurring_ = false;
    bool alarmSet_ = false;
    // A rare text that is not kept reads as null, or as empty where it was set so (files and
    // comparisons tell the two apart): one bit per text.
    uint8_t rareEmpty_ = 0;
    int16_t daysWarning_ = 0;
    int16_t minutesWarning_ = 0;
    int16_t weekDays_ = 0;
    int16_t dayOfMonth_ = 0;
    int16_t monthNumber_ = 0;
    int16_t daynumber_ = 0;
    int16_t dayOfWeek_ = 0;
    int16_t period_ = 0;
    int16_t layer_ = 0;
};

// The program's date helpers (DateOnly lives with OleDate, shared with the converter).
namespace modTypes {
// Today's date at midnight, from the program's clock.
OleDate Today();
// Whether dueDate lies before checkDate (default today); the same day is not expired.
bool Expired(OleDate dueDate, std::optional<OleDate> checkDate = std::nullopt);
} // namespace modTypes
