#pragma once
#include "Prompter.h"

#include <vector>

// Keeps the program running while it has something to report: for as long as one lives, every
// message that only reports (an OK button) waits in it instead of waiting for the user, and at its
// end these are shown as reports, modal to nothing. Questions go on to the prompter it stands in
// for. Holds nest: an inner one passes its reports to the outer one.
class HeldReports : public Prompter
{
public:
    HeldReports();
    ~HeldReports() override;
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;

protected:
    Result ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
    void ShowReport(const MessageRequest& request) override;

private:
    Prompter* installed_; // what was installed before: nullptr for the program's own
    Prompter& outer_;
    std::vector<MessageRequest> held_;
};
