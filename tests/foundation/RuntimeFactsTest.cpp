/*
 * Checks runtime facts and waits: Windows version naming in two forms, the host's OS description,
 * the application version and busy cursor, and the sleeps and message passes of cSHAREDDelay.
 * RecordingDelay replaces the real sleep and message pump with a list of steps. The monotonic and
 * wall clocks are faked where throttling is timed.
 */
#include "foundation/cSHAREDDelay.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedOSInfo.h"
#include "runtime/Clock.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(RuntimeFactsOS, WindowsVersionNames)
{
    // Platform 2 selects the NT names by major and minor, platform 1 the older family's names, and
    // platform 0 an empty name.
    struct Case
    {
        long platform, major, minor;
        const char* name;
    } cases[] = {
        {2, 6, 1, "WINNT6+"}, {2, 5, 2, "XP64/Svr2003"}, {2, 10, 0, "WINNT7+"}, {2, 6, 0, "Vista/Svr2008"},
        {2, 5, 0, "Win2K"},   {2, 5, 1, "WinXP"},        {2, 5, 3, "WINNT5+"},  {2, 4, 0, "WinNT"},
        {1, 4, 90, "WinME"},  {1, 4, 10, "Win98"},       {1, 4, 0, "Win95"},    {1, 4, 3, "WIN32"},
        {0, 6, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cSharedOSInfo::WindowsVersionName(c.platform, c.major, c.minor), c.name);

    // The converter's older table.
    const Case older[] = {
        {2, 10, 0, "WINNT6+"}, {2, 6, 0, "WINNT6+"}, {2, 5, 0, "Win2K"},
        {2, 5, 1, "WinXP"},    {2, 5, 2, "WinXP"},   {2, 4, 0, "WinNT"},
        {1, 4, 90, "WinME"},   {1, 4, 0, "Win95"},   {0, 6, 1, ""},
    };
    // The converter form ranks 6.x and later as WINNT6+ and 5.2 as WinXP.
    for (const auto& c : older)
        EXPECT_EQ(
            cSharedOSInfo::WindowsVersionName(c.platform, c.major, c.minor, cSharedOSInfo::Form::Converter),
            c.name);
}

TEST(RuntimeFactsOS, NamesTheDistributionAndKernelAndIsNotWindows)
{
    cSharedOSInfo os;
    EXPECT_TRUE(os.fOSName().contains(QSysInfo::kernelVersion()));
    EXPECT_TRUE(os.fOSName().startsWith(QSysInfo::prettyProductName()));
    // On a host that is not Windows, the Windows platform is 0 and every Windows check is false.
    EXPECT_EQ(os.GetWinPlatform(), 0);
    EXPECT_FALSE(os.IsWindowsNT());
    EXPECT_FALSE(os.IsWindows95());
    EXPECT_FALSE(os.IsXPorGreater());
}

TEST(RuntimeFactsSubs, VersionAndPointerWithoutNesting)
{
    cSHAREDSubs subs;
    // Three dot-separated numbers without leading zeros.
    EXPECT_TRUE(QRegularExpression("^(0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)$")
                    .match(subs.AppVersion())
                    .hasMatch());
    EXPECT_FALSE(subs.InIDE());
    subs.BusyMouse();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    subs.BusyBGmouse();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    subs.BusyMouse();
    subs.NormalMouse();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the first NormalMouse ends the busy state";
}

// Records what the delay does instead of doing it.
class RecordingDelay : public cSHAREDDelay
{
public:
    QStringList steps;

protected:
    // Both overrides replace hooks that Delay and Sleep call, so the cases see the order of sleeps
    // and message passes.
    void ProcessMessages() override { steps << "msg"; }
    void SystemSleep(long ms) override { steps << QString::number(ms); }
};

TEST(RuntimeFactsDelay, SleepsAndMessagePasses)
{
    const QString halfWithMessages = "500 msg";
    // A second or less is slept at once; longer waits go in 500 ms slices with message passes
    // between them, so 1500 ms gives three slices and two passes.
    struct Case
    {
        std::function<void(cSHAREDDelay&)> call;
        QString expected;
    } cases[] = {
        {[](cSHAREDDelay& d) { d.Delay(0.3f); }, "300"},
        {[](cSHAREDDelay& d) { d.Delay(1.0f); }, "1000"},
        {[](cSHAREDDelay& d) { d.Delay(2.5f); }, "500 msg 500 msg 500 msg 500 msg 500"},
        {[](cSHAREDDelay& d) { d.Delay(3.0f); }, "500 msg 500 msg 500 msg 500 msg 500 msg 500 msg"},
        {[](cSHAREDDelay& d) { d.Sleep(1000); }, "1000"},
        {[](cSHAREDDelay& d) { d.Sleep(1500); }, "500 msg 500 msg 500"},
        {[](cSHAREDDelay& d) { d.DoEventss(); }, "msg"},
        {[](cSHAREDDelay& d) { d.newDoEvents(); }, "msg"},
    };
    for (const auto& c : cases) {
        RecordingDelay d;
        c.call(d);
        EXPECT_EQ(d.steps.join(' '), c.expected);
    }
}

TEST(RuntimeFactsDelay, RegularPassesAreThrottledOnTheMonotonicClock)
{
    Clock::SetFakeMonotonic(5000);
    // The wall clock starts 100 ms before midnight, so the second advance crosses it while the
    // monotonic clock runs on evenly.
    Clock::SetFakeNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59, 900)));
    RecordingDelay d, other;
    d.RegularDoEvents();
    Clock::Advance(100);
    d.RegularDoEvents();
    EXPECT_EQ(d.steps.size(), 1) << "0.1 s after a pass: nothing";
    Clock::Advance(100); // past midnight on the wall clock
    d.RegularDoEvents();
    EXPECT_EQ(d.steps.size(), 1);
    other.RegularDoEvents();
    EXPECT_EQ(other.steps.size(), 1) << "each instance keeps its own throttle";
    // Three steps of 100 ms after the first pass reach the throttle; two steps do not.
    Clock::Advance(100);
    d.RegularDoEvents();
    EXPECT_EQ(d.steps.size(), 2) << "0.3 s after the last pass";
    Clock::Reset();
}

TEST(RuntimeFactsDelay, MsgWaitRunsHandlersWhileItWaits)
{
    cSHAREDDelay d;
    bool fired = false, firedLater = false;
    // Timers fire in the order of their deadlines, so both run before the wait's own ends.
    QTimer::singleShot(10, Qt::PreciseTimer, [&] { fired = true; });
    QTimer::singleShot(50, Qt::PreciseTimer, [&] { firedLater = true; });
    // MsgWait runs handlers while it waits; a plain sleep would leave both flags false.
    d.MsgWait(60);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(firedLater) << "the wait lasts its time";
}

} // namespace
