/*
 * Sends every message box, report and input box through one prompter chosen at run time. That
 * prompter is the one a caller installed, else the program's own given at start-up, else a console
 * prompter that writes to stderr. MsgBox, Report and InputBox fill in the default caption. While
 * unattended mode is on they do not call the prompter at all: a message gets CloseAnswer, a report
 * gets OK and an input box is cancelled. Each of these is logged as one line to stderr and to the
 * recorder, and counted. The unattended state is shared by all prompters and is replaced whole by
 * SetUnattended.
 */
#include "Prompter.h"

#include <QRegularExpression>
#include <cstdio>

namespace {
// Installed by a caller through SetInstance; it takes priority over the program's own prompter and
// is not owned here.
Prompter* installed = nullptr;
// Set by SetProgramPrompter; while null, the console prompter answers.
Prompter* programPrompter = nullptr;

struct UnattendedState
{
    bool on = false;
    std::function<void(const QString&)> record;
    int answers = 0;
};
UnattendedState& unattended()
{
    // A function-local static, built on first use and shared by every prompter.
    static UnattendedState state;
    return state;
}

Prompter& programOwn()
{
    // Built on the first call, even when a program prompter has already been given.
    static ConsolePrompter console;
    return programPrompter ? *programPrompter : console;
}

void writeToStderr(const QString& caption, const QString& prompt, const QString& answer)
{
    // The prompt goes out as it stands, so line ends inside it split the stderr line, unlike in
    // answeredUnattended.
    const QString line =
        QStringLiteral("%1: %2 [no window system; answered %3]\n").arg(caption, prompt, answer);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
QString answerName(Prompter::Result answer)
{
    switch (answer) {
    case Prompter::Result::OK:
        return QStringLiteral("OK");
    case Prompter::Result::Cancel:
        return QStringLiteral("Cancel");
    case Prompter::Result::Abort:
        return QStringLiteral("Abort");
    case Prompter::Result::Retry:
        return QStringLiteral("Retry");
    case Prompter::Result::Ignore:
        return QStringLiteral("Ignore");
    case Prompter::Result::Yes:
        return QStringLiteral("Yes");
    case Prompter::Result::No:
        return QStringLiteral("No");
    }
    // Reached only for a value outside the enum, which is logged as its number.
    return QString::number(static_cast<int>(answer));
}

// A prompt nobody is there to see: one line, whatever line ends the prompt holds, so that the log
// keeps it whole.
void answeredUnattended(const QString& caption, const QString& prompt, const QString& answer)
{
    // A run of line ends becomes one blank: "a\r\n\r\nb" is logged as "a b".
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
    QString text = prompt;
    text.replace(lineEnds, QStringLiteral(" "));
    const QString line = QStringLiteral("%1: %2 [nobody to answer; answered %3]").arg(caption, text, answer);
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Counted before the recorder runs, so a recorder that throws still leaves the prompt counted.
    ++unattended().answers;
    // The recorder gets the line without its trailing newline.
    if (unattended().record)
        unattended().record(line);
}
} // namespace

Prompter::Result Prompter::MsgBox(const QString& prompt, Buttons buttons, Icon icon, const QString& caption)
{
    // The caption is resolved before the unattended branch, so the log shows the same caption a
    // box would.
    const MessageRequest request{prompt, buttons, icon, caption.isEmpty() ? DefaultCaption() : caption};
    if (!Unattended())
        return ShowMessage(request);
    // For example, YesNo gives No, which is logged as "No" and returned to the caller.
    const Result answer = CloseAnswer(buttons);
    answeredUnattended(request.caption, prompt, answerName(answer));
    return answer;
}

void Prompter::Report(const QString& prompt, Icon icon, const QString& caption)
{
    const MessageRequest request{prompt, Buttons::OK, icon, caption.isEmpty() ? DefaultCaption() : caption};
    if (Unattended())
        answeredUnattended(request.caption, prompt, answerName(Result::OK));
    else
        ShowReport(request);
}

std::optional<QString> Prompter::InputBox(const QString& prompt, const QString& caption,
                                          const QString& defaultText)
{
    const InputRequest request{prompt, caption.isEmpty() ? DefaultCaption() : caption, defaultText};
    if (!Unattended())
        return ShowInput(request);
    // An input box has no buttons to name, so the log records it as Cancel.
    answeredUnattended(request.caption, prompt, answerName(Result::Cancel));
    return std::nullopt;
}

Prompter::Result Prompter::FirstButton(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK:
    case Buttons::OKCancel:
        return Result::OK;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Result::Yes;
    case Buttons::RetryCancel:
        return Result::Retry;
    case Buttons::AbortRetryIgnore:
        return Result::Abort;
    }
    // A fallback for values outside the enum; every listed value returns above.
    return Result::OK;
}

Prompter::Result Prompter::CloseAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::OK:
        return Result::OK;
    case Buttons::YesNo:
        return Result::No;
    case Buttons::AbortRetryIgnore:
        return Result::Abort;
    case Buttons::OKCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel:
        return Result::Cancel;
    }
    return Result::Cancel;
}

void Prompter::SetUnattended(bool on, std::function<void(const QString&)> record)
{
    // Switching off drops the recorder, and each call, on or off, restarts the count at 0.
    unattended() = {on, on ? std::move(record) : nullptr, 0};
}

bool Prompter::Unattended()
{
    return unattended().on;
}

int Prompter::UnattendedAnswers()
{
    return unattended().answers;
}

Prompter& Prompter::Instance()
{
    // An installed prompter wins even over the program's own.
    return installed ? *installed : programOwn();
}

void Prompter::SetProgramPrompter(Prompter* prompter)
{
    programPrompter = prompter;
}

Prompter::Result ConsolePrompter::ShowMessage(const MessageRequest& request)
{
    const Result answer = FirstButton(request.buttons);
    // Logs the answer as its number, so OKCancel shows 1, not "OK".
    writeToStderr(request.caption, request.prompt, QString::number(static_cast<int>(answer)));
    return answer;
}

std::optional<QString> ConsolePrompter::ShowInput(const InputRequest& request)
{
    // Never reads input; the log shows Cancel and the caller gets no text.
    writeToStderr(request.caption, request.prompt, QStringLiteral("Cancel"));
    return std::nullopt;
}

void Prompter::SetInstance(Prompter* prompter)
{
    installed = prompter;
}

Prompter* Prompter::Installed()
{
    return installed;
}
