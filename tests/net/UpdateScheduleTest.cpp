/*
 * Checks how the update schedule records and reads the date of the last update check, using a fake
 * clock set by at() and the settings store from NetTestBase. A plain check is stored as a whole
 * day number rounded at noon, while a found newer version is stored as a day/short-month/year text
 * in the schedule's locale. Both forms are read back to the same day number, and DoCheckNow
 * compares it with the rounded current day to decide whether a check is due. The last test covers
 * the setting that turns automatic checks off.
 */
#include "net/UpdateSchedule.h"
#include "NetTestBase.h"
#include "runtime/Value.h"

#include <gtest/gtest.h>

namespace {
class UpdateScheduleTest : public NetTestBase
{
protected:
    UpdateSchedule schedule{settings, QLocale(QLocale::English, QLocale::UnitedKingdom)};

    // Sets the fake "now" that the schedule reads; minutes default to zero, so at(…, 9) means
    // 09:00.
    static void at(int y, int m, int d, int h, int min = 0)
    {
        Clock::SetFakeNow(QDateTime(QDate(y, m, d), QTime(h, min)));
    }
    // Day number of midnight of the given date, the whole value the schedule stores and compares.
    static long day(int y, int m, int d) { return OleDate::FromQDate(QDate(y, m, d)).DayNumber(); }
};

TEST_F(UpdateScheduleTest, DayNumbersRoundAtNoonHalvesToEven)
{
    const long n = day(2026, 12, 14);
    // A quarter day past midnight rounds down to the same day, and three quarters rounds up to the
    // next one.
    EXPECT_EQ(UpdateSchedule::DayNumber(OleDate(double(n) + 0.25)), n);
    EXPECT_EQ(UpdateSchedule::DayNumber(OleDate(double(n) + 0.75)), n + 1);
    // Exactly noon goes to the even day.
    EXPECT_EQ(UpdateSchedule::DayNumber(OleDate(double(n) + 0.5)), n % 2 == 0 ? n : n + 1);
}

TEST_F(UpdateScheduleTest, SaveLastCheckDateWritesTheDayNumber)
{
    at(2026, 12, 14, 9);
    // At 09:00 the fraction is below one half, so the stored value is the day number of 14
    // December itself.
    schedule.SaveLastCheckDate();
    EXPECT_EQ(settings.sGet("LastUpdateCheck"), Value(int32_t(day(2026, 12, 14))));
    // At 13:00 the fraction passes one half, so the same date rounds up: the stored number is that
    // of 15 December.
    at(2026, 12, 14, 13);
    schedule.SaveLastCheckDate();
    EXPECT_EQ(settings.sGet("LastUpdateCheck"), Value(int32_t(day(2026, 12, 15))));
    // Written as a whole number in the settings file.
    EXPECT_TRUE(settings.FileBytes().contains("LASTUPDATECHECK, " +
                                              QByteArray::number(qlonglong(day(2026, 12, 15)))));
}

TEST_F(UpdateScheduleTest, ANewerVersionIsRecordedAsADateText)
{
    at(2026, 3, 5, 18);
    // At 18:00 the text still names 5 March; the text form is not rounded at noon.
    schedule.SaveNewerFoundDate();
    EXPECT_EQ(CStr(settings.sGet("LastUpdateCheck")), QStringLiteral("05/Mar/2026"));
    EXPECT_EQ(schedule.DayNumberOfDateText(QStringLiteral("05/Mar/2026")), day(2026, 3, 5));
}

TEST_F(UpdateScheduleTest, TheDateTextUsesTheUsersMonthNames)
{
    // A second schedule on the same settings, differing only in locale, so only the month names
    // change.
    const UpdateSchedule german(settings, QLocale(QLocale::German, QLocale::Germany));
    const QString text = german.DateText(OleDate::FromQDate(QDate(2026, 3, 5)));
    // The message prints the actual text, since the expected German month abbreviation is checked
    // only by its first letter.
    EXPECT_TRUE(text.startsWith("05/M")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("/2026"));
    EXPECT_NE(text, QStringLiteral("05/Mar/2026"));
    EXPECT_EQ(german.DayNumberOfDateText(text), day(2026, 3, 5));
    // A record written under English is still read.
    EXPECT_EQ(german.DayNumberOfDateText(QStringLiteral("05/Mar/2026")), day(2026, 3, 5));
}

TEST_F(UpdateScheduleTest, AMissingRecordIsDue)
{
    at(2026, 12, 14, 10);
    // No LastUpdateCheck value has been set in this test, so the check is due.
    EXPECT_TRUE(schedule.DoCheckNow());
}

// Both written forms of 14 December 2026 (day N) fall due at noon of N+6: a check after noon of
// N-1 stored N, and the rounded current day number reaches N+7 at noon of N+6.
TEST_F(UpdateScheduleTest, BothFormsAreDueSevenDayNumbersOn)
{
    // Each case is a moment counted in days from 14 December with a time and whether a check is
    // due then; for example at N+6 11:59 the current day rounds to N+6, six days on, not yet due,
    // while at 12:01 it rounds to N+7.
    const struct
    {
        int dayOffset;
        int hour;
        int minute;
        bool due;
    } cases[] = {{1, 9, 0, false}, {3, 10, 0, false}, {6, 11, 59, false},
                 {6, 12, 1, true}, {7, 0, 0, true},   {30, 9, 0, true}};
    const Value forms[] = {Value(int32_t(day(2026, 12, 14))), Value(QStringLiteral("14/Dec/2026"))};
    for (const Value& stored : forms) {
        // The same cases run once for the number form and once for the text form, and both must
        // agree.
        settings.sSet("LastUpdateCheck", stored);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << CStr(stored).toStdString() << " at N+" << c.dayOffset << " "
                                            << c.hour << ":" << c.minute);
            const QDate d = QDate(2026, 12, 14).addDays(c.dayOffset);
            at(d.year(), d.month(), d.day(), c.hour, c.minute);
            EXPECT_EQ(schedule.DoCheckNow(), c.due);
        }
    }
}

TEST_F(UpdateScheduleTest, AnUnreadableDateTextFails)
{
    at(2026, 12, 14, 10);
    // An impossible date, an unknown month, four pieces and non-numeric pieces; each must make
    // DoCheckNow throw a RuntimeError with the type mismatch number, and a call that returns
    // normally fails the test.
    for (const char* text : {"31/Feb/2026", "14/Xyz/2026", "14//2026/3", "a/b/c"}) {
        SCOPED_TRACE(text);
        settings.sSet("LastUpdateCheck", QString::fromLatin1(text));
        try {
            schedule.DoCheckNow();
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), rterr::TypeMismatch);
        }
    }
}

TEST_F(UpdateScheduleTest, AutomaticChecksAreOffUnlessSwitchedOn)
{
    // With the setting never written, automatic checks count as off and the reason is logged.
    EXPECT_TRUE(schedule.NoAutoCheck());
    EXPECT_TRUE(LogText().contains("Automatic update check is disabled"));
    settings.sSet("DisableAutoUpdateCheck", true);
    EXPECT_TRUE(schedule.NoAutoCheck());
    settings.sSet("DisableAutoUpdateCheck", false);
    EXPECT_FALSE(schedule.NoAutoCheck());
    // A settings file that says False turns checks on just as the direct setting does.
    folder.write("Zov.ini", "DisableAutoUpdateCheck,False\r\n");
    settings.LoadSettings(folder.file("Zov.ini"));
    EXPECT_FALSE(schedule.NoAutoCheck());
}
} // namespace
