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

    // Passes on at once what every live hold keeps, innermost first: the program is ending from
    // within a hold, and no hold will reach its end.
    static void ReleaseAll();

protected:
    Result ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
    void ShowReport(const MessageRequest& request) override;

private:
    void passOn();

    Prompter* installed_; // what was installed before: nullptr for the program's own
    Prompter& outer_;
    std::vector<MessageRequest> held_;
    HeldReports* enclosing_; // the hold that was innermost before this one
};
