#pragma once
#include "foundation/EventFileRecord.h"
#include "runtime/OleDate.h"

#include <QString>
#include <cstdint>

// The version-1 event record: what one row of the Events table holds. A new record holds zero,
// empty text, False and the date 0. The date properties marked below keep the date part only.
class clsEventProperties
{
public:
    OleDate AlarmTime() const { return alarmTime_; }
    void setAlarmTime(OleDate v) { alarmTime_ = v; }
    QString Owner() const { return owner_; }
    void setOwner(const QString& v) { owner_ = v; }
    int16_t Layer() const { return layer_; }
    void setLayer(int16_t v) { layer_ = v; }
    int32_t DaysLeft() const { return daysLeft_; }
    void setDaysLeft(int32_t v) { daysLeft_ = v; }
    int16_t Period() const { return period_; }
    void setPeriod(int16_t v) { period_ = v; }
    OleDate StartDate() const { return startDate_; }
    void setStartDate(OleDate v); // keeps the date part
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
    QString IDCode() const { return iDCode_; }
    void setIDCode(const QString& v) { iDCode_ = v; }
    OleDate NextDueDate() const { return nextDueDate_; }
    void setNextDueDate(OleDate v); // keeps the date part
    int16_t MinutesWarning() const { return minutesWarning_; }
    void setMinutesWarning(int16_t v) { minutesWarning_ = v; }
    int16_t DaysWarning() const { return daysWarning_; }
    void setDaysWarning(int16_t v) { daysWarning_ = v; }
    bool Recurring() const { return recurring_; }
    void setRecurring(bool v) { recurring_ = v; }
    QString Desc() const { return desc_; }
    void setDesc(const QString& v) { desc_ = v; }
    OleDate DueTime() const { return dueTime_; }
    void setDueTime(OleDate v) { dueTime_ = v; }
    OleDate DueDate() const { return dueDate_; }
    void setDueDate(OleDate v); // keeps the date part

private:
    OleDate alarmTime_;
    QString owner_;
    int16_t layer_ = 0;
    int32_t daysLeft_ = 0;
    int16_t period_ = 0;
    OleDate startDate_;
    int16_t dayOfWeek_ = 0;
    int16_t daynumber_ = 0;
    int16_t monthNumber_ = 0;
    int16_t dayOfMonth_ = 0;
    int16_t weekDays_ = 0;
    bool alarmSet_ = false;
    int32_t recurrenceType_ = 0;
    QString iDCode_;
    OleDate nextDueDate_;
    int16_t minutesWarning_ = 0;
    int16_t daysWarning_ = 0;
    bool recurring_ = false;
    QString desc_;
    OleDate dueTime_;
    OleDate dueDate_;
};

// The version-2 record of an event, by the writer's fill rules: a record of zero bytes with the 21
// properties in their fields, texts padded with blanks; a RecurrenceType beyond 16 bits raises 6.
EventFileRecord EventToRecord(const clsEventProperties& event);
// The event of a record: every property from its field, the texts without their blanks.
clsEventProperties RecordToEvent(const EventFileRecord& record);
