// Calendars as the common writers make them: lines libical cannot read, alarms of every form,
// cancelled and moved dates, later versions of an event, and series that end far ahead.
#include "CalendarText.h"
#include "LocalZone.h"
#include "events/clsEvent.h"
#include "ical/ICalendarImport.h"
#include "runtime/Clock.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0));

class CalendarStyle : public ::testing::Test
{
protected:
    CalendarStyle() { Clock::SetFakeNow(kNow); }
    ~CalendarStyle() override { Clock::Reset(); }

    static ICalendarImport::Result Read(const QByteArray& text)
    {
        ICalendarImport::Surroundings s;
        s.Now = Clock::NowDate();
        s.Owner = "Bob";
        return ICalendarImport::Read(text, s);
    }

    static QString Clock(const OleDate& t)
    {
        const int m = t.MinuteOfDay();
        return QStringLiteral("%1:%2")
            .arg(m / 60, 2, 10, QLatin1Char('0'))
            .arg(m % 60, 2, 10, QLatin1Char('0'));
    }

    const LocalZone zone{"Europe/Berlin"};
};

// ---- Lines libical cannot read

struct LineCase
{
    const char* name;
    QByteArray text;
    int kept;          // events read
    QStringList lines; // the lines named
};

class UnreadableLine : public CalendarStyle, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(UnreadableLine, IsLeftOutAndNamedByItsLineWithItsEventKept)
{
    const ICalendarImport::Result r = Read(GetParam().text);
    EXPECT_EQ(r.Fault, "");
    EXPECT_EQ(int(r.Events.size()), GetParam().kept);
    EXPECT_EQ(r.Count.DroppedLines, GetParam().lines);
}

// A web calendar's export: its own X-WR fields, empty description and location lines.
const QByteArray kWebCalendar = "BEGIN:VCALENDAR\r\n"                              // 1
                                "PRODID:-//Web Calendar//Calendar 70.9054//EN\r\n" // 2
                                "VERSION:2.0\r\n"                                  // 3
                                "X-WR-CALNAME:Home\r\n"                            // 4
                                "X-WR-TIMEZONE:Europe/Berlin\r\n"                  // 5
                                "BEGIN:VEVENT\r\n"                                 // 6
                                "DTSTART:20270110T090000Z\r\n"                     // 7
                                "DESCRIPTION:\r\n"                                 // 8
                                "LOCATION:\r\n"                                    // 9
                                "SUMMARY:Dentist\r\n"                              // 10
                                "URL;VALUE=URI:\r\n"                               // 11
                                "UID:one@web\r\n"                                  // 12
                                "END:VEVENT\r\n"                                   // 13
                                "BEGIN:VEVENT\r\n"                                 // 14
                                "DTSTART;VALUE=DATE:20270111\r\n"                  // 15
                                "SUMMARY:Holiday\r\n"                              // 16
                                "X-GOOGLE-CONFERENCE:\r\n"                         // 17
                                "END:VEVENT\r\n"                                   // 18
                                "END:VCALENDAR\r\n";

INSTANTIATE_TEST_SUITE_P(
    Styles, UnreadableLine,
    ::testing::Values(
        LineCase{"web calendar",
                 kWebCalendar,
                 2,
                 {"line 8 DESCRIPTION: no value", "line 9 LOCATION: no value", "line 11 URL: no value",
                  "line 17 X-GOOGLE-CONFERENCE: no value"}},
        LineCase{"empty UID",
                 Calendar("BEGIN:VEVENT\r\nUID:\r\nDTSTART;VALUE=DATE:20270101\r\nEND:VEVENT\r\n"),
                 1,
                 {"line 5 UID: no value"}},
        LineCase{"blank alarm text",
                 Calendar(Event("x", "DTSTART;VALUE=DATE:20270101\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                                     "TRIGGER:-PT5M\r\nDESCRIPTION: \r\nEND:VALARM\r\n")),
                 1,
                 {"line 11 DESCRIPTION: no value"}},
        LineCase{"stamp of letters",
                 Calendar(Event("x", "DTSTAMP:2026I2I6T024659Z\r\nDTSTART;VALUE=DATE:20270101\r\n")),
                 1,
                 {"line 7 DTSTAMP: a value that cannot be read"}},
        LineCase{"desktop mail program's empty field",
                 Calendar(Event("x", "X-MICROSOFT-CDO-BUSYSTATUS:\r\nDTSTART;VALUE=DATE:20270101\r\n"
                                     "X-MICROSOFT-CDO-IMPORTANCE:1\r\n")),
                 1,
                 {"line 7 X-MICROSOFT-CDO-BUSYSTATUS: no value"}},
        // Only an event without a date is left out.
        LineCase{"start of letters",
                 Calendar(Event("x", "DTSTART;VALUE=DATE:2027AB01\r\n") +
                          Event("y", "DTSTART;VALUE=DATE:20270101\r\n")),
                 1,
                 {"line 7 DTSTART: a value that cannot be read"}}),
    NameOfCase<LineCase>);

// ---- Alarms

struct AlarmCase
{
    const char* name;
    QByteArray lines;
    int minutes;         // MinutesWarning kept
    const char* alarmAt; // the alarm's time of day
    int days;            // DaysWarning
    bool extra;          // named: more alarms than the one kept
    bool late;           // named: an alarm after the start
};

class AlarmOfTheFile : public CalendarStyle, public ::testing::WithParamInterface<AlarmCase>
{
};

TEST_P(AlarmOfTheFile, ComesAtTheMinuteItAsks)
{
    const AlarmCase& c = GetParam();
    const ICalendarImport::Result r = Read(Calendar(Event("Dentist", c.lines)));
    ASSERT_EQ(r.Events.size(), 1u) << r.Fault.toStdString();
    const clsEvent& e = *r.Events[0];
    EXPECT_TRUE(e.AlarmSet());
    EXPECT_EQ(e.MinutesWarning(), c.minutes);
    EXPECT_EQ(Clock(e.AlarmTime()), c.alarmAt);
    EXPECT_EQ(e.DaysWarning(), c.days);
    EXPECT_EQ(r.Count.ExtraAlarmNames, c.extra ? QStringList{"Dentist"} : QStringList{});
    EXPECT_EQ(r.Count.LateAlarmNames, c.late ? QStringList{"Dentist"} : QStringList{});
    EXPECT_TRUE(r.Count.MidnightNames.isEmpty());
    EXPECT_TRUE(r.Count.CappedNames.isEmpty());
}

QByteArray Alarm(const QByteArray& trigger)
{
    return "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n" + trigger + "\r\nEND:VALARM\r\n";
}

const QByteArray kEleven =
    "DTSTART;TZID=Europe/Berlin:20270105T110000\r\nDTEND;TZID=Europe/Berlin:20270105T120000\r\n";

INSTANTIATE_TEST_SUITE_P(
    Styles, AlarmOfTheFile,
    ::testing::Values(AlarmCase{"desktop mail program", kEleven + Alarm("TRIGGER;RELATED=START:-PT15M"), 15,
                                "10:45", 0, false, false},
                      AlarmCase{"from the end", kEleven + Alarm("TRIGGER;RELATED=END:-PT75M"), 15, "10:45", 0,
                                false, false},
                      AlarmCase{"end given as a duration",
                                "DTSTART;TZID=Europe/Berlin:20270105T110000\r\nDURATION:PT30M\r\n" +
                                    Alarm("TRIGGER;RELATED=END:-PT40M"),
                                10, "10:50", 0, false, false},
                      // 06:30 UTC is 07:30 in Berlin's winter.
                      AlarmCase{"phone, at a time of its own",
                                "DTSTART;TZID=Europe/Berlin:20270105T080000\r\n" +
                                    Alarm("TRIGGER;VALUE=DATE-TIME:20270105T063000Z"),
                                30, "07:30", 0, false, false},
                      AlarmCase{"several, the earliest the event can hold",
                                kEleven + Alarm("TRIGGER:-PT10M") + Alarm("TRIGGER:-PT2H") +
                                    Alarm("TRIGGER:-PT30M"),
                                30, "10:30", 0, true, false},
                      AlarmCase{"a day before and a quarter before",
                                kEleven + Alarm("TRIGGER:-P1D") + Alarm("TRIGGER;RELATED=START:-PT15M"), 15,
                                "10:45", 1, false, false},
                      AlarmCase{"after the start", kEleven + Alarm("TRIGGER:PT5M") + Alarm("TRIGGER:-PT5M"),
                                5, "10:55", 0, false, true}),
    NameOfCase<AlarmCase>);

// ---- Cancelled events, changed dates, later versions

struct ChangeCase
{
    const char* name;
    QByteArray events;
    QStringList kept; // descriptions of the events read
    QDate due;        // of the first
    const char* time; // its time of day
    bool recurring;   // of the first
    int cancelled;
    bool changedNamed; // named as kept for its next date as dates are moved or cancelled
};

class GroupwareChange : public CalendarStyle, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(GroupwareChange, IsHonouredWithoutAnExtraEvent)
{
    const ChangeCase& c = GetParam();
    const ICalendarImport::Result r = Read(Calendar(c.events));
    ASSERT_EQ(r.Fault, "");
    QStringList kept;
    for (const auto& e : r.Events)
        kept.append(e->Desc());
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(r.Count.Cancelled, c.cancelled);
    EXPECT_EQ(r.Count.ChangedNames, c.changedNamed ? QStringList{c.kept.value(0)} : QStringList{});
    if (r.Events.empty())
        return;
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), c.due);
    EXPECT_EQ(Clock(r.Events[0]->DueTime()), c.time);
    EXPECT_EQ(r.Events[0]->Recurring(), c.recurring);
}

QByteArray Groupware(const QByteArray& uid, const QByteArray& summary, const QByteArray& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nTRANSP:OPAQUE\r\n" + lines +
           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
}

// Choir on Wednesdays at 18:00 from 2 December.
const QByteArray kChoir = Groupware("choir", "Choir",
                                    "SEQUENCE:0\r\nDTSTART;TZID=Europe/Berlin:20261202T180000\r\n"
                                    "RRULE:FREQ=WEEKLY;BYDAY=WE\r\n");

QByteArray ChoirOn(const QByteArray& day, const QByteArray& lines)
{
    return Groupware("choir", "Choir",
                     "RECURRENCE-ID;TZID=Europe/Berlin:" + day + "T180000\r\nSEQUENCE:1\r\n" + lines);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, GroupwareChange,
    ::testing::Values(
        ChangeCase{"cancelled event",
                   Groupware("a", "Lunch", "STATUS:CANCELLED\r\nDTSTART:20270105T120000\r\n") +
                       Groupware("b", "Dinner", "STATUS:CONFIRMED\r\nDTSTART:20270105T190000\r\n"),
                   {"Dinner"},
                   QDate(2027, 1, 5),
                   "19:00",
                   false,
                   1,
                   false},
        ChangeCase{"cancelled series",
                   Groupware("a", "Standup",
                             "STATUS:CANCELLED\r\nDTSTART:20261201T090000\r\n"
                             "RRULE:FREQ=WEEKLY\r\n"),
                   {},
                   {},
                   "",
                   false,
                   1,
                   false},
        ChangeCase{"a date cancelled",
                   kChoir + ChoirOn("20261216",
                                    "STATUS:CANCELLED\r\nDTSTART;TZID=Europe/Berlin:20261216T180000\r\n"),
                   {"Choir"},
                   QDate(2026, 12, 23),
                   "18:00",
                   false,
                   0,
                   true},
        ChangeCase{"a date moved, before its series in the file",
                   ChoirOn("20261216", "DTSTART;TZID=Europe/Berlin:20261216T193000\r\n") + kChoir,
                   {"Choir"},
                   QDate(2026, 12, 16),
                   "19:30",
                   false,
                   0,
                   true},
        // The later of two changes of one date holds.
        ChangeCase{"a date moved twice",
                   kChoir +
                       ChoirOn("20261216", "DTSTART;TZID=Europe/Berlin:20261216T200000\r\n")
                           .replace("SEQUENCE:1", "SEQUENCE:2") +
                       ChoirOn("20261216", "DTSTART;TZID=Europe/Berlin:20261216T193000\r\n"),
                   {"Choir"},
                   QDate(2026, 12, 16),
                   "20:00",
                   false,
                   0,
                   true},
        ChangeCase{"a date moved last week",
                   kChoir + ChoirOn("20261209", "DTSTART;TZID=Europe/Berlin:20261209T193000\r\n"),
                   {"Choir"},
                   QDate(2026, 12, 16),
                   "18:00",
                   true,
                   0,
                   false},
        ChangeCase{"a change without its series",
                   ChoirOn("20261216", "DTSTART;TZID=Europe/Berlin:20261216T193000\r\n"),
                   {"Choir"},
                   QDate(2026, 12, 16),
                   "19:30",
                   false,
                   0,
                   false},
        ChangeCase{"a later version",
                   Groupware("m", "Review at five", "SEQUENCE:1\r\nDTSTART:20270105T170000\r\n") +
                       Groupware("m", "Review at six", "SEQUENCE:2\r\nDTSTART:20270105T180000\r\n"),
                   {"Review at six"},
                   QDate(2027, 1, 5),
                   "18:00",
                   false,
                   0,
                   false},
        ChangeCase{"a later version first",
                   Groupware("m", "Review at six", "SEQUENCE:2\r\nDTSTART:20270105T180000\r\n") +
                       Groupware("m", "Review at five", "SEQUENCE:1\r\nDTSTART:20270105T170000\r\n"),
                   {"Review at six"},
                   QDate(2027, 1, 5),
                   "18:00",
                   false,
                   0,
                   false}),
    NameOfCase<ChangeCase>);

// ---- Series kept as their rule

struct KeptCase
{
    const char* name;
    QByteArray lines;
    QDate due;
    const char* end; // as the message names it, or "" when none is named
};

class SeriesKept : public CalendarStyle, public ::testing::WithParamInterface<KeptCase>
{
};

TEST_P(SeriesKept, RepeatsAsItsRule)
{
    const KeptCase& c = GetParam();
    const ICalendarImport::Result r = Read(Calendar(Event("Team", c.lines)));
    ASSERT_EQ(r.Events.size(), 1u) << r.Fault.toStdString();
    EXPECT_TRUE(r.Events[0]->Recurring());
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), c.due);
    EXPECT_EQ(r.Count.NextOnly, 0);
    EXPECT_EQ(r.Count.EndDates, *c.end ? QStringList{c.end} : QStringList{});
    EXPECT_EQ(r.Count.EndNames, *c.end ? QStringList{"Team"} : QStringList{});
    // The following dates are the rule's.
    clsEvent next = *r.Events[0];
    ASSERT_TRUE(next.CalcNextAfterDate(next.DueDate().AddDays(1), Clock::NowDate()));
    EXPECT_EQ(next.DueDate().ToQDate(), c.due.addDays(7));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, SeriesKept,
    ::testing::Values(KeptCase{"holidays excluded last month",
                               "DTSTART;TZID=Europe/Berlin:20261006T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=TU\r\n"
                               "EXDATE;TZID=Europe/Berlin:20261027T090000,20261103T090000\r\n",
                               QDate(2026, 12, 15), ""},
                      KeptCase{"ends in four years",
                               "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;UNTIL=20301231\r\n",
                               QDate(2026, 12, 15), "until 2030-12-31"},
                      KeptCase{"two hundred dates",
                               "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;COUNT=200\r\n",
                               QDate(2026, 12, 15), "after 200 dates, on 2030-09-24"}),
    NameOfCase<KeptCase>);

// ---- Times the clocks skip or pass twice

struct ClockChangeCase
{
    const char* name;
    const char* local; // the zone of the process
    QByteArray lines;
    QDate due;
    const char* time;
    bool recurring;
    const char* otherTimes; // the dates named as at another local time
};

class ClockChange : public CalendarStyle, public ::testing::WithParamInterface<ClockChangeCase>
{
};

TEST_P(ClockChange, ReadsTimesAsTheClocksShowThem)
{
    const ClockChangeCase& c = GetParam();
    const LocalZone local(c.local);
    const ICalendarImport::Result r = Read(Calendar(Event("Run", c.lines + Alarm("TRIGGER:-PT5M"))));
    ASSERT_EQ(r.Events.size(), 1u) << r.Fault.toStdString();
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), c.due);
    EXPECT_EQ(Clock(r.Events[0]->DueTime()), c.time);
    EXPECT_EQ(r.Events[0]->Recurring(), c.recurring);
    EXPECT_EQ(r.Count.NextOnly, 0);
    EXPECT_EQ(r.Count.OtherTimeDates, *c.otherTimes ? QStringList{c.otherTimes} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, ClockChange,
    ::testing::Values(
        // Every date but the first is at 02:30; the first, skipped, stood at 03:30.
        ClockChangeCase{"daily from a skipped time", "Europe/Berlin",
                        "DTSTART;TZID=Europe/Berlin:20260329T023000\r\nRRULE:FREQ=DAILY\r\n",
                        QDate(2026, 12, 15), "02:30", true, "2027-03-28 at 03:30, 2028-03-26 at 03:30"},
        // Every date is skipped: each stands at 03:30.
        ClockChangeCase{
            "yearly at a skipped time", "Europe/Berlin",
            "DTSTART;TZID=Europe/Berlin:20260329T023000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n",
            QDate(2027, 3, 28), "03:30", true, ""},
        ClockChangeCase{"floating daily from a skipped time", "Europe/Berlin",
                        "DTSTART:20260329T023000\r\nRRULE:FREQ=DAILY\r\n", QDate(2026, 12, 15), "02:30", true,
                        ""},
        // With the offset before the change, +01:00.
        ClockChangeCase{"skipped, seen from UTC", "UTC", "DTSTART;TZID=Europe/Berlin:20270328T023000\r\n",
                        QDate(2027, 3, 28), "01:30", false, ""},
        // The first of the two, at +02:00.
        ClockChangeCase{"passed twice, seen from UTC", "UTC",
                        "DTSTART;TZID=Europe/Berlin:20271031T023000\r\n", QDate(2027, 10, 31), "00:30", false,
                        ""}),
    NameOfCase<ClockChangeCase>);

// A zone that changes its offset years ahead: its dates after the change are looked at too.
TEST_F(CalendarStyle, AZoneChangeYearsAheadIsLookedAt)
{
    const LocalZone local("UTC");
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Far\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
                            "TZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:20290701T000000\r\nTZOFFSETFROM:+0100\r\n"
                            "TZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const ICalendarImport::Result r =
        Read(Calendar(zone + Event("Yoga", "DTSTART;TZID=Far:20261201T100000\r\nRRULE:FREQ=WEEKLY\r\n" +
                                               Alarm("TRIGGER:-PT5M"))));
    ASSERT_EQ(r.Events.size(), 1u) << r.Fault.toStdString();
    EXPECT_TRUE(r.Events[0]->Recurring());
    EXPECT_EQ(Clock(r.Events[0]->DueTime()), "09:00");
    EXPECT_EQ(r.Count.OtherTimeDates,
              QStringList{"2029-07-03 at 08:00, 2029-07-10 at 08:00, 2029-07-17 at 08:00 and others"});
}

// An hourly rule with many exclusions is read, each of its dates looked up among them.
TEST_F(CalendarStyle, ManyExclusionsAreReadAndHonoured)
{
    QByteArray lines = "DTSTART:20261215T000000Z\r\nRRULE:FREQ=HOURLY\r\n";
    // Every hour from the start to 2027-01-20 is excluded.
    const QDateTime first(QDate(2026, 12, 15), QTime(0, 0), QTimeZone::utc());
    for (int hour = 0; hour < 36 * 24; ++hour)
        lines += "EXDATE:" + first.addSecs(hour * 3600).toString("yyyyMMddThhmmssZ").toUtf8() + "\r\n";
    const ICalendarImport::Result r = Read(Calendar(Event("Meter", lines)));
    ASSERT_EQ(r.Events.size(), 1u) << r.Fault.toStdString();
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), QDate(2027, 1, 20));
    EXPECT_EQ(Clock(r.Events[0]->DueTime()), "01:00");
}

} // namespace
