#include "QtPrompter.h"
#include "DialogOwner.h"
#include "QuietWindow.h"
#include "RunModal.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <vector>

namespace {
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;
using Result = Prompter::Result;

std::vector<QMessageBox::StandardButton> standardButtons(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK:
        return {QMessageBox::Ok};
    case Buttons::OKCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case Buttons::YesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case Buttons::YesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case Buttons::RetryCancel:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    case Buttons::AbortRetryIgnore:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    }
    return {QMessageBox::Ok};
}

// The button that stands for closing the box without a button (Prompter::CloseAnswer).
QMessageBox::StandardButton escapeButton(Buttons buttons)
{
    switch (Prompter::CloseAnswer(buttons)) {
    case Result::OK:
        return QMessageBox::Ok;
    case Result::No:
        return QMessageBox::No;
    case Result::Abort:
        return QMessageBox::Abort;
    default:
        return QMessageBox::Cancel;
    }
}

Result toResult(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return Result::OK;
    case QMessageBox::Cancel:
        return Result::Cancel;
    case QMessageBox::Abort:
        return Result::Abort;
    case QMessageBox::Retry:
        return Result::Retry;
    case QMessageBox::Ignore:
        return Result::Ignore;
    case QMessageBox::Yes:
        return Result::Yes;
    case QMessageBox::No:
        return Result::No;
    default:
        return Result::Cancel;
    }
}

QMessageBox::Icon toQtIcon(Icon icon)
{
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

bool haveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Prompts are often built with Windows line ends; a label shows a lone carriage return oddly.
QString displayText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

// A message box for the request; the caller shows it.
QMessageBox* messageBox(const Prompter::MessageRequest& request, QWidget* parent)
{
    const std::vector<QMessageBox::StandardButton> buttons = standardButtons(request.buttons);
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(request.caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(displayText(request.prompt));
    box->setIcon(toQtIcon(request.icon));
    for (QMessageBox::StandardButton button : buttons)
        box->addButton(button);
    box->setDefaultButton(buttons.front());
    box->setEscapeButton(escapeButton(request.buttons));
    return box;
}
} // namespace

Prompter::Result QtPrompter::ShowMessage(const MessageRequest& request)
{
    if (!haveWidgets())
        return ConsolePrompter::ShowMessage(request);

    // The box lives on the heap: if its parent window goes away while it is open, Qt deletes it
    // and the QPointer tells us so instead of a double delete at the end of this function.
    QPointer<QMessageBox> box = messageBox(request, DialogOwner::Current());
    // A message that comes while the user works in another program (a tick's, a silent start's)
    // leaves the keyboard there: a key typed for that program must not answer it. A pop-up that
    // came up by itself and was never clicked is no sign that the user is here.
    const QWidget* active = QApplication::activeWindow();
    if (!active || QuietWindow::CameByItself(active))
        QuietWindow::HoldKeys(box);

    RunModal(*box);

    Result answer = toResult(escapeButton(request.buttons));
    if (box) {
        if (QAbstractButton* clicked = box->clickedButton()) {
            const QMessageBox::StandardButton button = box->standardButton(clicked);
            if (button != QMessageBox::NoButton)
                answer = toResult(button);
        }
        delete box;
    }
    return answer;
}

void QtPrompter::ShowReport(const MessageRequest& request)
{
    if (!haveWidgets()) {
        ConsolePrompter::ShowMessage(request);
        return;
    }
    // A window of its own, modal to nothing: the program and its timers run on while it is open.
    QMessageBox* box = messageBox(request, nullptr);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

std::optional<QString> QtPrompter::ShowInput(const InputRequest& request)
{
    if (!haveWidgets())
        return ConsolePrompter::ShowInput(request);

    // Built by hand rather than with QInputDialog::getText so that the prompt label can be made
    // plain text; prompts may quote text from files.
    QPointer<QInputDialog> dialog = new QInputDialog(DialogOwner::Current());
    dialog->setWindowTitle(request.caption);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setLabelText(displayText(request.prompt));
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog->setTextValue(request.defaultText);

    const int code = RunModal(*dialog);

    std::optional<QString> answer;
    if (dialog) {
        if (code == QDialog::Accepted) {
            // An empty answer is still an answer, distinct from Cancel: never hand back a null text.
            const QString text = dialog->textValue();
            answer = text.isNull() ? QString(QLatin1String("")) : text;
        }
        delete dialog;
    }
    return answer;
}
