#include "cSharedPrinter.h"

#include "cSHAREDcDlg.h"
#include "foundation/ChosenFile.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSubs.h"
#include "platform/Prompter.h"
#include "platform/QtPrinterObject.h"
#include "runtime/RuntimeError.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QScopedValueRollback>
#include <memory>

namespace {
constexpr const char* kModule = "cPrinter";

QPrinter* installedPrinter = nullptr;
// The printer object this file put in place over the current printer, and that printer.
QtPrinterObject* ownObject = nullptr;
QPrinter* ownObjectPrinter = nullptr;
// Why the last printout's file could not be written, in words, until it is shown.
QString fileRefusal;

// Set while a printout's file is written: the window's events go on meanwhile, and a second
// printout then is refused rather than written beside it.
bool writing = false;

// The file is written in a child process, so a folder on a mount that hangs holds only it.
void writeChosenFile(const QString& path, const QByteArray& bytes)
{
    const QString named = path;
    try {
        if (writing)
            throw RuntimeError(rterr::DeviceUnavailable,
                               QStringLiteral("the file of another printout is still being written; try "
                                              "again once it has ended"));
        const QScopedValueRollback hold(writing, true);
        ChosenFile::WriteApart(named, bytes, ChosenFile::kTimeToAnswer);
    } catch (const RuntimeError& e) {
        fileRefusal =
            QStringLiteral("The file %1 could not be written: %2.").arg(named, ChosenFile::Reason(e));
        throw;
    }
}

void dropOwnObject()
{
    if (PrinterObject::Installed() == ownObject && ownObject)
        PrinterObject::SetInstance(nullptr);
    delete ownObject;
    ownObject = nullptr;
    ownObjectPrinter = nullptr;
}

// After a choice the printouts must draw on the current printer. A printer object that
// someone else installed (a test's) is left in place.
void printOnCurrentPrinter()
{
    PrinterObject* installed = PrinterObject::Installed();
    if (installed && installed != ownObject)
        return;
    if (!ownObject || ownObjectPrinter != &CurrentPrinter()) {
        dropOwnObject();
        ownObject = new QtPrinterObject(CurrentPrinter());
        ownObject->SetFileWriter(writeChosenFile);
        ownObjectPrinter = &CurrentPrinter();
    }
    PrinterObject::SetInstance(ownObject);
}
} // namespace

QPrinter& CurrentPrinter()
{
    if (installedPrinter)
        return *installedPrinter;
    // Never destroyed: printing may go on until the very end of the run, and the printer
    // support must not be torn down after the application object.
    static QPrinter* program = new QPrinter(QPrinter::HighResolution);
    return *program;
}

void SetCurrentPrinter(QPrinter* printer)
{
    // The printer object drawing on the printer that goes away must not outlive it.
    if (ownObject)
        dropOwnObject();
    installedPrinter = printer;
}

cSharedPrinter& SharedPrinter()
{
    static cSharedPrinter choice;
    return choice;
}

QString cSharedPrinter::PreferredPrinter(const QStringList& installed, const QString& contains)
{
    if (contains.isEmpty())
        return {};
    for (const QString& name : installed) {
        if (name.contains(contains, Qt::CaseInsensitive))
            return name;
    }
    return {};
}

void cSharedPrinter::StoreDefaultPrinter()
{
    Trap("StoreDefaultPrinter", kModule, [&] {
        if (saved_)
            return;
        savedName_ = CurrentPrinter().printerName();
        saved_ = true;
    });
}

void cSharedPrinter::RestoreDefaultPrinter()
{
    Trap("RestoreDefaultPrinter", kModule, [&] {
        for (const QString& name : QPrinterInfo::availablePrinterNames()) {
            if (name == savedName_) {
                CurrentPrinter().setOutputFileName(QString());
                CurrentPrinter().setPrinterName(name);
            }
        }
    });
}

void cSharedPrinter::SelectPrinter(QWidget* hWnd, const QString& DialogTitle,
                                   const QString& DefaultPrinterContains)
{
    try {
        StoreDefaultPrinter();

        // The dialog opens on the candidate. A preferred printer that is not installed leaves
        // the current printer as the candidate, so the choice still takes effect.
        QPrinter* candidate = &CurrentPrinter();
        std::unique_ptr<QPrinter> preferred;
        const QString name = PreferredPrinter(QPrinterInfo::availablePrinterNames(), DefaultPrinterContains);
        if (!name.isEmpty()) {
            preferred = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
            candidate = preferred.get();
        }

        cSHAREDcDlg dialog;
        dialog.setDialogTitle(DialogTitle);
        dialog.setPrinterDefault(false);
        dialog.setObject(candidate);
        dialog.sethWnd(hWnd);
        dialog.setCancelError(true);
        dialog.ShowPrinter();
        printOnCurrentPrinter();
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description() + QLatin1Char(' ') + error.Source(),
                           QStringLiteral("SelectPrinter"));
    }
}

bool PrintWithChoice(QWidget* owner, const QString& DialogTitle,
                     const std::function<void(PrinterObject&)>& print, const std::function<void()>& atEnd)
{
    cSHAREDSubs subs;
    try {
        SharedPrinter().SelectPrinter(owner, DialogTitle, QString());
        subs.BusyMouse();
        print(PrinterObject::Instance());
        subs.NormalMouse();
        if (atEnd)
            atEnd();
        return true;
    } catch (const std::exception& e) {
        const int number = AsRuntimeError(e).Number();
        // What was printed before the failure is dropped, so the next printout starts afresh.
        Trap("PrintWithChoice", "cSharedPrinter", [] { PrinterObject::Instance().KillDoc(); });
        subs.NormalMouse();
        if (atEnd)
            atEnd();
        if (number == PrinterObject::PrinterError || number == PrinterObject::PrinterNotSetUp)
            Prompter::Instance().MsgBox(QStringLiteral("Unable to print. ") +
                                        PrinterObject::Instance().DeviceName() +
                                        QStringLiteral(" not ready"));
        else if (!fileRefusal.isEmpty())
            Prompter::Instance().MsgBox(QStringLiteral("Unable to print. ") + fileRefusal);
        fileRefusal.clear();
    }
    return false;
}
