#pragma once
#include "Prompter.h"

// Prompts as Qt message boxes and input dialogs, modal to the main window while it is on screen and
// to no window otherwise (DialogOwner). Without a QApplication (command-line tools) the prompt goes
// to stderr and the neutral answer is returned.
class QtPrompter : public ConsolePrompter
{
protected:
    Result ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
    void ShowReport(const MessageRequest& request) override;
};
