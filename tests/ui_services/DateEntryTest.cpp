/*
 * Drives the real date dialog through typed keys and button clicks while its modal GetDate call is
 * running. A Driver must be built before GetDate: its 2 ms timer waits until a date dialog is
 * shown, active and has a focused widget. It then plays the next showing function, records the
 * fields, the focus and the visibility in seen, and rejects a dialog still open once every showing
 * has run, so GetDate always returns. keys turns a script string into such a function, sending
 * press and release pairs to whatever widget has the focus. The fixture fixes the clock at 14 July
 * 2011 and captures message boxes, so tests compare the returned date, the Cancelled flag, the
 * recorded prompts and the final snapshot.
 */
#include "../events/EventsTestBase.h"
#include "platform/RecordingPrompter.h"
#include "ui_services/cSharedGetDate.h"
#include "ui_services/fSHAREDGetDate.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {
using Showing = std::function<void(fSHAREDGetDate&)>;

// Returns an empty name when nothing has the focus. The cases compare against object names such as
// "txtfield(0)".
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

// One key stroke into whichever widget has the focus, as a keyboard delivers it.
void stroke(Qt::Key key, const QString& text = {})
{
    // The focus is looked up again for the release, because the press may already have moved it (a
    // separator jumps to the next field) or closed the dialog. The release then goes where a real
    // keyboard's would, or nowhere.
    if (QWidget* w = QApplication::focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
    if (QWidget* w = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }
}

// Types a script: characters as they stand, and {Enter}, {Esc}, {BS}, {F9}, {F10} as keys;
// {OK} and {Cancel} click the buttons, {Close} closes the window by its frame.
Showing keys(const QString& script)
{
    // The script is captured by value so the function outlives this call. The loop stops once the
    // form is hidden, so keys after an accepting Enter are never sent to another window.
    return [script](fSHAREDGetDate& form) {
        for (qsizetype i = 0; i < script.size() && form.isVisible(); ++i) {
            const QChar c = script.at(i);
            if (c == QLatin1Char('{')) {
                // A brace names a key: i jumps to the closing brace, and the loop's ++i steps past
                // it.
                const qsizetype end = script.indexOf(QLatin1Char('}'), i);
                const QString name = script.mid(i + 1, end - i - 1);
                i = end;
                if (name == QLatin1String("Enter"))
                    stroke(Qt::Key_Return, QStringLiteral("\r"));
                else if (name == QLatin1String("Esc"))
                    stroke(Qt::Key_Escape, QString(QChar(27)));
                else if (name == QLatin1String("BS"))
                    stroke(Qt::Key_Backspace, QString(QChar(8)));
                else if (name == QLatin1String("F9"))
                    stroke(Qt::Key_F9);
                else if (name == QLatin1String("F10"))
                    stroke(Qt::Key_F10);
                else if (name == QLatin1String("OK"))
                    form.cmdAccept->click();
                else if (name == QLatin1String("Cancel"))
                    form.cmdAbort->click();
                else if (name == QLatin1String("Close"))
                    form.close();
                else
                    ADD_FAILURE() << "unknown key " << name.toStdString();
                // Named keys are done; skip the character mapping below.
                continue;
            }
            // Digits, letters and the three separators get their key codes, e.g. 'x' gives Key_A +
            // 23 = Key_X. Anything else, such as a control character, goes as Key_unknown, carried
            // only by its text.
            Qt::Key key = Qt::Key_unknown;
            if (c.isDigit())
                key = Qt::Key(Qt::Key_0 + c.digitValue());
            else if (c.isLetter())
                key = Qt::Key(Qt::Key_A + (c.toUpper().unicode() - 'A'));
            else if (c == QLatin1Char('-'))
                key = Qt::Key_Minus;
            else if (c == QLatin1Char('.'))
                key = Qt::Key_Period;
            else if (c == QLatin1Char('/'))
                key = Qt::Key_Slash;
            stroke(key, QString(c));
        }
    };
}

// What the user saw at the end: the fields, where the focus was and whether the dialog was
// still open (the driver then cancelled it).
struct Seen
{
    QString field0;
    QString field1;
    QString year;
    QString focus;
    // True when the dialog was still shown after the showing function ran, i.e. the driver itself
    // then rejected it.
    bool open = false;
};

// Plays one showing function each time a date dialog is shown and active; a dialog still open
// after the last one is snapshotted and cancelled, so a test never hangs.
class Driver
{
public:
    explicit Driver(std::vector<Showing> showings) : showings_(std::move(showings))
    {
        // The timer belongs to the Driver, so polling ends when the Driver goes out of scope.
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    Seen seen;
    int showingsPlayed = 0;

private:
    void tick()
    {
        // Waits for activation and a focus widget, since strokes sent earlier would reach no
        // field.
        auto* form = qobject_cast<fSHAREDGetDate*>(QApplication::activeModalWidget());
        if (form == nullptr || !form->isVisible() || !form->isActiveWindow() || !QApplication::focusWidget())
            return;
        // Each tick plays at most one showing. When a dialog is shown again (after a refusal in
        // GetDateInCurrentMonth), the next showing runs on that new showing.
        if (showingsPlayed < int(showings_.size()))
            showings_[showingsPlayed++](*form);
        // Taken after the showing ran, so it shows what the user would see at the end. A later
        // tick that finds the dialog again overwrites it.
        seen = {form->txtfield[0]->text(), form->txtfield[1]->text(), form->txtYear->text(), focusName(),
                form->isVisible()};
        // Rejecting ends the modal loop; the tests then expect Cancelled to be set.
        if (form->isVisible() && showingsPlayed >= int(showings_.size()))
            form->reject();
    }

    std::vector<Showing> showings_;
    QTimer timer_;
};

// Collects the prompt texts in the order shown, to compare with a case's expected messages.
QStringList prompts(RecordingPrompter& recorder)
{
    QStringList list;
    for (const auto& m : recorder.Messages())
        list.append(m.prompt);
    return list;
}

// An invalid QDate maps to an empty OleDate, the value a cancelled dialog returns.
OleDate dateOf(QDate d)
{
    return d.isValid() ? OleDate::FromQDate(d) : OleDate();
}

// Exact texts, because prompts are compared word for word.
const QString kYearRule =
    QStringLiteral("Year must be 2 or 4 digits. If you enter 2 digits I will guess at the century.");
const QString kInvalid = QStringLiteral("Invalid Date");
constexpr DateOrder kMonthFirst = DateOrder::MonthFirst;
constexpr DateOrder kDayFirst = DateOrder::DayFirst;

class DateEntryTest : public EventsTestBase
{
protected:
    // A fixed day makes the short-year window 1931 to 2030 and makes "today" the opening date when
    // no default is given.
    DateEntryTest() { Clock::SetFakeNow(QDateTime(QDate(2011, 7, 14), QTime(15, 30))); }

    // Captures message boxes instead of showing them, so a refusal does not block the modal loop.
    ScopedPrompter prompter;
};

// Default date 5 March 2008 throughout: MM/DD shows "03" "05", DD/MM shows "05" "03".
struct KeyCase
{
    const char* name;
    DateOrder order;
    const char* script;
    QDate expected; // invalid: the dialog returns 0
    // Prompt texts expected in order; empty when none may appear.
    QStringList messages;
    const char* fields = ""; // "field0 field1 year" at the end, when given
    const char* focus = "";  // the focused field at the end, when given
};

// Enter on a two-digit year only expands it and waits, while OK and F10 accept at once, with the
// same century. Rows that give fields but no date leave the dialog open, so the snapshot shows the
// refused or unfinished state and where the focus stayed.
const KeyCase kKeyCases[] = {
    {"EnterAcceptsDefault", kMonthFirst, "{Enter}", {2008, 3, 5}, {}},
    {"EnterAcceptsDefaultDayFirst", kDayFirst, "{Enter}", {2008, 3, 5}, {}},
    {"SlashesMoveOn", kMonthFirst, "12/25/2009{Enter}", {2009, 12, 25}, {}},
    {"MinusMovesOnDayFirst", kDayFirst, "25-12-2009{Enter}", {2009, 12, 25}, {}},
    {"FullStopsMoveOn", kDayFirst, "25.12.2009{Enter}", {2009, 12, 25}, {}},
    {"TwoDigitYearExpandsAndWaits", kMonthFirst, "12/25/08{Enter}", {}, {}, "12 25 2008", "txtYear"},
    {"SecondEnterAccepts", kDayFirst, "25/12/08{Enter}{Enter}", {2008, 12, 25}, {}},
    // On 14 July 2011 a two-digit year lies between 1931 and 2030, whichever way it is accepted.
    {"NinetyIsLastCentury", kDayFirst, "01/01/90{Enter}", {}, {}, "01 01 1990"},
    {"EightyNineIsLastCentury", kMonthFirst, "01/01/89{Enter}", {}, {}, "01 01 1989"},
    {"EightyNineOnEnterTwice", kMonthFirst, "12/25/89{Enter}{Enter}", {1989, 12, 25}, {}},
    {"EightyNineOnOk", kMonthFirst, "12/25/89{OK}", {1989, 12, 25}, {}, "12 25 89"},
    {"EightyNineOnF10", kDayFirst, "25/12/89{F10}", {1989, 12, 25}, {}},
    {"ThirtyOnEnter", kMonthFirst, "12/25/30{Enter}", {}, {}, "12 25 2030", "txtYear"},
    {"ThirtyOnOk", kMonthFirst, "12/25/30{OK}", {2030, 12, 25}, {}, "12 25 30"},
    {"ThirtyOneOnEnterTwice", kDayFirst, "25/12/31{Enter}{Enter}", {1931, 12, 25}, {}},
    {"ThirtyOneOnF10", kDayFirst, "25/12/31{F10}", {1931, 12, 25}, {}},
    {"OneDigitYearRefused", kMonthFirst, "01/01/8{Enter}", {}, {kYearRule}, "01 01 8", "txtYear"},
    {"ThreeDigitYearRefused", kDayFirst, "01/01/208{Enter}", {}, {kYearRule}, "01 01 208", "txtYear"},
    {"OkTakesShortYearThroughWindow", kMonthFirst, "12/25/08{OK}", {2008, 12, 25}, {}, "12 25 08"},
    {"F10TakesYearBeginningWith00", kDayFirst, "25/12/0098{F10}", {1998, 12, 25}, {}},
    {"SingleDigitPaddedOnLeaving", kMonthFirst, "7-", {}, {}, "07 05 2008", "txtfield(1)"},
    {"SingleDigitPaddedDayFirst", kDayFirst, "7-4-", {}, {}, "07 04 2008", "txtYear"},
    {"MonthAbove12CannotBeLeft", kMonthFirst, "13-", {}, {}, "13 05 2008", "txtfield(0)"},
    {"MonthAbove12CannotBeLeftDayFirst", kDayFirst, "-13-", {}, {}, "05 13 2008", "txtfield(1)"},
    {"MonthAbove12RefusedOnEnter", kMonthFirst, "13{Enter}", {}, {kInvalid}, "13 05 2008", "txtfield(0)"},
    // The focus sent to the first field is drawn back by the month rule.
    {"MonthAbove12RefusedOnF10", kDayFirst, "-13{F10}", {}, {kInvalid}, "05 13 2008", "txtfield(1)"},
    {"LeapDayInLeapYear", kMonthFirst, "02/29/2008{Enter}", {2008, 2, 29}, {}},
    {"LeapDayInOtherYear", kDayFirst, "29/02/2009{Enter}", {}, {kInvalid}, "29 02 2009", "txtfield(0)"},
    {"ThirtyFirstApril", kMonthFirst, "04/31/2008{OK}", {}, {kInvalid}, "04 31 2008", "txtfield(0)"},
    {"MinusInFirstFieldInsertsNothing", kMonthFirst, "-", {}, {}, "03 05 2008", "txtfield(1)"},
    {"SeparatorInYearDoesNothing", kDayFirst, "--/.-", {}, {}, "05 03 2008", "txtYear"},
    {"LettersAndControlCharactersDiscarded",
     kMonthFirst,
     "x\x16"
     "a",
     {},
     {},
     "03 05 2008",
     "txtfield(0)"},
    {"BackspaceInEmptySecondFieldGoesBack", kMonthFirst, "-{BS}{BS}", {}, {}, "03  2008", "txtfield(0)"},
    {"BackspaceInEmptyYearGoesBack", kDayFirst, "--{BS}{BS}", {}, {}, "05 03 ", "txtfield(1)"},
    {"BackspaceInEmptyFirstFieldStays", kMonthFirst, "{BS}{BS}", {}, {}, " 05 2008", "txtfield(0)"},
    {"EnterFindsEmptyFirstField", kDayFirst, "{BS}-{Enter}", {}, {}, " 03 2008", "txtfield(0)"},
    {"EnterFindsEmptySecondField", kDayFirst, "-{BS}{BS}{Enter}", {}, {}, "05  2008", "txtfield(1)"},
    {"EnterFindsEmptyYear", kMonthFirst, "--{BS}{BS}{Enter}", {}, {}, "03 05 ", "txtYear"},
    {"EscCancels", kMonthFirst, "12/25/2009{Esc}", {}, {}},
    {"F9Cancels", kDayFirst, "25/12/2009{F9}", {}, {}},
    {"CancelButtonCancels", kMonthFirst, "{Cancel}", {}, {}},
    {"FrameCloseCancels", kDayFirst, "{Close}", {}, {}},
};

// Lets gtest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DateEntryKeys : public DateEntryTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(DateEntryKeys, Scenario)
{
    const KeyCase& c = GetParam();
    // A de_DE locale uses '.' as its separator, yet scripts typed with '/' and '-' still move on,
    // showing that any of the three separators is taken whatever the locale.
    cSharedDateSubs subs{QLocale(QStringLiteral("de_DE"))};
    fSHAREDGetDate form(subs, c.order);
    // Built before GetDate, which blocks in its modal loop; only the Driver's timer can type
    // meanwhile.
    Driver driver({keys(QString::fromLatin1(c.script))});
    const OleDate result =
        form.GetDate(QStringLiteral("Enter start date for this event"), dateOf({2008, 3, 5}));

    EXPECT_EQ(result, dateOf(c.expected));
    // The result never carries a time of day.
    EXPECT_EQ(result.TimeFraction(), 0.0);
    // Cancelled also covers dialogs the Driver rejected after an unfinished script.
    EXPECT_EQ(form.Cancelled, !c.expected.isValid());
    EXPECT_EQ(prompts(prompter.Recorder()), c.messages);
    // Empty strings mean the case does not check fields or focus.
    if (*c.fields) {
        EXPECT_EQ(driver.seen.field0 + ' ' + driver.seen.field1 + ' ' + driver.seen.year,
                  QString::fromLatin1(c.fields));
    }
    if (*c.focus) {
        EXPECT_EQ(driver.seen.focus, QString::fromLatin1(c.focus));
    }
    // A case that shows its fields without a date left the dialog waiting for the user; the
    // others closed it themselves.
    EXPECT_EQ(driver.seen.open, !c.expected.isValid() && *c.fields != 0);
}

// Names each instance after its case so failures read as the scenario.
INSTANTIATE_TEST_SUITE_P(DateEntry, DateEntryKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One locale and order, with the format label, separator label, fields and log line that must
// follow.
struct LayoutCase
{
    const char* locale;
    DateOrder order;
    const char* format;
    const char* separator;
    const char* fields;
    const char* logLine;
};

// The fields stand in the order the program shows dates in, whatever the locale's own order; the
// separator is the locale's.
TEST_F(DateEntryTest, FieldOrderFollowsTheProgramAndTheSeparatorTheLocale)
{
    // The log records which field index holds the month and which the day for each order.
    const char* monthFirst = "Using format: MM/DD, Monthfield: 0, Dayfield: 1";
    const char* dayFirst = "Using format: DD/MM, Monthfield: 1, Dayfield: 0";
    const LayoutCase cases[] = {
        {"en_US", kMonthFirst, "MM/DD", "/", "03 05 2008", monthFirst},
        {"en_US", kDayFirst, "DD/MM", "/", "05 03 2008", dayFirst},
        {"en_GB", kDayFirst, "DD/MM", "/", "05 03 2008", dayFirst},
        {"en_GB", kMonthFirst, "MM/DD", "/", "03 05 2008", monthFirst},
        {"de_DE", kDayFirst, "DD/MM", ".", "05 03 2008", dayFirst},
        {"de_DE", kMonthFirst, "MM/DD", ".", "03 05 2008", monthFirst},
        {"sv_SE", kDayFirst, "DD/MM", "-", "05 03 2008", dayFirst},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ' ' + c.format);
        cSharedDateSubs subs{QLocale(QString::fromLatin1(c.locale))};
        fSHAREDGetDate form(subs, c.order);
        // Captures by reference; this is safe here only because the function runs while GetDate
        // below is still blocking in this scope. It types nothing, so the Driver rejects the
        // dialog afterwards.
        Driver driver({[&](fSHAREDGetDate& f) {
            EXPECT_EQ(f.lblFormatString->text(), QString::fromLatin1(c.format));
            EXPECT_EQ(f.lblSlash[0]->text(), QString::fromLatin1(c.separator));
            EXPECT_EQ(f.lblSlash[1]->text(), QString::fromLatin1(c.separator));
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Pick a day"));
            // The first field has the focus with its text selected, ready to be typed over.
            EXPECT_EQ(focusName(), QStringLiteral("txtfield(0)"));
            EXPECT_EQ(f.txtfield[0]->selectedText(), f.txtfield[0]->text());
        }});
        form.GetDate(QStringLiteral("Pick a day"), dateOf({2008, 3, 5}));
        EXPECT_EQ(driver.seen.field0 + ' ' + driver.seen.field1 + ' ' + driver.seen.year,
                  QString::fromLatin1(c.fields));
        // The dialog writes its layout to log.txt in the test folder.
        EXPECT_TRUE(folder.read("log.txt").contains(c.logLine));
    }
}

TEST_F(DateEntryTest, NoDefaultOpensOnTodayAndReturnsNoTimeOfDay)
{
    cSharedDateSubs subs{QLocale(QStringLiteral("en_GB"))};
    fSHAREDGetDate form(subs, kDayFirst);
    Driver driver({keys("{Enter}")});
    // With no default, the fields open on the clock's date, shown day first as 14 07 2011.
    const OleDate result = form.GetDate(QString(), OleDate());
    EXPECT_EQ(driver.seen.field0 + ' ' + driver.seen.field1 + ' ' + driver.seen.year, "14 07 2011");
    EXPECT_EQ(result, dateOf({2011, 7, 14}));
    EXPECT_TRUE(form.DateOk);
}

TEST_F(DateEntryTest, DefaultWithTimeOfDayComesBackAsDateOnly)
{
    cSharedDateSubs subs{QLocale(QStringLiteral("en_US"))};
    // Goes through the service rather than the form; the 9:45 time of day is dropped from the
    // returned date.
    cSharedGetDate service(&subs);
    Driver driver({keys("{Enter}")});
    const OleDate result = service.GetDate(
        QStringLiteral("x"), OleDate::FromQDateTime(QDateTime(QDate(2008, 3, 5), QTime(9, 45))), kMonthFirst);
    EXPECT_EQ(result, dateOf({2008, 3, 5}));
}

TEST_F(DateEntryTest, ServiceReturnsZeroForEveryCancel)
{
    cSharedDateSubs subs{QLocale(QStringLiteral("en_US"))};
    cSharedGetDate service(&subs);
    // A new Driver per script; the previous one is destroyed at the end of each pass, so only one
    // timer polls at a time.
    for (const char* script : {"12/25/2009{Esc}", "{F9}", "{Cancel}", "{Close}"}) {
        SCOPED_TRACE(script);
        Driver driver({keys(QString::fromLatin1(script))});
        EXPECT_TRUE(service.GetDate(QStringLiteral("x"), dateOf({2008, 3, 5}), kMonthFirst).IsZero());
    }
    // A final accept shows the same service still returns dates after four cancels.
    Driver accept({keys("12/25/2009{Enter}")});
    EXPECT_EQ(service.GetDate(QStringLiteral("x"), dateOf({2008, 3, 5}), kMonthFirst),
              dateOf({2009, 12, 25}));
}

// Typing 03/04/2029 means what the caller's dates would show as 03/04/2029.
TEST_F(DateEntryTest, ServiceAsksInTheCallersOrder)
{
    const struct
    {
        DateOrder order;
        const char* format;
        QDate expected;
    } cases[] = {
        {kMonthFirst, "MM/DD", {2029, 3, 4}},
        {kDayFirst, "DD/MM", {2029, 4, 3}},
    };
    cSharedDateSubs subs{QLocale(QStringLiteral("en_US"))};
    cSharedGetDate service(&subs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QString format;
        // Reads the format label during the showing, then types the same keys, so only the order
        // differs.
        Driver driver({[&](fSHAREDGetDate& f) {
            format = f.lblFormatString->text();
            keys("03/04/2029{Enter}")(f);
        }});
        EXPECT_EQ(service.GetDate(QStringLiteral("x"), dateOf({2008, 3, 5}), c.order), dateOf(c.expected));
        EXPECT_EQ(format, QString::fromLatin1(c.format));
    }
}

struct MonthCase
{
    const char* typed;
    QDate expected; // invalid: refused, then cancelled
};

TEST_F(DateEntryTest, InCurrentMonthRefusesOtherMonthsAndLaterDays)
{
    // The limit is the default, 15 March 2008: days 1 to 15 of that month are taken; the 16th,
    // February and March of another year are refused.
    const MonthCase cases[] = {
        {"03/15/2008", {2008, 3, 15}},
        {"03/01/2008", {2008, 3, 1}},
        {"03/16/2008", {}},
        {"02/28/2008", {}},
        {"03/10/2009", {}},
    };
    const QString refusal = QStringLiteral("The date must be in the current month (up to 15-Mar-2008)");
    for (const MonthCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Prompts are cleared per row, since the fixture's prompter is shared by all rows.
        prompter->Clear();
        cSharedDateSubs subs{QLocale(QStringLiteral("en_US"))};
        fSHAREDGetDate form(subs, kMonthFirst);
        // After a refusal the dialog is shown again; the second showing presses Esc, so a refused
        // row plays two showings and returns no date.
        Driver driver({keys(QString::fromLatin1(c.typed) + "{Enter}"), keys("{Esc}")});
        const OleDate result = form.GetDateInCurrentMonth(QStringLiteral("x"), dateOf({2008, 3, 15}));
        EXPECT_EQ(result, dateOf(c.expected));
        EXPECT_EQ(prompts(prompter.Recorder()), c.expected.isValid() ? QStringList() : QStringList{refusal});
        EXPECT_EQ(driver.showingsPlayed, c.expected.isValid() ? 1 : 2);
    }
}

TEST_F(DateEntryTest, InCurrentMonthShowsAgainWithTheFieldsAsLeft)
{
    cSharedDateSubs subs{QLocale(QStringLiteral("en_GB"))};
    fSHAREDGetDate form(subs, kDayFirst);
    QString secondShowing;
    // The second showing reads the fields first: day 20 and month 07 remain, so typing only a new
    // day fixes the date.
    Driver driver({keys("20{Enter}"), [&](fSHAREDGetDate& f) {
                       secondShowing = f.txtfield[0]->text() + '/' + f.txtfield[1]->text();
                       keys("09{Enter}")(f);
                   }});
    // Without a default, the limit is the date shown at opening: today, 14 July 2011.
    const OleDate result = form.GetDateInCurrentMonth(QStringLiteral("x"), OleDate());
    EXPECT_EQ(secondShowing, "20/07");
    EXPECT_EQ(prompts(prompter.Recorder()),
              QStringList{"The date must be in the current month (up to 14-Jul-2011)"});
    EXPECT_EQ(result, dateOf({2011, 7, 9}));
}

// The sanitizer run catches the focus handler running on a half-destroyed form.
TEST_F(DateEntryTest, AFormDestroyedWhileShownRunsNoHandlerOnTheWayOut)
{
    // Built with no arguments and shown without GetDate, so no Driver is needed.
    auto form = std::make_unique<fSHAREDGetDate>();
    form->show();
    QApplication::setActiveWindow(form.get());
    // Lets activation and focus events arrive before the focus is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form->txtfield[0]);
    // Destroys the form while it is shown and focused; afterwards nothing may keep the focus.
    form.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(DateEntryTest, Screenshot)
{
    cSharedDateSubs subs{QLocale(QStringLiteral("en_GB"))};
    fSHAREDGetDate form(subs, kDayFirst);
    QImage shot;
    // The picture is taken during the showing, while the dialog is on screen.
    Driver driver({[&](fSHAREDGetDate& f) { shot = f.grab().toImage(); }});
    form.GetDate(QStringLiteral("Enter start date for this event"), dateOf({2008, 3, 5}));
    ASSERT_FALSE(shot.isNull());
    // The grabbed image is in device pixels, so its size is the form's size times the pixel ratio.
    EXPECT_EQ(shot.size(), form.size() * form.devicePixelRatio());
    // Set ZOV_SCREENSHOT_DIR to refresh the picture in the documentation.
    const QString dir = qEnvironmentVariable("ZOV_SCREENSHOT_DIR");
    // Saved only when the variable is set, so ordinary runs write no file.
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("date-dialog.png"))));
    }
}
} // namespace
