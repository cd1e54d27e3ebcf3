/*
 * Tests the conversion between clsEventProperties and its fixed-layout binary record.
 * EventToRecord must place each property at its byte offset, and RecordToEvent must read the bytes
 * back to the same event. A recurrence type outside the 16-bit range must raise Overflow.
 */
#include "ErrorOf.h"
#include "RecordFixture.h"
#include "converter/clsEventProperties.h"

#include <gtest/gtest.h>

namespace {

// Every property gets a distinct, non-default value, so a field written at the wrong offset shows
// up in the byte comparison.
clsEventProperties SampleEvent()
{
    clsEventProperties e;
    e.setDueDate(OleDate(Serial(2026, 3, 14)));
    e.setDueTime(OleDate(0.75));
    e.setDesc("Caf\u00e9 with Anna");
    e.setRecurring(true);
    e.setDaysWarning(3);
    e.setMinutesWarning(15);
    e.setNextDueDate(OleDate(Serial(2026, 3, 21)));
    e.setIDCode("004711");
    e.setRecurrenceType(3);
    e.setAlarmSet(true);
    e.setWeekDays(2 | 8);
    e.setDayOfMonth(14);
    e.setMonthNumber(3);
    e.setDaynumber(2);
    e.setDayOfWeek(5);
    e.setStartDate(OleDate(Serial(2025, 1, 1)));
    e.setPeriod(2);
    e.setDaysLeft(-40000);
    e.setLayer(4);
    e.setOwner("Single");
    e.setAlarmTime(OleDate(0.5));
    return e;
}

TEST(EventToRecordTest, EveryPropertyLandsInItsFieldByteForByte)
{
    Record expected;
    // Record is built by offset. Dates take 8 bytes and 16-bit integers 2; texts take their given
    // width, with the é as the single byte 0xE9. A true Boolean is written as the 16-bit value -1,
    // as at offsets 218 and 246.
    expected.date(2, Serial(2026, 3, 14)).date(10, 0.75).text(18, 200, "Caf\xe9 with Anna").i16(218, -1);
    expected.i16(220, 3).i16(222, 15).date(224, Serial(2026, 3, 21)).text(232, 12, "004711").i16(244, 3);
    expected.i16(246, -1).i16(248, 10).i16(250, 14).i16(252, 3).i16(254, 2).i16(256, 5);
    expected.date(258, Serial(2025, 1, 1)).i16(266, 2).i32(268, -40000).i16(272, 4);
    expected.text(274, 16, "Single").date(290, 0.5); // the last 200 bytes stay zero
    EXPECT_EQ(EventToRecord(SampleEvent()).Bytes(), expected.bytes);
}

TEST(EventToRecordTest, ARecordReadsBackAsTheSameEvent)
{
    const clsEventProperties back = RecordToEvent(EventToRecord(SampleEvent()));
    EXPECT_EQ(EventToRecord(back).Bytes(), EventToRecord(SampleEvent()).Bytes());
    EXPECT_EQ(back.Desc(), "Caf\u00e9 with Anna");
    EXPECT_EQ(back.Owner(), "Single");
}

TEST(EventToRecordTest, ARecurrenceTypeBeyond16BitsOverflows)
{
    clsEventProperties e = SampleEvent();
    // 32767 and -32768 are the 16-bit limits, so they convert without error (ErrorOf gives 0). One
    // past either limit raises Overflow.
    for (int32_t type : {32767, -32768})
        EXPECT_EQ(ErrorOf([&] { e.setRecurrenceType(type), EventToRecord(e); }), 0) << type;
    for (int32_t type : {32768, -32769})
        EXPECT_EQ(ErrorOf([&] { e.setRecurrenceType(type), EventToRecord(e); }), rterr::Overflow) << type;
}

} // namespace
