#pragma once
#include <array>

// The fields of an event element and their tag names, shared by the event file's reader and writer.
namespace EventFile {

// The fields of an event element in written order.
enum Field {
    fIDCode,
    fAlarmSet,
    fAlarmTime,
    fDayNumber,
    fDayOfMonth,
    fDayOfWeek,
    fDaysLeft,
    fDaysWarning,
    fDeleted,
    fMailSent,
    fDesc,
    fDueDate,
    fDueTime,
    fLayer,
    fSharedLayerName,
    fEmail,
    fMinutesWarning,
    fMonthNumber,
    fOwner,
    fPeriod,
    fRecurrenceType,
    fRecurring,
    fStartDate,
    fWeekDays,
    fSharedEvent,
    fExecFile,
    fFilename,
    fWavFile,
    fPlayWav,
    fShareWithSpecific,
    fShareNames,
    kFieldCount
};

inline constexpr std::array<const char*, kFieldCount> kTags = {
    "IDCode",      "AlarmSet",    "AlarmTime",       "DayNumber", "DayOfMonth",     "DayOfWeek",
    "DaysLeft",    "DaysWarning", "Deleted",         "MailSent",  "Desc",           "DueDate",
    "DueTime",     "Layer",       "SharedLayerName", "Email",     "MinutesWarning", "MonthNumber",
    "Owner",       "Period",      "RecurrenceType",  "Recurring", "StartDate",      "WeekDays",
    "SharedEvent", "ExecFile",    "Filename",        "WavFile",   "PlayWav",        "ShareWithSpecific",
    "ShareNames",
};
} // namespace EventFile
