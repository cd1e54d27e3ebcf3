#include "Prompter.h"

#include <cstdio>

namespace {
Prompter* installed = nullptr;
Prompter* programPrompter = nullptr;

Prompter& programOwn()
{
    static ConsolePrompter console;
    return programPrompter ? *programPrompter : console;
}

void writeToStderr(const QString& caption, const QString& prompt, const QString& answer)
{
    const QString line =
        QStringLiteral("%1: %2 [no window system; answered %3]\n").arg(caption, prompt, answer);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
} // namespace

Prompter::Result Prompter::MsgBox(const QString& prompt, Buttons buttons, Icon icon, const QString& caption)
{
    return ShowMessage({prompt, buttons, icon, caption.isEmpty() ? DefaultCaption() : caption});
}

void Prompter::Report(const QString& prompt, Icon icon, const QString& caption)
{
    ShowReport({prompt, Buttons::OK, icon, caption.isEmpty() ? DefaultCaption() : caption});
}

std::optional<QString> Prompter::InputBox(const QString& prompt, const QString& caption,
                                          const QString& defaultText)
{
    return ShowInput({prompt, caption.isEmpty() ? DefaultCaption() : caption, defaultText});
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
    return Result::OK;
}

Prompter& Prompter::Instance()
{
    return installed ? *installed : programOwn();
}

void Prompter::SetProgramPrompter(Prompter* prompter)
{
    programPrompter = prompter;
}

Prompter::Result ConsolePrompter::ShowMessage(const MessageRequest& request)
{
    const Result answer = FirstButton(request.buttons);
    writeToStderr(request.caption, request.prompt, QString::number(static_cast<int>(answer)));
    return answer;
}

std::optional<QString> ConsolePrompter::ShowInput(const InputRequest& request)
{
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
