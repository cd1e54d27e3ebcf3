#include "ical/ICalendarImport.h"
#include "CalendarText.h"
#include "LocalZone.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/cSHAREDSettings.h"
#include "runtime/Clock.h"

#include <QProcess>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0));

// Files in the styles of the common calendar writers, each small and made by hand.
const QByteArray kOutlookStyle =
    "BEGIN:VCALENDAR\r\n"
    "PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\r\n"
    "VERSION:2.0\r\n"
    "METHOD:PUBLISH\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:W. Europe Standard Time\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:16011028T030000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "END:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "DTSTART:16010325T020000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\n"
    "END:DAYLIGHT\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:040000008200E00074C5B7101A82E00800000000\r\n"
    "SUMMARY;LANGUAGE=en-us:Team meeting\\, room 4\\; bring the quarterly figures and the minu\r\n"
    " tes of last week\r\n"
    "DTSTART;TZID=W. Europe Standard Time:20270105T090000\r\n"
    "DTEND;TZID=W. Europe Standard Time:20270105T100000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU\r\n"
    "CATEGORIES:Work\r\n"
    "BEGIN:VALARM\r\n"
    "TRIGGER:-PT15M\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Reminder\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:summer\r\n"
    "SUMMARY:Summer party\r\n"
    "DTSTART;TZID=W. Europe Standard Time:20270701T180000\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// A byte order mark and bare LF endings; times in UTC.
const QByteArray kGoogleStyle = "\xEF\xBB\xBF"
                                "BEGIN:VCALENDAR\n"
                                "PRODID:-//Google Inc//Google Calendar 70.9054//EN\n"
                                "VERSION:2.0\n"
                                "CALSCALE:GREGORIAN\n"
                                "BEGIN:VEVENT\n"
                                "DTSTART:20270110T180000Z\n"
                                "DTEND:20270110T190000Z\n"
                                "UID:abc123@google.com\n"
                                "SUMMARY:Call with Anna\n"
                                "CATEGORIES:family,WORK\n"
                                "END:VEVENT\n"
                                "END:VCALENDAR\n";

// Floating times and all-day events, a birthday with a warning the day before.
const QByteArray kAppleStyle = "BEGIN:VCALENDAR\r\n"
                               "VERSION:2.0\r\n"
                               "PRODID:-//Apple Inc.//macOS 14.0//EN\r\n"
                               "BEGIN:VEVENT\r\n"
                               "UID:birthday-1\r\n"
                               "DTSTART;VALUE=DATE:19800320\r\n"
                               "RRULE:FREQ=YEARLY\r\n"
                               "SUMMARY:Birthday of Ben\r\n"
                               "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\r\n"
                               "BEGIN:VALARM\r\n"
                               "ACTION:AUDIO\r\n"
                               "TRIGGER:-P1D\r\n"
                               "ATTACH;VALUE=URI:file:///tmp/evil.sh\r\n"
                               "END:VALARM\r\n"
                               "END:VEVENT\r\n"
                               "BEGIN:VEVENT\r\n"
                               "UID:floating-1\r\n"
                               "DTSTART:20270201T073000\r\n"
                               "SUMMARY:Train\r\n"
                               "END:VEVENT\r\n"
                               "END:VCALENDAR\r\n";

// The occurrences python's dateutil gives a rule from `from` for two years, each "YYYY-MM-DD" and,
// when timed, its time in the zone `local`: a reader of the rule that shares no code with libical.
QStringList Independent(const QByteArray& start, const QByteArray& zone, const QByteArray& rule,
                        const QByteArray& local, const QDate& from = kNow.date())
{
    QProcess expander;
    expander.start("/usr/bin/python3", {ZOV_ICAL_RULES, start, zone, rule, local, from.toString(Qt::ISODate),
                                        from.addYears(2).toString(Qt::ISODate)});
    if (!expander.waitForFinished(60000) || expander.exitCode() != 0)
        ADD_FAILURE() << expander.readAllStandardError().toStdString();
    return QString::fromUtf8(expander.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class ICalendarImportTest : public ::testing::Test
{
protected:
    ICalendarImportTest()
    {
        Clock::SetFakeNow(kNow);
        categories.setLayer(3, "Work");
        categories.setLayer(7, "Family");
    }
    ~ICalendarImportTest() override { Clock::Reset(); }

    ICalendarImport::Result Read(const QByteArray& text)
    {
        ICalendarImport::Surroundings s;
        s.Now = Clock::NowDate();
        s.Owner = "Bob";
        s.Categories = &categories;
        s.DefaultWavFile = "/program/alarm.wav";
        return ICalendarImport::Read(text, s);
    }

    // The local day and minute of a time in another zone.
    static std::pair<QDate, int> Local(const QDateTime& t)
    {
        const QDateTime local = t.toLocalTime();
        return {local.date(), local.time().hour() * 60 + local.time().minute()};
    }

    cSHAREDSettings settings;
    clsLayers categories{"", settings};
};

TEST_F(ICalendarImportTest, OutlookStyleZoneWithDaylightSavingMovesIntoLocalTime)
{
    const ICalendarImport::Result r = Read(kOutlookStyle);
    ASSERT_EQ(r.Fault, "");
    ASSERT_EQ(r.Events.size(), 2u);
    const clsEvent& meeting = *r.Events[0];
    EXPECT_EQ(meeting.Desc(),
              "Team meeting, room 4; bring the quarterly figures and the minutes of last week");
    const auto winter = Local(QDateTime(QDate(2027, 1, 5), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(meeting.DueDate().ToQDate(), winter.first);
    EXPECT_EQ(meeting.DueTime().MinuteOfDay(), winter.second);
    EXPECT_TRUE(meeting.Recurring());
    EXPECT_EQ(meeting.RecurrenceType(), rtDayOfWeek);
    // The alarm stays on the event's day: at local midnight it cannot come earlier.
    EXPECT_EQ(meeting.MinutesWarning(), std::min(15, winter.second));
    EXPECT_EQ(meeting.Layer(), 3);
    // Summer time: two hours ahead of UTC.
    const auto summer = Local(QDateTime(QDate(2027, 7, 1), QTime(16, 0), Qt::UTC));
    EXPECT_EQ(r.Events[1]->DueDate().ToQDate(), summer.first);
    EXPECT_EQ(r.Events[1]->DueTime().MinuteOfDay(), summer.second);
    EXPECT_FALSE(r.Events[1]->Recurring());
    EXPECT_EQ(r.Events[1]->Layer(), 1);
}

TEST_F(ICalendarImportTest, GoogleStyleUtcWithBomAndBareLineFeeds)
{
    const ICalendarImport::Result r = Read(kGoogleStyle);
    ASSERT_EQ(r.Fault, "");
    ASSERT_EQ(r.Events.size(), 1u);
    const auto local = Local(QDateTime(QDate(2027, 1, 10), QTime(18, 0), Qt::UTC));
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), local.first);
    EXPECT_EQ(r.Events[0]->DueTime().MinuteOfDay(), local.second);
    EXPECT_FALSE(r.Events[0]->AlarmSet());
    EXPECT_EQ(r.Events[0]->Desc(), QStringLiteral("%1:%2 Call with Anna")
                                       .arg(local.second / 60, 2, 10, QLatin1Char('0'))
                                       .arg(local.second % 60, 2, 10, QLatin1Char('0')));
    // The first value that names a category of the user's, whatever its case.
    EXPECT_EQ(r.Events[0]->Layer(), 7);
}

TEST_F(ICalendarImportTest, AppleStyleFloatingAndAllDayEventsAndNoFileOfTheSender)
{
    const ICalendarImport::Result r = Read(kAppleStyle);
    ASSERT_EQ(r.Fault, "");
    ASSERT_EQ(r.Events.size(), 2u);
    const clsEvent& birthday = *r.Events[0];
    EXPECT_FALSE(birthday.AlarmSet());
    EXPECT_EQ(birthday.RecurrenceType(), rtMonthly);
    EXPECT_EQ(birthday.MonthNumber(), 3);
    EXPECT_EQ(birthday.DayOfMonth(), 20);
    EXPECT_EQ(birthday.DueDate(), OleDate::DateSerial(2027, 3, 20));
    EXPECT_EQ(birthday.DaysWarning(), 1);
    EXPECT_TRUE(birthday.PlayWav);
    EXPECT_EQ(birthday.WavFile(), "/program/alarm.wav");
    EXPECT_FALSE(birthday.ExecFile);
    EXPECT_EQ(birthday.Filename(), "");
    EXPECT_EQ(r.Events[1]->DueDate(), OleDate::DateSerial(2027, 2, 1));
    EXPECT_EQ(r.Events[1]->DueTime().MinuteOfDay(), 7 * 60 + 30);
}

// The first and last lines are matched whatever their case, past blank lines and a byte order mark.
TEST_F(ICalendarImportTest, AFileInLowerCaseWithBlankLinesAroundIsRead)
{
    const ICalendarImport::Result r =
        Read("\xEF\xBB\xBF\r\n\r\nbegin:vcalendar\r\nversion:2.0\r\nbegin:vevent\r\nsummary:Lunch\r\n"
             "dtstart;value=date:20270102\r\nend:vevent\r\nend:vcalendar\r\n\r\n");
    EXPECT_TRUE(r.Fault.isEmpty()) << r.Fault.toStdString();
    ASSERT_EQ(r.Events.size(), 1u);
    EXPECT_EQ(r.Events[0]->Desc(), "Lunch");
}

// A large file reads local time's offsets once for all its events: each event's local time is
// the one it gets in a file of its own, across every change of the clocks of two years.
class LargeFileInZone : public ICalendarImportTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_F(ICalendarImportTest, ALargeFileGivesTheLocalTimesEachEventGetsAlone)
{
    const LocalZone zone("America/New_York");
    std::vector<QByteArray> starts;
    QByteArray events;
    for (int i = 0; i < 300; ++i) {
        // Some two and a half days apart, at every hour of the day in turn.
        const QDateTime at = QDateTime(QDate(2026, 12, 20), QTime(0, 30), Qt::UTC).addSecs(i * 219600LL);
        const QByteArray time = at.toString("yyyyMMdd'T'HHmmss").toLatin1();
        starts.push_back(i % 3 == 0   ? "DTSTART:" + time + "Z\r\n"
                         : i % 3 == 1 ? "DTSTART;TZID=Europe/Berlin:" + time + "\r\n"
                                      : "DTSTART;TZID=America/New_York:" + time + "\r\n");
        events += Event("e" + QByteArray::number(i), starts.back());
    }
    const ICalendarImport::Result whole = Read(Calendar(events));
    ASSERT_EQ(whole.Events.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const ICalendarImport::Result alone =
            Read(Calendar(Event("e" + QByteArray::number(qsizetype(i)), starts[i])));
        ASSERT_EQ(alone.Events.size(), 1u);
        EXPECT_EQ(whole.Events[i]->DueDate().DayNumber(), alone.Events[0]->DueDate().DayNumber())
            << starts[i].data();
        EXPECT_EQ(whole.Events[i]->DueTime().MinuteOfDay(), alone.Events[0]->DueTime().MinuteOfDay())
            << starts[i].data();
    }
}

// Dates and floating times are taken as they stand from the local offsets read once for a large
// file, but for the ones the clocks skip: those move as the C library moves them alone.
TEST_P(LargeFileInZone, GivesTheDatesAndFloatingTimesEachEventGetsAlone)
{
    const LocalZone zone(GetParam());
    std::vector<QByteArray> starts;
    QByteArray events;
    const QDate first(2025, 1, 1);
    for (int i = 0; i < 400; ++i) {
        const QDate day = first.addDays(i * 3 % 1100);
        const QByteArray date = day.toString("yyyyMMdd").toLatin1();
        // Every half hour of the night in turn, where the clocks change.
        const QByteArray time = QTime(0, 0).addSecs(i % 12 * 1800).toString("HHmmss").toLatin1();
        starts.push_back(i % 2 ? "DTSTART;VALUE=DATE:" + date + "\r\n"
                               : "DTSTART:" + date + "T" + time + "\r\n");
        events += Event("e" + QByteArray::number(i), starts.back());
    }
    // The days the clocks change in 2027, each at every half hour of its night.
    for (const QDate& day : {QDate(2027, 3, 14), QDate(2027, 3, 28), QDate(2027, 4, 4), QDate(2027, 9, 5),
                             QDate(2027, 10, 31), QDate(2027, 11, 7)})
        for (int half = 0; half < 8; ++half) {
            const QByteArray at = day.toString("yyyyMMdd").toLatin1() + "T" +
                                  QTime(0, 0).addSecs(half * 1800).toString("HHmmss").toLatin1();
            starts.push_back(half == 0 ? "DTSTART;VALUE=DATE:" + at.first(8) + "\r\n"
                                       : "DTSTART:" + at + "\r\n");
            events += Event("e" + QByteArray::number(qsizetype(starts.size())), starts.back());
        }
    const ICalendarImport::Result whole = Read(Calendar(events));
    // A floating time the clocks skip is no time at all here.
    ASSERT_EQ(whole.Events.size(), starts.size() - size_t(whole.Count.Past + whole.Count.Undated));
    size_t kept = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const ICalendarImport::Result alone = Read(Calendar(Event("x", starts[i])));
        if (alone.Events.empty())
            continue;
        ASSERT_LT(kept, whole.Events.size());
        const clsEvent& e = *whole.Events[kept++];
        EXPECT_EQ(e.DueDate().DayNumber(), alone.Events[0]->DueDate().DayNumber()) << starts[i].data();
        EXPECT_EQ(e.AlarmSet(), alone.Events[0]->AlarmSet()) << starts[i].data();
        EXPECT_EQ(e.DueTime().MinuteOfDay(), alone.Events[0]->DueTime().MinuteOfDay()) << starts[i].data();
    }
    EXPECT_EQ(kept, whole.Events.size());
}

INSTANTIATE_TEST_SUITE_P(Zones, LargeFileInZone,
                         // Clocks changed at 02:00, at midnight, and on the day itself at 00:00.
                         ::testing::Values("America/New_York", "America/Santiago", "Europe/Berlin",
                                           "Asia/Beirut", "UTC"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(ICalendarImportTest, SeveralCalendarsInOneFile)
{
    const ICalendarImport::Result r = Read(kGoogleStyle.mid(3) + kAppleStyle);
    ASSERT_EQ(r.Fault, "");
    EXPECT_EQ(r.Events.size(), 3u);
}

struct RepetitionCase
{
    const char* name;
    QByteArray lines;
    QDate due;
};

class UnholdableRepetition : public ICalendarImportTest, public ::testing::WithParamInterface<RepetitionCase>
{
};

TEST_P(UnholdableRepetition, IsImportedAsItsNextDateOnlyAndNamed)
{
    const RepetitionCase& c = GetParam();
    const ICalendarImport::Result r = Read(Calendar(Event(c.name, c.lines)));
    ASSERT_EQ(r.Fault, "");
    ASSERT_EQ(r.Events.size(), 1u);
    EXPECT_FALSE(r.Events[0]->Recurring());
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), c.due);
    EXPECT_EQ(r.Count.NextOnly, 1);
    // Named as the list shows it: a timed one without an alarm with its time first.
    EXPECT_TRUE(r.Events[0]->Desc().endsWith(QString::fromUtf8(c.name)));
    EXPECT_EQ(r.Count.NextOnlyNames, QStringList{r.Events[0]->Desc()});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnholdableRepetition,
    ::testing::Values(
        RepetitionCase{"count", "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n",
                       QDate(2026, 12, 15)},
        RepetitionCase{"until", "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=DAILY;UNTIL=20270301\r\n",
                       QDate(2026, 12, 15)},
        RepetitionCase{
            "second last weekday",
            "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2\r\n",
            QDate(2026, 12, 30)},
        RepetitionCase{"every third week since long ago",
                       "DTSTART;VALUE=DATE:20200106\r\nRRULE:FREQ=WEEKLY;INTERVAL=3;UNTIL=20270601\r\n",
                       QDate(2026, 12, 21)},
        RepetitionCase{"exdate",
                       "DTSTART;VALUE=DATE:20261214\r\nRRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:20261215\r\n",
                       QDate(2026, 12, 16)},
        RepetitionCase{"exdate in a zone",
                       "DTSTART;TZID=Europe/Berlin:20261214T120000\r\nRRULE:FREQ=DAILY\r\n"
                       "EXDATE;TZID=Europe/Berlin:20261215T120000\r\n",
                       QDate(2026, 12, 16)},
        RepetitionCase{"rdate", "DTSTART;VALUE=DATE:20261201\r\nRDATE;VALUE=DATE:20270102\r\n",
                       QDate(2027, 1, 2)},
        RepetitionCase{"hourly", "DTSTART:20261215T080000\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\n",
                       QDate(2026, 12, 15)},
        RepetitionCase{"day 31 monthly", "DTSTART;VALUE=DATE:20261031\r\nRRULE:FREQ=MONTHLY\r\n",
                       QDate(2026, 12, 31)},
        RepetitionCase{
            "two kinds of BY",
            "DTSTART;VALUE=DATE:20261201\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=7,8,9,10,11,12,13\r\n",
            QDate(2027, 1, 11)}),
    NameOfCase<RepetitionCase>);

TEST_F(ICalendarImportTest, AWeeklySeriesThatStartsNextMonthIsFirstDueThen)
{
    const ICalendarImport::Result r =
        Read(Calendar(Event("yoga", "DTSTART;VALUE=DATE:20270112\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\n")));
    ASSERT_EQ(r.Events.size(), 1u);
    EXPECT_EQ(r.Events[0]->RecurrenceType(), rtEveryXWeeks);
    EXPECT_EQ(r.Events[0]->Period(), 2);
    EXPECT_EQ(r.Events[0]->DueDate(), OleDate::DateSerial(2027, 1, 12));
    EXPECT_EQ(r.Events[0]->StartDate(), OleDate::DateSerial(2027, 1, 12));
}

TEST_F(ICalendarImportTest, AToDoWithADueDateBecomesAnEventAndOneWithoutIsPassedOver)
{
    const ICalendarImport::Result r =
        Read(Calendar("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Taxes\r\nDUE;VALUE=DATE:20270301\r\nEND:VTODO\r\n"
                      "BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Someday\r\nEND:VTODO\r\n"));
    ASSERT_EQ(r.Fault, "");
    ASSERT_EQ(r.Events.size(), 1u);
    EXPECT_EQ(r.Events[0]->Desc(), "Taxes");
    EXPECT_EQ(r.Events[0]->DueDate(), OleDate::DateSerial(2027, 3, 1));
    EXPECT_EQ(r.Count.Undated, 0);
}

TEST_F(ICalendarImportTest, PastEventsAreLeftOutAndCounted)
{
    const ICalendarImport::Result r =
        Read(Calendar(Event("old", "DTSTART;VALUE=DATE:20200101\r\n") +
                      Event("ended", "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=DAILY;UNTIL=20210101\r\n") +
                      Event("today", "DTSTART;VALUE=DATE:20261215\r\n")));
    ASSERT_EQ(r.Fault, "");
    ASSERT_EQ(r.Events.size(), 1u);
    EXPECT_EQ(r.Events[0]->Desc(), "today");
    EXPECT_EQ(r.Count.Past, 2);
}

TEST_F(ICalendarImportTest, TextTheEventFileCannotHoldIsReplacedAndLongTextCut)
{
    const QByteArray longText(250, 'x');
    const ICalendarImport::Result r = Read(Calendar(
        Event("Caf\xC3\xA9 \xD0\x9C\xD0\xB8\xD1\x80 \xF0\x9F\x8E\x89", "DTSTART;VALUE=DATE:20270101\r\n") +
        Event(longText, "DTSTART;VALUE=DATE:20270101\r\n") +
        // 140 characters as written, 210 once each line ends in CR LF as the event file stores it.
        Event(QByteArray("a\\n").repeated(70), "DTSTART;VALUE=DATE:20270101\r\n")));
    ASSERT_EQ(r.Events.size(), 3u);
    EXPECT_LE(r.Events[2]->Desc().size(), ICalendarImport::kMaxDescLength);
    EXPECT_TRUE(r.Events[2]->Desc().endsWith("a\r\n") || r.Events[2]->Desc().endsWith("a"));
    EXPECT_EQ(r.Events[0]->Desc(), QString::fromUtf8("Caf\xC3\xA9 ??? ?"));
    EXPECT_EQ(r.Count.Replaced, 1);
    EXPECT_EQ(r.Events[1]->Desc().size(), ICalendarImport::kMaxDescLength);
    EXPECT_EQ(r.Count.Cut, 2);
}

TEST_F(ICalendarImportTest, EachCharacterTheEventFileCannotHoldBecomesOneQuestionMark)
{
    struct Case
    {
        QByteArray summary; // as the file writes it
        QString desc;       // as the event keeps it
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"Tab\tand \xE2\x82\xAC 5", QString::fromUtf8("Tab\tand \xE2\x82\xAC 5"), false},
        {"Two\\nlines\\n\\nand a gap", "Two\r\nlines\r\n\r\nand a gap", false},
        {"Bell\x07 and \x7F", "Bell? and \x7F", true},
        {"Pair \xF0\x9F\x8E\x89\xF0\x9F\x8E\x89 end", "Pair ?? end", true},
        {"Bad \xFF byte", "Bad ? byte", true},
        {"\xC5\x93uvre \xC5\x92 \xC4\x80", QString::fromUtf8("\xC5\x93uvre \xC5\x92 ?"), true},
    };
    for (const Case& c : cases) {
        const ICalendarImport::Result r = Read(Calendar(Event(c.summary, "DTSTART;VALUE=DATE:20270101\r\n")));
        ASSERT_EQ(r.Events.size(), 1u) << c.summary.data();
        EXPECT_EQ(r.Events[0]->Desc(), c.desc) << c.summary.data();
        EXPECT_EQ(r.Count.Replaced, c.replaced ? 1 : 0) << c.summary.data();
    }
}

TEST_F(ICalendarImportTest, AlarmsBeyondTheEditorsLimitAreHeldAsTheLimit)
{
    const ICalendarImport::Result r = Read(Calendar(
        Event(
            "early",
            "DTSTART:20270101T003000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT2H\r\nEND:VALARM\r\n") +
        Event(
            "late",
            "DTSTART:20270101T120000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT2H\r\nEND:VALARM\r\n")));
    ASSERT_EQ(r.Events.size(), 2u);
    // The alarm stays on the event's day.
    EXPECT_EQ(r.Events[0]->MinutesWarning(), 30);
    EXPECT_EQ(r.Events[1]->MinutesWarning(), ICalendarImport::kMaxMinutesWarning);
    EXPECT_EQ(r.Events[1]->AlarmTime().MinuteOfDay(), 11 * 60);
}

// A phone's calendar asks for an alarm on some events only: the others sound none, and keep their
// time of day where the user sees it.
TEST_F(ICalendarImportTest, OnlyAnAlarmTheFileAsksForSounds)
{
    const struct
    {
        QByteArray alarm;
        bool sounds;
    } cases[] = {
        {"", false},
        {"BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n", true},
        {"BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:PT0S\r\nEND:VALARM\r\n", true},
        {"BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER:-PT10M\r\nSUMMARY:x\r\nDESCRIPTION:x\r\n"
         "ATTENDEE:mailto:a@b.c\r\nEND:VALARM\r\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alarm.toStdString());
        const ICalendarImport::Result r =
            Read(Calendar(Event("Standup", "DTSTART:20270105T093000\r\n" + c.alarm)));
        ASSERT_EQ(r.Events.size(), 1u);
        const clsEvent& e = *r.Events[0];
        EXPECT_EQ(e.AlarmSet(), c.sounds);
        EXPECT_EQ(e.DueTime().MinuteOfDay(), 9 * 60 + 30);
        EXPECT_EQ(e.Desc(), c.sounds ? "Standup" : "09:30 Standup");
        EXPECT_EQ(r.Count.Untimed, c.sounds ? 0 : 1);
    }
    // An all-day event has no time to keep.
    const ICalendarImport::Result day = Read(Calendar(Event("Holiday", "DTSTART;VALUE=DATE:20270105\r\n")));
    ASSERT_EQ(day.Events.size(), 1u);
    EXPECT_EQ(day.Events[0]->Desc(), "Holiday");
    EXPECT_EQ(day.Count.Untimed, 0);
}

// What the file says of warnings, and the COMING UP days and alarm an event takes from it.
TEST_F(ICalendarImportTest, AnEventTheFileGivesNoWarningsTakesANewEventsOnes)
{
    const QByteArray before10Minutes = "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n";
    const QByteArray before2Days = "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-P2D\r\nEND:VALARM\r\n";
    const struct
    {
        const char* name;
        QByteArray lines;
        int days;
        bool alarm;
    } cases[] = {
        {"birthday, no alarm", "DTSTART;VALUE=DATE:19800320\r\nRRULE:FREQ=YEARLY\r\n", kNewEventDaysWarning,
         false},
        {"timed, no alarm", "DTSTART:20270105T090000\r\n", kNewEventDaysWarning, false},
        {"minutes only", "DTSTART:20270105T090000\r\n" + before10Minutes, 0, true},
        {"days only", "DTSTART;VALUE=DATE:20270105\r\n" + before2Days, 2, false},
        {"both", "DTSTART:20270105T090000\r\n" + before10Minutes + before2Days, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ICalendarImport::Result r = Read(Calendar(Event(c.name, c.lines)));
        ASSERT_EQ(r.Events.size(), 1u);
        EXPECT_EQ(r.Events[0]->DaysWarning(), c.days);
        EXPECT_EQ(r.Events[0]->AlarmSet(), c.alarm);
    }
}

TEST_F(ICalendarImportTest, EachAlarmOrTextTheProgramCannotHoldAsItIsNamesItsEvent)
{
    const auto alarm = [](const QByteArray& trigger) {
        return "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:" + trigger + "\r\nEND:VALARM\r\n";
    };
    const ICalendarImport::Result r =
        Read(Calendar(Event("early", "DTSTART:20270101T003000\r\n" + alarm("-PT45M")) +
                      Event("long", "DTSTART:20270101T120000\r\n" + alarm("-PT2H")) +
                      Event("both", "DTSTART:20270101T003000\r\n" + alarm("-PT2H")) +
                      Event("allday", "DTSTART;VALUE=DATE:20270101\r\n" + alarm("-PT15M")) +
                      Event("fits", "DTSTART:20270101T120000\r\n" + alarm("-PT45M")) +
                      Event("Party \xF0\x9F\x8E\x89", "DTSTART;VALUE=DATE:20270101\r\n")));
    ASSERT_EQ(r.Events.size(), 6u);
    EXPECT_EQ(r.Count.MidnightNames, (QStringList{"early", "both"}));
    EXPECT_EQ(r.Count.CappedNames, (QStringList{"long", "both"}));
    EXPECT_EQ(r.Count.DroppedNames, QStringList{"allday"});
    EXPECT_EQ(r.Count.ReplacedNames, QStringList{"Party ?"});
    EXPECT_EQ(r.Events[0]->AlarmTime().MinuteOfDay(), 0);
    EXPECT_EQ(r.Events[1]->AlarmTime().MinuteOfDay(), 11 * 60);
    EXPECT_FALSE(r.Events[3]->AlarmSet());
    EXPECT_EQ(r.Events[4]->AlarmTime().MinuteOfDay(), 11 * 60 + 15);
}

// Rules that libical's iterator would follow for minutes, and rules near them that must still read.
struct CostlyRuleCase
{
    const char* name;
    QByteArray lines;
    int past;
    int unreadable;
    QDate due; // of the one event read, when one is
};

class CostlyRule : public ICalendarImportTest, public ::testing::WithParamInterface<CostlyRuleCase>
{
};

TEST_P(CostlyRule, IsLeftOutOrReadWithoutLongSteps)
{
    const CostlyRuleCase& c = GetParam();
    const ICalendarImport::Result r = Read(Calendar(Event(c.name, c.lines)));
    ASSERT_EQ(r.Fault, "");
    EXPECT_EQ(r.Count.Past, c.past);
    EXPECT_EQ(r.Count.Unreadable, c.unreadable);
    EXPECT_EQ(r.Count.UnreadableNames, c.unreadable ? QStringList{c.name} : QStringList{});
    ASSERT_EQ(r.Events.size(), c.due.isValid() ? 1u : 0u);
    if (c.due.isValid()) {
        EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), c.due);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CostlyRule,
    ::testing::Values(
        // Finer than a day and picking days: libical steps through every minute between matches.
        CostlyRuleCase{"minutely 30 February",
                       "DTSTART:20200101T000000\r\nRRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\n",
                       0,
                       1,
                       {}},
        // No February has a 30th: the start is its only date.
        CostlyRuleCase{"daily 30th last day of February",
                       "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=DAILY;BYMONTHDAY=-30;BYMONTH=2\r\n",
                       1,
                       0,
                       {}},
        CostlyRuleCase{"first Monday on the 20th",
                       "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=MONTHLY;BYDAY=1MO;BYMONTHDAY=20\r\n",
                       1,
                       0,
                       {}},
        // A month has one Monday the 1st at most: no second of them, ever.
        CostlyRuleCase{
            "second of the Mondays on the 1st",
            "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1;BYSETPOS=2\r\n",
            1,
            0,
            {}},
        CostlyRuleCase{
            "last of the Mondays on the 1st",
            "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYMONTHDAY=1;BYSETPOS=-1\r\n", 0, 0,
            QDate(2027, 2, 1)},
        CostlyRuleCase{"never but starts today",
                       "DTSTART;VALUE=DATE:20261215\r\nRRULE:FREQ=MONTHLY;BYMONTH=4;BYMONTHDAY=31\r\n", 0, 0,
                       QDate(2026, 12, 15)},
        CostlyRuleCase{"secondly last Friday",
                       "DTSTART:20200101T000000\r\nRRULE:FREQ=SECONDLY;BYDAY=-1FR\r\n",
                       0,
                       1,
                       {}},
        CostlyRuleCase{"secondly count from long ago",
                       "DTSTART:20200101T000000\r\nRRULE:FREQ=SECONDLY;COUNT=100000000\r\n",
                       0,
                       1,
                       {}},
        CostlyRuleCase{"week 53 from the end",
                       "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=YEARLY;BYWEEKNO=-53\r\n",
                       0,
                       1,
                       {}},
        // Near them and cheap: each is read.
        CostlyRuleCase{"minutely count from yesterday",
                       "DTSTART:20261214T100000\r\nRRULE:FREQ=MINUTELY;INTERVAL=30;COUNT=100\r\n", 0, 0,
                       QDate(2026, 12, 15)},
        CostlyRuleCase{"29 February",
                       "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29\r\n", 0, 0,
                       QDate(2028, 2, 29)},
        CostlyRuleCase{"Friday the 13th",
                       "DTSTART;VALUE=DATE:20200101\r\nRRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13\r\n", 0, 0,
                       QDate(2027, 8, 13)}),
    NameOfCase<CostlyRuleCase>);

TEST_F(ICalendarImportTest, TheWholeFileSharesOneBudgetOfSteps)
{
    // Each of these may take 200,000 steps; the file as a whole may not take twenty times that.
    QByteArray events;
    for (int i = 0; i < 20; ++i)
        events += Event("tick " + QByteArray::number(i),
                        "DTSTART:20261101T000000\r\nRRULE:FREQ=SECONDLY;INTERVAL=20;COUNT=100000000\r\n");
    const ICalendarImport::Result r = Read(Calendar(events));
    ASSERT_EQ(r.Fault, "");
    EXPECT_GT(r.Count.Unreadable, 0);
    EXPECT_LT(r.Count.Unreadable, 20);
    EXPECT_EQ(int(r.Events.size()) + r.Count.Unreadable, 20);
}

TEST_F(ICalendarImportTest, LinesAndZonesBeyondTheirCapsAreRefusedByLine)
{
    const QByteArray longText(ICalendarImport::kMaxLineBytes - 8, 'x');
    // SUMMARY: and the text make one byte more than the cap, over folded lines too.
    const QByteArray folded = longText.left(1000) + "\r\n " + longText.mid(1000);
    EXPECT_EQ(Read(Calendar(Event(longText + "1", "DTSTART;VALUE=DATE:20270101\r\n"))).Fault,
              "line 6 is longer than 1024 KB");
    // The UID's folded line ends on line 6.
    EXPECT_EQ(Read(Calendar(Event(folded + "1", "DTSTART;VALUE=DATE:20270101\r\n"))).Fault,
              "line 7 is longer than 1024 KB");
    EXPECT_EQ(Read(Calendar(Event(longText, "DTSTART;VALUE=DATE:20270101\r\n"))).Fault, "");

    auto zone = [](int parts, const QByteArray& dates) {
        QByteArray text = "BEGIN:VTIMEZONE\r\nTZID:Many\r\n";
        for (int i = 0; i < parts; ++i)
            text +=
                "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\n" +
                dates + "END:STANDARD\r\n";
        return Calendar(text + "END:VTIMEZONE\r\n" + Event("x", "DTSTART;TZID=Many:20270101T100000\r\n"));
    };
    EXPECT_EQ(Read(zone(ICalendarImport::kMaxZoneChanges, {})).Fault, "");
    EXPECT_EQ(Read(zone(ICalendarImport::kMaxZoneChanges + 1, {})).Fault,
              "the time zone on line 4 changes its time more than 1000 times");
    // 500 dates on one folded line and their part: one change too many.
    QByteArray dates = "RDATE:19710101T000000";
    for (int i = 1; i < 500; ++i)
        dates += (i % 10 ? "," : "\r\n ,") + QByteArray("19710101T000000");
    EXPECT_EQ(Read(zone(1, dates + "\r\n") + "").Fault, "");
    EXPECT_EQ(Read(zone(2, dates + "\r\n")).Fault,
              "the time zone on line 4 changes its time more than 1000 times");
}

struct ZoneRuleCase
{
    const char* name;
    QByteArray start;
    QByteArray rule;
    int parts;
    const char* fault;
};

class ZoneRules : public ICalendarImportTest, public ::testing::WithParamInterface<ZoneRuleCase>
{
};

// libical keeps every change a zone's rules make up to the 2030s; rules that would make many
// thousands are refused before libical sees them, and the zones real programs write are read.
TEST_P(ZoneRules, AreReadOrRefusedByWhatTheyExpandTo)
{
    QByteArray text = "BEGIN:VTIMEZONE\r\nTZID:Ruled\r\n";
    for (int i = 0; i < GetParam().parts; ++i)
        text += "BEGIN:" + QByteArray(i % 2 ? "DAYLIGHT" : "STANDARD") + "\r\nDTSTART:" + GetParam().start +
                "\r\nRRULE:" + GetParam().rule +
                "\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nEND:" + (i % 2 ? "DAYLIGHT" : "STANDARD") +
                "\r\n";
    const ICalendarImport::Result r =
        Read(Calendar(text + "END:VTIMEZONE\r\n" + Event("x", "DTSTART;TZID=Ruled:20270101T100000\r\n")));
    EXPECT_EQ(r.Fault, GetParam().fault);
    EXPECT_EQ(r.Events.size(), *GetParam().fault ? 0u : 1u);
}

constexpr const char* kTooManyRuled =
    "the rules of the time zone on line 4 change its time more than 2000 times";

INSTANTIATE_TEST_SUITE_P(
    Zones, ZoneRules,
    ::testing::Values(
        ZoneRuleCase{"YearlyFrom1601", "16010101T020000", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", 2, ""},
        ZoneRuleCase{"SecondSundayByMonthDays", "19670101T020000",
                     "FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYMONTHDAY=8,9,10,11,12,13,14", 2, ""},
        ZoneRuleCase{"WeeklyUntilLongAgo", "19700101T020000", "FREQ=WEEKLY;UNTIL=19800101T000000Z", 2, ""},
        ZoneRuleCase{"Daily", "16010101T020000", "FREQ=DAILY", 2, kTooManyRuled},
        ZoneRuleCase{"Hourly", "20260101T020000", "FREQ=HOURLY", 1, kTooManyRuled},
        ZoneRuleCase{"SecondlyNeverMatching", "20260101T020000", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", 1,
                     kTooManyRuled},
        ZoneRuleCase{"YearlyEveryDayOfTheYear", "20000101T020000", "FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU",
                     1, kTooManyRuled}),
    NameOfCase<ZoneRuleCase>);

TEST_F(ICalendarImportTest, ZoneRulesOfAFileShareOneCap)
{
    // Each zone is real enough (yearly from 1601, 874 changes); 229 of them are too many together.
    QByteArray zones;
    for (int i = 0; i < 229; ++i)
        zones += "BEGIN:VTIMEZONE\r\nTZID:Z" + QByteArray::number(i) +
                 "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"
                 "\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                 "DTSTART:16010101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100"
                 "\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const QByteArray event = Event("x", "DTSTART;TZID=Z0:20270101T100000\r\n");
    EXPECT_EQ(Read(Calendar(zones + event)).Fault,
              "the rules of its time zones change the time more than 200000 times in all");
    const qsizetype lastZone = zones.lastIndexOf("BEGIN:VTIMEZONE");
    EXPECT_EQ(Read(Calendar(zones.first(lastZone) + event)).Fault, "");
}

struct FaultCase
{
    const char* name;
    QByteArray text;
    const char* says;
};

class UnreadableFile : public ICalendarImportTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(UnreadableFile, AddsNothingAndSaysWhy)
{
    const ICalendarImport::Result r = Read(GetParam().text);
    EXPECT_TRUE(r.Events.empty());
    EXPECT_TRUE(r.Fault.contains(GetParam().says)) << r.Fault.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    ::testing::Values(FaultCase{"text", "Dear Bob,\r\nsee you.\r\n", "not an iCalendar file"},
                      FaultCase{"empty", "", "not an iCalendar file"},
                      FaultCase{"only its end", "END:VCALENDAR", "not an iCalendar file"},
                      FaultCase{"only its beginning", "BEGIN:VCALENDAR", "cut short (line 1 "},
                      FaultCase{"cut", kOutlookStyle.left(kOutlookStyle.size() / 2), "cut short (line "},
                      FaultCase{"binary", QByteArray("BEGIN:VCALENDAR\r\n\0\1", 19), "binary"}),
    NameOfCase<FaultCase>);

// A file large enough to be parsed on a thread beside the reading one, in batches: its events come
// in the file's order, and an event without a readable date anywhere (first or last of a batch,
// or in a batch parsed ahead) is left out alone, its line named, with the others kept.
TEST_F(ICalendarImportTest, ALargeFileKeepsItsOrderAndLeavesOutOnlyItsBrokenEvents)
{
    constexpr int kEvents = 1000;
    for (const std::vector<int>& broken : std::vector<std::vector<int>>{
             {}, {0}, {63}, {64}, {65}, {511}, {700}, {999}, {100, 900}, {900, 100}}) {
        QByteArray events;
        for (int i = 0; i < kEvents; ++i) {
            const bool bad = std::find(broken.begin(), broken.end(), i) != broken.end();
            events += Event("Event " + QByteArray::number(i),
                            bad ? "DTSTART;VALUE=DATE:2027AB01\r\n" : "DTSTART;VALUE=DATE:20270101\r\n");
        }
        const ICalendarImport::Result r = Read(Calendar(events));
        const std::string name = ::testing::PrintToString(broken);
        EXPECT_TRUE(r.Fault.isEmpty()) << r.Fault.toStdString();
        QStringList kept, lines;
        std::vector<int> sorted = broken;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < kEvents; ++i)
            if (!std::binary_search(sorted.begin(), sorted.end(), i))
                kept.append(QStringLiteral("Event %1").arg(i));
        // Three lines open the calendar; each event takes five, its start the fourth.
        for (int i : sorted)
            lines.append(QStringLiteral("line %1 DTSTART: a value that cannot be read").arg(3 + 5 * i + 4));
        QStringList got;
        for (const auto& e : r.Events)
            got.append(e->Desc());
        EXPECT_EQ(got, kept) << name;
        EXPECT_EQ(r.Count.Undated, int(broken.size())) << name;
        EXPECT_EQ(r.Count.DroppedLines, lines) << name;
    }
}

// The program's dates of a repeating event from its due date to `last`, each with its time.
QStringList ProgramOccurrences(clsEvent e, const QDate& last)
{
    const int at = e.DueTime().MinuteOfDay();
    const QString time =
        QStringLiteral(" %1:%2").arg(at / 60, 2, 10, QLatin1Char('0')).arg(at % 60, 2, 10, QLatin1Char('0'));
    QStringList dates;
    for (bool found = true; found && e.DueDate().ToQDate() <= last;
         found = e.CalcNextAfterDate(e.DueDate().AddDays(1), Clock::NowDate()))
        dates.append(e.DueDate().ToQDate().toString(Qt::ISODate) + time);
    return dates;
}

// A repeat in one zone seen from another, and what the import makes of it.
struct ZoneCase
{
    const char* name;
    const char* local; // the zone of the process
    QByteArray start;
    QByteArray zone; // its TZID, or UTC
    QByteArray rule;
    enum Taken { Exact, OtherTimes, NextOnly } taken;
};

class RepeatInAnotherZone : public ICalendarImportTest, public ::testing::WithParamInterface<ZoneCase>
{
};

// The program's rule holds the event only where it gives the local dates of the independent
// expansion; the dates whose time of day differs are named, and otherwise the next date is kept.
TEST_P(RepeatInAnotherZone, IsHeldOnlyWhereTheProgramsRuleGivesItsLocalDates)
{
    const ZoneCase& c = GetParam();
    const LocalZone zone(c.local);
    const QStringList truth = Independent(c.start, c.zone, c.rule, c.local);
    ASSERT_FALSE(truth.isEmpty());
    const QByteArray start =
        c.zone == "UTC" ? "DTSTART:" + c.start + "Z" : "DTSTART;TZID=" + c.zone + ":" + c.start;
    const ICalendarImport::Result r = Read(
        Calendar(Event(c.name, start + "\r\nRRULE:" + c.rule +
                                   "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT0S\r\nEND:VALARM\r\n")));
    ASSERT_EQ(r.Events.size(), 1u);
    const clsEvent& e = *r.Events[0];
    ASSERT_EQ(e.Recurring(), c.taken != ZoneCase::NextOnly);
    if (!e.Recurring()) {
        EXPECT_EQ(ProgramOccurrences(e, e.DueDate().ToQDate()), truth.mid(0, 1));
        EXPECT_EQ(r.Count.NextOnlyNames, QStringList{c.name});
        EXPECT_TRUE(r.Count.OtherTimeNames.isEmpty());
        return;
    }
    const QStringList program = ProgramOccurrences(e, kNow.date().addYears(2));
    ASSERT_EQ(program.size(), truth.size());
    QStringList other;
    for (qsizetype i = 0; i < truth.size(); ++i) {
        ASSERT_EQ(program[i].left(10), truth[i].left(10));
        if (program[i] != truth[i])
            other.append(truth[i].left(10) + " at " + truth[i].mid(11));
    }
    ASSERT_EQ(other.isEmpty(), c.taken == ZoneCase::Exact);
    EXPECT_EQ(r.Count.NextOnly, 0);
    EXPECT_EQ(r.Count.OtherTimeNames, other.isEmpty() ? QStringList{} : QStringList{c.name});
    if (!other.isEmpty()) {
        EXPECT_EQ(r.Count.OtherTimeDates,
                  QStringList{other.mid(0, 3).join(", ") + (other.size() > 3 ? " and others" : "")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, RepeatInAnotherZone,
    ::testing::Values(
        // The United States change their clocks weeks before Europe, and go back a week after.
        ZoneCase{"New York Monday seen in Berlin", "Europe/Berlin", "20270104T090000", "America/New_York",
                 "FREQ=WEEKLY;BYDAY=MO", ZoneCase::OtherTimes},
        ZoneCase{"UTC Tuesday seen in Berlin", "Europe/Berlin", "20270105T080000", "UTC",
                 "FREQ=WEEKLY;BYDAY=TU", ZoneCase::OtherTimes},
        // Monday 23:30 in New York's winter, Tuesday 00:30 in its summer.
        ZoneCase{"Tokyo Tuesday seen in New York", "America/New_York", "20270105T133000", "Asia/Tokyo",
                 "FREQ=WEEKLY;BYDAY=TU", ZoneCase::NextOnly},
        ZoneCase{"New York Monday night seen in Tokyo", "Asia/Tokyo", "20270104T233000", "America/New_York",
                 "FREQ=WEEKLY;BYDAY=MO", ZoneCase::OtherTimes},
        // The day the clocks go forward has no 23:30 before it: one local date is missing.
        ZoneCase{"UTC daily at New York's midnight", "America/New_York", "20270101T043000", "UTC",
                 "FREQ=DAILY", ZoneCase::NextOnly},
        ZoneCase{"Berlin twice a week in Berlin", "Europe/Berlin", "20270104T090000", "Europe/Berlin",
                 "FREQ=WEEKLY;BYDAY=MO,WE", ZoneCase::Exact},
        ZoneCase{"Berlin month's end in Berlin", "Europe/Berlin", "20261231T183000", "Europe/Berlin",
                 "FREQ=MONTHLY;BYMONTHDAY=-1", ZoneCase::Exact},
        ZoneCase{"Tokyo daily in Tokyo", "Asia/Tokyo", "20261201T073000", "Asia/Tokyo", "FREQ=DAILY",
                 ZoneCase::Exact},
        // Zones of the same rules, and zones that keep one offset, stand apart by one distance.
        ZoneCase{"Paris twice a week seen in Berlin", "Europe/Berlin", "20270105T093000", "Europe/Paris",
                 "FREQ=WEEKLY;BYDAY=TU,FR", ZoneCase::Exact},
        ZoneCase{"Kolkata evening seen in Tokyo's next day", "Asia/Tokyo", "20261210T203000", "Asia/Kolkata",
                 "FREQ=DAILY", ZoneCase::Exact},
        // Begun in a summer time the zone has since given up: every date an hour off, and for a
        // daily rule still on the program's days.
        ZoneCase{"Tehran daily from its old summer seen in UTC", "UTC", "20150422T040000", "Asia/Tehran",
                 "FREQ=DAILY", ZoneCase::OtherTimes},
        // Tuesday 00:30 in Berlin, but Monday 23:30 for the weeks New York's summer time is ahead.
        ZoneCase{"New York Monday evening seen in Berlin", "Europe/Berlin", "20270104T183000",
                 "America/New_York", "FREQ=WEEKLY;BYDAY=MO", ZoneCase::NextOnly},
        ZoneCase{"New York daily evening seen in Berlin", "Europe/Berlin", "20270104T183000",
                 "America/New_York", "FREQ=DAILY", ZoneCase::NextOnly}),
    NameOfCase<ZoneCase>);

// Rules that pick days by their week of the year, which libical's iterator misplaces when it
// starts near today or when a year's first week begins in December.
struct WeekRuleCase
{
    const char* name;
    QByteArray start;
    QByteArray rule;
    QDate today;
};

class WeekNumberRule : public ICalendarImportTest, public ::testing::WithParamInterface<WeekRuleCase>
{
};

TEST_P(WeekNumberRule, IsTakenForTheNextDateTheIndependentReaderGives)
{
    const WeekRuleCase& c = GetParam();
    Clock::SetFakeNow(QDateTime(c.today, QTime(10, 0)));
    const QStringList dates = Independent(c.start, "-", c.rule, "UTC", c.today);
    ASSERT_FALSE(dates.isEmpty());
    const ICalendarImport::Result r =
        Read(Calendar(Event(c.name, "DTSTART;VALUE=DATE:" + c.start + "\r\nRRULE:" + c.rule + "\r\n")));
    ASSERT_EQ(r.Events.size(), 1u) << r.Count.Past << " past, " << r.Count.Unfollowed << " unfollowed";
    EXPECT_FALSE(r.Events[0]->Recurring());
    EXPECT_EQ(r.Events[0]->DueDate().ToQDate().toString(Qt::ISODate), dates.front());
    EXPECT_EQ(r.Count.NextOnlyNames, QStringList{c.name});
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WeekNumberRule,
    ::testing::Values(
        WeekRuleCase{"Monday of week 1", "20100104", "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO", kNow.date()},
        WeekRuleCase{"Friday of week 52", "20100101", "FREQ=YEARLY;BYWEEKNO=52;BYDAY=FR", kNow.date()},
        // libical steps from 2027's week 52 to 2029's.
        WeekRuleCase{"Friday of week 52 a year on", "20100101", "FREQ=YEARLY;BYWEEKNO=52;BYDAY=FR",
                     QDate(2027, 12, 15)},
        WeekRuleCase{"Thursday of week 53", "20150101", "FREQ=YEARLY;BYWEEKNO=53;BYDAY=TH", kNow.date()},
        // Every day of the week, where libical finds none.
        WeekRuleCase{"all of week 20", "20100517", "FREQ=YEARLY;BYWEEKNO=20", kNow.date()}),
    NameOfCase<WeekRuleCase>);

// A rule in another calendar, or one that moves the days a month or year lacks, is none of the
// program's six: it keeps its next date as libical finds it, or is left out and named.
TEST_F(ICalendarImportTest, ARuleOfAnotherCalendarOrWithSkipIsNeverOneOfTheProgramsRules)
{
    const struct
    {
        const char* name;
        QByteArray lines;
        QDate due; // none when left out
    } cases[] = {
        // The Hebrew new year: 2 October in 2027.
        {"Rosh Hashanah", "DTSTART;VALUE=DATE:20090919\r\nRRULE:RSCALE=HEBREW;FREQ=YEARLY\r\n",
         QDate(2027, 10, 2)},
        {"Gregorian named", "DTSTART;VALUE=DATE:19800320\r\nRRULE:RSCALE=GREGORIAN;FREQ=YEARLY\r\n",
         QDate(2027, 3, 20)},
        {"leap day forward",
         "DTSTART;VALUE=DATE:20080229\r\nRRULE:RSCALE=GREGORIAN;FREQ=YEARLY;SKIP=FORWARD\r\n",
         QDate(2027, 3, 1)},
        {"unknown calendar", "DTSTART;VALUE=DATE:20100101\r\nRRULE:RSCALE=KLINGON;FREQ=YEARLY\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ICalendarImport::Result r = Read(Calendar(Event(c.name, c.lines)));
        ASSERT_EQ(r.Events.size(), c.due.isValid() ? 1u : 0u);
        EXPECT_EQ(r.Count.NextOnlyNames, c.due.isValid() ? QStringList{c.name} : QStringList{});
        EXPECT_EQ(r.Count.UnfollowedNames, c.due.isValid() ? QStringList{} : QStringList{c.name});
        if (!c.due.isValid())
            continue;
        EXPECT_FALSE(r.Events[0]->Recurring());
        EXPECT_EQ(r.Events[0]->DueDate().ToQDate(), c.due);
    }
}

TEST_F(ICalendarImportTest, ARuleLibicalCannotFollowIsNamedAsSuchAndNotAsPast)
{
    const ICalendarImport::Result r =
        Read(Calendar(Event("every other week 20",
                            "DTSTART;VALUE=DATE:20100517\r\nRRULE:FREQ=YEARLY;INTERVAL=2;BYWEEKNO=20\r\n")));
    EXPECT_TRUE(r.Events.empty());
    EXPECT_EQ(r.Count.Past, 0);
    EXPECT_EQ(r.Count.Unfollowed, 1);
    EXPECT_EQ(r.Count.UnfollowedNames, QStringList{"every other week 20"});
}

} // namespace
