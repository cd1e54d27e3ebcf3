#include "HeldReports.h"

HeldReports::HeldReports() : installed_(Prompter::Installed()), outer_(Prompter::Instance())
{
    Prompter::SetInstance(this);
}

HeldReports::~HeldReports()
{
    Prompter::SetInstance(installed_);
    for (const MessageRequest& request : held_)
        outer_.Report(request.prompt, request.icon, request.caption);
}

Prompter::Result HeldReports::ShowMessage(const MessageRequest& request)
{
    if (request.buttons != Buttons::OK)
        return outer_.MsgBox(request.prompt, request.buttons, request.icon, request.caption);
    held_.push_back(request);
    return Result::OK;
}

std::optional<QString> HeldReports::ShowInput(const InputRequest& request)
{
    return outer_.InputBox(request.prompt, request.caption, request.defaultText);
}

void HeldReports::ShowReport(const MessageRequest& request)
{
    held_.push_back(request);
}
