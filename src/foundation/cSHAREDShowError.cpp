#include "cSHAREDShowError.h"

#include "Trap.h"
#include "cSharedLogging.h"
#include "platform/Prompter.h"

namespace {
cSHAREDShowError* installed = nullptr;
}

void cSHAREDShowError::ShowErr(const QString& errorMessage, const QString& helpPage)
{
    Trap("ShowErr", "cShowError", [&] {
        Log().LogEvent(errorMessage);
        Prompter::Instance().MsgBox(errorMessage, Prompter::Buttons::OK, Prompter::Icon::Critical,
                                    QStringLiteral("Error Reporter"));
    });
}

void cSHAREDShowError::ShowErrObj(const RuntimeError& error, const QString& subName,
                                  const QString& moduleName, const QString& helpPage)
{
    Trap("showerrobj", "cShowError", [&] {
        ShowErr(QStringLiteral("Error ") + QString::number(error.Number()) + QStringLiteral(" - ") +
                    error.Description() + QStringLiteral(" in ") + subName + QStringLiteral(" of ") +
                    moduleName,
                helpPage);
    });
}

cSHAREDShowError& cSHAREDShowError::Instance()
{
    static cSHAREDShowError builtIn;
    return installed ? *installed : builtIn;
}

void cSHAREDShowError::SetInstance(cSHAREDShowError* report)
{
    installed = report;
}
