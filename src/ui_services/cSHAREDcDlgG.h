#pragma once
#include "platform/DialogService.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <array>

class QPrinter;
class QWidget;

// The dialog routines behind the common dialog component (cSHAREDcDlg): each turns its
// arguments into a request to the program's dialog service, runs the dialog and writes the
// answer back through the arguments it was given by reference.
class cSHAREDcDlgG
{
public:
    using PrintRange = DialogService::PrintRange;

    // 1 when the last dialog was confirmed, else 0.
    int APIReturn() const { return apiReturn_; }
    // Why the last dialog could not be shown (DialogService::DialogFailure); 0 after a confirm
    // or a cancel.
    int ExtendedError() const { return extendedError_; }

    // Open dialog. Filename becomes the chosen path; with Multiselect the whole selection as
    // "folder NUL name NUL name NUL NUL" (one chosen file: its full path, NUL, NUL) and FileTitle
    // is left alone. After a cancel Filename, FileTitle and Filter are empty, flags 0 and
    // FilterIndex -1.
    bool VBGetOpenFileName(QString& Filename, QString& FileTitle, bool FileMustExist, bool Multiselect,
                           bool& ReadOnly, bool HideReadOnly, QString& Filter, int& FilterIndex,
                           const QString& InitDir, const QString& DlgTitle, const QString& DefaultExt,
                           QWidget* Owner, int& flags);
    // Save dialog; as the open dialog, but a cancel leaves FilterIndex 0.
    bool VBGetSaveFileName(QString& Filename, QString& FileTitle, bool OverwritePrompt, QString& Filter,
                           int& FilterIndex, const QString& InitDir, const QString& DlgTitle,
                           const QString& DefaultExt, QWidget* Owner, int& flags);
    // Folder dialog: Filename becomes the chosen folder and FileTitle its last part.
    bool VBGetFolderName(QString& Filename, QString& FileTitle, const QString& InitDir,
                         const QString& DlgTitle, QWidget* Owner);
    // The name of a file as a dialog shows it; "" for an empty path.
    QString VBGetFileTitle(const QString& sFile) const;

    // Colour dialog; Color is 0x00BBGGRR (-1: none preselected), and -1 after a cancel.
    bool VBChooseColor(int& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen, QWidget* Owner,
                       int& flags);
    // The 16 custom colours, 0 to 15, starting as the system colours 0 to 15. Another index
    // reads -1 and is not stored.
    int CustomColor(int i);
    void setCustomColor(int i, int colour);

    // Font dialog. The option bits the dialog is shown with are added to flags for good.
    bool VBChooseFont(QFont& CurFont, QWidget* Owner, int& Color, int& MinSize, int& MaxSize, int& flags);

    // Print dialog over the printer NewPrinter (the current printer when none). When
    // NewPrinter is given, the chosen printer becomes the program's current printer with the
    // chosen copies, paper, orientation, resolution and duplex.
    bool VBPrintDlg(PrintRange& Range, bool DisablePageNumbers, int& FromPage, int& ToPage,
                    bool DisableSelection, int& Copies, bool ShowPrintToFile, bool DisablePrintToFile,
                    bool& PrintToFile, bool& Collate, bool PreventWarning, const QString& DlgTitle,
                    QWidget* Owner, QPrinter* NewPrinter, int& flags);

    // Page setup over ThisPrinter (the current printer when none), which takes the result.
    // Units 0 gives the margins in inches, any other value in millimetres. PaperSize is the
    // older platform's paper number, Orientation 1 portrait or 2 landscape, PrintQuality
    // dots per inch.
    bool VBPageSetupDlg2(QWidget* Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                         bool DisablePrinter, double& LeftMargin, double& MinLeftMargin, double& RightMargin,
                         double& MinRightMargin, double& TopMargin, double& MinTopMargin,
                         double& BottomMargin, double& MinBottomMargin, int& PaperSize, int& Orientation,
                         int& PrintQuality, int Units, QPrinter* ThisPrinter);
    // The same with whole-number margins.
    bool VBPageSetupDlg(QWidget* Owner, bool DisableMargins, bool DisableOrientation, bool DisablePaper,
                        bool DisablePrinter, int& LeftMargin, int& MinLeftMargin, int& RightMargin,
                        int& MinRightMargin, int& TopMargin, int& MinTopMargin, int& BottomMargin,
                        int& MinBottomMargin, int& PaperSize, int& Orientation, int& PrintQuality, int Units,
                        QPrinter* ThisPrinter);

    // The printer and settings of the last confirmed print or page-setup dialog.
    const DialogService::PrinterSettings& PrinterSettings() const { return printerSettings_; }

    // The installed printer a chosen printer name stands for: the first equal to it by the
    // program's name rule (StringsEqual), else the first that begins with it; "" for none.
    static QString MatchInstalledPrinter(const QString& chosen, const QStringList& installed);
    // A filter list ("description|pattern|...") as the dialogs take it: split at "|" only (a
    // NUL also separates, as in a list a dialog has left behind); a description left without
    // a pattern at the end is dropped.
    static QList<DialogService::FileFilter> SplitFilter(const QString& filter);

private:
    bool fileDialog(bool save, QString& Filename, QString& FileTitle, bool FileMustExist, bool Multiselect,
                    bool& ReadOnly, bool HideReadOnly, bool OverwritePrompt, QString& Filter,
                    int& FilterIndex, const QString& InitDir, const QString& DlgTitle,
                    const QString& DefaultExt, QWidget* Owner, int& flags);
    void fillCustomColors();
    void makeCurrent(const DialogService::PrinterSettings& chosen);

    int apiReturn_ = 0;
    int extendedError_ = 0;
    std::array<int, DialogService::CustomColorCount> customColors_{};
    bool customColorsFilled_ = false;
    DialogService::PrinterSettings printerSettings_;
};
