#pragma once
#include "cSHAREDShowError.h"

#include <memory>

class fSHAREDErrorRpt;

// The program's error report: the window "Error Reporter", shown modally until the user leaves
// it. Without a widget application, or with nobody there to answer, it falls back to the log and a
// message box.
class ReportWindow : public cSHAREDShowError
{
public:
    explicit ReportWindow(ErrorReport::Form form = ErrorReport::Form::Current) : form_(form) {}
    void ShowErr(const QString& errorMessage, const QString& helpPage = {}) override;

protected:
    // A new window for one ShowErr call.
    virtual std::unique_ptr<fSHAREDErrorRpt> CreateReportWindow();

private:
    ErrorReport::Form form_;
};

// Makes the report window the program's error report; the start-up calls it once.
void UseReportWindow();
