/*
 * Drives the reminder pop-up window through its public slots, its timer and synthetic input,
 * against a fake clock, a recording sound and recorded desktop notifications, and checks what the
 * user would see, hear and be able to type into. The first fixture builds bare pop-ups by hand.
 * The pass fixtures store real events and let the reminder passes create the pop-ups. Each derived
 * fixture switches one more piece of behaviour on: notifications, notification-first showing, and
 * pop-ups held in one shared window. Static hooks on the window class are swapped in SetUp and put
 * back in TearDown so later tests see the default behaviour.
 */
#include "EventsTestBase.h"
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "events/PopupHolder.h"
#include "events/ReminderLines.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsReminder.h"
#include "events/frmReminder.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedSound.h"
#include "platform/RecordingNotifications.h"
#include "platform/RecordingSound.h"
#include "platform/WindowFit.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace {

using EventPtr = clsDbXml::EventPtr;
using Call = RecordingSound::Call;
using Kind = RecordingSound::Kind;

// Counts whole days from the OLE date epoch, so D(1900, 1, 1) gives OleDate(2.0); only the date
// part is set, which leaves the time at midnight.
OleDate D(int y, int m, int d)
{
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// The fixed day every test runs on; SetUp pins the fake clock to nine o'clock of this day.
const OleDate kToday = D(2008, 4, 15);
// One minute in milliseconds, the unit Clock::Advance and the fake monotonic clock are given in.
constexpr qint64 kMinute = 60000;

// The lines as the list shows them.
QStringList Lines(frmReminder& w)
{
    // Settle lets the list finish any pending work so the model rows match what is on screen
    // before they are read.
    w.Lines().Settle();
    QAbstractItemModel& model = *w.lstReminders->model();
    QStringList lines;
    for (int i = 0; i < model.rowCount(); ++i)
        lines << model.index(i, 0).data().toString();
    return lines;
}

// The pop-ups still open, in no particular order, also those held in one window.
std::vector<frmReminder*> OpenPopups()
{
    // Flushes pending deleteLater calls first, so a pop-up that has closed itself but is not yet
    // destroyed is not counted as open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<frmReminder*> open;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* popup = qobject_cast<frmReminder*>(w))
            open.push_back(popup);
    return open;
}

// Finds a pop-up by the text of its heading label; returns null when none matches, so callers
// assert before using it.
frmReminder* OpenPopup(const QString& heading)
{
    for (frmReminder* w : OpenPopups())
        if (w->lblHeading->text() == heading)
            return w;
    return nullptr;
}

// The offscreen platform cannot raise windows nor take their size hints, and says so each time.
QtMessageHandler previousHandler = nullptr;
// Drops only the two offscreen-platform warnings and forwards every other message to the handler
// that was installed before; if there was none, everything is dropped.
void QuietAboutRaise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!message.contains(QLatin1String("does not support raise()")) &&
        !message.contains(QLatin1String("does not support propagateSizeHints()")) && previousHandler)
        previousHandler(type, context, message);
}

// A program folder with its own settings and log, a recording sound and settable clocks.
class ReminderWindowTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        // The returned handler is kept so QuietAboutRaise can forward to it and TearDown can
        // restore it.
        previousHandler = qInstallMessageHandler(QuietAboutRaise);
        // Pins wall time to nine o'clock of kToday and the monotonic clock to 1,000,000 ms, so
        // timer arithmetic in the tests starts from known values.
        Clock::SetFakeNow(QDateTime(kToday.ToQDate(), QTime(9, 0)));
        Clock::SetFakeMonotonic(1'000'000);
        // Clears the record of fired alarms so an alarm from an earlier test does not count as
        // already shown.
        FiredAlarms().Reset();
        // Puts a small file named alarm.wav in the program folder; the sound tests expect it to be
        // played when a pop-up has no file of its own.
        folder.write("alarm.wav", "RIFF....WAVE");
    }
    void TearDown() override
    {
        // A look at a sound file that a test left running answers before the next test sounds.
        WaitForTheSoundLook();
        // Pop-ups left open by a test are destroyed here, held ones included, so none leaks into
        // the next test's OpenPopups.
        for (frmReminder* w : OpenPopups())
            delete w;
        FiredAlarms().Reset();
        qInstallMessageHandler(previousHandler);
    }

    // A loaded pop-up, as the pass leaves it.
    frmReminder* Popup(const QString& heading, const QStringList& lines, bool makeNoise = true)
    {
        // The caller owns the returned window; tests wrap it in unique_ptr, QPointer, or leave it
        // to TearDown.
        auto* w = new frmReminder(ctx);
        // Starting from an empty list means only the given lines are shown, added in order, which
        // the list then sorts by key.
        w->ClearList();
        for (const QString& line : lines)
            w->AddToList(line);
        w->setHeading(heading);
        w->setMakeNoise(makeNoise);
        return w;
    }
    // Polls for at most 20 seconds, so a check that never answers cannot hang the run.
    static void WaitForTheSoundLook()
    {
        QElapsedTimer waited;
        waited.start();
        while (SharedSound().Looking() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // What the pop-ups played, once the look at their sound files has answered.
    std::vector<Call> Played()
    {
        // Calls are only complete once the asynchronous check of the sound file has finished, so
        // wait for it first.
        WaitForTheSoundLook();
        std::vector<Call> played;
        for (const Call& c : sound->Calls())
            if (c.kind != Kind::Stop)
                played.push_back(c);
        // Clearing means each call returns only what was played since the previous call.
        sound->Clear();
        return played;
    }

    ScopedSound sound;
};

TEST_F(ReminderWindowTest, LinesAreOrderedByTheNumberTheyStartWith)
{
    // Each case lists the lines in the order they are added and the order the list must show them
    // in. Lines with equal keys are shown newest first: for A, B, C, all key 0, the list reads C,
    // B, A.
    struct Case
    {
        const char* name;
        QStringList added;
        QStringList shown;
        QStringList addedOnScreen = {}; // by a later call of the same pass, once the list is shown
    } const cases[] = {
        {"coming up by days",
         {"In 3 days: C", "In 1 day: A", "In 3 days: B"},
         {"In 1 day: A", "In 3 days: B", "In 3 days: C"}},
        {"no numbers: newest first", {"A", "B", "C"}, {"C", "B", "A"}},
        {"a description with a number",
         {"10 green bottles", "In 2 days: x", "Lunch"},
         {"Lunch", "In 2 days: x", "10 green bottles"}},
        {"a huge number sorts last", {"99999 reasons", "In 5 days: y"}, {"In 5 days: y", "99999 reasons"}},
        {"numbers below zero first, the lowest held to 16 bits",
         {"In 1 day: a", "-3 degrees", "-99999 feet", "-3 again"},
         {"-99999 feet", "-3 again", "-3 degrees", "In 1 day: a"}},
        {"added on screen: each before its equals",
         {"In 2 days: b", "In 4 days: d", "Wake"},
         {"Tea", "Wake", "In 2 days: c", "In 2 days: b", "In 4 days: d", "In 9 days: e"},
         {"In 9 days: e", "In 2 days: c", "Tea"}},
    };
    // The pass adds COMING UP lines as their day count and description: the same lines, in the
    // same places, as when they are added whole.
    const auto add = [](frmReminder& w, const QString& line, bool inParts) {
        // Matches "In N day: text" and "In N days: text", capturing the count and the description,
        // so a whole line can be replayed as the two parts the pass would give.
        static const QRegularExpression comingUp(QStringLiteral("^In (\\d+) days?: (.*)$"));
        const QRegularExpressionMatch m = comingUp.match(line);
        if (inParts && m.hasMatch())
            w.AddComingUp(m.captured(1).toLong(), m.captured(2));
        else
            w.AddToList(line);
    };
    // Every case runs twice, once with whole lines and once with COMING UP lines given as parts,
    // and both runs must give the same list.
    for (const bool inParts : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(inParts ? "coming up lines in parts" : "whole lines");
            // No initial lines, so the list holds only what the case adds.
            std::unique_ptr<frmReminder> w(Popup("COMING UP", {}));
            for (const QString& line : c.added)
                add(*w, line, inParts);
            w->setHeading("COMING UP");
            if (!c.addedOnScreen.isEmpty()) {
                // The first tick shows the pop-up, so the lines added after it go into a list that
                // is already on screen.
                w->Timer1_Timer();
                for (const QString& line : c.addedOnScreen)
                    add(*w, line, inParts);
                // Lines added on screen must neither replace nor duplicate the existing ones: 3
                // added first plus 3 later gives 6 rows.
                EXPECT_EQ(w->ListCount(), c.shown.size());
                w->setHeading("ALARM!");
            }
            // With "10 green bottles", key 10, "In 2 days: x", key 2, and "Lunch", key 0,
            // ascending keys give Lunch, then x, then the bottles.
            EXPECT_EQ(Lines(*w), c.shown);
            const QStringList shown = Lines(*w);
            // Each row must carry its SortKey in UserRole, since that stored value is what the
            // order is kept by.
            for (int i = 0; i < shown.size(); ++i)
                EXPECT_EQ(w->lstReminders->model()->index(i, 0).data(Qt::UserRole).toInt(),
                          ReminderLines::SortKey(shown[i]));
        }
    // Every "In " is taken out, leaving "12 days: 3 weeks", whose leading number is 12; the later
    // 3 plays no part.
    EXPECT_EQ(ReminderLines::SortKey("In 12 days: In 3 weeks"), 12);
}

// The key reads only a line's beginning; it must be the number of the whole line with every "In "
// taken out, whatever the line holds further on.
TEST(ReminderLineKey, IsTheNumberTheLineStartsWithOnceEveryInIsTakenOut)
{
    // The reference key: remove every "In ", read the leading number with Val, round it to the
    // nearest whole number and clamp it to the int16 range. For "70000 rows" this gives 32767, and
    // for "-In 40000" it reads "-40000" and gives -32768.
    const auto plain = [](const QString& line) {
        QString rest = line;
        rest.remove(QStringLiteral("In "));
        return int16_t(std::clamp(std::nearbyint(Val(rest)), -32768.0, 32767.0));
    };
    // Edge cases for the key: empty text, an "In " with nothing after it, nested or broken "In ",
    // hex and octal prefixes, exponents, several dots, leading whitespace, and numbers outside 16
    // bits.
    const QStringList cases = {
        "",
        "In ",
        "In In 4",
        "IIn n 7",
        "In 3 days: In 9",
        "4In 2",
        "4 In 2",
        "&HIn 1F zz",
        "1e In 3",
        "1 d+In 2",
        "12.5.7",
        " \t\n-3 boxes",
        "In In",
        "Inn 5",
        "5In",
        "70000 rows",
        "-In 40000",
        "&O17In 7",
        "In 2 days: 10 green bottles",
    };
    for (const QString& line : cases)
        EXPECT_EQ(ReminderLines::SortKey(line), plain(line)) << line.toStdString();
    // Lines made of the characters a number is read from, and "In ", in every order.
    const QStringList pieces = {"In ", "1", "9", " ", "e", "d", "-", "+",  ".",
                                "&",   "H", "O", "f", "x", "I", "n", "In", "\t"};
    // A fixed seed makes the 20000 generated lines the same on every run, so a failure can be
    // reproduced.
    std::mt19937 draw(7);
    for (int n = 0; n < 20000; ++n) {
        QString line;
        // Lines are zero to eight pieces long, so the empty line is generated too.
        const int length = int(draw() % 9);
        for (int i = 0; i < length; ++i)
            line += pieces[int(draw() % pieces.size())];
        // ASSERT stops at the first line that differs, so a broken key reports one line instead of
        // thousands.
        ASSERT_EQ(ReminderLines::SortKey(line), plain(line)) << line.toStdString();
    }
}

// A day's pass can bring hundreds of thousands of lines: the list must not measure each one.
TEST_F(ReminderWindowTest, TheListLaysOutLinesOfOneHeight)
{
    std::unique_ptr<frmReminder> w(Popup("TODAY!", {"Lunch"}));
    EXPECT_TRUE(w->lstReminders->uniformItemSizes());
}

// The pop-up starts hidden, with a 2-second timer. The first tick shows it, switches the timer to
// 30 seconds and plays the pop-up's own file. Each later tick plays it again.
TEST_F(ReminderWindowTest, TheTimerShowsThePopUpAfterTwoSecondsThenRaisesItWithSoundEveryHalfMinute)
{
    const QString own = folder.file("own.wav");
    folder.write("own.wav", "RIFF....WAVE");
    std::unique_ptr<frmReminder> w(Popup("TODAY!", {"Lunch"}));
    w->setWavFileName(own);
    EXPECT_EQ(w->windowTitle(), "TODAY!");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 2000);

    w->Timer1_Timer();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 30000);
    EXPECT_EQ(Played(), std::vector<Call>({{Kind::Play, own}}));

    w->Timer1_Timer();
    EXPECT_EQ(Played(), std::vector<Call>({{Kind::Play, own}}));

    // The timer itself drives the ticks.
    std::unique_ptr<frmReminder> other(Popup("TODAY!", {"Tea"}, false));
    // A 1 ms interval lets the real timer fire quickly, proving the timeout is connected to the
    // tick and not only called directly by the tests.
    other->Timer1->setInterval(1);
    QElapsedTimer waited;
    waited.start();
    // Waits for at most 5 seconds of event processing for the timer to show the window.
    while (!other->isVisible() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(Played().empty()); // no sound without MakeNoise
}

TEST_F(ReminderWindowTest, SleepHidesThePopUpUntilItsMinutesHavePassedThenItComesBackOnce)
{
    struct Case
    {
        QString typed;
        int minutes;
    } const cases[] = {{"5", 5}, {"0", 1}, {"", 1}, {"abc", 1}, {" 2 min", 2}, {"-3", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        std::unique_ptr<frmReminder> w(Popup("ALARM!", {"Wake"}));
        w->Timer1_Timer();
        // Throws away the sound of the first appearance so the checks below only see what the
        // wake-up plays.
        Played();

        w->txtSleep->setText(c.typed);
        w->cmdRemindMe->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(w->Sleeping());
        // While asleep the timer ticks every second, checking whether the minutes have run out.
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_EQ(w->Timer1->interval(), 1000);

        // One second short of the time asked for: for "5" that is 5 × 60000 − 1000 = 299000 ms, so
        // the pop-up must still be hidden and silent.
        Clock::Advance(c.minutes * kMinute - 1000);
        w->Timer1_Timer();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(Played().empty());

        // The last second reaches the full time, so the pop-up returns once with the default sound
        // and its timer stops.
        Clock::Advance(1000);
        w->Timer1_Timer();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Timer1->isActive());
        EXPECT_EQ(Played(), std::vector<Call>({{Kind::Play, folder.file("alarm.wav")}}));
    }
}

TEST_F(ReminderWindowTest, OKAndTheCloseBoxCloseThePopUpForGood)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "OK");
        // QPointer is used because the pop-up schedules its own deletion; the pointer goes null
        // once the deletion runs.
        QPointer<frmReminder> w = Popup("TODAY!", {"Lunch"});
        w->Timer1_Timer();
        // The timer is tracked separately, as it may be destroyed with the window before the
        // check.
        QPointer<QTimer> timer = w->Timer1;
        if (closeBox)
            w->close();
        else
            w->cmdContinue->click();
        EXPECT_TRUE(!w || !w->isVisible());
        EXPECT_TRUE(!timer || !timer->isActive());
        // Running the deferred deletions turns the scheduled deletion into a real one, which the
        // null pointer below proves.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

TEST_F(ReminderWindowTest, TheSoundIsTheOwnFileElseTheDefaultElseABeepUnlessSoundsAreOff)
{
    folder.write("own.wav", "RIFF....WAVE");
    folder.write("bell.wav", "RIFF....WAVE");
    // The sound is chosen in order: the pop-up's own file if it exists, then the WavFile setting,
    // then alarm.wav in the program folder, then a beep. A NoSounds setting that reads as true, -1
    // or "True", silences all of them, while 0 leaves sound on.
    struct Case
    {
        const char* name;
        QString wavFileName;
        std::optional<QString> wavSetting;
        std::optional<Value> noSounds;
        bool defaultExists;
        std::vector<Call> played;
    } const cases[] = {
        {"own file",
         folder.file("own.wav"),
         std::nullopt,
         std::nullopt,
         true,
         {{Kind::Play, folder.file("own.wav")}}},
        {"setting's file",
         folder.file("gone.wav"),
         folder.file("bell.wav"),
         std::nullopt,
         true,
         {{Kind::Play, folder.file("bell.wav")}}},
        {"program's alarm.wav",
         "",
         std::nullopt,
         std::nullopt,
         true,
         {{Kind::Play, folder.file("alarm.wav")}}},
        {"nothing to play", "", std::nullopt, std::nullopt, false, {{Kind::Beep, ""}}},
        {"sounds off", folder.file("own.wav"), std::nullopt, Value(int16_t(-1)), true, {}},
        {"sounds off as text", folder.file("own.wav"), std::nullopt, Value("True"), true, {}},
        {"sounds on",
         folder.file("own.wav"),
         std::nullopt,
         Value(int16_t(0)),
         true,
         {{Kind::Play, folder.file("own.wav")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are cleared for each case so a NoSounds or WavFile value from one case cannot
        // change the next.
        settings.DeleteAllSettings();
        if (c.wavSetting)
            settings.sSet("WavFile", *c.wavSetting);
        if (c.noSounds)
            settings.sSet("NoSounds", *c.noSounds);
        // alarm.wav is rewritten or removed per case, since the nothing-to-play case deletes it.
        if (c.defaultExists)
            folder.write("alarm.wav", "RIFF....WAVE");
        else
            QFile::remove(folder.file("alarm.wav"));
        std::unique_ptr<frmReminder> w(Popup("ALARM!", {"Wake"}));
        w->setWavFileName(c.wavFileName);
        w->Timer1_Timer();
        EXPECT_EQ(Played(), c.played);
    }
}

// In Qt, changing a widget's window flags hides it, so the test checks that making the pop-up
// topmost leaves it shown and at the position it had.
TEST_F(ReminderWindowTest, TheAlarmPopUpStaysOnTopWhereItIs)
{
    std::unique_ptr<frmReminder> w(Popup("ALARM!", {"Wake"}));
    w->Timer1_Timer();
    w->move(40, 50);
    const QPoint at = w->pos();
    w->MakeTopmost();
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), at);
}

// Lets the window system's activation through; the deadline only stops a hung run.
QWidget* ActiveWindowOnceSettled(QWidget* expected)
{
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != expected && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Returns whichever window is active once the wait ends; the caller compares it with what it
    // expected.
    return QApplication::activeWindow();
}

TEST_F(ReminderWindowTest, NoAppearanceOfAPopUpTakesTheKeyboardYetAClickGivesItToThePopUp)
{
    // A separate window stands for the one the user is typing in; it must keep the keyboard while
    // the pop-up appears.
    QLineEdit typing; // a window the user is typing into
    // Activates the typing window again before each check, because the offscreen platform gives
    // the keyboard to every window it shows.
    auto typeThere = [&] {
        typing.activateWindow();
        return ActiveWindowOnceSettled(&typing) == &typing;
    };
    typing.show();
    ASSERT_TRUE(typeThere());

    std::unique_ptr<frmReminder> w(Popup("ALARM!", {"Wake"}));
    w->MakeTopmost();
    // The window system is told to show the pop-up without focus, and that it takes none until
    // the user clicks it: some window managers focus every new or raised window that takes focus.
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);

    // The offscreen platform gives every window it shows the keyboard, whatever the window asks;
    // on a desktop the attribute above keeps the keyboard with the user from the first.
    w->Timer1_Timer();
    // Every half minute the pop-up comes to the front again; the keyboard stays with the user.
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(typeThere());
        w->Timer1_Timer();
        EXPECT_TRUE(w->isVisible());
        // Anything the raise would ask of the window system arrives with these events.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &typing);
    }

    // A click into the pop-up gives it the keyboard, for the minutes of "Sleep".
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), w->txtSleep->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A press sent straight to the Sleep box stands in for the user's click; afterwards the window
    // must accept focus and become active.
    QCoreApplication::sendEvent(w->txtSleep, &click);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(ActiveWindowOnceSettled(w.get()), w.get());
    w->txtSleep->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(w->txtSleep->hasFocus());
}

// The whole road: the pass fills real pop-ups, which come up on their own.
class ReminderWindowPassTest : public ReminderWindowTest
{
protected:
    // Runs the base setup first, then sets up the owner and the event stores the passes read, with
    // their files in the temporary folder.
    void SetUp() override
    {
        ReminderWindowTest::SetUp();
        settings.sSet("Owner", QString("Alice"));
        ctx.CreateStores();
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        ctx.ExpiredEvents->SetDBFilename(folder.file("Expired.xml"));
    }
    // Stores a new event for the owner set in SetUp and returns it, so a test can add alarm
    // details. A failed store is reported, but the event is still returned.
    EventPtr Add(const QString& desc, OleDate due, int16_t daysWarning = 0)
    {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(desc);
        e->setOwner("Alice");
        e->setDueDate(due);
        e->setDaysWarning(daysWarning);
        EXPECT_TRUE(ctx.LocalEvents->StoreRecord(e));
        return e;
    }
    // TODAY!, COMING UP and ALARM!, filled by the passes, in that order.
    std::vector<frmReminder*> ThreePopUps()
    {
        // Due tomorrow with one day's warning, this event goes into COMING UP.
        Add("Car service", D(2008, 4, 16), 1);
        // Due today, this event fills TODAY!. Its alarm at nine matches the fake clock, so the
        // alarm pass also opens ALARM! for it.
        EventPtr e = Add("Wake", kToday);
        e->setAlarmSet(true);
        e->setAlarmTime(OleDate::TimeSerial(9, 0, 0));
        modShared::ShowReminders(ctx);
        clsReminder(ctx, frmReminder::Factory(ctx)).DisplayAlarms(*ctx.LocalEvents);
        std::vector<frmReminder*> popups;
        for (const char* heading : {"TODAY!", "COMING UP", "ALARM!"})
            popups.push_back(OpenPopup(heading));
        return popups;
    }
};

TEST_F(ReminderWindowPassTest, ShowRemindersOpensTodayAndComingUpInTheirOrder)
{
    Add("C", D(2008, 4, 18), 3);
    Add("A", D(2008, 4, 16), 1);
    Add("B", D(2008, 4, 18), 5);
    // PlayWav is set on today's events, and only the TODAY! pop-up is expected to sound.
    for (const QString desc : {"Lunch", "Tea", "Dinner"})
        Add(desc, kToday)->PlayWav = true;

    modShared::ShowReminders(ctx);

    // The show pass opens only TODAY! and COMING UP; no alarm is set, so no ALARM! appears.
    EXPECT_EQ(OpenPopups().size(), 2u);
    frmReminder* comingUp = OpenPopup("COMING UP");
    frmReminder* today = OpenPopup("TODAY!");
    ASSERT_TRUE(comingUp && today);
    EXPECT_EQ(Lines(*comingUp), QStringList({"In 1 day: A", "In 3 days: B", "In 3 days: C"}));
    // The lines were added Lunch, Tea, Dinner, all with key 0, so they are shown newest first.
    EXPECT_EQ(Lines(*today), QStringList({"Dinner", "Tea", "Lunch"}));
    EXPECT_FALSE(today->isVisible());

    // Two seconds on, each comes up; only TODAY! sounds, with the default sound.
    today->Timer1_Timer();
    comingUp->Timer1_Timer();
    EXPECT_TRUE(today->isVisible() && comingUp->isVisible());
    EXPECT_EQ(Played(), std::vector<Call>({{Kind::Play, folder.file("alarm.wav")}}));
}

TEST_F(ReminderWindowPassTest, AnAlarmOpensATopmostAlarmPopUpThatSoundsTheDefault)
{
    EventPtr e = Add("Wake", kToday);
    e->setAlarmSet(true);
    e->setAlarmTime(OleDate::TimeSerial(14, 5, 0));
    // Ten seconds past the alarm time, inside the minute the alarm belongs to.
    Clock::SetFakeNow(QDateTime(kToday.ToQDate(), QTime(14, 5, 10)));

    // The pass runs twice on purpose: the second run must not open a second pop-up for the same
    // alarm.
    clsReminder(ctx, frmReminder::Factory(ctx)).DisplayAlarms(*ctx.LocalEvents);
    clsReminder(ctx, frmReminder::Factory(ctx)).DisplayAlarms(*ctx.LocalEvents);

    ASSERT_EQ(OpenPopups().size(), 1u);
    frmReminder* alarm = OpenPopup("ALARM!");
    ASSERT_TRUE(alarm);
    EXPECT_EQ(Lines(*alarm), QStringList({"Wake"}));
    EXPECT_TRUE(alarm->windowFlags() & Qt::WindowStaysOnTopHint);
    alarm->Timer1_Timer();
    EXPECT_EQ(Played(), std::vector<Call>({{Kind::Play, folder.file("alarm.wav")}}));
}

// The pop-ups as desktop notifications, answered on either side.
class ReminderNoticeTest : public ReminderWindowPassTest
{
protected:
    void SetUp() override
    {
        ReminderWindowPassTest::SetUp();
        // The record of days the lists were already announced is reset, so the once-a-day rule
        // starts fresh in each test.
        ReminderNotices::SentDays().Reset();
    }
    // Creates an alarm for today at the given time, sets the clock ten seconds past it and runs
    // the alarm pass. If a pop-up opened, it is ticked once, as its two-second timer would.
    // Returns null if no pop-up opened.
    frmReminder* AlarmAt(const QString& desc, int hour, int minute)
    {
        EventPtr e = Add(desc, kToday);
        e->setAlarmSet(true);
        e->setAlarmTime(OleDate::TimeSerial(hour, minute, 0));
        Clock::SetFakeNow(QDateTime(kToday.ToQDate(), QTime(hour, minute, 10)));
        clsReminder(ctx, frmReminder::Factory(ctx)).DisplayAlarms(*ctx.LocalEvents);
        frmReminder* alarm = OpenPopup("ALARM!");
        if (alarm)
            alarm->Timer1_Timer(); // it comes up two seconds on
        return alarm;
    }
    RecordingNotifications notices;
};

TEST_F(ReminderNoticeTest, AnAlarmGoesOutOnceWhenItComesUpWithItsTimeAndText)
{
    // The description has characters that markup treats specially, to check they are escaped in
    // the notification only.
    frmReminder* alarm = AlarmAt("Call <Bob> & Ann", 14, 5);
    ASSERT_TRUE(alarm);
    EXPECT_EQ(Lines(*alarm), QStringList({"Call <Bob> & Ann"})) << "the pop-up shows what it always did";
    ASSERT_EQ(notices.sent.size(), 1u);
    const DesktopNotice& n = notices.sent[0].notice;
    EXPECT_EQ(n.summary, "ALARM!");
    // The notification body is the alarm time as hours and minutes, then the text with <, > and &
    // written as entities.
    EXPECT_EQ(n.body, "14:05 Call &lt;Bob&gt; &amp; Ann");
    EXPECT_TRUE(n.critical);
    // Actions come as id and label pairs; "default" is the id for clicking the notification
    // itself, and its label is Show.
    EXPECT_EQ(n.actions,
              QStringList({"sleep", "Sleep 5 minutes", "ok", "OK", "show", "Show", "default", "Show"}));

    // The half-minute raises do not send it again.
    alarm->Timer1_Timer();
    alarm->Timer1_Timer();
    EXPECT_EQ(notices.sent.size(), 1u);
}

TEST_F(ReminderNoticeTest, SleepOnTheNotificationSleepsThePopUpAndItComesBackWithANewOne)
{
    frmReminder* alarm = AlarmAt("Wake", 7, 0);
    ASSERT_TRUE(alarm && notices.sent.size() == 1);
    // The box is changed after the notification was sent, so the label and the minutes actually
    // used can differ.
    alarm->txtSleep->setText("10");
    // The label names the minutes the pop-up's box held when it was sent.
    EXPECT_EQ(notices.sent[0].notice.actions.at(1), "Sleep 5 minutes");

    // The sleep answer uses the minutes in the box at the moment it is answered, 10 here, not the
    // 5 shown on the label.
    notices.Answer(notices.sent[0].handle, "sleep");
    EXPECT_TRUE(alarm->Sleeping());
    EXPECT_FALSE(alarm->isVisible());
    EXPECT_EQ(alarm->SleepMinutes(), 10);

    // Sets the monotonic clock to exactly ten minutes after the start value from SetUp.
    Clock::SetFakeMonotonic(1'000'000 + 10 * kMinute);
    alarm->Timer1_Timer();
    EXPECT_TRUE(alarm->isVisible());
    ASSERT_EQ(notices.sent.size(), 2u) << "back from its sleep, the alarm is on the desktop again";
    EXPECT_EQ(notices.sent[1].notice.actions.at(1), "Sleep 10 minutes");
}

TEST_F(ReminderNoticeTest, OKOnEitherSideClosesBoth)
{
    {
        // Each block uses a new alarm minute so each gets its own pop-up and notification, and the
        // sent count grows 1, 2, 3.
        QPointer<frmReminder> alarm = AlarmAt("Wake", 7, 0);
        ASSERT_TRUE(alarm && notices.sent.size() == 1);
        notices.Answer(notices.sent[0].handle, "ok");
        // OK on the notification schedules the pop-up's deletion, and running the deferred
        // deletions carries it out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alarm.isNull()) << "OK on the notification closes the pop-up";
    }
    {
        QPointer<frmReminder> alarm = AlarmAt("Tea", 8, 0);
        ASSERT_TRUE(alarm && notices.sent.size() == 2);
        alarm->cmdContinue->click();
        ASSERT_FALSE(notices.closed.empty());
        EXPECT_EQ(notices.closed.back(), notices.sent[1].handle)
            << "OK on the pop-up takes the notification away";
    }
    {
        frmReminder* alarm = AlarmAt("Walk", 9, 0);
        ASSERT_TRUE(alarm && notices.sent.size() == 3);
        alarm->cmdRemindMe->click();
        EXPECT_EQ(notices.closed.back(), notices.sent[2].handle) << "Sleep on the pop-up takes it away too";
    }
}

TEST_F(ReminderNoticeTest, TheListsGoOutOnceADayAndAClickShowsTheList)
{
    // One coming-up event and four for today, more than the TODAY! body lists by name.
    Add("A", D(2008, 4, 16), 1);
    for (const QString desc : {"Lunch", "Tea", "Dinner", "Walk"})
        Add(desc, kToday);
    modShared::ShowReminders(ctx);
    frmReminder* today = OpenPopup("TODAY!");
    frmReminder* comingUp = OpenPopup("COMING UP");
    ASSERT_TRUE(today && comingUp);
    EXPECT_TRUE(notices.sent.empty()) << "nothing before the pop-ups come up";
    today->Timer1_Timer();
    comingUp->Timer1_Timer();
    ASSERT_EQ(notices.sent.size(), 2u);
    EXPECT_EQ(notices.sent[0].notice.summary, "TODAY!");
    // The body lists the first three lines in list order, newest first, and counts the rest: four
    // events give three names and "and 1 more".
    EXPECT_EQ(notices.sent[0].notice.body, "4 events today:\nWalk\nDinner\nTea\nand 1 more");
    EXPECT_FALSE(notices.sent[0].notice.critical);
    EXPECT_EQ(notices.sent[1].notice.body, "1 event coming up:\nIn 1 day: A");

    // Hidden first, so the default answer has to show it again.
    today->hide();
    notices.Answer(notices.sent[0].handle, "default");
    EXPECT_TRUE(today->isVisible());

    // The same day's next pass shows the pop-ups again, without notifications.
    for (frmReminder* w : OpenPopups())
        delete w;
    modShared::ShowReminders(ctx);
    for (frmReminder* w : OpenPopups())
        w->Timer1_Timer();
    EXPECT_EQ(notices.sent.size(), 2u);
}

TEST_F(ReminderNoticeTest, APopUpThatCameByItselfAnswersNoKeyUntilItIsClicked)
{
    QPointer<frmReminder> alarm = AlarmAt("Wake", 14, 5);
    ASSERT_TRUE(alarm && alarm->isVisible());
    auto typeSpace = [&](QWidget* into) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // A space would press a focused button, and when typed into the Sleep box it would
            // change its text.
            QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(into, &key);
        }
        // Flushes deferred deletions so a button press that closed the pop-up would show up as a
        // null QPointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    typeSpace(alarm->cmdContinue);
    typeSpace(alarm->txtSleep);
    ASSERT_TRUE(alarm);
    EXPECT_FALSE(alarm->TakesKeys());
    // The Sleep box still holds its starting value, showing that the typed space went nowhere.
    EXPECT_EQ(alarm->txtSleep->text(), "5");
    ASSERT_TRUE(alarm->windowHandle());
    EXPECT_TRUE(alarm->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus)
        << "a window manager that focuses every new window would give it the keyboard";

    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), alarm->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A press on the list's viewport counts as the user's click: the pop-up starts taking keys and
    // the no-focus flag is cleared.
    QCoreApplication::sendEvent(alarm->lstReminders->viewport(), &click);
    EXPECT_TRUE(alarm->TakesKeys());
    EXPECT_FALSE(alarm->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    typeSpace(alarm->cmdContinue);
    EXPECT_FALSE(alarm) << "once clicked, the keyboard answers it";
}

// Where every new window takes the keyboard, the notification stands for the pop-up.
class NoticeFirstTest : public ReminderNoticeTest
{
protected:
    void SetUp() override
    {
        ReminderNoticeTest::SetUp();
        // Pretends every new window takes the keyboard, which makes the pop-ups wait in their
        // notifications instead of showing.
        frmReminder::NewWindowsTakeKeyboard = [] { return true; };
    }
    void TearDown() override
    {
        // Puts back a hook that answers false before the base teardown runs.
        frmReminder::NewWindowsTakeKeyboard = [] { return false; };
        ReminderNoticeTest::TearDown();
    }
};

TEST_F(NoticeFirstTest, TheAlarmWaitsInItsNotificationUntilTheUserOpensIt)
{
    for (const QString key : {"show", "default"}) {
        SCOPED_TRACE(key.toStdString());
        notices.sent.clear();
        // Different minutes, 14:05 and 14:06, give each round its own alarm, so both rounds open a
        // pop-up.
        QPointer<frmReminder> alarm = AlarmAt("Wake " + key, 14, key == "show" ? 5 : 6);
        ASSERT_TRUE(alarm);
        EXPECT_FALSE(alarm->isVisible()) << "a new window would have taken the keyboard";
        ASSERT_EQ(notices.sent.size(), 1u);
        // The pop-up is hidden but still sounds: one play on its first appearance and one on each
        // tick.
        EXPECT_EQ(Played().size(), 1u);
        alarm->Timer1_Timer();
        EXPECT_FALSE(alarm->isVisible());
        EXPECT_EQ(notices.sent.size(), 1u) << "its notification stays as it is";
        EXPECT_EQ(Played().size(), 1u) << "it rings all the while";

        // Either the show action or a click on the notification opens the pop-up, and since the
        // user chose to open it, it takes the keyboard.
        notices.Answer(notices.sent[0].handle, key);
        EXPECT_TRUE(alarm->isVisible());
        EXPECT_TRUE(alarm->TakesKeys()) << "the user chose to open it";
        // Closes the pop-up directly and flushes its deletion so the next round finds no leftover
        // ALARM!.
        alarm->cmdContinue_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NoticeFirstTest, WithoutAServerThePopUpOpensByItself)
{
    QPointer<frmReminder> alarm = AlarmAt("Wake", 14, 5);
    ASSERT_TRUE(alarm && notices.sent.size() == 1u);
    EXPECT_FALSE(alarm->isVisible());
    // A failed notification makes the pop-up show itself, but because the user did not ask for it,
    // it does not take the keyboard.
    Q_EMIT notices.Failed(notices.sent[0].handle);
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_FALSE(alarm->TakesKeys());
}

TEST_F(NoticeFirstTest, AServerThatRestartedGetsTheAlarmAgain)
{
    QPointer<frmReminder> alarm = AlarmAt("Wake", 14, 5);
    ASSERT_TRUE(alarm && notices.sent.size() == 1u);
    // After a forget, the next tick sends the alarm as a new notification that replaces nothing,
    // with id 0.
    Q_EMIT notices.Forgotten(notices.sent[0].handle);
    alarm->Timer1_Timer();
    ASSERT_EQ(notices.sent.size(), 2u);
    EXPECT_EQ(notices.sent[1].replaces, 0u) << "the new server knows nothing of the old id";
    EXPECT_EQ(notices.sent[1].notice.summary, "ALARM!");
    EXPECT_FALSE(alarm->isVisible());
}

TEST_F(NoticeFirstTest, AListAlreadyToldTodayDoesNotOpenAgainAfterARestart)
{
    Add("Lunch", kToday);
    modShared::ShowReminders(ctx);
    QPointer<frmReminder> today = OpenPopup("TODAY!");
    ASSERT_TRUE(today);
    // Under notification-first the TODAY! list waits hidden behind its one notification.
    today->Timer1_Timer();
    EXPECT_FALSE(today->isVisible());
    ASSERT_EQ(notices.sent.size(), 1u);

    // A restart on the same day: the day is read back from the user's folder.
    delete today;
    // Clearing the in-memory record stands for a restart; the once-a-day check must then come from
    // what was stored in the user folder.
    ReminderNotices::SentDays().Reset();
    modShared::ShowReminders(ctx);
    today = OpenPopup("TODAY!");
    ASSERT_TRUE(today);
    today->Timer1_Timer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Already announced and unable to show itself without taking the keyboard, the pop-up closes
    // itself on its tick.
    EXPECT_FALSE(today);
    EXPECT_EQ(notices.sent.size(), 1u);
}

TEST_F(ReminderNoticeTest, OwnAndPeersAlarmsOfAMinuteComeInOnePopUpAndOneNotification)
{
    EventPtr own = Add("Own call", kToday);
    own->setAlarmSet(true);
    own->setAlarmTime(OleDate::TimeSerial(14, 5, 0));
    // A copy of the own alarm with another owner, stored in the shared store, so both stores hold
    // an alarm for the same minute.
    auto peers = std::make_shared<clsEvent>(*own);
    peers->setDesc("Bob's call");
    peers->setOwner("Bob");
    ASSERT_TRUE(ctx.SharedEvents->StoreRecord(peers));
    Clock::SetFakeNow(QDateTime(kToday.ToQDate(), QTime(14, 5, 10)));

    clsReminder(ctx, frmReminder::Factory(ctx))
        .DisplayAlarms({ctx.LocalEvents.get(), ctx.SharedEvents.get()});

    ASSERT_EQ(OpenPopups().size(), 1u);
    frmReminder* alarm = OpenPopup("ALARM!");
    ASSERT_TRUE(alarm);
    // Both lines go into one pop-up, the shared store's line first. The notification body below
    // lists them the other way round, each with its time.
    EXPECT_EQ(Lines(*alarm), QStringList({"Bob's call", "Own call"}));
    alarm->Timer1_Timer();
    ASSERT_EQ(notices.sent.size(), 1u);
    EXPECT_EQ(notices.sent[0].notice.body, "14:05 Own call\n14:05 Bob's call");
    // One pop-up means one sound for the minute, not one per event.
    EXPECT_EQ(Played().size(), 1u);
}

TEST_F(ReminderNoticeTest, TheSwitchOffLeavesThePopUpsAlone)
{
    // With desktop notifications switched off, the pop-up shows as before and nothing is sent.
    settings.sSet("DesktopNotifications", false);
    frmReminder* alarm = AlarmAt("Wake", 7, 0);
    ASSERT_TRUE(alarm);
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_TRUE(notices.sent.empty());
}

TEST_F(ReminderWindowPassTest, TodayComingUpAndAlarmEachComeUpInAPlaceOfTheirOwn)
{
    std::vector<frmReminder*> popups = ThreePopUps();
    for (frmReminder* w : popups)
        ASSERT_TRUE(w);
    // Brought up in another order than their places.
    for (const size_t i : {2, 0, 1})
        popups[i]->Timer1_Timer();
    QCoreApplication::processEvents();

    // The test screen holds the three apart, in a column.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Each frame must lie inside the screen's available area and must not overlap the frame of any
    // later pop-up.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(area.contains(popups[i]->frameGeometry()));
        for (size_t j = i + 1; j < 3; ++j)
            EXPECT_FALSE(popups[i]->frameGeometry().intersects(popups[j]->frameGeometry())) << j;
    }

    // A pop-up the user moved stays there when it comes to the front again.
    popups[2]->move(10, 20);
    popups[2]->Timer1_Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(popups[2]->pos(), QPoint(10, 20));
}

// Where the program cannot place its windows (Wayland), one window holds the pop-ups on screen.
class HeldPopUpsTest : public NoticeFirstTest
{
protected:
    void SetUp() override
    {
        NoticeFirstTest::SetUp();
        // Pretends the program cannot place its own windows, which makes pop-ups go into the
        // shared holder window.
        frmReminder::PlacesWindows = [] { return false; };
    }
    void TearDown() override
    {
        // The base teardown runs first, while the hook still says windows cannot be placed. The
        // hook is put back afterwards, and a holder whose deletion is still pending is then
        // destroyed.
        NoticeFirstTest::TearDown();
        frmReminder::PlacesWindows = [] { return true; };
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Where no notification server answers, each pop-up comes up by itself.
    static void ComeUpWithoutServer(RecordingNotifications& notices, frmReminder* popup)
    {
        // Only a notification sent by this tick is failed; a tick that sends none leaves the
        // earlier ones alone.
        const size_t sent = notices.sent.size();
        popup->Timer1_Timer();
        if (notices.sent.size() > sent)
            Q_EMIT notices.Failed(notices.sent.back().handle);
    }
    static void Click(QWidget* at)
    {
        // A left-button press at (2, 2) inside the widget, with the matching global position, is
        // enough to count as a click.
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), at->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(at, &click);
    }
    static void TypeSpace(QWidget* into)
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(into, &key);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(HeldPopUpsTest, OneWindowHoldsThePopUpsApartInTheirOrderAndClosesWithTheLast)
{
    std::vector<frmReminder*> popups = ThreePopUps();
    for (frmReminder* w : popups)
        ASSERT_TRUE(w);
    // Brought up in another order than their places, and again at the half-minute ticks.
    for (const size_t i : {2, 0, 1, 2, 0})
        ComeUpWithoutServer(notices, popups[i]);
    QCoreApplication::processEvents();

    QPointer<PopupHolder> holder = PopupHolder::Current();
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->isVisible());
    EXPECT_EQ(holder->windowTitle(), "Brevant");
    // Sections are kept in the order TODAY!, COMING UP, ALARM!, whatever order the pop-ups arrived
    // in.
    EXPECT_EQ(holder->Holding().Held(), QList<PopupHolding::Key>(popups.begin(), popups.end()));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(popups[i]->Held());
        EXPECT_TRUE(popups[i]->isVisible());
        EXPECT_EQ(popups[i]->window(), holder.data()) << "no pop-up is a window of its own";
        // Each section's rectangle is in holder coordinates, so overlaps are checked in one
        // coordinate space.
        const QRect at(popups[i]->mapTo(holder, QPoint()), popups[i]->size());
        for (size_t j = i + 1; j < 3; ++j)
            EXPECT_FALSE(at.intersects(QRect(popups[j]->mapTo(holder, QPoint()), popups[j]->size()))) << j;
    }

    // Answered, asleep or closed, a pop-up leaves; the window goes with the last.
    QPointer<frmReminder> alarm = popups[2];
    alarm->cmdContinue->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alarm.isNull());
    EXPECT_EQ(holder->Holding().Held(), QList<PopupHolding::Key>({popups[0], popups[1]}));

    frmReminder* today = popups[0];
    // Sleep takes the pop-up out of the holder and makes it a hidden top-level window again; it is
    // not destroyed.
    today->cmdRemindMe->click();
    EXPECT_FALSE(today->Held());
    EXPECT_FALSE(today->isVisible());
    EXPECT_TRUE(today->isWindow());
    EXPECT_TRUE(holder->isVisible());

    QPointer<frmReminder> comingUp = popups[1];
    comingUp->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(comingUp.isNull());
    // Closing the last held section deletes the holder, and Current returns null from then on.
    EXPECT_TRUE(holder.isNull()) << "nothing waits: the window has closed";
    EXPECT_EQ(PopupHolder::Current(), nullptr);

    // Back from its sleep, the list opens a window again.
    Clock::Advance(5 * kMinute);
    ComeUpWithoutServer(notices, today);
    ASSERT_TRUE(PopupHolder::Current());
    EXPECT_TRUE(today->Held());
    EXPECT_TRUE(today->isVisible());
}

TEST_F(HeldPopUpsTest, TheOpenWindowScrollsToANewPopUpWhereGrowingWouldTakeItPastTheScreen)
{
    std::vector<frmReminder*> popups = ThreePopUps();
    for (frmReminder* w : popups)
        ASSERT_TRUE(w);
    ComeUpWithoutServer(notices, popups[0]);
    QPointer<PopupHolder> holder = PopupHolder::Current();
    ASSERT_TRUE(holder);
    QCoreApplication::processEvents();
    // The height with one pop-up held is the baseline; HeightWhileOpen(opened, room) caps how tall
    // the holder may grow on this screen.
    const int opened = holder->height();
    const int room = WindowFit::Room(*holder).height();
    // The cap must be less than three pop-up heights, otherwise the scrolling path would not be
    // exercised.
    ASSERT_LT(PopupHolding::HeightWhileOpen(opened, room), 3 * popups[2]->height())
        << "on this screen the third pop-up has to scroll";

    for (const size_t i : {2, 1}) {
        SCOPED_TRACE(i);
        ComeUpWithoutServer(notices, popups[i]);
        QCoreApplication::processEvents();
        // Each newcomer makes the holder taller, but never taller than the cap; whatever does not
        // fit has to scroll.
        EXPECT_GT(holder->height(), opened);
        EXPECT_LE(holder->height(), PopupHolding::HeightWhileOpen(opened, room));
        // The newcomer is in sight, whole.
        QScrollArea* area = holder->findChild<QScrollArea*>();
        ASSERT_TRUE(area);
        // Maps the newcomer into the scroll area's viewport; it must be fully visible, so the area
        // has scrolled to it.
        const QRect seen(popups[i]->mapTo(area->viewport(), QPoint()), popups[i]->size());
        EXPECT_TRUE(area->viewport()->rect().contains(seen));
    }
}

TEST_F(HeldPopUpsTest, APopUpDeletedWhileHeldLeavesItsSectionAndTheLastTakesTheWindow)
{
    std::vector<frmReminder*> popups = ThreePopUps();
    for (frmReminder* w : popups) {
        ASSERT_TRUE(w);
        ComeUpWithoutServer(notices, w);
    }
    QPointer<PopupHolder> holder = PopupHolder::Current();
    ASSERT_TRUE(holder);
    // Deleting a held pop-up directly, without going through its buttons, must still remove its
    // section.
    delete popups[1];
    EXPECT_EQ(holder->Holding().Held(), QList<PopupHolding::Key>({popups[0], popups[2]}));
    delete popups[0];
    delete popups[2];
    // Current becomes null as soon as the last pop-up is gone, but the holder itself is deleted
    // only by the deferred deletion that follows.
    EXPECT_EQ(PopupHolder::Current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(holder.isNull());
}

TEST_F(HeldPopUpsTest, WhatTheUserChoseStaysWithThePopUpOnItsWayOutAndBackIn)
{
    frmReminder* alarm = AlarmAt("Wake", 14, 5);
    ASSERT_TRUE(alarm);
    // A line added after the first appearance makes two rows, so a row other than the first can be
    // chosen.
    alarm->AddToList("Stretch");
    Q_EMIT notices.Failed(notices.sent.back().handle);
    ASSERT_TRUE(alarm->Held());

    ASSERT_EQ(Lines(*alarm).size(), 2);
    // The click makes the section take keys before the row and the minutes are chosen.
    Click(alarm->lstReminders->viewport());
    alarm->lstReminders->setCurrentIndex(alarm->lstReminders->model()->index(1, 0));
    const QString chosen = alarm->lstReminders->currentIndex().data().toString();
    ASSERT_TRUE(alarm->lstReminders->selectionModel()->isSelected(alarm->lstReminders->currentIndex()));
    alarm->txtSleep->setText("12");
    alarm->cmdRemindMe->click();
    EXPECT_FALSE(alarm->Held());
    EXPECT_EQ(alarm->SleepMinutes(), 12);
    // Leaving the holder to sleep, the alarm becomes a top-level window again with its stay-on-top
    // flag.
    EXPECT_TRUE(alarm->windowFlags() & Qt::WindowStaysOnTopHint) << "a window of its own again, on top";
    EXPECT_EQ(alarm->windowType(), Qt::Window);

    Clock::Advance(12 * kMinute);
    alarm->Timer1_Timer();
    EXPECT_TRUE(alarm->Held());
    EXPECT_TRUE(alarm->isVisible());
    // Back in the holder after 12 minutes, the pop-up keeps the typed minutes, the current row and
    // its selection. It does not take keys, because it came back by itself.
    EXPECT_EQ(alarm->txtSleep->text(), "12");
    EXPECT_EQ(alarm->lstReminders->currentIndex().data().toString(), chosen);
    EXPECT_TRUE(alarm->lstReminders->selectionModel()->isSelected(alarm->lstReminders->currentIndex()));
    EXPECT_FALSE(alarm->TakesKeys()) << "it came back by itself";
}

TEST_F(HeldPopUpsTest, KeysAnswerOnlyTheSectionTheUserClicked)
{
    std::vector<frmReminder*> popups = ThreePopUps();
    ASSERT_TRUE(popups[0] && popups[2]);
    QPointer<frmReminder> today = popups[0];
    QPointer<frmReminder> alarm = popups[2];
    ComeUpWithoutServer(notices, today);
    ComeUpWithoutServer(notices, alarm);
    ASSERT_TRUE(today->Held() && alarm->Held());

    TypeSpace(today->cmdContinue);
    TypeSpace(alarm->cmdContinue);
    // Neither section came from a user's click, so the spaces are ignored and both pop-ups stay.
    ASSERT_TRUE(today && alarm) << "no key answers a pop-up that came by itself";

    // A click into one section gives the keys to that section only: the space then closes ALARM!
    // and leaves TODAY! open and held.
    Click(alarm->lstReminders->viewport());
    EXPECT_TRUE(alarm->TakesKeys());
    EXPECT_FALSE(today->TakesKeys());
    TypeSpace(today->cmdContinue);
    EXPECT_TRUE(today) << "the click was into another section";
    TypeSpace(alarm->cmdContinue);
    EXPECT_FALSE(alarm);
    ASSERT_TRUE(PopupHolder::Current());
    EXPECT_EQ(PopupHolder::Current()->Holding().Held(), QList<PopupHolding::Key>({today.data()}));
}

TEST_F(HeldPopUpsTest, PopUpsOpenedFromTheirNotificationsShareTheWindowAndItsCloseBoxClosesThem)
{
    std::vector<frmReminder*> popups = ThreePopUps();
    for (frmReminder* w : popups) {
        ASSERT_TRUE(w);
        // No Failed signal is emitted, so each pop-up stays hidden behind the notification it
        // sent.
        w->Timer1_Timer();
        EXPECT_FALSE(w->isVisible()) << "it waits in its notification";
    }
    ASSERT_EQ(notices.sent.size(), 3u);
    EXPECT_EQ(PopupHolder::Current(), nullptr);
    for (const size_t i : {2, 0}) {
        // ALARM! is opened with its show action and TODAY! by a click on its notification; both go
        // into the holder and take the keys.
        notices.Answer(notices.sent[i].handle, i == 2 ? "show" : "default");
        EXPECT_TRUE(popups[i]->Held());
        EXPECT_TRUE(popups[i]->TakesKeys()) << "the user chose to open it";
    }
    QPointer<PopupHolder> holder = PopupHolder::Current();
    ASSERT_TRUE(holder);
    // The sections follow heading order, TODAY! first, even though ALARM! was opened first.
    EXPECT_EQ(holder->Holding().Held(), QList<PopupHolding::Key>({popups[0], popups[2]}));
    EXPECT_FALSE(popups[1]->isVisible()) << "COMING UP still waits in its notification";

    const size_t closedBefore = notices.closed.size();
    // The holder's close box closes every pop-up it holds. COMING UP was never opened, so it is
    // the only pop-up left.
    holder->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(holder.isNull());
    EXPECT_EQ(OpenPopups(), std::vector<frmReminder*>({popups[1]}));
    // Opening a pop-up from its notification already took that notification away, so closing the
    // holder takes none.
    EXPECT_EQ(notices.closed.size(), closedBefore) << "their notifications went when they were opened";
}

// Pictures of the three pop-ups for the documentation: ZOV_SCREENSHOT_DIR=docs/images.
TEST_F(ReminderWindowTest, Screenshots)
{
    // Without the variable the test is skipped, so normal runs write no files.
    const QString dir = qEnvironmentVariable("ZOV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZOV_SCREENSHOT_DIR to write the pictures";
    struct Shot
    {
        const char* file;
        QString heading;
        QStringList lines;
    } const shots[] = {
        {"reminder-today.png",
         "TODAY!",
         {"Mum's birthday - call before noon", "Pay the window cleaner", "Team lunch at 12:30"}},
        {"reminder-coming-up.png",
         "COMING UP",
         {"In 1 day: Car service at the garage", "In 3 days: Dentist, 9:15", "In 3 days: Library books due",
          "In 7 days: Renew the house insurance"}},
        {"reminder-alarm.png", "ALARM!", {"Leave for the station", "Take the bread out of the oven"}},
    };
    for (const Shot& s : shots) {
        std::unique_ptr<frmReminder> w(Popup(s.heading, {}));
        // Added in reverse, as the pass adds TODAY! and ALARM! lines, so they read top down.
        for (auto it = s.lines.rbegin(); it != s.lines.rend(); ++it)
            w->AddToList(*it);
        // The window is shown and events are processed so the layout is final before it is
        // grabbed.
        w->show();
        QCoreApplication::processEvents();
        // grab renders the widget itself, so the pictures do not depend on what the platform draws
        // around the window.
        ASSERT_TRUE(w->grab().save(QDir(dir).filePath(s.file)));
    }
}

} // namespace
