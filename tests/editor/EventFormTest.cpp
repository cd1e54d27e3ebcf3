/*
 * Tests EventForm, the window-free logic of the event dialog, against fixed surroundings: today,
 * the owner, a date pattern, a set of files that exist and a default sound file. A test builds
 * fields with NewFields, Fields or FieldsFor (from a stored clsEvent), then calls Save or
 * SaveSharing with a base record and checks the refusal text, the record built and the tidied
 * fields handed back. Round trips run Save, then FieldsFor, then Save again, to show that fields
 * and records convert both ways. AlarmAdvice and the reading and formatting of start dates are
 * checked on their own.
 */
#include "editor/EventForm.h"
#include "events/clsLayers.h"
#include "foundation/cSharedDateSubs.h"

#include <QDate>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds an OleDate through QDate, so that test dates read as year, month, day.
OleDate D(int y, int m, int d)
{
    return OleDate::FromQDate(QDate(y, m, d));
}

// The path that DefaultWavFile returns; Save puts it in place of a sound file that FileExists does
// not find.
const QString kDefaultWav = QStringLiteral("/prog/alarm.wav");

// The rules of the event dialog, without a window: Tuesday 15 April 2008, Alice, day first.
class EventFormTest : public ::testing::Test
{
protected:
    // Each call builds a fresh form, so no state carries from one Save to the next. FileExists
    // captures this and looks up the fixture's files set when it is called, not when the form is
    // built.
    EventForm Form(const QString& pattern = QStringLiteral("DD/MM/YYYY"))
    {
        EventForm::Surroundings s;
        s.Today = D(2008, 4, 15);
        s.DatePattern = pattern;
        s.Owner = QStringLiteral("Alice");
        s.FileExists = [this](const QString& file) { return files.contains(file); };
        s.DefaultWavFile = [] { return kDefaultWav; };
        return EventForm(std::move(s));
    }

    // New-event fields with Monday ticked, then `change`.
    EventFields Fields(const std::function<void(EventFields&)>& change = {})
    {
        // Monday is ticked because Save refuses a weekday event that has no day ticked; `change`
        // runs afterwards, so a case can untick it again.
        EventFields f = Form().NewFields();
        f.Days[1] = true;
        if (change)
            change(f);
        return f;
    }

    // Formats with the fixture's default pattern, so the text is what Form() reads back as a start
    // date.
    QString Date(int y, int m, int d) { return DateSubs().FormatPattern(D(y, m, d), "DD/MM/YYYY"); }

    // Only these two paths exist. "/gone.wav" is missing, so Save swaps in the default sound;
    // "x<y>.wav" exists, so its refusal can only come from the marks.
    QSet<QString> files{QStringLiteral("/home/a/ring.wav"), QStringLiteral("/home/a/x<y>.wav")};
};

TEST_F(EventFormTest, NewFieldsStartOnTodayAndThePlaceholders)
{
    // Today is 15 April, so DayOfMonth is "15" and MonthName is 3, the zero-based list index of
    // April. The time and start dates keep their placeholders until the user types.
    const EventFields f = Form().NewFields();
    EXPECT_EQ(f.RecurrenceType, rtDayOfWeek);
    EXPECT_EQ(f.DayOfMonth, "15");
    EXPECT_EQ(f.MonthName, 3);
    EXPECT_EQ(f.Layer, 1);
    EXPECT_TRUE(f.Repeat);
    EXPECT_EQ(f.Time, "HH:MM");
    EXPECT_EQ(f.MinutesWarning, "30");
    EXPECT_EQ(f.DaysWarning, "3");
    // Each interval type has its own StartDate and Period slot, indexed by the type, so switching
    // type keeps what was typed for the others.
    for (int type : {rtEveryXMonths, rtEveryXWeeks, rtEveryXDays}) {
        EXPECT_EQ(f.StartDate[size_t(type)], "DD/MM/YYYY") << type;
        EXPECT_EQ(f.Period[size_t(type)], "2") << type;
    }
    // The start-date placeholder follows whatever pattern the form was built with.
    EXPECT_EQ(Form("MM/DD/YYYY").NewFields().StartDate[rtEveryXDays], "MM/DD/YYYY");
}

TEST_F(EventFormTest, RefusalsInTheOrderOfSave)
{
    const QString alarmDay = "The alarm (event time less the warning) must fall on the day of the event. "
                             "Please change the time or the warning";
    // Save stops at the first failure in a fixed order and returns only that text, so each case
    // breaks one rule and leaves the earlier checks passing. The days warning gives the standard
    // type-mismatch text when it is no number and a general error when it is too large.
    const struct
    {
        const char* name;
        std::function<void(EventFields&)> change;
        QString refusal;
    } cases[] = {
        {"bad time before bad warning",
         [](EventFields& f) {
             // The alarm is off here, yet "9:30" is still refused because it is not the
             // placeholder; its refusal comes before the warning of 99, which is also out of
             // range.
             f.Time = "9:30";
             f.MinutesWarning = "99";
         },
         "Please specify a time in the range of 00:00 to 23:59"},
        {"warning over 60", [](EventFields& f) { f.MinutesWarning = "61"; }, "Maximum warning is 60 minutes"},
        {"alarm on the day before",
         [](EventFields& f) {
             // 00:10 less the default 30-minute warning is 23:40 on the day before, which Save
             // refuses.
             f.Timed = true;
             f.Time = "00:10";
         },
         alarmDay},
        {"placeholder with the alarm on", [](EventFields& f) { f.Timed = true; },
         "Time field HH:MM is not valid, please correct"},
        {"days warning no number", [](EventFields& f) { f.DaysWarning = "x"; },
         RuntimeError::StandardDescription(rterr::TypeMismatch)},
        {"days warning too large", [](EventFields& f) { f.DaysWarning = "40000"; },
         "An error occurred.  Please check the data fields."},
        {"run file without a file", [](EventFields& f) { f.RunFile = true; },
         "Please choose the file to run, or untick Run File"},
        {"no weekday", [](EventFields& f) { f.Days[1] = false; }, "Please tick at least one day of the week"},
        {"day of month no number",
         [](EventFields& f) {
             // DayOfMonth is checked only for the monthly type; the weekday default would never
             // reach this check.
             f.RecurrenceType = rtMonthly;
             f.DayOfMonth = "x";
         },
         "Please enter a valid day of the month"},
        {"day of month 32",
         [](EventFields& f) {
             f.RecurrenceType = rtMonthly;
             f.DayOfMonth = "32";
         },
         "Please enter a day of the month from 1 to 31"},
        {"start date placeholder", [](EventFields& f) { f.RecurrenceType = rtEveryXWeeks; },
         "Please enter a valid starting date"},
        {"repeat no number",
         [&](EventFields& f) {
             // A valid start date is filled in first so that the period check is reached; left as
             // the placeholder, it gives the start-date refusal of the case before this one.
             f.RecurrenceType = rtEveryXDays;
             f.StartDate[rtEveryXDays] = Date(2008, 3, 5);
             f.Period[rtEveryXDays] = "two";
         },
         "Please enter a number in the repeat box"},
        {"repeat zero",
         [&](EventFields& f) {
             f.RecurrenceType = rtEveryXMonths;
             f.StartDate[rtEveryXMonths] = Date(2008, 3, 5);
             f.Period[rtEveryXMonths] = "0";
         },
         "Please enter a number of 1 or more in the repeat box"},
    };
    for (const auto& c : cases) {
        // Every case saves onto a blank clsEvent; a refusal leaves Record empty.
        const EventForm::Saved saved = Form().Save(Fields(c.change), clsEvent());
        EXPECT_EQ(saved.Refusal, c.refusal) << c.name;
        EXPECT_FALSE(saved.Record.has_value()) << c.name;
    }
}

// Texts that the event file keeps unencoded must not carry its marks, and nothing may be stored
// that the file's code page cannot hold.
TEST_F(EventFormTest, TextsTheEventFileCannotHoldAreRefused)
{
    const struct
    {
        const char* name;
        std::function<void(EventFields&)> change;
        const char* refusalStart;
    } cases[] = {
        {"description in Japanese", [](EventFields& f) { f.Desc = QString::fromUtf8("Tokyo \u65E5\u672C"); },
         "The description contains characters that cannot be stored: \"\u65E5\u672C\""},
        {"file to run with marks",
         [](EventFields& f) {
             f.RunFile = true;
             // The text holds the event file's own tags, which Save refuses for texts the file
             // stores unencoded.
             f.ExecFile = "/tmp/a</Filename><ExecFile>-1</ExecFile>";
         },
         "The file to run cannot contain \"<\" or \">\""},
        {"file to run in Greek",
         [](EventFields& f) {
             f.RunFile = true;
             f.ExecFile = QString::fromUtf8("/tmp/\u03B1.sh");
         },
         "The file to run contains characters that cannot be stored: \"\u03B1\""},
        {"sound with marks",
         [](EventFields& f) {
             f.MakeNoise = true;
             f.WavFile = "/home/a/x<y>.wav";
         },
         "The sound file cannot contain \"<\" or \">\""},
        {"e-mail with marks",
         [](EventFields& f) {
             f.EmailTo = true;
             f.EmailAlert = "a</Email><ExecFile>-1</ExecFile>";
         },
         "The e-mail address cannot contain \"<\" or \">\""},
    };
    for (const auto& c : cases) {
        const EventForm::Saved saved = Form().Save(Fields(c.change), clsEvent());
        // The refusal is matched by its start, so the text after the quoted characters may change.
        EXPECT_TRUE(saved.Refusal.startsWith(QString::fromUtf8(c.refusalStart)))
            << c.name << ": " << saved.Refusal.toStdString();
        EXPECT_FALSE(saved.Record.has_value()) << c.name;
    }

    // What the code page holds passes: accents, the euro sign, "<" in the encoded description.
    const EventForm::Saved saved = Form().Save(
        Fields([](EventFields& f) { f.Desc = QString::fromUtf8("Caf\u00E9 <5 \u20AC>"); }), clsEvent());
    // "<" and ">" pass in the description because the description is stored encoded, and the
    // accented letter and the euro sign fit the code page.
    ASSERT_TRUE(saved.Record.has_value()) << saved.Refusal.toStdString();
    EXPECT_EQ(saved.Record->Desc(), QString::fromUtf8("Caf\u00E9 <5 \u20AC>"));
}

TEST_F(EventFormTest, EachTypeGivesItsRecordAndComesBack)
{
    const struct
    {
        const char* name;
        std::function<void(EventFields&)> change;
        std::function<void(const clsEvent&)> check;
    } cases[] = {
        {"weekdays",
         [](EventFields& f) {
             // Days index i is stored as bit 1 << i, so Monday (1, from Fields), 3 and 7 give 2 +
             // 8 + 128.
             f.Days[3] = true;
             f.Days[7] = true;
         },
         [](const clsEvent& e) { EXPECT_EQ(e.WeekDays(), 2 + 8 + 128); }},
        {"monthly every month",
         [](EventFields& f) {
             f.RecurrenceType = rtMonthly;
             // The text is trimmed and " 15.5 " is read as 16; MonthName 12, the last entry of the
             // list, is stored as month number 13.
             f.DayOfMonth = " 15.5 ";
             f.MonthName = 12;
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.DayOfMonth(), 16);
             EXPECT_EQ(e.MonthNumber(), 13);
         }},
        {"every x weeks",
         [&](EventFields& f) {
             f.RecurrenceType = rtEveryXWeeks;
             f.StartDate[rtEveryXWeeks] = Date(2008, 3, 5);
             // "1e1" is accepted as a number and stored as a period of 10.
             f.Period[rtEveryXWeeks] = "1e1";
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.StartDate(), D(2008, 3, 5));
             EXPECT_EQ(e.Period(), 10);
         }},
        {"last Saturday in December",
         [](EventFields& f) {
             f.RecurrenceType = rtDayXOfMonth;
             // DayNumber and DayName are zero-based list indices stored plus one (4 gives 5, 6
             // gives 7), while Months is stored as it stands.
             f.DayNumber = 4;
             f.DayName = 6;
             f.Months = 12;
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Daynumber(), 5);
             EXPECT_EQ(e.DayOfWeek(), 7);
             EXPECT_EQ(e.MonthNumber(), 12);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventFields fields = Fields(c.change);
        const EventForm::Saved saved = Form().Save(fields, clsEvent());
        ASSERT_TRUE(saved.Record.has_value()) << saved.Refusal.toStdString();
        EXPECT_EQ(saved.Record->RecurrenceType(), fields.RecurrenceType);
        EXPECT_EQ(saved.Record->Owner(), "Alice");
        c.check(*saved.Record);

        QList<RuntimeError> skipped;
        // FieldsFor appends an error to skipped for each stored value that it cannot show; none is
        // expected here.
        const EventFields back = Form().FieldsFor(*saved.Record, skipped);
        EXPECT_TRUE(skipped.isEmpty());
        EXPECT_EQ(back.RecurrenceType, fields.RecurrenceType);
        // The second Save uses the first record as its base, so the round trip must give the same
        // checked values.
        const EventForm::Saved again = Form().Save(back, *saved.Record);
        ASSERT_TRUE(again.Record.has_value()) << again.Refusal.toStdString();
        c.check(*again.Record);
    }
}

TEST_F(EventFormTest, SaveTidiesTheFieldsItReads)
{
    const EventForm::Saved saved = Form().Save(Fields([](EventFields& f) {
                                                   f.Timed = true;
                                                   // Save tidies the text it reads and hands it back in
                                                   // saved.Fields: the spaces go, ";" becomes ":", and
                                                   // blank warnings become "0".
                                                   f.Time = " 09;30";
                                                   f.MinutesWarning = "";
                                                   f.DaysWarning = " ";
                                                   f.MakeNoise = true;
                                                   // This path is not in the fixture's files, so the
                                                   // record and the fields both take the default sound.
                                                   f.WavFile = "/gone.wav";
                                                   // Line breaks are stored as CR LF. With a warning of
                                                   // 0 the alarm time equals the due time.
                                                   f.Desc = "two\nlines";
                                               }),
                                               clsEvent());
    ASSERT_TRUE(saved.Record.has_value()) << saved.Refusal.toStdString();
    EXPECT_EQ(saved.Fields.Time, "09:30");
    EXPECT_EQ(saved.Fields.MinutesWarning, "0");
    EXPECT_EQ(saved.Fields.DaysWarning, "0");
    EXPECT_EQ(saved.Fields.WavFile, kDefaultWav);
    EXPECT_EQ(saved.Record->WavFile(), kDefaultWav);
    EXPECT_EQ(saved.Record->Desc(), "two\r\nlines");
    EXPECT_EQ(saved.Record->DueTime(), OleDate::TimeSerial(9, 30, 0));
    EXPECT_EQ(saved.Record->AlarmTime(), OleDate::TimeSerial(9, 30, 0));

    // An unticked sound clears the file shown, even when Save refuses.
    const EventForm::Saved refused = Form().Save(Fields([](EventFields& f) {
                                                     // MakeNoise is left unticked, so the shown file is
                                                     // cleared; Fields is handed back even when the time
                                                     // of 25:00 makes Save refuse.
                                                     f.WavFile = "/home/a/ring.wav";
                                                     f.Time = "25:00";
                                                 }),
                                                 clsEvent());
    EXPECT_FALSE(refused.Record.has_value());
    EXPECT_EQ(refused.Fields.WavFile, "");
}

TEST_F(EventFormTest, FieldsTheFormDoesNotShowKeepTheirValues)
{
    clsEvent base;
    base.IDCode = "000042";
    // The new fields leave the alarm off, so Save keeps the base's due time rather than writing
    // one.
    base.setDueTime(OleDate::TimeSerial(7, 0, 0));
    base.setFilename("/usr/bin/true");
    base.setShareNames("Bob\r\n");
    base.MailSent = true;
    const EventForm::Saved saved = Form().Save(Fields([](EventFields& f) {
                                                   // ShareUsers is empty in new fields, so the base's
                                                   // ShareNames stay.
                                                   f.Shared = true;
                                                   f.SpecificShare = true;
                                               }),
                                               base);
    ASSERT_TRUE(saved.Record.has_value());
    EXPECT_EQ(saved.Record->IDCode, "000042");
    EXPECT_EQ(saved.Record->DueTime(), OleDate::TimeSerial(7, 0, 0));
    EXPECT_EQ(saved.Record->Filename(), "/usr/bin/true");
    // Without a user list the names chosen earlier stay.
    EXPECT_EQ(saved.Record->ShareNames(), "Bob\r\n");
    EXPECT_TRUE(saved.Record->ShareWithSpecific);
}

// The share form shows only the sharing; the category "Shared" is a sharing mark of its own.
TEST_F(EventFormTest, TheShareFormTakesOnlyTheSharing)
{
    // SaveSharing takes only the sharing from the fields: the stored category stays unless it is
    // the Shared category, which is saved as 1 whether the box is left ticked or not.
    const struct
    {
        const char* name;
        int16_t storedLayer;
        bool shared;
        int16_t savedLayer;
    } cases[] = {
        {"category Shared, unticked", clsLayers::SharedLayer, false, 1},
        {"category Shared, left ticked", clsLayers::SharedLayer, true, 1},
        {"a category the list lacks", 40, true, 40},
        {"an ordinary category", 5, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clsEvent stored;
        stored.setOwner("Bob");
        stored.setLayer(c.storedLayer);
        stored.setRecurrenceType(rtMonthly);
        // A day of 0, which Save would refuse, passes through SaveSharing unchanged, so the other
        // fields are neither checked nor rewritten.
        stored.setDayOfMonth(0);
        QList<RuntimeError> skipped;
        // FieldsFor skips the unknown category 40 and shows category 1, yet the record keeps 40,
        // because the category comes from the stored record.
        EventFields fields = Form().FieldsFor(stored, skipped);
        fields.Shared = c.shared;
        const EventForm::Saved saved = Form().SaveSharing(fields, stored);
        ASSERT_TRUE(saved.Record.has_value());
        EXPECT_EQ(saved.Record->SharedEvent, c.shared);
        EXPECT_EQ(saved.Record->Layer(), c.savedLayer);
        EXPECT_EQ(saved.Record->DayOfMonth(), 0);
        // The owner becomes the form's owner, not Bob, who stored the event.
        EXPECT_EQ(saved.Record->Owner(), "Alice");
    }
}

TEST_F(EventFormTest, StoredValuesFillTheFieldsOrAreSkipped)
{
    clsEvent e;
    e.setRecurrenceType(rtDayXOfMonth);
    e.setDaynumber(2);
    // 9 names no weekday, so it is the one skipped value; Daynumber 2 becomes list index 1 and
    // DayName falls back to 0.
    e.setDayOfWeek(9);
    e.setMonthNumber(4);
    e.setLayer(0);
    e.setAlarmSet(true);
    e.setDueTime(OleDate::TimeSerial(6, 5, 0));
    e.setMinutesWarning(-30);
    e.ShareWithSpecific = true;
    // The trailing CR LF leaves an empty last entry in ShareUsers.
    e.setShareNames("Bob\r\nCarol\r\n");
    QList<RuntimeError> skipped;
    const EventFields f = Form().FieldsFor(e, skipped);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].Number(), 380);
    EXPECT_EQ(f.RecurrenceType, rtDayXOfMonth);
    EXPECT_EQ(f.DayNumber, 1);
    EXPECT_EQ(f.DayName, 0);
    EXPECT_EQ(f.Months, 4);
    // The category "Shared" opens as a shared event of category 1.
    EXPECT_TRUE(f.Shared);
    EXPECT_EQ(f.Layer, 1);
    EXPECT_TRUE(f.Timed);
    EXPECT_EQ(f.Time, "06:05");
    EXPECT_EQ(f.MinutesWarning, "-30");
    EXPECT_EQ(f.ShareUsers, (QStringList{"Bob", "Carol", ""}));

    clsEvent badType;
    // Type 9 is unknown, so the form falls back to Monthly, and layer 40 to category 1.
    badType.setRecurrenceType(9);
    badType.setLayer(40);
    skipped.clear();
    const EventFields g = Form().FieldsFor(badType, skipped);
    // The type, the category and then the month of "Monthly", where the form stays.
    EXPECT_EQ(skipped.size(), 3);
    EXPECT_EQ(g.RecurrenceType, rtMonthly);
    EXPECT_EQ(g.Layer, 1);
}

// A single date from a calendar is stored shown once with no weekday: it opens on its date, and
// Save keeps that date; a weekday event that repeats opens as it is.
TEST_F(EventFormTest, AnEventWithOnlyItsDateOpensOnThatDate)
{
    // A weekday event that does not repeat opens as "every X days" starting on its due date (3
    // June 2009), not on its stored start date. Saving it keeps that due date and leaves it not
    // recurring.
    clsEvent single;
    single.setRecurrenceType(rtDayOfWeek);
    single.setDueDate(D(2009, 6, 3));
    single.setStartDate(D(2008, 4, 15));
    QList<RuntimeError> skipped;
    const EventFields f = Form().FieldsFor(single, skipped);
    EXPECT_TRUE(skipped.isEmpty());
    EXPECT_EQ(f.RecurrenceType, rtEveryXDays);
    EXPECT_EQ(f.StartDate[rtEveryXDays], Date(2009, 6, 3));
    const EventForm::Saved saved = Form().Save(f, single);
    ASSERT_TRUE(saved.Record.has_value()) << saved.Refusal.toStdString();
    EXPECT_EQ(saved.Record->DueDate(), D(2009, 6, 3));
    EXPECT_FALSE(saved.Record->Recurring());

    clsEvent repeating = single;
    repeating.setRecurring(true);
    // The same record marked recurring opens as the weekday event it is stored as.
    EXPECT_EQ(Form().FieldsFor(repeating, skipped).RecurrenceType, rtDayOfWeek);
}

// One stored value that names no list entry costs only its own list: the others come in, and
// Save gives them back.
TEST_F(EventFormTest, EachDayXOfMonthValueIsReadOnItsOwn)
{
    // A stored day number of 0 or 6, or a weekday of 0, reads as list index 0 and is saved as 1,
    // while a month of 13 comes back as 0; in each case only that one value is skipped.
    const struct
    {
        const char* name;
        int16_t daynumber, dayOfWeek, month;
        int16_t savedDaynumber, savedDayOfWeek, savedMonth;
    } cases[] = {
        {"no day number", 0, 5, 7, 1, 5, 7},
        {"day number past Last", 6, 5, 7, 1, 5, 7},
        {"no weekday", 2, 0, 7, 2, 1, 7},
        {"month past December", 2, 5, 13, 2, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clsEvent stored;
        stored.setRecurrenceType(rtDayXOfMonth);
        stored.setDaynumber(c.daynumber);
        stored.setDayOfWeek(c.dayOfWeek);
        stored.setMonthNumber(c.month);
        QList<RuntimeError> skipped;
        const EventFields fields = Form().FieldsFor(stored, skipped);
        EXPECT_EQ(skipped.size(), 1);
        const EventForm::Saved saved = Form().Save(fields, stored);
        ASSERT_TRUE(saved.Record.has_value()) << saved.Refusal.toStdString();
        EXPECT_EQ(saved.Record->Daynumber(), c.savedDaynumber);
        EXPECT_EQ(saved.Record->DayOfWeek(), c.savedDayOfWeek);
        EXPECT_EQ(saved.Record->MonthNumber(), c.savedMonth);
    }
}

TEST_F(EventFormTest, AlarmAdvice)
{
    // The advice subtracts the warning from the time and writes a 12-hour clock. For example 14:45
    // less 30 gives 2:15pm, and 00:30 less 30 gives 12:00am. A warning that is no number counts as
    // 0, while " 3" still counts as 3 and gives 2:42pm. When the result leaves the day, the advice
    // names the day before or after. The placeholder or an unticked alarm gives no advice.
    const struct
    {
        bool timed;
        const char* time;
        const char* warning;
        const char* advice;
    } cases[] = {
        {true, "14:45", "30", "(Alarm will sound at 2:15pm)"},
        {true, "12:00", "0", "(Alarm will sound at 12:00pm)"},
        {true, "00:30", "30", "(Alarm will sound at 12:00am)"},
        {true, "9:05", "x", "(Alarm will sound at 9:05am)"},
        // Text that is no number counts as no warning, whatever digits it starts with.
        {true, "14:45", "3x", "(Alarm will sound at 2:45pm)"},
        {true, "14:45", "1-", "(Alarm will sound at 2:45pm)"},
        {true, "14:45", " 3", "(Alarm will sound at 2:42pm)"},
        {true, "00:10", "30", "(Alarm falls the day before)"},
        {true, "23:58", "-5", "(Alarm falls the day after)"},
        {true, "HH:MM", "30", ""},
        {false, "14:45", "30", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventForm::AlarmAdvice(c.timed, c.time, c.warning), c.advice)
            << c.time << " / " << c.warning;
}

TEST_F(EventFormTest, StartDatesInBothPatterns)
{
    // Start dates use the locale's separator, so the texts are built with it rather than with "/".
    const QString sep = DateSubs().DateSeparator();
    EXPECT_EQ(Form("DD/MM/YYYY").ReadStartDate("05" + sep + "03" + sep + "2008"), D(2008, 3, 5));
    EXPECT_EQ(Form("MM/DD/YYYY").ReadStartDate("05" + sep + "03" + sep + "2008"), D(2008, 5, 3));
    EXPECT_EQ(Form("MM/DD/YYYY").FormatStartDate(D(2008, 5, 3)), "05" + sep + "03" + sep + "2008");
    // The placeholder, 30 February, year 0099 and empty text are all refused with an empty result.
    for (const char* bad : {"DD/MM/YYYY", "30/02/2008", "01/01/0099", ""})
        EXPECT_FALSE(Form().ReadStartDate(bad).has_value()) << bad;
}

} // namespace
