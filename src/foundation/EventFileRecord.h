#pragma once
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// One record of a version-2 event file ("Events.dat", "Shared.dat", "Expired.dat"): 498 bytes
// without gaps, little-endian integers, dates as 8-byte doubles, Windows-1252 texts padded with
// blanks. The converter writes these records and the main program reads them back.
class EventFileRecord
{
public:
    static constexpr int Length = 498;

    struct Field
    {
        int offset;
        int width;
    };
    static constexpr Field Deleted{0, 2};
    static constexpr Field DueDate{2, 8};
    static constexpr Field DueTime{10, 8};
    static constexpr Field Desc{18, 200};
    static constexpr Field Recurring{218, 2};
    static constexpr Field DaysWarning{220, 2};
    static constexpr Field MinutesWarning{222, 2};
    static constexpr Field NextDueDate{224, 8};
    static constexpr Field IDCode{232, 12};
    static constexpr Field RecurrenceType{244, 2};
    static constexpr Field AlarmSet{246, 2};
    static constexpr Field WeekDays{248, 2};
    static constexpr Field DayOfMonth{250, 2};
    static constexpr Field MonthNumber{252, 2};
    static constexpr Field Daynumber{254, 2};
    static constexpr Field DayOfWeek{256, 2};
    static constexpr Field StartDate{258, 8};
    static constexpr Field Period{266, 2};
    static constexpr Field DaysLeft{268, 4};
    static constexpr Field Layer{272, 2};
    // The converter writes a 16-character owner here; the main program's own records hold a
    // 14-character owner followed by the SharedEvent flag, which is how they are read back.
    static constexpr Field Owner{274, 16};
    static constexpr Field OwnerName{274, 14};
    static constexpr Field SharedEvent{288, 2};
    static constexpr Field AlarmTime{290, 8};
    // The main program's fields after the alarm time; the converter leaves these bytes zero.
    static constexpr Field ExecFile{298, 2};
    static constexpr Field Filename{300, 150};
    static constexpr Field Email{450, 48};

    // A record with every byte zero.
    EventFileRecord();
    // The bytes of one record; a shorter piece (the cut end of a file) reads as if zero-padded.
    explicit EventFileRecord(QByteArray bytes);

    const QByteArray& Bytes() const { return bytes_; }

    int16_t Int16(Field f) const;
    void SetInt16(Field f, int16_t v);
    int32_t Int32(Field f) const;
    void SetInt32(Field f, int32_t v);
    // Only -1 is set: the converter leaves blanks in some flag bytes, which must not read as set.
    bool Flag(Field f) const { return Int16(f) == -1; }
    void SetFlag(Field f, bool v) { SetInt16(f, v ? -1 : 0); }
    double Serial(Field f) const;
    // The date stored, or nothing when it lies outside the run time's years 100 to 9999 (or is
    // not a number at all).
    std::optional<OleDate> Date(Field f) const;
    void SetDate(Field f, OleDate v);
    // The text cut at its first NUL, blanks removed at both ends.
    QString Text(Field f) const;
    // Left-aligned: blanks after a shorter text, a longer one cut at the field's width.
    void SetText(Field f, const QString& v);

    // Records in a file of this length: the length over 498, rounded, an exact half to the even one.
    static qint64 RecordsInFile(qint64 fileLength);

private:
    QByteArray bytes_;
};
