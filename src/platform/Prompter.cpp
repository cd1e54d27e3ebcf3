#include "Prompter.h"

#include "QtPrompter.h"

namespace {
Prompter* installed = nullptr;

Prompter& qtPrompter()
{
    // Created on first use so that programs and tests that never prompt need no window system.
    static QtPrompter prompter;
    return prompter;
}
} // namespace

Prompter::Result Prompter::MsgBox(const QString& prompt, Buttons buttons, Icon icon, const QString& caption)
{
    return ShowMessage({prompt, buttons, icon, caption.isEmpty() ? DefaultCaption() : caption});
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
    return installed ? *installed : qtPrompter();
}

void Prompter::SetInstance(Prompter* prompter)
{
    installed = prompter;
}

Prompter* Prompter::Installed()
{
    return installed;
}
