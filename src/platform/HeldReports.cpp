/*
 * Installs itself as the program-wide prompter while it lives and holds OK-only messages. When it
 * is destroyed, it restores the previous prompter and passes the held messages on. A chain of live
 * holds lets ReleaseAll pass them on early.
 */
#include "HeldReports.h"

namespace {
HeldReports* innermost = nullptr;
}

HeldReports::HeldReports()
    : installed_(Prompter::Installed()), outer_(Prompter::Instance()), enclosing_(innermost)
{
    Prompter::SetInstance(this);
    innermost = this;
}

HeldReports::~HeldReports()
{
    // Restoring first sends the passed-on reports to outer_, which for a nested hold is the
    // enclosing hold.
    innermost = enclosing_;
    Prompter::SetInstance(installed_);
    passOn();
}

void HeldReports::ReleaseAll()
{
    for (HeldReports* hold = innermost; hold; hold = hold->enclosing_)
        hold->passOn();
}

void HeldReports::passOn()
{
    // Emptied before passing on, so a later call, such as the destructor after ReleaseAll, finds
    // nothing to show again.
    const std::vector<MessageRequest> held = std::move(held_);
    held_.clear();
    for (const MessageRequest& request : held)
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
