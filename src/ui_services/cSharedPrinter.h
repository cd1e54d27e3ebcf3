#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class PrinterObject;
class QPrinter;
class QWidget;

// The program's current printer: the printouts draw on it and a confirmed print dialog
// switches it. Created on first use and kept for the whole run.
QPrinter& CurrentPrinter();
// Puts another printer in its place, for tests (nullptr restores the program's).
void SetCurrentPrinter(QPrinter* printer);

// Lets the user choose the printer for one printout through the print dialog, and remembers
// which printer was current when the first choice began.
class cSharedPrinter
{
public:
    // Takes the current printer's name the first time; later calls change nothing.
    void StoreDefaultPrinter();
    // Makes the installed printer of the saved name current again.
    void RestoreDefaultPrinter();
    // Shows the print dialog, captioned DialogTitle, on the current printer or on the first
    // installed printer whose name contains DefaultPrinterContains; the printer chosen there
    // becomes the current printer, and the program's printer object prints on it. A cancel,
    // or a dialog that could not be shown, raises 24000 with the source "SelectPrinter".
    void SelectPrinter(QWidget* hWnd, const QString& DialogTitle, const QString& DefaultPrinterContains);

    const QString& SavedPrinterName() const { return savedName_; }
    bool SavedPrinter() const { return saved_; }

    // The first of the installed printers whose name contains the text, case ignored; "" for
    // none or for an empty text.
    static QString PreferredPrinter(const QStringList& installed, const QString& contains);

private:
    QString savedName_;
    bool saved_ = false;
};

// The program-wide printer choice, created on first use.
cSharedPrinter& SharedPrinter();

// One printout as the windows run it: the printer choice captioned DialogTitle, the busy pointer
// while `print` draws on the program's printer object, the normal pointer after. A cancelled
// choice or any failure ends it quietly, with the document begun so far abandoned; only a
// printer that is not ready (482, 484) is reported, as "Unable to print. <device> not ready".
// `atEnd` runs however the printout ends, before any message. Returns true when the printout ran to
// its end.
bool PrintWithChoice(QWidget* owner, const QString& DialogTitle,
                     const std::function<void(PrinterObject&)>& print,
                     const std::function<void()>& atEnd = {});
