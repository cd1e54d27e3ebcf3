#include "ReportWindow.h"

#include "Trap.h"
#include "fSHAREDErrorRpt.h"
#include "platform/Prompter.h"

#include <QApplication>

void ReportWindow::ShowErr(const QString& errorMessage, const QString& helpPage)
{
    Trap("ShowErr", "cShowError", [&] {
        // With nobody there to leave the window, the report goes where the prompter puts it.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || Prompter::Unattended()) {
            LogAndTell(errorMessage);
            return;
        }
        // The window lives for this one showing and is released when the user has left it.
        const std::unique_ptr<fSHAREDErrorRpt> window = CreateReportWindow();
        window->ShowError(errorMessage, helpPage);
    });
}

std::unique_ptr<fSHAREDErrorRpt> ReportWindow::CreateReportWindow()
{
    return std::make_unique<fSHAREDErrorRpt>(nullptr, form_);
}

void UseReportWindow()
{
    static ReportWindow report;
    cSHAREDShowError::SetProgramReport(&report);
}
