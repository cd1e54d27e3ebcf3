/*
 * Tests the prompting layer from three sides: the recording prompter that tests install to script
 * answers and capture requests, the scoped installers and report holds that route
 * Prompter::Instance() to it, and the Qt prompter whose real message and input boxes are driven by
 * a timer that acts on whatever modal dialog is open. Tests that show real boxes rely on the box's
 * own exec() loop to fire DialogAnswerer's timer, so the answerer has to exist before the prompt
 * call. Unattended mode is switched on for one scope through UnattendedScope, which collects the
 * lines that prompts log instead of showing boxes.
 */
#include "platform/Prompter.h"
#include "MainWindowStates.h"
#include "platform/DialogOwner.h"
#include "platform/HeldReports.h"
#include "platform/QtPrompter.h"
#include "platform/RecordingPrompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;
using Result = Prompter::Result;

namespace {

// Acts on the next modal dialog as soon as the prompter has it open (its exec() runs the event
// loop that drives the timer). A dialog the action failed to close is rejected after a while so a
// broken prompter fails the test instead of hanging it.
class DialogAnswerer
{
public:
    // Polling starts at once every 10 ms, but the timer only fires while an event loop runs, which
    // here is the dialog's own exec(), so the action lands on the dialog the prompter opened.
    explicit DialogAnswerer(std::function<void(QWidget*)> action) : action_(std::move(action))
    {
        // The timer itself is the context object, so the connection ends with the answerer and
        // tick() is never called on a destroyed object.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
        timer_.start(10);
    }
    // True once a modal widget has been seen and handed to the action, whether or not the action
    // closed it.
    bool Acted() const { return acted_ != nullptr; }

private:
    // The first modal widget seen gets the action once; later ticks only watch that same widget
    // and, if it is still the modal one more than 3000 ms after the action, record a failure and
    // reject it so exec() returns. A different modal widget seen after the first is ignored.
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (!acted_) {
            // Stored before the action runs, so a tick from an event loop that the action itself
            // spins (processEvents) finds acted_ set and does not act twice.
            acted_ = modal;
            sinceAction_.start();
            action_(modal);
        } else if (modal == acted_ && sinceAction_.elapsed() > 3000) {
            ADD_FAILURE() << "the dialog stayed open after the answer";
            // Only a dialog can be ended with done(); another kind of modal widget is left open.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
        }
    }

    std::function<void(QWidget*)> action_;
    QTimer timer_;
    // The widget handed to the action; only compared by address afterwards, never dereferenced.
    QWidget* acted_ = nullptr;
    // Started just before the action; measures how long that same widget stays modal.
    QElapsedTimer sinceAction_;
};

// Delivers a key press synchronously to the widget itself, with no release event and no need for
// it to hold keyboard focus.
void pressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// The user's click into a box, after which its keys answer it (a box may come while the user
// works in another program).
void clickInto(QWidget* widget)
{
    // A left-button press at local point (2, 2), with the matching global position worked out from
    // where the widget sits on screen; only the press is sent, no release.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &click);
}

// Traces show the underlying integer of the button set.
QString describe(Buttons buttons)
{
    return QString::number(static_cast<int>(buttons));
}

// Nobody is there to answer for one scope; the lines the prompts leave are kept.
class UnattendedScope
{
public:
    // Each line a prompt logs while unattended is appended to lines; the lambda captures this, so
    // the scope must outlive every prompt made within it.
    UnattendedScope()
    {
        Prompter::SetUnattended(true, [this](const QString& line) { lines.append(line); });
    }
    // Switching back sends prompts to the prompter again and, as the unattended test checks,
    // resets UnattendedAnswers() to 0.
    ~UnattendedScope() { Prompter::SetUnattended(false); }
    // A copy would be a second scope switching unattended mode off on destruction while the
    // logging lambda still points at the original.
    UnattendedScope(const UnattendedScope&) = delete;
    UnattendedScope& operator=(const UnattendedScope&) = delete;

    QStringList lines;
};

} // namespace

// A null and an empty caption are both replaced by the program's title in what the recorder
// captures, for message and input boxes alike, while a given caption passes through unchanged.
TEST(Prompter, EmptyCaptionBecomesProgramTitle)
{
    const struct
    {
        QString caption;
        QString expected;
    } cases[] = {{QString(), QStringLiteral("Zov2")},
                 {QStringLiteral(""), QStringLiteral("Zov2")},
                 {QStringLiteral("Delete event"), QStringLiteral("Delete event")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // A fresh recorder each case, so index 0 is that case's own request.
        RecordingPrompter prompter;
        prompter.MsgBox(QStringLiteral("Sure?"), Buttons::YesNo, Icon::Question, c.caption);
        prompter.InputBox(QStringLiteral("Name:"), c.caption, QStringLiteral("old"));

        ASSERT_EQ(prompter.Messages().size(), 1u);
        const Prompter::MessageRequest& message = prompter.Messages()[0];
        EXPECT_EQ(message.prompt, QStringLiteral("Sure?"));
        EXPECT_EQ(message.buttons, Buttons::YesNo);
        EXPECT_EQ(message.icon, Icon::Question);
        EXPECT_EQ(message.caption, c.expected);

        ASSERT_EQ(prompter.Inputs().size(), 1u);
        const Prompter::InputRequest& input = prompter.Inputs()[0];
        EXPECT_EQ(input.prompt, QStringLiteral("Name:"));
        EXPECT_EQ(input.caption, c.expected);
        EXPECT_EQ(input.defaultText, QStringLiteral("old"));
    }
}

// With nothing queued, a message box gets the first button of its set, the same value FirstButton
// gives, and an input box gets nullopt as if cancelled.
TEST(RecordingPrompter, AnswersFirstButtonWhenNothingIsQueued)
{
    const struct
    {
        Buttons buttons;
        Result expected;
    } cases[] = {{Buttons::OK, Result::OK},
                 {Buttons::OKCancel, Result::OK},
                 {Buttons::YesNo, Result::Yes},
                 {Buttons::YesNoCancel, Result::Yes},
                 {Buttons::RetryCancel, Result::Retry},
                 {Buttons::AbortRetryIgnore, Result::Abort}};
    // One recorder serves every case; fallback answers never run out, so earlier calls cannot
    // change later ones.
    RecordingPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.buttons).toStdString());
        EXPECT_EQ(prompter.MsgBox(QStringLiteral("?"), c.buttons), c.expected);
        EXPECT_EQ(Prompter::FirstButton(c.buttons), c.expected);
    }
    EXPECT_EQ(prompter.InputBox(QStringLiteral("?")), std::nullopt);
}

// Message answers and input answers sit in separate queues, each used in its own order whatever
// the other does. A queued empty string stays a present, empty answer, unlike a queued nullopt;
// once a queue is empty the fallbacks apply again.
TEST(RecordingPrompter, AnswersFromQueuesInOrderThenFallsBack)
{
    RecordingPrompter prompter;
    prompter.QueueAnswer(Result::No);
    prompter.QueueAnswer(Result::Cancel);
    prompter.QueueInput(QStringLiteral("typed"));
    prompter.QueueInput(QStringLiteral(""));
    prompter.QueueInput(std::nullopt);
    EXPECT_EQ(prompter.PendingAnswers(), 2);
    EXPECT_EQ(prompter.PendingInputs(), 3);

    EXPECT_EQ(prompter.MsgBox(QStringLiteral("1"), Buttons::YesNo), Result::No);
    EXPECT_EQ(prompter.InputBox(QStringLiteral("a")), QStringLiteral("typed"));
    const std::optional<QString> empty = prompter.InputBox(QStringLiteral("b"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(prompter.MsgBox(QStringLiteral("2"), Buttons::YesNoCancel), Result::Cancel);
    EXPECT_EQ(prompter.InputBox(QStringLiteral("c")), std::nullopt);
    EXPECT_EQ(prompter.PendingAnswers(), 0);
    EXPECT_EQ(prompter.PendingInputs(), 0);

    // Both queues are empty now: RetryCancel falls back to Retry, and the input box returns
    // nullopt even though it was given a default text.
    EXPECT_EQ(prompter.MsgBox(QStringLiteral("3"), Buttons::RetryCancel), Result::Retry);
    EXPECT_EQ(prompter.InputBox(QStringLiteral("d"), {}, QStringLiteral("default")), std::nullopt);
}

// Requests() keeps messages and inputs in one list of variants in call order, while Messages()
// holds only the message boxes; Clear() empties both and also drops queued answers.
TEST(RecordingPrompter, KeepsMessagesAndInputsInTheirOrder)
{
    RecordingPrompter prompter;
    prompter.MsgBox(QStringLiteral("first"));
    prompter.InputBox(QStringLiteral("second"));
    prompter.MsgBox(QStringLiteral("third"), Buttons::OKCancel, Icon::Critical);

    const auto& requests = prompter.Requests();
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<Prompter::MessageRequest>(requests[0]));
    EXPECT_EQ(std::get<Prompter::MessageRequest>(requests[0]).prompt, QStringLiteral("first"));
    ASSERT_TRUE(std::holds_alternative<Prompter::InputRequest>(requests[1]));
    EXPECT_EQ(std::get<Prompter::InputRequest>(requests[1]).prompt, QStringLiteral("second"));
    ASSERT_TRUE(std::holds_alternative<Prompter::MessageRequest>(requests[2]));
    EXPECT_EQ(std::get<Prompter::MessageRequest>(requests[2]).icon, Icon::Critical);

    ASSERT_EQ(prompter.Messages().size(), 2u);
    EXPECT_EQ(prompter.Messages()[1].prompt, QStringLiteral("third"));

    prompter.QueueAnswer(Result::Cancel);
    prompter.Clear();
    EXPECT_TRUE(prompter.Requests().empty());
    EXPECT_TRUE(prompter.Messages().empty());
    EXPECT_EQ(prompter.PendingAnswers(), 0);
}

// Scoped prompters stack: each makes its own recorder the instance and on destruction brings back
// what was installed before it, ending with none installed, when Instance() falls back to a
// QtPrompter.
TEST(ScopedPrompter, InstallsRecorderAndRestoresThePreviousOne)
{
    EXPECT_EQ(Prompter::Installed(), nullptr);
    EXPECT_NE(dynamic_cast<QtPrompter*>(&Prompter::Instance()), nullptr);
    {
        ScopedPrompter outer;
        EXPECT_EQ(&Prompter::Instance(), &outer.Recorder());
        {
            ScopedPrompter inner;
            inner->QueueAnswer(Result::No);
            // The prompt goes through Instance() rather than the recorder, to show that the inner
            // scope is what is installed.
            EXPECT_EQ(Prompter::Instance().MsgBox(QStringLiteral("inner"), Buttons::YesNo), Result::No);
            EXPECT_EQ(inner->Messages().size(), 1u);
        }
        EXPECT_EQ(&Prompter::Instance(), &outer.Recorder());
        Prompter::Instance().MsgBox(QStringLiteral("outer"));
        ASSERT_EQ(outer->Messages().size(), 1u);
        EXPECT_EQ(outer->Messages()[0].prompt, QStringLiteral("outer"));
    }
    EXPECT_EQ(Prompter::Installed(), nullptr);
    EXPECT_NE(dynamic_cast<QtPrompter*>(&Prompter::Instance()), nullptr);
}

// Inside a HeldReports scope, a box that only reports, with OK alone, is answered OK at once
// without reaching the prompter, while a question with a choice is asked straight away. Nested
// holds keep collecting until the outermost one ends; then the held messages reach the prompter as
// Reports in the order they were made, with the program's title filled in for an empty caption.
TEST(HeldReports, MessagesThatOnlyReportWaitForTheEndAndThenWaitForNobody)
{
    ScopedPrompter user;
    // The single queued answer is what the one question takes.
    user->QueueAnswer(Result::No);
    {
        HeldReports outer;
        EXPECT_EQ(Prompter::Instance().MsgBox(QStringLiteral("first"), Buttons::OK, Icon::Exclamation),
                  Result::OK);
        // A question cannot wait: it is asked at once.
        EXPECT_EQ(Prompter::Instance().MsgBox(QStringLiteral("Sure?"), Buttons::YesNo), Result::No);
        {
            HeldReports inner;
            Prompter::Instance().MsgBox(QStringLiteral("second"), Buttons::OK, Icon::None,
                                        QStringLiteral("Cap"));
            EXPECT_EQ(user->MessageTexts(), QStringList{QStringLiteral("Sure?")});
        }
        Prompter::Instance().Report(QStringLiteral("third"));
        EXPECT_EQ(user->MessageTexts(), QStringList{QStringLiteral("Sure?")}) << "held until the end";
    }
    // The holds leave the installed recorder in place.
    EXPECT_EQ(&Prompter::Instance(), &user.Recorder());
    ASSERT_EQ(user->Reports().size(), 3u);
    EXPECT_EQ(user->Reports()[0].prompt, QStringLiteral("first"));
    EXPECT_EQ(user->Reports()[0].icon, Icon::Exclamation);
    EXPECT_EQ(user->Reports()[1].prompt, QStringLiteral("second"));
    EXPECT_EQ(user->Reports()[1].caption, QStringLiteral("Cap"));
    EXPECT_EQ(user->Reports()[2].prompt, QStringLiteral("third"));
    EXPECT_EQ(user->Reports()[2].caption, QStringLiteral("Zov2"));
}

// In unattended mode both the installed recorder and a separately made QtPrompter skip the box,
// log one line of caption and prompt, with CRLF turned into one space, and return the answer that
// closing the box would give.
TEST(Prompter, WithNobodyToAnswerEachPromptIsLoggedAndGetsTheAnswerThatClosesIt)
{
    ScopedPrompter installed;
    // Made outside the installer and called directly, not through Instance().
    QtPrompter own;
    // The program's own prompter shows no box either; one that opened would be a failure.
    DialogAnswerer noBox([](QWidget* widget) {
        ADD_FAILURE() << "a box was shown";
        qobject_cast<QDialog*>(widget)->reject();
    });
    const struct
    {
        Buttons buttons;
        Result answer;
        const char* named;
    } cases[] = {
        {Buttons::OK, Result::OK, "OK"},
        {Buttons::OKCancel, Result::Cancel, "Cancel"},
        {Buttons::YesNo, Result::No, "No"},
        {Buttons::YesNoCancel, Result::Cancel, "Cancel"},
        {Buttons::RetryCancel, Result::Cancel, "Cancel"},
        {Buttons::AbortRetryIgnore, Result::Abort, "Abort"},
    };
    {
        UnattendedScope unattended;
        for (const auto& c : cases) {
            SCOPED_TRACE(describe(c.buttons).toStdString());
            // What Escape or closing the window yields: OK for OK alone, Cancel wherever a Cancel
            // button exists, No for YesNo and Abort for AbortRetryIgnore.
            EXPECT_EQ(Prompter::CloseAnswer(c.buttons), c.answer);
            const QString line =
                QStringLiteral(
                    "Zov2: Out of space on drive X: Please clear some. [nobody to answer; answered %1]")
                    .arg(QLatin1String(c.named));
            // The same prompt goes to the installed instance and to the QtPrompter made here, and
            // each must log the same line.
            for (Prompter* prompter : {&Prompter::Instance(), static_cast<Prompter*>(&own)}) {
                EXPECT_EQ(prompter->MsgBox(QStringLiteral("Out of space on drive X:\r\nPlease clear some."),
                                           c.buttons),
                          c.answer);
                EXPECT_EQ(unattended.lines.last(), line);
            }
        }
        EXPECT_EQ(Prompter::Instance().InputBox(QStringLiteral("Name?"), QStringLiteral("Ask"),
                                                QStringLiteral("Bob")),
                  std::nullopt);
        EXPECT_EQ(unattended.lines.last(), QStringLiteral("Ask: Name? [nobody to answer; answered Cancel]"));
        own.Report(QStringLiteral("Backup failed"), Icon::Exclamation);
        EXPECT_EQ(unattended.lines.last(),
                  QStringLiteral("Zov2: Backup failed [nobody to answer; answered OK]"));
        // 6 button sets times 2 prompters make 12, plus the input box and the report, giving 14
        // unattended answers.
        EXPECT_EQ(Prompter::UnattendedAnswers(), 14);
        // Unattended answers bypass even an installed recorder, which records nothing.
        EXPECT_TRUE(installed->Requests().empty());
        EXPECT_TRUE(installed->Reports().empty());
        EXPECT_FALSE(noBox.Acted());
    }
    // Switched off, prompts reach the prompter again.
    Prompter::Instance().MsgBox(QStringLiteral("Back"));
    EXPECT_EQ(installed->MessageTexts(), QStringList{QStringLiteral("Back")});
    EXPECT_EQ(Prompter::UnattendedAnswers(), 0);
}

// ReleaseAll, for a program ending while holds are open, passes every held report on at once,
// innermost hold first, and empties the holds, so ending them afterwards passes nothing on a
// second time.
TEST(HeldReports, WhatTheHoldsKeepIsPassedOnAtOnceWhenTheProgramEndsWithinThem)
{
    ScopedPrompter user;
    {
        HeldReports outer;
        Prompter::Instance().MsgBox(QStringLiteral("outer report"));
        {
            HeldReports inner;
            Prompter::Instance().Report(QStringLiteral("inner report"));
            // Switched on only after the reports are held, so the release is what writes the two
            // lines.
            UnattendedScope unattended;
            HeldReports::ReleaseAll();
            EXPECT_EQ(unattended.lines,
                      QStringList({QStringLiteral("Zov2: inner report [nobody to answer; answered OK]"),
                                   QStringLiteral("Zov2: outer report [nobody to answer; answered OK]")}));
        }
    }
    EXPECT_TRUE(user->Reports().empty()) << "nothing is reported twice";
    EXPECT_EQ(&Prompter::Instance(), &user.Recorder());
}

TEST(QtPrompter, AReportIsAWindowOfItsOwnModalToNothing)
{
    QWidget owner;
    // An active window is on screen, to show that the report does not take it as its parent.
    owner.show();
    owner.activateWindow();
    QCoreApplication::processEvents();
    QtPrompter prompter;
    prompter.Report(QStringLiteral("<i>Kept</i>\r\nas it is"), Icon::Exclamation);

    QMessageBox* box = nullptr;
    // Report returns no handle to its box, so the box is found among the visible top-level message
    // boxes.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr) << "shown, and the call returned";
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Zov2"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("<i>Kept</i>\nas it is"));
    // The guard becomes null once the box is deleted.
    const QPointer<QMessageBox> guard(box);
    box->button(QMessageBox::Ok)->click();
    // Closing schedules the deletion as a posted event, so those events are delivered here before
    // the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "OK closes and releases it";
}

// The box's properties are read inside the answerer while it is open, then No is clicked: the
// title falls back to the program's, markup shows as plain text with CRLF as LF, Exclamation
// becomes QMessageBox::Warning, YesNoCancel shows exactly those three buttons and the default is
// the first one, Yes.
TEST(QtPrompter, ShowsCaptionPlainTextIconAndButtons)
{
    // Each captured value starts where the checks reject it, so a box that was never read fails.
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    DialogAnswerer answerer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        format = box->textFormat();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        defaultButton = box->standardButton(box->defaultButton());
        box->button(QMessageBox::No)->click();
    });

    QtPrompter prompter;
    const Result answer = prompter.MsgBox(QStringLiteral("<b>Not bold</b>\r\nsecond line"),
                                          Buttons::YesNoCancel, Icon::Exclamation);

    ASSERT_TRUE(answerer.Acted());
    EXPECT_EQ(answer, Result::No);
    EXPECT_EQ(title, QStringLiteral("Zov2"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, QStringLiteral("<b>Not bold</b>\nsecond line"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(defaultButton, QMessageBox::Yes);
}

// Counts the times the window system tells a window that a modal dialog blocks it.
class BlockWatch : public QObject
{
public:
    // Counts WindowBlocked events the watched window receives.
    int blocked = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            ++blocked;
        // The event is passed on; the filter only counts.
        return QObject::eventFilter(watched, event);
    }
};

// A question belongs to the main window while it is on screen and to none while it is hidden; a
// pop-up that happens to be the active window never owns it and stays usable meanwhile.
TEST(QtPrompter, AQuestionBelongsToTheMainWindowAndNeverBlocksAPopUp)
{
    // ArrangeMainWindow puts the main window into each state; only Shown expects it as the owner
    // of the question.
    const struct
    {
        MainState main;
        bool ownedByMain;
    } cases[] = {{MainState::Shown, true},
                 {MainState::Hidden, false},
                 {MainState::Minimised, false},
                 {MainState::NotNamed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.main));
        QWidget main;
        QWidget popUp;
        ArrangeMainWindow(main, c.main);
        // The pop-up is activated last so that it, not the main window, is the active window when
        // the question comes.
        popUp.show();
        popUp.activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &popUp);
        BlockWatch watch;
        popUp.installEventFilter(&watch);

        Qt::WindowModality modality = Qt::NonModal;
        // Starts as the pop-up, and popUpBlocked at -1, so a box that is never seen fails both
        // checks.
        QWidget* parent = &popUp;
        int popUpBlocked = -1;
        DialogAnswerer answerer([&](QWidget* widget) {
            modality = widget->windowModality();
            parent = widget->parentWidget();
            // Lets WindowBlocked events reach the pop-up before the count is read.
            QCoreApplication::processEvents();
            popUpBlocked = watch.blocked;
            qobject_cast<QMessageBox*>(widget)->button(QMessageBox::Yes)->click();
        });
        QtPrompter prompter;
        EXPECT_EQ(prompter.MsgBox(QStringLiteral("An update is available."), Buttons::YesNo), Result::Yes);
        // Clears whatever main window the arrangement may have registered, since main is destroyed
        // at the end of the iteration.
        DialogOwner::SetMainWindow(nullptr);

        ASSERT_TRUE(answerer.Acted());
        EXPECT_EQ(parent, c.ownedByMain ? &main : nullptr);
        // Window-modal to the main window is allowed; application-modal would block the pop-up.
        EXPECT_NE(modality, Qt::ApplicationModal);
        EXPECT_EQ(popUpBlocked, 0) << "the pop-up stays usable while the question waits";
    }
}

// Each way of closing a box maps to a Result: a click gives its button, Enter gives the default
// first button, and Escape or closing the window gives the set's close answer. Keys are sent only
// after clickInto, since a box waits for a click before its keys answer it.
TEST(QtPrompter, MapsTheClosingOfTheBoxToAnAnswer)
{
    enum class Action { Click, Enter, Escape, Close };
    const struct
    {
        Buttons buttons;
        Action action;
        // Used only for Action::Click; the other cases leave it as {}, which is NoButton.
        QMessageBox::StandardButton click;
        Result expected;
    } cases[] = {
        {Buttons::OK, Action::Click, QMessageBox::Ok, Result::OK},
        {Buttons::OK, Action::Escape, {}, Result::OK},
        {Buttons::OKCancel, Action::Click, QMessageBox::Cancel, Result::Cancel},
        {Buttons::OKCancel, Action::Close, {}, Result::Cancel},
        {Buttons::YesNo, Action::Click, QMessageBox::No, Result::No},
        {Buttons::YesNo, Action::Enter, {}, Result::Yes},
        {Buttons::YesNo, Action::Escape, {}, Result::No},
        {Buttons::YesNoCancel, Action::Click, QMessageBox::Yes, Result::Yes},
        {Buttons::YesNoCancel, Action::Escape, {}, Result::Cancel},
        {Buttons::RetryCancel, Action::Click, QMessageBox::Retry, Result::Retry},
        {Buttons::RetryCancel, Action::Close, {}, Result::Cancel},
        {Buttons::AbortRetryIgnore, Action::Click, QMessageBox::Ignore, Result::Ignore},
        {Buttons::AbortRetryIgnore, Action::Escape, {}, Result::Abort},
    };
    QtPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("buttons %1, action %2")
                         .arg(describe(c.buttons))
                         .arg(static_cast<int>(c.action))
                         .toStdString());
        // A new answerer per case; it captures c by reference, which stays valid for the whole
        // MsgBox call.
        DialogAnswerer answerer([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            switch (c.action) {
            case Action::Click:
                box->button(c.click)->click();
                break;
            case Action::Enter:
                clickInto(box);
                pressKey(box, Qt::Key_Return);
                break;
            case Action::Escape:
                clickInto(box);
                pressKey(box, Qt::Key_Escape);
                break;
            case Action::Close:
                // Closes the box's window the way its title bar's close button would.
                box->close();
                break;
            }
        });
        EXPECT_EQ(prompter.MsgBox(QStringLiteral("Question"), c.buttons), c.expected);
        EXPECT_TRUE(answerer.Acted());
    }
}

// With no active window a box comes as if the user is elsewhere: it refuses keyboard focus and
// ignores Escape and Enter sent to it until it is clicked, after which Enter answers with the
// default Yes.
TEST(QtPrompter, AMessageThatComesWhileTheUserIsElsewhereAnswersNoKeyUntilClicked)
{
    // Holds only when no earlier test left a window active.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    bool heldBack = false, tookNoFocus = false;
    DialogAnswerer answerer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        tookNoFocus = box->windowFlags() & Qt::WindowDoesNotAcceptFocus;
        // Enter typed for another program, and Escape.
        pressKey(box, Qt::Key_Escape);
        pressKey(box, Qt::Key_Return);
        // Gives a wrongly accepted key the chance to close the box before its visibility is read.
        QCoreApplication::processEvents();
        heldBack = box->isVisible();
        clickInto(box);
        pressKey(box, Qt::Key_Return);
    });
    QtPrompter prompter;
    EXPECT_EQ(prompter.MsgBox(QStringLiteral("Brevant keeps running."), Buttons::YesNo), Result::Yes);
    ASSERT_TRUE(answerer.Acted());
    EXPECT_TRUE(tookNoFocus) << "a window manager that focuses every new window would give it the keyboard";
    EXPECT_TRUE(heldBack) << "a key meant for another program answered the message";
}

// OK returns the line edit's text, never a null string, even when the edit is empty; Cancel and
// Escape return nullopt whatever was typed.
TEST(QtPrompter, InputBoxTellsCancelFromEmptyAnswer)
{
    enum class Action { Ok, Cancel, Escape };
    const struct
    {
        const char* name;
        QString defaultText;
        std::optional<QString> typed; // replaces the text in the line edit before the answer
        Action action;
        std::optional<QString> expected;
    } cases[] = {
        {"OK with nothing typed", QString(), std::nullopt, Action::Ok, QStringLiteral("")},
        {"OK keeps the default", QStringLiteral("Monday"), std::nullopt, Action::Ok,
         QStringLiteral("Monday")},
        {"OK with typed text", QStringLiteral("Monday"), QStringLiteral("Tues day"), Action::Ok,
         QStringLiteral("Tues day")},
        {"OK after clearing", QStringLiteral("Monday"), QStringLiteral(""), Action::Ok, QStringLiteral("")},
        {"Cancel after typing", QString(), QStringLiteral("x"), Action::Cancel, std::nullopt},
        {"Escape", QStringLiteral("Monday"), std::nullopt, Action::Escape, std::nullopt},
    };
    QtPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswerer answerer([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // Replaced before the answer so OK picks up the new text.
            if (c.typed)
                edit->setText(*c.typed);
            auto* box = dialog->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            switch (c.action) {
            case Action::Ok:
                box->button(QDialogButtonBox::Ok)->click();
                break;
            case Action::Cancel:
                box->button(QDialogButtonBox::Cancel)->click();
                break;
            case Action::Escape:
                // Sent without a click, and still expected to cancel the input dialog.
                pressKey(dialog, Qt::Key_Escape);
                break;
            }
        });
        const std::optional<QString> answer = prompter.InputBox(QStringLiteral("Day:"), {}, c.defaultText);
        EXPECT_TRUE(answerer.Acted());
        ASSERT_EQ(answer.has_value(), c.expected.has_value());
        if (answer) {
            EXPECT_EQ(*answer, *c.expected);
            // An empty answer must be non-null so callers can tell it from no answer.
            EXPECT_FALSE(answer->isNull());
        }
    }
}

// The caption becomes the title as given, the prompt shows literally as plain text including its
// markup and ampersand, and the default text fills the line edit; rejecting the dialog gives
// nullopt.
TEST(QtPrompter, InputBoxShowsCaptionPromptAsPlainTextAndDefault)
{
    QString title;
    QString label;
    Qt::TextFormat format = Qt::AutoText;
    QString shownDefault;
    DialogAnswerer answerer([&](QWidget* widget) {
        auto* dialog = qobject_cast<QInputDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        // Takes the first label found; with none, label and format keep start values the checks
        // reject.
        if (auto* prompt = dialog->findChild<QLabel*>()) {
            label = prompt->text();
            format = prompt->textFormat();
        }
        if (auto* edit = dialog->findChild<QLineEdit*>())
            shownDefault = edit->text();
        dialog->reject();
    });

    QtPrompter prompter;
    const std::optional<QString> answer = prompter.InputBox(QStringLiteral("<i>Name</i> & place:"),
                                                            QStringLiteral("Rename"), QStringLiteral("Home"));

    ASSERT_TRUE(answerer.Acted());
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Rename"));
    EXPECT_EQ(label, QStringLiteral("<i>Name</i> & place:"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shownDefault, QStringLiteral("Home"));
}
