/*
 * Drives the event add/edit dialog with synthetic keyboard and mouse input, then checks both the
 * controls it shows and the clsEvent record it writes. The EventDialogTest fixture sets the clock
 * to 09:00 on kToday and loads a settings file. Its Open builds a loaded dialog, Save clicks Save
 * and collects the prompts it raised, and Saved does both for a new event and returns the record.
 * Free helpers send key and mouse events so the boxes' input limits and validators apply as they
 * would for a user, and DriveDateDialog answers the modal date picker from a timer. The tests are
 * grouped by fixture alias into layout, tabs, checks, advice, limits, sharing and picker cases,
 * and many of them run tables of inputs and expected results.
 */
#include "../events/EventsTestBase.h"
#include "ScopedCLocale.h"
#include "editor/frmEvent.h"
#include "events/clsEvent.h"
#include "foundation/cSharedDateSubs.h"
#include "platform/RecordingPrompter.h"
#include "platform/ScriptedDialogService.h"
#include "ui_services/CommonControls.h"
#include "ui_services/fSHAREDGetDate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Counted here rather than through OleDate, whose epoch may not exist yet while the constants
// below are initialised.
OleDate D(int y, int m, int d)
{
    // QDate::daysTo gives a whole number of days from the OLE base day, so D(1899, 12, 31) is 1.0
    // and no result has a time part. Tests compare these values with saved start dates and with
    // the dates the picker offers.
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// Tuesday 15 April 2008.
const OleDate kToday = D(2008, 4, 15);

// Sends a press and release pair straight to the widget with sendEvent, so the widget handles them
// at once, with no need for focus or a shown window. `text` is the character the widget inserts;
// an empty text only triggers the key's own action, such as Return or Backspace.
void PressKey(QWidget* w, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Types as the keyboard does, so that the boxes' limits apply.
void TypeInto(QWidget* w, const QString& text)
{
    // Each character becomes one key event. A newline becomes Return with a carriage-return text,
    // which the description box turns into a line break. Other characters send their upper-case
    // code as the key when it is ASCII, and Key_unknown otherwise, with the original character as
    // text; for example 'a' sends key 65 with text "a".
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            PressKey(w, Qt::Key_Return, "\r");
        else
            PressKey(w, c.toUpper().unicode() < 128 ? c.toUpper().unicode() : int(Qt::Key_unknown),
                     QString(c));
    }
}

// Selects the whole text and types over it.
void Retype(QLineEdit* box, const QString& text)
{
    // With the whole text selected, the first typed key replaces it. For empty target text a
    // Backspace deletes the selection instead, because TypeInto would send no keys at all.
    box->selectAll();
    if (text.isEmpty())
        PressKey(box, Qt::Key_Backspace);
    else
        TypeInto(box, text);
}

void ClickLabel(QLabel* label)
{
    // Presses and releases the left button at (2, 2) inside the label. The release reports no
    // buttons held, as a real release does, so a label that acts on either press or release sees a
    // complete click.
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &release);
}

// Runs `drive` on the date dialog once it shows (it runs its own modal loop).
void DriveDateDialog(std::function<void(fSHAREDGetDate&)> drive)
{
    // The timer is parented to the application so it outlives this call. The caller then clicks,
    // which enters the date dialog's own modal loop, and the timer keeps ticking inside that loop
    // until it finds the dialog.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    // The tick count lives in a shared_ptr because the lambda captures by value and is not
    // mutable; this way every tick updates the same counter.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, drive, ticks] {
        // On each 5 ms tick, looks among the top-level widgets for a visible fSHAREDGetDate;
        // hidden instances left from earlier tests are ignored.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<fSHAREDGetDate*>(w); g && g->isVisible()) {
                // Stopping the timer before `drive` runs means it cannot fire again while `drive`
                // clicks buttons that spin the event loop. deleteLater frees the timer once
                // control returns to the loop.
                timer->stop();
                timer->deleteLater();
                drive(*g);
                // If `drive` did not close the dialog, rejecting it ends the modal loop so the
                // click returns and the test records a failure rather than hanging.
                if (g->isVisible()) {
                    ADD_FAILURE() << "the date dialog was left open";
                    g->reject();
                }
                return;
            }
        // 400 ticks of 5 ms give up after about two seconds, so a click that never opens the
        // dialog fails instead of leaving the timer running into later tests.
        if (++*ticks > 400) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the date dialog never showed";
        }
    });
    timer->start();
}

bool DayFirst(const fSHAREDGetDate& g)
{
    // The format label reads either DD/MM or MM/DD, as the picker test checks, so its first letter
    // tells whether txtfield[0] holds the day or the month.
    return g.lblFormatString->text().startsWith(QLatin1Char('D'));
}

OleDate ShownDate(const fSHAREDGetDate& g)
{
    // With DD/MM the day is in txtfield[0] and the month in txtfield[1]; with MM/DD they swap. The
    // year always comes from txtYear.
    const int day = g.txtfield[DayFirst(g) ? 0 : 1]->text().toInt();
    const int month = g.txtfield[DayFirst(g) ? 1 : 0]->text().toInt();
    return D(g.txtYear->text().toInt(), month, day);
}

void EnterDate(fSHAREDGetDate& g, OleDate date)
{
    const QDate d = date.ToQDate();
    // Pads day and month to two digits, so day 5 of month 3 becomes "05" and "03", each placed in
    // the box that DayFirst assigns to it.
    g.txtfield[DayFirst(g) ? 0 : 1]->setText(QString::number(d.day()).rightJustified(2, QLatin1Char('0')));
    g.txtfield[DayFirst(g) ? 1 : 0]->setText(QString::number(d.month()).rightJustified(2, QLatin1Char('0')));
    g.txtYear->setText(QString::number(d.year()));
}

QStringList Visible(const frmEvent& dialog, std::initializer_list<const QWidget*> widgets)
{
    // Returns the object names of those given widgets that would show if the dialog were shown, in
    // argument order. isVisibleTo works on a dialog that is not shown, so layout checks need not
    // open the window.
    QStringList names;
    for (const QWidget* w : widgets)
        if (w->isVisibleTo(&dialog))
            names << w->objectName();
    return names;
}

class EventDialogTest : public EventsTestBase
{
protected:
    void SetUp() override
    {
        // Sets the clock to 09:00 on kToday before any dialog is built. Defaults drawn from today
        // are therefore fixed: the new-event checks expect day of month 15 and month index 3.
        Clock::SetFakeNow(kToday.ToQDateTime().addSecs(9 * 3600));
        // Loads the default settings, which name only the owner. Tests that need networked mode or
        // a date style call Start again before they open a dialog, as the layout test's second,
        // networked dialog shows.
        Start();
    }

    // Settings as the settings file holds them.
    void Start(const QByteArray& settingsFile = "Owner,Alice\r\n") { LoadSettingsFile(settingsFile); }

    // A loaded dialog on a new event, or on the given event as the edit command opens it.
    std::unique_ptr<frmEvent> Open(std::shared_ptr<clsEvent> event = nullptr)
    {
        // Settings loaded by Start affect only dialogs built after the call; a dialog already open
        // keeps the layout it was built with.
        auto dialog = std::make_unique<frmEvent>(ctx);
        if (event) {
            // With a record supplied, Editing makes Load fill the controls from it. On save the
            // dialog writes into this same shared object, and tests read the result through their
            // own pointer.
            dialog->EventData = std::move(event);
            dialog->Editing = true;
        }
        // Load runs after EventData and Editing are set so it sees the record it is to show.
        dialog->Load();
        return dialog;
    }

    // Save as the user clicks it; the messages it showed.
    QStringList Save(frmEvent& dialog)
    {
        // Clearing first means the result lists only the prompts raised by this click, not any
        // raised while the dialog was opened or filled.
        prompts->Clear();
        // click() runs the Save handler synchronously. Messages go to the recording prompter
        // instead of a modal box, so the call returns with them in hand.
        dialog.cmdSave->click();
        QStringList shown;
        for (const auto& m : prompts->Messages())
            shown << m.prompt;
        return shown;
    }

    // The record a dialog saves after `fill`, with no message on the way.
    clsEvent Saved(const std::function<void(frmEvent&)>& fill)
    {
        auto dialog = Open();
        fill(*dialog);
        const QStringList messages = Save(*dialog);
        // A new dialog needs at least one weekday ticked or another tab filled in. Without one,
        // Save shows a message and this expectation fails, printing the messages joined by bars.
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        EXPECT_TRUE(dialog->SaveData);
        // Returns a copy of the record, so it stays valid after the dialog is destroyed at the end
        // of this function.
        return *dialog->EventData;
    }

    // Records every prompt for the life of the fixture. Save reads the prompt texts from it, and
    // the checks tests also read captions from it.
    ScopedPrompter prompts;
};

using EventDialogLayoutTest = EventDialogTest;
using EventDialogTabsTest = EventDialogTest;
using EventDialogChecksTest = EventDialogTest;
using EventDialogAdviceTest = EventDialogTest;
using EventDialogLimitsTest = EventDialogTest;
using EventDialogSharingTest = EventDialogTest;
using EventDialogPickersTest = EventDialogTest;

TEST_F(EventDialogLayoutTest, NewEventOpensOnDayOfWeekWithItsDefaults)
{
    auto dialog = Open();
    frmEvent& d = *dialog;

    EXPECT_EQ(d.windowTitle(), "Zov - Add/Edit event");
    // Recurrence types count from 0 while the tab strip counts from 1. Tab n shows fraEvent[n-1]
    // and saves RecurrenceType n-1, so a new event is on type 0 and tab 1.
    EXPECT_EQ(d.CurrentRecurrenceType(), 0);
    EXPECT_EQ(d.TabStrip1->SelectedTab(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.fraEvent[i]->isVisibleTo(&d), i == 0) << i;
    // The frame lies on the tab strip's pane, centred under it.
    EXPECT_EQ(d.fraEvent[0]->geometry().center().x(), d.TabStrip1->geometry().center().x());
    EXPECT_GT(d.fraEvent[0]->y(), d.TabStrip1->geometry().bottom());
    for (int day = 1; day <= 7; ++day)
        EXPECT_FALSE(d.chkDay[day]->isChecked()) << day;
    EXPECT_EQ(d.chkDay[1]->objectName(), "chkDay(1)");
    // There are 21 layer entries: index 0 is Shared and index 20 is All Categories. A new event
    // starts on index 1, which is saved as Layer 1.
    EXPECT_EQ(d.cmbLayers->count(), 21);
    EXPECT_EQ(d.cmbLayers->currentIndex(), 1);
    EXPECT_EQ(d.cmbLayers->itemText(0), "Shared");
    EXPECT_EQ(d.cmbLayers->itemText(20), "All Categories");
    EXPECT_TRUE(d.optRepeat->isChecked());
    EXPECT_EQ(d.txtDaysWarning->text(), "3");
    EXPECT_EQ(d.txtTime->text(), "HH:MM");
    EXPECT_EQ(d.txtMinutesWarning->text(), "30");
    // Index 3 is April, the month of kToday. Index 12, Every Month, is saved as MonthNumber 13, as
    // the tabs test checks.
    EXPECT_EQ(d.lstMonthNames->currentIndex(), 3);
    EXPECT_EQ(d.lstMonthNames->count(), 13);
    EXPECT_EQ(d.lstMonthNames->itemText(12), "Every Month");
    EXPECT_EQ(d.txtDayOfMonth->text(), "15");
    EXPECT_EQ(d.lstDayNumber->currentText(), "1st");
    EXPECT_EQ(d.lstDayName->currentText(), "Sunday");
    EXPECT_EQ(d.lstMonths->currentText(), "Every Month");
    EXPECT_EQ(d.lblMonthlyStartDate->text(), "MM/DD/YYYY");
    EXPECT_FALSE(d.chkMakeNoise->isChecked());
    EXPECT_TRUE(d.lblWavFile->text().isEmpty());

    // With no box ticked and single-user settings, only the sound picker button shows among these
    // dependent controls.
    EXPECT_EQ(Visible(d, {d.txtTime, d.txtMinutesWarning, d.lblEventTime, d.lblMinWarning, d.lblExecFile,
                          d.cmdPickFile, d.cmdPickWav, d.chkEmailTo, d.txtEmailAlert, d.FrameShared,
                          d.chkFrequency, d.txtFrequency, d.lblMinutes}),
              QStringList{"cmdPickWav"});
    // Enter in a text box must not press a button.
    for (QPushButton* button : d.findChildren<QPushButton*>()) {
        // Both flags must be off. A default or auto-default button would take Return from a line
        // edit and click Save or Abort.
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
}

TEST_F(EventDialogLayoutTest, KeyboardOrderAndFixedSizeOfTheDesign)
{
    auto dialog = Open();
    frmEvent& d = *dialog;
    // The intended Tab order. Only the listed widgets are compared, so other widgets may sit
    // between them in the chain.
    const QList<QWidget*> designed = {
        d.txtDesc,         d.optShowOnce,  d.optRepeat,     d.txtDaysWarning,   d.cmdAbort,
        d.cmdSave,         d.cmbLayers,    d.txtTime,       d.chkTimed,         d.txtMinutesWarning,
        d.cmdPickFile,     d.chkRunFile,   d.chkEmailTo,    d.txtEmailAlert,    d.cmdPickWav,
        d.chkMakeNoise,    d.chkShared,    d.lstUsers,      d.chkSpecificShare, d.TabStrip1,
        d.chkDay[1],       d.chkDay[7],    d.txtDayOfMonth, d.lstMonthNames,    d.txtMonthlyPeriod,
        d.txtWeeklyPeriod, d.lstDayNumber, d.lstDayName,    d.lstMonths,        d.txtDailyPeriod};
    QList<QWidget*> chain;
    QWidget* w = d.txtDesc;
    // Walks the focus chain from txtDesc, keeping the first visit of each listed widget. The
    // 200-step cap ends the loop if the chain cycles before it reaches them all.
    for (int step = 0; step < 200 && chain.size() < designed.size(); ++step, w = w->nextInFocusChain())
        if (designed.contains(w) && !chain.contains(w))
            chain << w;
    EXPECT_EQ(chain, designed);

    // The window keeps one size, whether the sharing frame shows or not.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    // Networked settings make the sharing frame show, and it must fit within the same fixed window
    // size.
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    auto networked = Open();
    EXPECT_EQ(networked->size(), d.size());
    EXPECT_TRUE(networked->FrameShared->isVisibleTo(networked.get()));
}

TEST_F(EventDialogLayoutTest, DependentControlsFollowTheirBoxes)
{
    auto dialog = Open();
    frmEvent& d = *dialog;
    // Ticking Timed shows its four time controls and ticking Run File shows the file label and
    // picker button. Clicking both again hides all six.
    d.chkTimed->click();
    EXPECT_EQ(Visible(d, {d.txtTime, d.txtMinutesWarning, d.lblEventTime, d.lblMinWarning}).size(), 4);
    d.chkRunFile->click();
    EXPECT_EQ(Visible(d, {d.lblExecFile, d.cmdPickFile}).size(), 2);
    d.chkTimed->click();
    d.chkRunFile->click();
    EXPECT_TRUE(Visible(d, {d.txtTime, d.txtMinutesWarning, d.lblEventTime, d.lblMinWarning, d.lblExecFile,
                            d.cmdPickFile})
                    .isEmpty());
}

TEST_F(EventDialogLayoutTest, TheDescriptionHasTheKeyboardWhenTheDialogOpens)
{
    // Users open the dialog and type the description straight away, for a new event and an edit.
    for (bool editing : {false, true}) {
        auto event = std::make_shared<clsEvent>();
        event->setDesc("Dentist");
        event->setWeekDays(4);
        auto dialog = editing ? Open(event) : Open();
        dialog->show();
        dialog->activateWindow();
        // Activation arrives through the event loop, so events are processed up to 20 times until
        // the dialog becomes the active window.
        for (int i = 0; i < 20 && QApplication::activeWindow() != dialog.get(); ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), dialog.get());
        // Focus must be on txtDesc both for a new event and after Load has filled the controls
        // from an existing record.
        EXPECT_EQ(QApplication::focusWidget(), dialog->txtDesc) << editing;
        dialog->hide();
    }
}

TEST_F(EventDialogLayoutTest, EnterInATextBoxLeavesTheDialogOpen)
{
    auto dialog = Open();
    dialog->show();
    dialog->txtDaysWarning->setFocus();
    // Both the main Return key and the keypad Enter key are sent. Neither may close the dialog,
    // save, or raise a prompt.
    PressKey(dialog->txtDaysWarning, Qt::Key_Return);
    PressKey(dialog->txtDaysWarning, Qt::Key_Enter);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->SaveData);
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(EventDialogLayoutTest, AbortAndTheCloseBoxEndWithoutSaving)
{
    for (bool viaCloseBox : {false, true}) {
        auto event = std::make_shared<clsEvent>();
        event->setDesc("Keep me");
        event->setWeekDays(4);
        auto dialog = Open(event);
        dialog->show();
        // The typed change stays in the dialog. The shared record must keep its old description
        // because nothing was saved, whether the dialog was left by Abort or by the close box.
        TypeInto(dialog->txtDesc, " changed");
        if (viaCloseBox)
            dialog->close();
        else
            dialog->cmdAbort->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->SaveData);
        EXPECT_EQ(event->Desc(), "Keep me");
    }
}

TEST_F(EventDialogTest, FridayAloneGivesTheDocumentedRecord)
{
    // Ticking day 5 alone sets bit 1 << 5, which is 32, in WeekDays. Every other field keeps the
    // new-event defaults, with StartDate today and Owner taken from the settings file.
    const clsEvent e = Saved([](frmEvent& d) { d.chkDay[5]->click(); });
    EXPECT_EQ(e.RecurrenceType(), 0);
    EXPECT_EQ(e.WeekDays(), 32);
    EXPECT_EQ(e.Desc(), "");
    EXPECT_EQ(e.DaysWarning(), 3);
    EXPECT_EQ(e.MinutesWarning(), 0);
    EXPECT_FALSE(e.AlarmSet());
    EXPECT_TRUE(e.Recurring());
    EXPECT_EQ(e.Layer(), 1);
    EXPECT_EQ(e.StartDate(), kToday);
    EXPECT_EQ(e.Owner(), "Alice");
    EXPECT_FALSE(e.PlayWav);
    EXPECT_FALSE(e.ExecFile);
    EXPECT_FALSE(e.SharedEvent);
}

TEST_F(EventDialogTest, NumberFieldsReadAPointUnderAGermanLocale)
{
    // Switches the C locale to one whose decimal mark is a comma, for the scope of this test only.
    const ScopedCLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Active()) << "de_DE.UTF-8 is missing: run scripts/setup.sh";
    const clsEvent e = Saved([](frmEvent& d) {
        d.chkDay[2]->click();
        Retype(d.txtDaysWarning, ".6"); // the box takes two characters
    });
    // ".6" rounds to 1, which shows the point was read as a decimal mark even under the German
    // locale.
    EXPECT_EQ(e.DaysWarning(), 1);
}

TEST_F(EventDialogTest, FieldsGoIntoTheRecordAndComeBack)
{
    // The sound file must exist, because Save replaces a sound file that is missing, as the picker
    // tests show.
    folder.write("ring.wav", "RIFF");
    folder.write("run.sh", "#!/bin/sh\n");
    const clsEvent e = Saved([&](frmEvent& d) {
        TypeInto(d.txtDesc, "Dentist\nbring card");
        d.optShowOnce->click();
        Retype(d.txtDaysWarning, "7");
        d.chkTimed->click();
        Retype(d.txtTime, "14:45");
        Retype(d.txtMinutesWarning, "15");
        d.chkMakeNoise->click();
        // The file labels are set directly, so no file dialog is needed here.
        d.lblWavFile->setText(folder.file("ring.wav"));
        d.chkRunFile->click();
        d.lblExecFile->setText(folder.file("run.sh"));
        d.cmbLayers->setCurrentIndex(7);
        d.chkDay[2]->click();
    });
    // Typed line breaks are stored as CRLF and shown again as LF when the record is loaded.
    EXPECT_EQ(e.Desc(), "Dentist\r\nbring card");
    EXPECT_FALSE(e.Recurring());
    EXPECT_EQ(e.DaysWarning(), 7);
    EXPECT_TRUE(e.AlarmSet());
    EXPECT_EQ(e.DueTime(), OleDate::TimeSerial(14, 45, 0));
    EXPECT_EQ(e.MinutesWarning(), 15);
    // The alarm time is the due time less the warning: 14:45 less 15 minutes gives 14:30.
    EXPECT_EQ(e.AlarmTime(), OleDate::TimeSerial(14, 30, 0));
    EXPECT_TRUE(e.PlayWav);
    EXPECT_EQ(e.WavFile(), folder.file("ring.wav"));
    EXPECT_TRUE(e.ExecFile);
    EXPECT_EQ(e.Filename(), folder.file("run.sh"));
    EXPECT_EQ(e.Layer(), 7);

    // Opening a copy of the saved record checks that Load restores what Save wrote.
    auto back = Open(std::make_shared<clsEvent>(e));
    frmEvent& d = *back;
    EXPECT_EQ(d.txtDesc->toPlainText(), "Dentist\nbring card");
    EXPECT_TRUE(d.optShowOnce->isChecked());
    EXPECT_EQ(d.txtDaysWarning->text(), "7");
    EXPECT_TRUE(d.chkTimed->isChecked());
    EXPECT_EQ(d.txtTime->text(), "14:45");
    EXPECT_EQ(d.txtMinutesWarning->text(), "15");
    // The advice label gives the alarm time in 12-hour form with am or pm.
    EXPECT_EQ(d.lblAlarmAdvice->text(), "(Alarm will sound at 2:30pm)");
    EXPECT_TRUE(d.chkMakeNoise->isChecked());
    EXPECT_EQ(d.lblWavFile->text(), folder.file("ring.wav"));
    EXPECT_TRUE(d.chkRunFile->isChecked());
    EXPECT_EQ(d.lblExecFile->text(), folder.file("run.sh"));
    EXPECT_TRUE(d.lblExecFile->isVisibleTo(&d));
    EXPECT_EQ(d.cmbLayers->currentIndex(), 7);
}

TEST_F(EventDialogTabsTest, EachTabGoesIntoTheRecordAndBack)
{
    // Start dates are written day first with DateStyle 1.
    Start("Owner,Alice\r\nDateStyle, 1 \r\n");
    // The separator comes from the date routines, so the expected text matches whatever separator
    // they use.
    const QString sep = DateSubs().DateSeparator();
    // With DateStyle 1 the start labels are written day first, so "05", then "03", then the year.
    const QString march5 = "05" + sep + "03" + sep + "2008";

    // Each case names a tab, fills its fields, then checks the saved record, the reloaded form,
    // and a second save.
    const struct
    {
        const char* name;
        int tab;
        std::function<void(frmEvent&)> fill;
        std::function<void(const clsEvent&)> record;
        std::function<void(const frmEvent&)> form;
    } cases[] = {
        {"day of week", 1,
         [](frmEvent& d) {
             // Days 1, 3 and 7 set bits 1 << 1, 1 << 3 and 1 << 7, which sum to 2 + 8 + 128 = 138.
             for (int day : {1, 3, 7})
                 d.chkDay[day]->click();
         },
         [](const clsEvent& e) { EXPECT_EQ(e.WeekDays(), 2 + 8 + 128); },
         [](const frmEvent& d) {
             for (int day = 1; day <= 7; ++day)
                 EXPECT_EQ(d.chkDay[day]->isChecked(), day == 1 || day == 3 || day == 7) << day;
         }},
        {"monthly, every month", 2,
         [](frmEvent& d) {
             Retype(d.txtDayOfMonth, "31");
             // Index 12, Every Month, is stored as 13. Other indices store one more than the
             // index, so February at index 1 stores 2.
             d.lstMonthNames->setCurrentIndex(12);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.DayOfMonth(), 31);
             EXPECT_EQ(e.MonthNumber(), 13);
         },
         [](const frmEvent& d) {
             EXPECT_EQ(d.txtDayOfMonth->text(), "31");
             EXPECT_EQ(d.lstMonthNames->currentIndex(), 12);
         }},
        {"monthly, February", 2,
         [](frmEvent& d) {
             // Day 29 with February is accepted and stored as typed.
             Retype(d.txtDayOfMonth, "29");
             d.lstMonthNames->setCurrentIndex(1);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.DayOfMonth(), 29);
             EXPECT_EQ(e.MonthNumber(), 2);
         },
         [](const frmEvent& d) { EXPECT_EQ(d.lstMonthNames->currentIndex(), 1); }},
        {"every x months", 3,
         [&](frmEvent& d) {
             Retype(d.txtMonthlyPeriod, "3");
             d.lblMonthlyStartDate->setText(march5);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Period(), 3);
             EXPECT_EQ(e.StartDate(), D(2008, 3, 5));
         },
         [&](const frmEvent& d) {
             // All three "every" frames show the start and the period, whichever was chosen.
             for (const QLabel* l : {d.lblMonthlyStartDate, d.lblWeeklyStartDate, d.lblDailyStartDate})
                 EXPECT_EQ(l->text(), march5);
             for (const QLineEdit* b : {d.txtMonthlyPeriod, d.txtWeeklyPeriod, d.txtDailyPeriod})
                 EXPECT_EQ(b->text(), "3");
         }},
        {"weekly", 4,
         [&](frmEvent& d) {
             Retype(d.txtWeeklyPeriod, "2");
             d.lblWeeklyStartDate->setText(march5);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Period(), 2);
             EXPECT_EQ(e.StartDate(), D(2008, 3, 5));
         },
         [&](const frmEvent& d) { EXPECT_EQ(d.lblWeeklyStartDate->text(), march5); }},
        {"last Thursday of every month", 5,
         [](frmEvent& d) {
             // lstDayNumber index 4 is Last, stored as 5. lstDayName index n stores n + 1, so
             // index 4, Thursday, stores 5. lstMonths index 0 is Every Month and stores 0.
             d.lstDayNumber->setCurrentIndex(4);
             d.lstDayName->setCurrentIndex(4);
             d.lstMonths->setCurrentIndex(0);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Daynumber(), 5);
             EXPECT_EQ(e.DayOfWeek(), 5);
             EXPECT_EQ(e.MonthNumber(), 0);
         },
         [](const frmEvent& d) {
             EXPECT_EQ(d.lstDayNumber->currentText(), "Last");
             EXPECT_EQ(d.lstDayName->currentText(), "Thursday");
             EXPECT_EQ(d.lstMonths->currentText(), "Every Month");
         }},
        {"2nd Tuesday in November", 5,
         [](frmEvent& d) {
             // lstMonths starts with Every Month, so index 11 is November and stores 11. In
             // lstMonthNames, which has no leading entry, November would be index 10.
             d.lstDayNumber->setCurrentIndex(1);
             d.lstDayName->setCurrentIndex(2);
             d.lstMonths->setCurrentIndex(11);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Daynumber(), 2);
             EXPECT_EQ(e.DayOfWeek(), 3);
             EXPECT_EQ(e.MonthNumber(), 11);
         },
         [](const frmEvent& d) { EXPECT_EQ(d.lstMonths->currentText(), "November"); }},
        {"every x days", 6,
         [&](frmEvent& d) {
             Retype(d.txtDailyPeriod, "10");
             d.lblDailyStartDate->setText(march5);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Period(), 10);
             EXPECT_EQ(e.StartDate(), D(2008, 3, 5));
         },
         [&](const frmEvent& d) { EXPECT_EQ(d.txtDailyPeriod->text(), "10"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const clsEvent e = Saved([&](frmEvent& d) {
            // Selecting tab n must show frame n-1 before its fields are filled in.
            d.TabStrip1->setSelectedTab(c.tab);
            EXPECT_TRUE(d.fraEvent[c.tab - 1]->isVisibleTo(&d));
            c.fill(d);
        });
        EXPECT_EQ(e.RecurrenceType(), c.tab - 1);
        c.record(e);

        auto back = Open(std::make_shared<clsEvent>(e));
        // The reloaded dialog must return to the saved tab and show only that tab's frame.
        EXPECT_EQ(back->TabStrip1->SelectedTab(), c.tab);
        EXPECT_EQ(back->CurrentRecurrenceType(), c.tab - 1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(back->fraEvent[i]->isVisibleTo(back.get()), i == c.tab - 1) << i;
        c.form(*back);
        // Saving again changes nothing.
        const QStringList messages = Save(*back);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        EXPECT_EQ(back->EventData->RecurrenceType(), c.tab - 1);
        // Running the record check again on the dialog's own EventData shows that the second save
        // wrote the same values.
        c.record(*back->EventData);
    }
}

TEST_F(EventDialogTabsTest, SwitchingTabsKeepsWhatWasTypedAndSavesTheLastTab)
{
    const clsEvent e = Saved([](frmEvent& d) {
        d.TabStrip1->setSelectedTab(2);
        Retype(d.txtDayOfMonth, "12");
        d.TabStrip1->setSelectedTab(4);
        Retype(d.txtWeeklyPeriod, "5");
        // MM/DD/YYYY is the default month-first pattern, the same one the new dialog shows as its
        // placeholder.
        d.lblWeeklyStartDate->setText(DateSubs().FormatPattern(D(2008, 5, 1), "MM/DD/YYYY"));
        d.TabStrip1->setSelectedTab(2);
        EXPECT_EQ(d.txtDayOfMonth->text(), "12");
        d.TabStrip1->setSelectedTab(4);
        EXPECT_EQ(d.txtWeeklyPeriod->text(), "5");
    });
    // Only the tab selected last is saved: its period and start date go in, and the day of month
    // typed on tab 2 stays 0.
    EXPECT_EQ(e.RecurrenceType(), rtEveryXWeeks);
    EXPECT_EQ(e.Period(), 5);
    EXPECT_EQ(e.StartDate(), D(2008, 5, 1));
    EXPECT_EQ(e.DayOfMonth(), 0);
}

TEST_F(EventDialogTabsTest, StoredValuesThatNameNoListEntryAreSkipped)
{
    auto event = std::make_shared<clsEvent>();
    event->setRecurrenceType(rtDayXOfMonth);
    event->setDaynumber(9);
    event->setDayOfWeek(3);
    event->setMonthNumber(4);
    event->setLayer(40);
    // Daynumber 9 and Layer 40 name no list entry. Load skips each such value and still applies
    // the values that follow it.
    auto dialog = Open(event);
    EXPECT_EQ(dialog->CurrentRecurrenceType(), rtDayXOfMonth);
    EXPECT_EQ(dialog->lstDayNumber->currentText(), "1st");
    // The values after the one that failed still come in.
    EXPECT_EQ(dialog->lstDayName->currentText(), "Tuesday");
    EXPECT_EQ(dialog->lstMonths->currentText(), "April");
    EXPECT_EQ(dialog->cmbLayers->currentIndex(), 1);
    // The skipped values leave pending entries in the log.
    EXPECT_GT(log.PendingActions(), 0);
}

TEST_F(EventDialogChecksTest, TimeAndWarningChecksInTheirOrder)
{
    const QString timeMessage = "Please specify a time in the range of 00:00 to 23:59";
    const QString maxWarning = "Maximum warning is 60 minutes";
    const QString alarmDay = "The alarm (event time less the warning) must fall on the day of the event. "
                             "Please change the time or the warning";
    // Each row gives the Timed box, the time and warning texts, the one expected message, and the
    // due and alarm minute of day. A minute of -1 means the row has no minutes to check.
    const struct
    {
        bool alarm;
        const char* time;
        const char* warning;
        QString message; // empty: saved
        int dueMinute;
        int alarmMinute;
    } cases[] = {
        {false, "HH:MM", "30", {}, -1, -1},
        {true, "HH:MM", "30", "Time field HH:MM is not valid, please correct", -1, -1},
        {true, "09;30", "30", {}, 9 * 60 + 30, 9 * 60},
        {true, "9;30", "30", timeMessage, -1, -1},
        {false, "9:30", "30", timeMessage, -1, -1},
        {false, "25:00", "30", timeMessage, -1, -1},
        {true, "12:60", "30", timeMessage, -1, -1},
        {true, "12-30", "30", timeMessage, -1, -1},
        {true, "00:00", "0", {}, 0, 0},
        {true, "23:59", "60", {}, 23 * 60 + 59, 22 * 60 + 59},
        {true, "14:45", "61", maxWarning, -1, -1},
        {false, "14:45", "99", maxWarning, -1, -1},
        {true, "14:45", "-5", {}, 14 * 60 + 45, 14 * 60 + 50},
        {true, "14:45", "", {}, 14 * 60 + 45, 14 * 60 + 45},
        {true, "14:45", "x", "Time field 14:45 is not valid, please correct", -1, -1},
        {true, "00:10", "30", alarmDay, -1, -1},
        {true, "23:58", "-5", alarmDay, -1, -1},
    };
    // The time box is checked even with Timed unticked, unless it still holds the HH:MM
    // placeholder. For 23:59 with a warning of 60 the alarm is 1439 - 60 = 1379, that is 22:59. A
    // warning of -5 moves the alarm 5 minutes later, and an empty warning counts as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + c.warning + (c.alarm ? " alarm" : ""));
        auto dialog = Open();
        frmEvent& d = *dialog;
        d.chkDay[1]->click();
        if (c.alarm)
            d.chkTimed->click();
        Retype(d.txtTime, c.time);
        Retype(d.txtMinutesWarning, c.warning);
        const QStringList messages = Save(d);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
            EXPECT_TRUE(d.SaveData);
        } else {
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_FALSE(d.SaveData);
            // Every refusal in this table uses the same caption.
            EXPECT_EQ(prompts->Messages().front().caption, "Zov2");
        }
        if (c.dueMinute >= 0) {
            EXPECT_EQ(d.EventData->DueTime().MinuteOfDay(), c.dueMinute);
            EXPECT_EQ(d.EventData->AlarmTime().MinuteOfDay(), c.alarmMinute);
            // DayNumber 0 means the due time carries no date part, only a time of day.
            EXPECT_EQ(d.EventData->DueTime().DayNumber(), 0);
        }
    }
}

TEST_F(EventDialogChecksTest, TheTimeBoxIsTidiedAndAnEmptyWarningBecomesZero)
{
    auto dialog = Open();
    frmEvent& d = *dialog;
    d.chkDay[1]->click();
    d.chkTimed->click();
    Retype(d.txtTime, "09;30");
    d.txtMinutesWarning->clear();
    // A blank days warning is saved as 0, and the box is rewritten to show that 0.
    Retype(d.txtDaysWarning, " ");
    EXPECT_TRUE(Save(d).isEmpty());
    // The semicolon accepted in 09;30 is rewritten as a colon in the box itself.
    EXPECT_EQ(d.txtTime->text(), "09:30");
    EXPECT_EQ(d.txtMinutesWarning->text(), "0");
    EXPECT_EQ(d.txtDaysWarning->text(), "0");
    EXPECT_EQ(d.EventData->DaysWarning(), 0);
}

TEST_F(EventDialogChecksTest, NumberRules)
{
    const QString general = "An error occurred.  Please check the data fields.";
    // Numbers round to the nearest integer, with halves going to even: 15.5 gives 16 and 14.5
    // gives 14. An exponent and a plus sign are accepted, and 40000 gives the general error
    // instead of a range message.
    const struct
    {
        int tab;
        const char* text;
        int value;       // when saved
        QString message; // empty: saved
    } cases[] = {
        {2, " 15 ", 15, {}},
        {2, "15.5", 16, {}},
        {2, "14.5", 14, {}},
        {2, "1e1", 10, {}},
        {2, "+3", 3, {}},
        {2, "40000", 0, general},
        {2, "abc", 0, "Please enter a valid day of the month"},
        {2, "", 0, "Please enter a valid day of the month"},
        {2, "0", 0, "Please enter a day of the month from 1 to 31"},
        {2, "32", 0, "Please enter a day of the month from 1 to 31"},
        {6, " 15 ", 15, {}},
        {6, "15.5", 16, {}},
        {6, "1e1", 10, {}},
        {6, "40000", 0, general},
        {6, "2 weeks", 0, "Please enter a number in the repeat box"},
        {6, "0", 0, "Please enter a number of 1 or more in the repeat box"},
        {6, "-2", 0, "Please enter a number of 1 or more in the repeat box"},
        {6, "0.4", 0, "Please enter a number of 1 or more in the repeat box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tab == 2 ? "day of month " : "repeat ") + "'" + c.text + "'");
        auto dialog = Open();
        frmEvent& d = *dialog;
        d.TabStrip1->setSelectedTab(c.tab);
        if (c.tab == 6) {
            Retype(d.txtDailyPeriod, c.text);
            // The every-x-days tab also needs a start date, so one is supplied, leaving the period
            // as the only field under test.
            d.lblDailyStartDate->setText(DateSubs().FormatPattern(kToday, "MM/DD/YYYY"));
        } else {
            Retype(d.txtDayOfMonth, c.text);
        }
        const QStringList messages = Save(d);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
            EXPECT_EQ(c.tab == 6 ? d.EventData->Period() : d.EventData->DayOfMonth(), c.value);
        } else {
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_FALSE(d.SaveData);
        }
    }
}

TEST_F(EventDialogChecksTest, ValuesThatCanGiveNoDateAreRefused)
{
    auto dialog = Open();
    // A new dialog with no weekday ticked is refused before anything else is checked.
    EXPECT_EQ(Save(*dialog), QStringList{"Please tick at least one day of the week"});
    EXPECT_FALSE(dialog->SaveData);

    // The every-x-days tab refuses the placeholder start date and also a day that its month does
    // not have.
    dialog->TabStrip1->setSelectedTab(6);
    Retype(dialog->txtDailyPeriod, "3");
    EXPECT_EQ(Save(*dialog), QStringList{"Please enter a valid starting date"});
    dialog->lblDailyStartDate->setText("02/30/2008");
    EXPECT_EQ(Save(*dialog), QStringList{"Please enter a valid starting date"});
}

TEST_F(EventDialogChecksTest, DaysWarningThatIsNoNumber)
{
    for (bool alarm : {true, false}) {
        auto dialog = Open();
        dialog->chkDay[1]->click();
        if (alarm) {
            dialog->chkTimed->click();
            Retype(dialog->txtTime, "08:00");
        }
        Retype(dialog->txtDaysWarning, "x");
        const QStringList messages = Save(*dialog);
        ASSERT_EQ(messages.size(), 1);
        // With Timed ticked, a bad days warning is reported as an invalid time field; with Timed
        // unticked, Save shows the standard type-mismatch description.
        if (alarm)
            EXPECT_EQ(messages[0], "Time field 08:00 is not valid, please correct");
        else
            EXPECT_EQ(messages[0], RuntimeError::StandardDescription(rterr::TypeMismatch));
    }
}

TEST_F(EventDialogChecksTest, RunFileTickedWithoutAFileIsRefused)
{
    auto dialog = Open();
    dialog->chkDay[1]->click();
    dialog->chkRunFile->click();
    EXPECT_EQ(Save(*dialog), QStringList{"Please choose the file to run, or untick Run File"});
    EXPECT_FALSE(dialog->SaveData);
    // Unticking Run File lets the same dialog save, with ExecFile false.
    dialog->chkRunFile->click();
    EXPECT_TRUE(Save(*dialog).isEmpty());
    EXPECT_FALSE(dialog->EventData->ExecFile);
}

// Characters the event file cannot hold are named when the user saves, and nothing is stored
// changed; names of files cannot carry the file's own marks.
TEST_F(EventDialogChecksTest, TextsTheEventFileCannotHoldAreRefused)
{
    auto event = std::make_shared<clsEvent>();
    event->setDesc("Trip");
    event->setWeekDays(2);
    auto dialog = Open(event);
    // The new description holds characters the event file cannot store, so the message quotes
    // them.
    dialog->txtDesc->setPlainText(QString::fromUtf8("Trip to \u65E5\u672C"));
    QStringList messages = Save(*dialog);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QString::fromUtf8("The description contains characters that cannot be stored: \"\u65E5\u672C\"")))
        << messages[0].toStdString();
    EXPECT_FALSE(dialog->SaveData);
    // The record keeps its old description, so a refused save writes nothing into it.
    EXPECT_EQ(event->Desc(), "Trip");

    dialog->txtDesc->setPlainText("Trip to Tokyo");
    dialog->chkRunFile->click();
    // The path to run contains < and >, which Save refuses before anything reaches the record.
    dialog->lblExecFile->setText("/tmp/a</Filename><ExecFile>-1</ExecFile>");
    messages = Save(*dialog);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The file to run cannot contain \"<\" or \">\""))
        << messages[0].toStdString();
    EXPECT_FALSE(event->ExecFile);

    // The sound file exists, so the refusal comes from the brackets in its name and not from the
    // missing-file replacement.
    folder.write("ring<1>.wav", "RIFF");
    // Run File is unticked so that only the sound-file check can fail.
    dialog->chkRunFile->click();
    dialog->chkMakeNoise->click();
    dialog->lblWavFile->setText(folder.file("ring<1>.wav"));
    messages = Save(*dialog);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The sound file cannot contain")) << messages[0].toStdString();
    EXPECT_EQ(event->Desc(), "Trip");
}

TEST_F(EventDialogChecksTest, AFailedCheckLeavesTheDialogOpenWithTheInput)
{
    auto dialog = Open();
    dialog->show();
    TypeInto(dialog->txtDesc, "Half done");
    Retype(dialog->txtTime, "99:99");
    // The one message leaves the dialog shown, with both the typed description and the bad time
    // kept for correction.
    EXPECT_EQ(Save(*dialog).size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->txtDesc->toPlainText(), "Half done");
    EXPECT_EQ(dialog->txtTime->text(), "99:99");
}

TEST_F(EventDialogAdviceTest, AdviceTexts)
{
    // Each row shows the advice label after typing, with no save. An empty advice means the label
    // is cleared.
    const struct
    {
        bool alarm;
        const char* time;
        const char* warning;
        const char* advice;
    } cases[] = {
        {true, "14:45", "30", "(Alarm will sound at 2:15pm)"},
        // Save refuses an alarm off the event's day; the advice says where it would fall.
        {true, "00:10", "30", "(Alarm falls the day before)"},
        {true, "23:58", "-5", "(Alarm falls the day after)"},
        {true, "00:30", "30", "(Alarm will sound at 12:00am)"},
        {true, "12:00", "0", "(Alarm will sound at 12:00pm)"},
        {true, "00:30", "0", "(Alarm will sound at 12:30am)"},
        {true, "09:05", "", "(Alarm will sound at 9:05am)"},
        {true, "09:05", "ab", "(Alarm will sound at 9:05am)"},
        {true, "14:45", "-5", "(Alarm will sound at 2:50pm)"},
        {true, "HH:MM", "30", ""},
        {true, "09:3", "30", ""},
        {true, "24:00", "30", ""},
        {false, "14:45", "30", ""},
    };
    // 00:30 less 30 gives 00:00, which is shown as 12:00am, and 12:00 with no warning shows
    // 12:00pm. A warning that is empty or not a number counts as 0. An incomplete time, an
    // out-of-range time, or Timed unticked leaves the label empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " / " + c.warning);
        auto dialog = Open();
        if (c.alarm)
            dialog->chkTimed->click();
        Retype(dialog->txtTime, c.time);
        Retype(dialog->txtMinutesWarning, c.warning);
        EXPECT_EQ(dialog->lblAlarmAdvice->text(), c.advice);
    }
}

TEST_F(EventDialogAdviceTest, UntickingTheAlarmClearsTheAdvice)
{
    auto dialog = Open();
    dialog->chkTimed->click();
    Retype(dialog->txtTime, "07:00");
    EXPECT_EQ(dialog->lblAlarmAdvice->text(), "(Alarm will sound at 6:30am)");
    dialog->chkTimed->click();
    EXPECT_EQ(dialog->lblAlarmAdvice->text(), "");
}

TEST_F(EventDialogLimitsTest, LimitsStopTypingButStoredValuesComeBackWhole)
{
    auto typed = Open();
    // The days box stops at two characters, the time box at five, and the description at 200.
    Retype(typed->txtDaysWarning, "123");
    EXPECT_EQ(typed->txtDaysWarning->text(), "12");
    Retype(typed->txtTime, "12:345");
    EXPECT_EQ(typed->txtTime->text(), "12:34");
    TypeInto(typed->txtDesc, QString(205, 'x'));
    EXPECT_EQ(typed->txtDesc->toPlainText().size(), 200);

    auto event = std::make_shared<clsEvent>();
    const QString longDesc = QString(250, 'd');
    event->setDesc(longDesc);
    event->setDaysWarning(365);
    event->setWeekDays(2);
    event->setAlarmSet(true);
    event->setDueTime(OleDate::TimeSerial(10, 0, 0));
    event->setMinutesWarning(-30);
    // Loaded values longer than those limits are shown whole.
    auto stored = Open(event);
    EXPECT_EQ(stored->txtDesc->toPlainText(), longDesc);
    EXPECT_EQ(stored->txtDaysWarning->text(), "365");
    EXPECT_EQ(stored->txtMinutesWarning->text(), "-30");
    // Typing adds nothing beyond the stored length, but shortening works.
    TypeInto(stored->txtDesc, "more");
    EXPECT_EQ(stored->txtDesc->toPlainText(), longDesc);
    // end(false) puts the cursor at the end without selecting, so Backspace removes the last digit
    // and 365 becomes 36.
    stored->txtDaysWarning->end(false);
    PressKey(stored->txtDaysWarning, Qt::Key_Backspace);
    EXPECT_EQ(stored->txtDaysWarning->text(), "36");
    // At 36 the box is at its two-character limit again, so typing 9 adds nothing.
    TypeInto(stored->txtDaysWarning, "9");
    EXPECT_EQ(stored->txtDaysWarning->text(), "36");

    // Save stores the shortened days warning and keeps the long description and the negative
    // minutes warning as they were loaded.
    EXPECT_TRUE(Save(*stored).isEmpty());
    EXPECT_EQ(event->Desc(), longDesc);
    EXPECT_EQ(event->DaysWarning(), 36);
    EXPECT_EQ(event->MinutesWarning(), -30);
}

TEST_F(EventDialogSharingTest, SingleUserModeHidesTheSharingFrameAndKeepsTheMarks)
{
    // With the default single-user settings the sharing frame stays hidden, and ticking Shared
    // does not reveal the specific-share box.
    auto dialog = Open();
    EXPECT_FALSE(dialog->FrameShared->isVisibleTo(dialog.get()));
    dialog->chkShared->click();
    EXPECT_FALSE(dialog->chkSpecificShare->isVisibleTo(dialog.get()));

    // An event shared with chosen users keeps them: there is no user list to choose from.
    auto event = std::make_shared<clsEvent>();
    event->SharedEvent = true;
    event->ShareWithSpecific = true;
    event->setShareNames("Bob\r\nCarol\r\n");
    event->setWeekDays(2);
    event->setLayer(3);
    // Load ticks both boxes from the record, and Save writes them back with the share names
    // unchanged, even though no users are listed.
    auto stored = Open(event);
    EXPECT_TRUE(stored->chkShared->isChecked());
    EXPECT_TRUE(stored->chkSpecificShare->isChecked());
    EXPECT_TRUE(Save(*stored).isEmpty());
    EXPECT_TRUE(event->SharedEvent);
    EXPECT_TRUE(event->ShareWithSpecific);
    EXPECT_EQ(event->ShareNames(), "Bob\r\nCarol\r\n");
}

TEST_F(EventDialogSharingTest, CategorySharedOpensAsASharedEventOfCategoryOne)
{
    auto event = std::make_shared<clsEvent>();
    event->setLayer(0);
    event->setWeekDays(2);
    // Layer 0 is the Shared entry. Load shows it as a shared event on entry 1, and Save writes
    // SharedEvent with Layer 1.
    auto dialog = Open(event);
    EXPECT_TRUE(dialog->chkShared->isChecked());
    EXPECT_EQ(dialog->cmbLayers->currentIndex(), 1);
    EXPECT_TRUE(Save(*dialog).isEmpty());
    EXPECT_TRUE(event->SharedEvent);
    EXPECT_EQ(event->Layer(), 1);
}

TEST_F(EventDialogSharingTest, NetworkedModeOffersTheOtherUsers)
{
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    // The user file lists one name per line. The blank line, the owner's own name and the entry
    // with a slash are dropped, which leaves three users in file order.
    folder.write("ZovShared.ini", "Bob\r\n\r\nAlice\r\nCarol\r\nbad/id\r\nDave");
    auto dialog = Open();
    frmEvent& d = *dialog;
    EXPECT_TRUE(d.FrameShared->isVisibleTo(&d));
    QStringList users;
    for (int i = 0; i < d.lstUsers->count(); ++i)
        users << d.lstUsers->item(i)->text();
    EXPECT_EQ(users, (QStringList{"Bob", "Carol", "Dave"}));

    // The sharing options appear in steps: Shared reveals the specific-share box, that box reveals
    // the user list, and unticking Shared unticks and hides both.
    EXPECT_TRUE(Visible(d, {d.chkSpecificShare, d.lstUsers}).isEmpty());
    d.chkShared->click();
    EXPECT_EQ(Visible(d, {d.chkSpecificShare, d.lstUsers}), QStringList{"chkSpecificShare"});
    d.chkSpecificShare->click();
    EXPECT_EQ(Visible(d, {d.chkSpecificShare, d.lstUsers}), (QStringList{"chkSpecificShare", "lstUsers"}));
    d.chkShared->click();
    EXPECT_FALSE(d.chkSpecificShare->isChecked());
    EXPECT_TRUE(Visible(d, {d.chkSpecificShare, d.lstUsers}).isEmpty());

    d.chkShared->click();
    d.chkSpecificShare->click();
    // The items are selected out of order, but ShareNames follows list order, with each name
    // ending in CRLF.
    d.lstUsers->item(2)->setSelected(true);
    d.lstUsers->item(0)->setSelected(true);
    d.chkDay[1]->click();
    EXPECT_TRUE(Save(d).isEmpty());
    EXPECT_TRUE(d.EventData->SharedEvent);
    EXPECT_TRUE(d.EventData->ShareWithSpecific);
    EXPECT_EQ(d.EventData->ShareNames(), "Bob\r\nDave\r\n");
}

TEST_F(EventDialogSharingTest, SharingBoxesToRecordInBothModes)
{
    const struct
    {
        bool networked;
        bool shared;
        bool specific;
        bool sharedEvent;
        bool withSpecific;
        const char* names;
    } cases[] = {
        {true, false, false, false, false, ""},      {true, true, false, true, false, ""},
        {true, true, true, true, true, "Carol\r\n"}, {false, false, false, false, false, ""},
        {false, true, false, true, false, ""},
    };
    // Start runs for each row, so each row has its own mode. Item 1 is the second name in the user
    // file. In single-user mode, ticking Shared still saves SharedEvent.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.networked ? "networked" : "single") + (c.shared ? " shared" : "") +
                     (c.specific ? " specific" : ""));
        Start(c.networked ? "Owner,Alice\r\nNetworked,-1 \r\n" : "Owner,Alice\r\n");
        folder.write("ZovShared.ini", "Bob\r\nCarol\r\n");
        auto dialog = Open();
        dialog->chkDay[1]->click();
        if (c.shared)
            dialog->chkShared->click();
        if (c.specific) {
            dialog->chkSpecificShare->click();
            dialog->lstUsers->item(1)->setSelected(true);
        }
        EXPECT_TRUE(Save(*dialog).isEmpty());
        EXPECT_EQ(dialog->EventData->SharedEvent, c.sharedEvent);
        EXPECT_EQ(dialog->EventData->ShareWithSpecific, c.withSpecific);
        EXPECT_EQ(dialog->EventData->ShareNames(), c.names);
    }
}

TEST_F(EventDialogSharingTest, StoredShareNamesSelectExactMatchesOnly)
{
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    folder.write("ZovShared.ini", "Bob\r\nCarol\r\nDave\r\n");
    auto event = std::make_shared<clsEvent>();
    event->SharedEvent = true;
    event->ShareWithSpecific = true;
    // Matching is exact and case-sensitive, so a name that differs only in case is not selected
    // and a name missing from the user file is ignored.
    event->setShareNames("carol\r\nDave\r\nZed\r\n");
    event->setWeekDays(2);
    auto dialog = Open(event);
    QStringList selected;
    for (auto* item : dialog->lstUsers->selectedItems())
        selected << item->text();
    EXPECT_EQ(selected, QStringList{"Dave"});
    // A stored specific share opens with the user list already showing.
    EXPECT_EQ(Visible(*dialog, {dialog->chkSpecificShare, dialog->lstUsers}),
              (QStringList{"chkSpecificShare", "lstUsers"}));
}

TEST_F(EventDialogSharingTest, AMissingUserListLeavesTheListEmpty)
{
    Start("Owner,Alice\r\nNetworked,-1 \r\n");
    auto dialog = Open();
    // Without a user file the list is empty, but the frame still shows in networked mode.
    EXPECT_EQ(dialog->lstUsers->count(), 0);
    EXPECT_TRUE(dialog->FrameShared->isVisibleTo(dialog.get()));
}

TEST_F(EventDialogSharingTest, PickShareFormShowsOnlyTheSharingChoice)
{
    for (bool networked : {false, true}) {
        SCOPED_TRACE(networked ? "networked" : "single");
        Start(networked ? "Owner,Alice\r\nNetworked,-1 \r\n" : "Owner,Alice\r\n");
        folder.write("ZovShared.ini", "Bob\r\nCarol\r\n");
        auto event = std::make_shared<clsEvent>();
        event->SharedEvent = true;
        event->ShareWithSpecific = true;
        event->setShareNames("Bob\r\n");
        event->setWeekDays(2);
        // Built by hand rather than through Open, so ConvertToPickShareMode runs on a dialog on
        // which Load was never called.
        auto dialog = std::make_unique<frmEvent>(ctx);
        dialog->EventData = event;
        dialog->Editing = true;
        dialog->ConvertToPickShareMode();
        frmEvent& d = *dialog;

        QStringList shown;
        // Collects the named child widgets that would be visible, skipping Qt's internal qt_
        // children, so only the dialog's own controls are compared.
        for (QWidget* w : d.findChildren<QWidget*>())
            if (w->isVisibleTo(&d) && !w->objectName().isEmpty() && w->parentWidget() != nullptr &&
                !w->objectName().startsWith("qt_"))
                shown << w->objectName();
        QStringList expected{"FrameShared", "chkShared", "cmdAbort", "cmdSave"};
        if (networked)
            expected << "chkSpecificShare"
                     << "lstUsers";
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);

        // The frame stands as far below the top as the buttons stand below the frame.
        EXPECT_GT(d.FrameShared->y(), 0);
        EXPECT_LT(d.FrameShared->y(), 10);
        // QRect::bottom is top + height - 1, so the buttons' top at bottom + 1 + frame top leaves
        // a gap below the frame equal to the frame's distance from the top.
        EXPECT_EQ(d.cmdAbort->y(), d.FrameShared->geometry().bottom() + 1 + d.FrameShared->y());
        EXPECT_EQ(d.cmdSave->y(), d.cmdAbort->y());
        // The window ends below the buttons by less than 30 pixels.
        EXPECT_GT(d.height(), d.cmdSave->geometry().bottom());
        EXPECT_LT(d.height(), d.cmdSave->geometry().bottom() + 30);

        // Save keeps the hidden fields, which hold the event's own values.
        d.chkShared->click();
        EXPECT_TRUE(Save(d).isEmpty());
        // Unticking Shared is saved, while the weekdays, whose controls are hidden, keep the
        // record's value of 2.
        EXPECT_FALSE(event->SharedEvent);
        EXPECT_EQ(event->WeekDays(), 2);
    }
}

TEST_F(EventDialogPickersTest, SoundPicker)
{
    folder.write("alarm.wav", "RIFF");
    folder.write("bell.wav", "RIFF");
    // Answers file dialogs from a queue and records each request, so the pickers run without a
    // real dialog.
    ScopedDialogs dialogs;
    auto dialog = Open();
    frmEvent& d = *dialog;

    // A picked file shows and ticks the box.
    dialogs->QueueFiles({folder.file("bell.wav")});
    d.cmdPickWav->click();
    EXPECT_TRUE(d.chkMakeNoise->isChecked());
    EXPECT_EQ(d.lblWavFile->text(), folder.file("bell.wav"));
    ASSERT_EQ(dialogs->RequestsOf<DialogService::FileRequest>().size(), 1u);
    // The sound picker asks with no file filter.
    EXPECT_TRUE(dialogs->RequestsOf<DialogService::FileRequest>()[0].filters.isEmpty());

    // A cancel, or a file that is gone, shows the default alarm sound.
    d.cmdPickWav->click();
    EXPECT_EQ(d.lblWavFile->text(), folder.file("alarm.wav"));
    dialogs->QueueFiles({folder.file("gone.wav")});
    d.cmdPickWav->click();
    EXPECT_EQ(d.lblWavFile->text(), folder.file("alarm.wav"));

    // The picker opens in the folder of the file shown.
    EXPECT_EQ(dialogs->RequestsOf<DialogService::FileRequest>().back().folder,
              folder.path().endsWith('/') ? folder.path() : folder.path() + "/");

    // Unticking the sound box clears the label, and the saved record has no sound.
    d.chkMakeNoise->click();
    EXPECT_EQ(d.lblWavFile->text(), "");
    d.chkDay[1]->click();
    EXPECT_TRUE(Save(d).isEmpty());
    EXPECT_FALSE(d.EventData->PlayWav);
    EXPECT_EQ(d.EventData->WavFile(), "");
}

TEST_F(EventDialogPickersTest, TickingSoundShowsTheEventsSoundOrTheDefault)
{
    folder.write("alarm.wav", "RIFF");
    auto dialog = Open();
    dialog->chkMakeNoise->click();
    EXPECT_EQ(dialog->lblWavFile->text(), folder.file("alarm.wav"));
    // The default is stored as the setting only when the setting named a missing file.
    EXPECT_EQ(CStr(settings.sGet("WavFile")), "");

    auto event = std::make_shared<clsEvent>();
    // The event's own sound path does not exist. It is shown when the box is ticked and replaced
    // by the default when the record is saved.
    event->setWavFile("/somewhere/own.wav");
    event->setWeekDays(2);
    auto stored = Open(event);
    stored->chkMakeNoise->click();
    EXPECT_EQ(stored->lblWavFile->text(), "/somewhere/own.wav");
    // A sound file that is gone is replaced by the default when saved.
    EXPECT_TRUE(Save(*stored).isEmpty());
    EXPECT_EQ(event->WavFile(), folder.file("alarm.wav"));
}

TEST_F(EventDialogPickersTest, RunFilePicker)
{
    ScopedDialogs dialogs;
    auto dialog = Open();
    dialog->chkRunFile->click();
    dialogs->QueueFiles({"/usr/bin/true"});
    dialog->cmdPickFile->click();
    EXPECT_EQ(dialog->lblExecFile->text(), "/usr/bin/true");
    // A second pick with nothing queued clears the label, and that request opens in the folder of
    // the file shown before it.
    dialog->cmdPickFile->click();
    EXPECT_EQ(dialog->lblExecFile->text(), "");
    const auto requests = dialogs->RequestsOf<DialogService::FileRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].folder, "/usr/bin/");
}

TEST_F(EventDialogPickersTest, StartDateComesFromTheDateDialogInTheDatePattern)
{
    const QString sep = DateSubs().DateSeparator();
    for (int style : {1, 0}) {
        SCOPED_TRACE(style);
        // DateStyle 1 gives day-first labels and DateStyle 2 month-first ones; loop value 0 stands
        // for DateStyle 2.
        Start(style == 1 ? "Owner,Alice\r\nDateStyle, 1 \r\n" : "Owner,Alice\r\nDateStyle, 2 \r\n");
        auto dialog = Open();
        frmEvent& d = *dialog;
        const QString placeholder = style == 1 ? "DD/MM/YYYY" : "MM/DD/YYYY";
        EXPECT_EQ(d.lblMonthlyStartDate->text(), placeholder);
        EXPECT_EQ(d.lblWeeklyStartDate->text(), placeholder);
        EXPECT_EQ(d.lblDailyStartDate->text(), placeholder);
        d.TabStrip1->setSelectedTab(6);

        // The placeholder opens the dialog on today; a cancel leaves the placeholder.
        OleDate offered;
        QString title;
        // The driver must be armed before the click, because ClickLabel blocks in the date
        // dialog's modal loop until the driver closes it.
        DriveDateDialog([&](fSHAREDGetDate& g) {
            offered = ShownDate(g);
            title = g.windowTitle();
            g.cmdAbort->click();
        });
        ClickLabel(d.lblDailyStartDate);
        EXPECT_EQ(offered, kToday);
        EXPECT_EQ(title, "Enter start date for this event");
        EXPECT_EQ(d.lblDailyStartDate->text(), placeholder);

        // The dialog asks in the labels' order: what is typed first is shown first.
        QString format;
        DriveDateDialog([&](fSHAREDGetDate& g) {
            format = g.lblFormatString->text();
            // The same typed texts give different dates in each style, and the label shows them
            // back in the order they were typed.
            g.txtfield[0]->setText("03");
            g.txtfield[1]->setText("04");
            g.txtYear->setText("2029");
            g.cmdAccept->click();
        });
        ClickLabel(d.lblDailyStartDate);
        EXPECT_EQ(format, style == 1 ? "DD/MM" : "MM/DD");
        EXPECT_EQ(d.lblDailyStartDate->text(), "03" + sep + "04" + sep + "2029");

        DriveDateDialog([&](fSHAREDGetDate& g) {
            EnterDate(g, D(2008, 3, 5));
            g.cmdAccept->click();
        });
        ClickLabel(d.lblDailyStartDate);
        EXPECT_EQ(d.lblDailyStartDate->text(),
                  style == 1 ? "05" + sep + "03" + sep + "2008" : "03" + sep + "05" + sep + "2008");

        // A date shown is the dialog's default the next time.
        DriveDateDialog([&](fSHAREDGetDate& g) {
            offered = ShownDate(g);
            g.cmdAbort->click();
        });
        ClickLabel(d.lblDailyStartDate);
        EXPECT_EQ(offered, D(2008, 3, 5));

        // The daily period box was never typed into, so the period of 2 is the value it held when
        // the dialog was loaded.
        EXPECT_TRUE(Save(d).isEmpty());
        EXPECT_EQ(d.EventData->StartDate(), D(2008, 3, 5));
        EXPECT_EQ(d.EventData->Period(), 2);
    }
}

// Pictures of the dialog for the documentation: ZOV_SCREENSHOT_DIR=docs/images.
TEST_F(EventDialogTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("ZOV_SCREENSHOT_DIR");
    // Skips the test unless the variable names a folder, and the pictures are written into that
    // folder.
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZOV_SCREENSHOT_DIR to write the pictures";
    Start("Owner,Alice\r\nNetworked,-1 \r\nDateStyle, 1 \r\n");
    folder.write("ZovShared.ini", "Alice\r\nBob\r\nCarol\r\nDave\r\n");
    auto event = std::make_shared<clsEvent>();
    event->setDesc("Team meeting in room 4");
    // Days 1 and 4 give bits 2 + 16.
    event->setWeekDays(2 + 16);
    event->setRecurring(true);
    event->setDaysWarning(3);
    event->setLayer(1);
    event->setAlarmSet(true);
    event->setDueTime(OleDate::TimeSerial(14, 45, 0));
    event->setMinutesWarning(30);
    event->ExecFile = true;
    event->setFilename("/home/alice/bin/backup-laptop.sh");
    event->PlayWav = true;
    event->setWavFile("/home/alice/Sounds/chime.wav");
    event->SharedEvent = true;
    event->ShareWithSpecific = true;
    event->setShareNames("Bob\r\n");

    auto dialog = Open(event);
    // The start labels show kToday day first, to match DateStyle 1.
    for (QLabel* start : {dialog->lblMonthlyStartDate, dialog->lblWeeklyStartDate, dialog->lblDailyStartDate})
        start->setText(DateSubs().FormatPattern(kToday, "DD/MM/YYYY"));
    dialog->show();
    const char* tabs[] = {"day-of-week", "monthly",        "every-x-months",
                          "weekly",      "day-x-of-month", "every-x-days"};
    for (int tab = 1; tab <= 6; ++tab) {
        dialog->TabStrip1->setSelectedTab(tab);
        // Processing events lets the newly shown frame lay out and paint before the window is
        // grabbed.
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog->grab().save(
            QDir(dir).filePath(QStringLiteral("event-dialog-%1.png").arg(tabs[tab - 1]))));
    }

    // A second dialog in pick-share mode provides the sharing picture.
    auto share = std::make_unique<frmEvent>(ctx);
    share->EventData = event;
    share->Editing = true;
    share->ConvertToPickShareMode();
    share->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(share->grab().save(QDir(dir).filePath("event-dialog-share-with.png")));
}

} // namespace
