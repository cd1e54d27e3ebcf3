/*
 * Tests the iCalendar export and import against each other and against outside readers. The
 * fixture fixes the clock to kNow and builds one timed and one all-day recurring event per rule,
 * plus one single event. Tests write these with ICalendarExport::Write, read them back through
 * ImportBack, and compare fields and the dates ProgramDates gets from the event's own next-due
 * computation over five years. ICalendarLines adds descriptions built to stress folding and
 * escaping, and checks the written text line by line against what libical writes for the same
 * calendar. One test also runs an external Python reader over the written file.
 */
#include "EventsTestBase.h"
#include "events/clsLayers.h"
#include "ical/ICalendarExport.h"
#include "ical/ICalendarImport.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <libical/ical.h>
#include <limits>

namespace {

// Fixed "now" that SetUp installs before any due date is computed, so every expected date follows
// from it and not from the real day the tests run.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0));

// Pairs a name, used as the event's description and in failure messages, with a setter that lays
// one rule onto an event after SetUp has given it its common fields.
struct RuleCase
{
    const char* name;
    std::function<void(clsEvent&)> set;
};

// One event per rule and form the program holds, with and without time, alarm and warning.
const std::vector<RuleCase>& Cases()
{
    // Built once, on first call. Order matters: SetUp numbers the events by position, and
    // ICalendarLines copies events[n % 10], which are the timed and all-day events of the first
    // five cases.
    static const std::vector<RuleCase> cases = {
        {"weekdays",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayOfWeek);
             e.setWeekDays(2 | 8 | 32); // Monday, Wednesday, Friday
         }},
        {"weekend",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayOfWeek);
             e.setWeekDays(64 | 128);
         }},
        {"day 15 every month",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(15);
             e.setMonthNumber(13);
         }},
        {"day 30 every month",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(30);
             e.setMonthNumber(13);
         }},
        {"day 31 every month",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(31);
             e.setMonthNumber(13);
         }},
        {"day 30 of February",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(30);
             e.setMonthNumber(2);
         }},
        {"24 December",
         [](clsEvent& e) {
             e.setRecurrenceType(rtMonthly);
             e.setDayOfMonth(24);
             e.setMonthNumber(12);
         }},
        {"every 3 months",
         [](clsEvent& e) {
             e.setRecurrenceType(rtEveryXMonths);
             e.setPeriod(3);
             // The start date is set after SetUp's own 2026-12-15 start, so it replaces it; the
             // every-X rules count their steps from it.
             e.setStartDate(OleDate::DateSerial(2026, 11, 10));
         }},
        {"every 2 weeks",
         [](clsEvent& e) {
             e.setRecurrenceType(rtEveryXWeeks);
             e.setPeriod(2);
             e.setStartDate(OleDate::DateSerial(2026, 12, 1));
         }},
        {"second Tuesday",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayXOfMonth);
             e.setDaynumber(2);
             e.setDayOfWeek(3);
             e.setMonthNumber(0);
         }},
        {"last Friday of November",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayXOfMonth);
             e.setDaynumber(5);
             e.setDayOfWeek(6);
             e.setMonthNumber(11);
         }},
        {"first of every month",
         [](clsEvent& e) {
             e.setRecurrenceType(rtDayXOfMonth);
             e.setDaynumber(0);
             e.setMonthNumber(0);
         }},
        {"every 10 days",
         [](clsEvent& e) {
             e.setRecurrenceType(rtEveryXDays);
             e.setPeriod(10);
             e.setStartDate(OleDate::DateSerial(2026, 12, 10));
         }},
    };
    return cases;
}

class ICalendarRoundTrip : public EventsTestBase
{
protected:
    void SetUp() override
    {
        // The fake clock must be set before CalcNextDueDate below, and the settings give the owner
        // and the names of layers 3 and 7 that the export writes as categories.
        Clock::SetFakeNow(kNow);
        LoadSettingsFile("Owner,Bob\r\nLayer3,Work\r\nLayer7,Family\r\n");
        // n counts every event across both passes, so the timed fields vary by position: n = 5
        // gives layer 3, 15 * (5 % 5) = 0 warning minutes, 5 % 3 = 2 warning days and no sound.
        int n = 0;
        for (const RuleCase& c : Cases()) {
            // Every rule once timed with alarm, sound and warning days, once all-day.
            for (bool timed : {true, false}) {
                auto e = std::make_shared<clsEvent>();
                // IDs from 100000 up are unique here; the single event uses 200001 and
                // ICalendarLines 300000 up, so no two events share one.
                e->IDCode = QString::number(100000 + n);
                e->setOwner("Bob");
                e->setDesc(QString::fromLatin1(c.name) + (timed ? " at nine" : ""));
                e->setLayer(int16_t(n % 2 ? 3 : 7));
                e->setRecurring(true);
                e->setStartDate(OleDate::DateSerial(2026, 12, 15));
                c.set(*e);
                if (timed) {
                    e->setAlarmSet(true);
                    e->setDueTime(OleDate::TimeSerial(9, 30, 0));
                    e->setMinutesWarning(int16_t(15 * (n % 5)));
                    e->setDaysWarning(int16_t(n % 3));
                    e->PlayWav = n % 4 == 0;
                }
                // Fails for a rule that yields no due date from today, since every later
                // comparison starts from that date.
                EXPECT_TRUE(e->CalcNextDueDate(Clock::NowDate())) << c.name;
                events.push_back(e);
                ++n;
            }
        }
        // Copies the first event (the timed weekdays one), then makes it a single event on
        // 2027-01-05 whose text holds a comma, a semicolon, quotes and a CRLF for escaping.
        auto once = std::make_shared<clsEvent>(*events.front());
        once->IDCode = "200001";
        once->setDesc("dentist, then lunch; bring \"papers\"\r\nsecond line");
        once->setRecurring(false);
        once->setDueDate(OleDate::DateSerial(2027, 1, 5));
        events.push_back(once);
        // Write takes raw pointers; the shared pointers in events keep these alive for the whole
        // test.
        for (const auto& e : events)
            pointers.push_back(e.get());
    }

    ICalendarImport::Result ImportBack(const QByteArray& text)
    {
        // Present stays empty here, so no event is taken as already there.
        ICalendarImport::Surroundings s;
        s.Now = Clock::NowDate();
        s.Owner = "Bob";
        s.Categories = ctx.CategoryTable.get();
        s.DefaultWavFile = "/sounds/alarm.wav";
        return ICalendarImport::Read(text, s);
    }

    // The dates of the program's own next-due computation from today for five years.
    static QStringList ProgramDates(const clsEvent& original)
    {
        // Works on a copy so the caller's due date is left as it was. The horizon is kNow plus
        // five years, 2031-12-15.
        clsEvent e = original;
        const OleDate last = OleDate::FromQDate(kNow.date().addYears(5));
        QStringList dates;
        if (!e.Recurring())
            return e.DueDate() <= last ? QStringList{e.DueDate().ToQDate().toString(Qt::ISODate)} : dates;
        // Finds the first date from today, then asks for the next one from the day after each
        // found date, until none is found or it passes the horizon.
        bool found = e.CalcNextDueDate(Clock::NowDate());
        while (found && e.DueDate() <= last) {
            dates.append(e.DueDate().ToQDate().toString(Qt::ISODate));
            found = e.CalcNextAfterDate(e.DueDate().AddDays(1), Clock::NowDate());
        }
        return dates;
    }

    std::vector<clsDbXml::EventPtr> events;
    std::vector<const clsEvent*> pointers;
};

TEST_F(ICalendarRoundTrip, EveryRuleComesBackWithTheFieldsTheFileCarries)
{
    // With the category table, every event must be written and none named as inexact; the inexact
    // names are printed if not.
    const ICalendarExport::Result written = ICalendarExport::Write(pointers, ctx.CategoryTable.get());
    EXPECT_EQ(written.Written, int(events.size()));
    EXPECT_TRUE(written.Inexact.isEmpty()) << written.Inexact.join(", ").toStdString();

    const ICalendarImport::Result read = ImportBack(written.Text);
    ASSERT_EQ(read.Fault, "");
    ASSERT_EQ(read.Events.size(), events.size());
    // The names counted as NextOnly are printed if any event ends up there.
    EXPECT_EQ(read.Count.NextOnly, 0) << read.Count.NextOnlyNames.join(", ").toStdString();
    // Compared by index, so the import must return events in the order they were written.
    for (size_t i = 0; i < events.size(); ++i) {
        const clsEvent& a = *events[i];
        const clsEvent& b = *read.Events[i];
        SCOPED_TRACE(a.Desc().toStdString());
        EXPECT_EQ(b.Desc(), a.Desc());
        EXPECT_EQ(b.DueDate(), a.DueDate());
        EXPECT_EQ(b.AlarmSet(), a.AlarmSet());
        // Only events with an alarm have a time and warning minutes to compare; the all-day ones
        // are built without.
        if (a.AlarmSet()) {
            EXPECT_EQ(b.DueTime().MinuteOfDay(), a.DueTime().MinuteOfDay());
            EXPECT_EQ(b.MinutesWarning(), a.MinutesWarning());
            EXPECT_EQ(b.AlarmTime().MinuteOfDay(), a.AlarmTime().MinuteOfDay());
            EXPECT_EQ(b.PlayWav, a.PlayWav);
        }
        EXPECT_EQ(b.DaysWarning(), a.DaysWarning());
        EXPECT_EQ(b.Layer(), a.Layer());
        EXPECT_EQ(b.Recurring(), a.Recurring());
        EXPECT_FALSE(b.ExecFile);
        EXPECT_EQ(b.Owner(), "Bob");
        // The program's own fields bring the rule back as it was.
        EXPECT_EQ(b.RecurrenceType(), a.RecurrenceType());
        EXPECT_EQ(b.WeekDays(), a.WeekDays());
        EXPECT_EQ(b.DayOfMonth(), a.DayOfMonth());
        EXPECT_EQ(b.MonthNumber(), a.MonthNumber());
        EXPECT_EQ(b.Daynumber(), a.Daynumber());
        EXPECT_EQ(b.DayOfWeek(), a.DayOfWeek());
        EXPECT_EQ(b.Period(), a.Period());
        EXPECT_EQ(b.StartDate(), a.StartDate());
        // Dates are compared as well as fields, so a rule whose fields match but whose computed
        // dates differ still fails.
        EXPECT_EQ(ProgramDates(b), ProgramDates(a));
    }
}

// Two alike events of the user's are two events of the export, and both come back; a second
// import of the same file finds them there.
TEST_F(ICalendarRoundTrip, AlikeEventsOfTheOwnExportBothComeBackOnce)
{
    // The twin differs only in IDCode. The first import must keep both, and a second import, told
    // their hashes are present, must return none and count both as present.
    clsEvent twin = *events.front();
    twin.IDCode = "999999";
    const QByteArray text = ICalendarExport::Write({events.front().get(), &twin}, nullptr).Text;
    const ICalendarImport::Result first = ImportBack(text);
    ASSERT_EQ(first.Events.size(), 2u);
    ICalendarImport::Surroundings again;
    again.Now = Clock::NowDate();
    for (const auto& e : first.Events)
        again.Present.insert(ICalendarImport::SameEventHash(*e));
    const ICalendarImport::Result second = ICalendarImport::Read(text, again);
    EXPECT_TRUE(second.Events.empty());
    EXPECT_EQ(second.Count.Present, 2);
}

// A trigger holds its seconds in an int: warning days beyond it are written as the most it holds.
TEST_F(ICalendarRoundTrip, WarningDaysBeyondATriggerAreWrittenAsTheMostItHolds)
{
    clsEvent e = *events.front();
    // 32767 days is 2,831,155,200 seconds, past the int limit of 2,147,483,647. The expected
    // result is 2,147,483,647 / 86400 = 24855 days.
    e.setDaysWarning(32767);
    const ICalendarImport::Result read = ImportBack(ICalendarExport::Write({&e}, nullptr).Text);
    ASSERT_EQ(read.Events.size(), 1u);
    EXPECT_EQ(read.Events[0]->DaysWarning(), std::numeric_limits<int>::max() / 86400);
}

// Another writer's file with the program's own property is read as any other: only the program's
// export vouches for the fields it carries.
TEST_F(ICalendarRoundTrip, TheOwnFieldsAreReadOnlyFromTheProgramsOwnExport)
{
    QByteArray text = ICalendarExport::Write(pointers, ctx.CategoryTable.get()).Text;
    // With another product id the file no longer counts as the program's own, so the injected
    // RecurrenceType and Period must be ignored and the dates must still match the originals.
    text.replace(ICalendarExport::kProdId, "-//Other//Other//EN");
    text.replace("X-ZOV2-FIELDS:", "X-ZOV2-FIELDS:RecurrenceType=5;Period=1;");
    const ICalendarImport::Result read = ImportBack(text);
    ASSERT_EQ(read.Events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(ProgramDates(*read.Events[i]), ProgramDates(*events[i])) << events[i]->Desc().toStdString();
}

TEST_F(ICalendarRoundTrip, AnIndependentReaderFindsTheProgramsDatesForFiveYears)
{
    // The directory and file are removed when dir goes out of scope. The file is closed first so
    // all of it is on disk before the reader runs.
    QTemporaryDir dir;
    const QString path = dir.filePath("events.ics");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ICalendarExport::Write(pointers, ctx.CategoryTable.get()).Text);
    file.close();

    QProcess reader;
    // The reader gets the file, the first day and the last day of the five-year span.
    reader.start("/usr/bin/python3", {ZOV_ICAL_READER, path, kNow.date().toString(Qt::ISODate),
                                      kNow.date().addYears(5).toString(Qt::ISODate)});
    // Waits at most 60 seconds, and on a nonzero exit shows the reader's error output.
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QMap<QString, QStringList> readerDates;
    // Each output line is a UID and then the dates. For "u 2026-12-16 2026-12-18" the key is "u"
    // and the list holds the two dates; skipping empty parts drops doubled blanks.
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            readerDates[QString::fromUtf8(line.split(' ').front())] =
                QString::fromUtf8(line.mid(line.indexOf(' ') + 1)).split(' ', Qt::SkipEmptyParts);

    for (const auto& e : events) {
        SCOPED_TRACE(e->Desc().toStdString());
        // Looks up by UidOf, so the reader must see the UIDs the export writes. A missing UID
        // gives an empty list, which matches only an event with no dates in the span.
        EXPECT_EQ(readerDates.value(ICalendarExport::UidOf(*e)), ProgramDates(*e));
    }
}

TEST_F(ICalendarRoundTrip, ADayTheMonthLacksInEveryXMonthsIsNamedAsInexact)
{
    // Monthly from 31 January reaches months without a 31st, which a plain standard monthly rule
    // skips. So the export names the event as inexact, while the program's own fields keep the
    // full rule for its own import.
    clsEvent e = *events.front();
    e.setDesc("rent");
    e.setRecurrenceType(rtEveryXMonths);
    e.setPeriod(1);
    e.setStartDate(OleDate::DateSerial(2027, 1, 31));
    e.setDueDate(OleDate::DateSerial(2027, 1, 31));
    const ICalendarExport::Result written = ICalendarExport::Write({&e}, nullptr);
    EXPECT_EQ(written.Written, 1);
    EXPECT_EQ(written.Inexact, QStringList{"rent"});
    EXPECT_TRUE(written.Text.contains("RRULE:FREQ=MONTHLY\r\n"));
    // The program's own import takes the rule back whole.
    const ICalendarImport::Result read = ImportBack(written.Text);
    ASSERT_EQ(read.Events.size(), 1u);
    EXPECT_EQ(read.Count.NextOnly, 0);
    EXPECT_EQ(read.Events[0]->RecurrenceType(), rtEveryXMonths);
    EXPECT_EQ(ProgramDates(*read.Events[0]), ProgramDates(e));
}

TEST_F(ICalendarRoundTrip, TheUidStaysTheSameForTheSameEventAndOwner)
{
    clsEvent other = *events.front();
    other.setOwner("Alice");
    // UidOf must give the same value for the same event, and a different one once only the owner
    // changes.
    EXPECT_EQ(ICalendarExport::UidOf(*events.front()), ICalendarExport::UidOf(*events.front()));
    EXPECT_NE(ICalendarExport::UidOf(other), ICalendarExport::UidOf(*events.front()));
    const QByteArray first = ICalendarExport::Write(pointers, nullptr).Text;
    EXPECT_TRUE(first.contains("UID:" + ICalendarExport::UidOf(*events.front())));
}

TEST_F(ICalendarRoundTrip, AFileToRunIsNeverWritten)
{
    clsEvent e = *events.front();
    // The file to run, its path and the sound path must all stay out of the text, yet the alarm is
    // still written as an audio alarm.
    e.ExecFile = true;
    e.setFilename("/usr/bin/xmessage");
    e.setWavFile("/home/bob/ring.wav");
    e.PlayWav = true;
    const QByteArray text = ICalendarExport::Write({&e}, nullptr).Text;
    EXPECT_FALSE(text.contains("xmessage"));
    EXPECT_FALSE(text.contains("ring.wav"));
    EXPECT_FALSE(text.contains("ATTACH"));
    EXPECT_TRUE(text.contains("ACTION:AUDIO"));
}

// The calendar libical itself writes after reading `text`.
QByteArray RewrittenByLibical(const QByteArray& text)
{
    // Returns an empty array if libical cannot parse the text. The string from the _r call belongs
    // to the caller and is freed here, as is the parsed calendar.
    icalcomponent* calendar = icalparser_parse_string(text.constData());
    if (!calendar)
        return {};
    char* again = icalcomponent_as_ical_string_r(calendar);
    const QByteArray rewritten(again);
    icalmemory_free_buffer(again);
    icalcomponent_free(calendar);
    return rewritten;
}

// The folded line libical writes for the property.
QByteArray LibicalLine(icalproperty* property)
{
    // Takes ownership of the property and frees it, so callers pass a newly made property that
    // they do not use again.
    char* text = icalproperty_as_ical_string_r(property);
    const QByteArray line(text);
    icalmemory_free_buffer(text);
    icalproperty_free(property);
    return line;
}

// Descriptions that meet every way a line is folded and every character a text escapes: lines
// around the 75 octets, with and without a blank near the end, runs of two-octet letters with
// no place to break but between letters, and the characters libical escapes or drops.
QStringList FoldingDescriptions()
{
    QStringList texts;
    // For n from 60 to 70 the texts pass the 75-octet line limit at every offset. For example, n =
    // 70 gives 35 letters of two octets each, 70 octets before the property name, and the leading
    // x shifts every break by one octet.
    for (int n = 60; n <= 70; ++n) {
        texts << QString(n, QLatin1Char('a')) << QString(n - 1, QLatin1Char('b')) + QLatin1Char(' ')
              << QString(n - 4, QLatin1Char('c')) + QStringLiteral(" dd ") + QString(n % 3, QLatin1Char('c'));
        texts << QString(n / 2, QChar(0xE9)) << QStringLiteral("x") + QString(n / 2, QChar(0xE9));
    }
    // 300 letters need several folds, and 150 three-octet letters can only break between letters.
    texts << QString(300, QLatin1Char('z')) << QString(150, QChar(0x20AC))
          << QStringLiteral("semi;colon, comma\\back\ttab colon:here\r\nnext line\rcarriage\bback")
          << QStringLiteral("a\tb\r\nc\fd;e,f\\g");
    return texts;
}

class ICalendarLines : public ICalendarRoundTrip
{
protected:
    void SetUp() override
    {
        // The base events come first. The settings are then reloaded so the layer 3 name holds a
        // semicolon and a backslash to escape, and layer 5 gets an empty name.
        ICalendarRoundTrip::SetUp();
        LoadSettingsFile("Owner,Bob\r\nLayer3,Work; late\\early\r\nLayer7,Family\r\n");
        ctx.CategoryTable->setLayer(5, QString());
        int n = 0;
        for (const QString& text : FoldingDescriptions()) {
            auto e = std::make_shared<clsEvent>(*events[size_t(n % 10)]);
            // n is raised here, before the layer is chosen, so the third, sixth and every later
            // third added text moves to layer 5.
            e->IDCode = QString::number(300000 + n++);
            e->setDesc(text);
            e->setLayer(int16_t(n % 3 == 0 ? 5 : e->Layer()));
            events.push_back(e);
            pointers.push_back(e.get());
        }
    }

    QByteArray Written(const std::vector<const clsEvent*>& some) const
    {
        return ICalendarExport::Write(some, ctx.CategoryTable.get()).Text;
    }

    void ExpectWrittenAsLibicalWould()
    {
        const QByteArray text = Written(pointers);
        // Checks the framing first: one calendar, one VEVENT per event, and the text ending right
        // after the last event.
        ASSERT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\n"));
        ASSERT_TRUE(text.endsWith("END:VEVENT\r\nEND:VCALENDAR\r\n"));
        EXPECT_EQ(text.count("BEGIN:VEVENT"), qsizetype(events.size()));
        EXPECT_EQ(text.count("END:VCALENDAR"), 1);
        // The whole calendar, of the events whose texts libical's reader keeps as they are (it
        // drops the blanks that end a value and refuses an empty CATEGORIES).
        std::vector<const clsEvent*> kept;
        for (const clsEvent* e : pointers)
            if (!e->Desc().endsWith(QLatin1Char(' ')) && e->Layer() != 5)
                kept.push_back(e);
        const QByteArray calendar = Written(kept);
        const QByteArray rewritten = RewrittenByLibical(calendar);
        // Compared line by line first so a failure reports the first differing line and its
        // number, then as a whole to catch a difference in length.
        const QList<QByteArray> ours = calendar.split('\n');
        const QList<QByteArray> libicals = rewritten.split('\n');
        for (qsizetype i = 0; i < std::min(ours.size(), libicals.size()); ++i)
            ASSERT_EQ(ours[i].toStdString(), libicals[i].toStdString()) << "line " << i + 1;
        EXPECT_EQ(calendar, rewritten);
        // Each text line, blanks at its end included, is libical's own line for the same text.
        for (const clsEvent* e : pointers) {
            QString desc = e->Desc();
            // The CRLF in a description is compared as one LF, the form the SUMMARY line is
            // expected to carry.
            const QByteArray summary = desc.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
            SCOPED_TRACE(summary.toStdString());
            EXPECT_TRUE(text.contains(LibicalLine(icalproperty_new_summary(summary.constData()))));
            // A DESCRIPTION line is expected only for events with an alarm or warning days.
            if (e->AlarmSet() || e->DaysWarning() > 0) {
                EXPECT_TRUE(text.contains(LibicalLine(icalproperty_new_description(summary.constData()))));
            }
        }
        EXPECT_TRUE(text.contains(LibicalLine(icalproperty_new_categories("Work; late\\early"))));
        // The leading CRLF makes the empty CATEGORIES match a whole line, not the tail of another
        // one.
        EXPECT_TRUE(text.contains("\r\n" + LibicalLine(icalproperty_new_categories(""))));
    }
};

TEST_F(ICalendarLines, EveryLineIsWhatLibicalWritesForTheSameCalendar)
{
    ExpectWrittenAsLibicalWould();
}

TEST_F(ICalendarLines, TimesInANamedZoneAreWrittenAsLibicalWould)
{
    // TZ is saved and tzset called so both the C library and Qt see the new zone. isNull tells an
    // unset variable from an empty one on restore.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    ExpectWrittenAsLibicalWould();
    const QByteArray text = Written(pointers);
    // TZ is restored before any assertion, so a failing ASSERT cannot leave the zone changed for
    // the tests after it.
    before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before);
    tzset();
    ASSERT_EQ(zone, "Europe/Berlin");
    // The event's 09:30 due time must be written in the named zone, and the zone definition must
    // come before the first event that refers to it.
    EXPECT_TRUE(text.contains("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"));
    EXPECT_TRUE(text.contains("DTSTART;TZID=Europe/Berlin:20261215T093000\r\n"));
    EXPECT_LT(text.indexOf("END:VTIMEZONE"), text.indexOf("BEGIN:VEVENT"));
}

} // namespace
