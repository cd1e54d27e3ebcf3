// The stretches over which local time stands at one distance from another zone's wall time.
#include "ical/ICalendarShifts.h"
#include "LocalZone.h"
#include "runtime/OleDate.h"

#include <QDate>
#include <gtest/gtest.h>
#include <libical/ical.h>

namespace {

using ICalendarShifts::kDaySeconds;

struct ShiftCase
{
    const char* zone;
    const char* local;
    std::vector<double> hours; // local time behind the zone's, stretch by stretch
    std::vector<QDate> gaps;   // the days the zone skips an hour of its wall time
};

class ZoneAgainstLocal : public ::testing::TestWithParam<ShiftCase>
{
};

// From 10 December 2026 to 20 December 2028, the zones' changes as the zone database has them.
TEST_P(ZoneAgainstLocal, ChangesWhereEitherZoneChangesItsClock)
{
    const ShiftCase& c = GetParam();
    const LocalZone local(c.local);
    const long first = OleDate::DateSerial(2026, 12, 10).DayNumber();
    const long last = OleDate::DateSerial(2028, 12, 20).DayNumber();
    const ICalendarShifts::LocalOffsets offsets(first - 2, last + 2);
    ASSERT_TRUE(offsets.Known());
    const auto found =
        ICalendarShifts::StretchesOf(QByteArray(c.zone) == "UTC" ? icaltimezone_get_utc_timezone()
                                                                 : icaltimezone_get_builtin_timezone(c.zone),
                                     first, last, offsets);
    ASSERT_TRUE(found);
    std::vector<double> hours;
    for (const ICalendarShifts::Stretch& s : found->Stretches)
        hours.push_back(double(s.Shift) / 3600);
    EXPECT_EQ(hours, c.hours);
    EXPECT_EQ(found->Stretches.front().Begin, first * kDaySeconds);
    std::vector<QDate> gaps;
    for (const auto& [begin, end] : found->Gaps) {
        gaps.push_back(OleDate(double(begin / kDaySeconds)).ToQDate());
        EXPECT_EQ(end - begin, 3600);
    }
    EXPECT_EQ(gaps, c.gaps);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ZoneAgainstLocal,
    ::testing::Values(
        ShiftCase{"UTC", "UTC", {0}, {}},
        // The same rules under another name; libical reads the hour each spring skips
        // as the hour before, which local time shows an hour earlier.
        ShiftCase{"Europe/Paris", "Europe/Berlin", {0, 1, 0, 1, 0}, {QDate(2027, 3, 28), QDate(2028, 3, 26)}},
        ShiftCase{"Asia/Kolkata", "Asia/Tokyo", {-3.5}, {}},
        // The United States move their clocks two weeks before Europe and a week after.
        ShiftCase{"America/New_York",
                  "Europe/Berlin",
                  {-6, -5, -6, -5, -6, -5, -6, -5, -6},
                  {QDate(2027, 3, 14), QDate(2028, 3, 12)}},
        ShiftCase{"UTC", "America/New_York", {5, 4, 5, 4, 5}, {}}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) {
        std::string name = std::string(info.param.zone) + "_in_" + info.param.local;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
