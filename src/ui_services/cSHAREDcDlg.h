#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;
class cSHAREDcDlgG;

// The common dialog component: the caller sets properties, calls one Show member and reads the
// results back from the same properties. Every dialog goes through the program's dialog service.
class cSHAREDcDlg
{
public:
    // Option bits of `flags` that the component reads.
    static constexpr int OFN_READONLY = 0x1;
    static constexpr int OFN_OVERWRITEPROMPT = 0x2;
    static constexpr int OFN_HIDEREADONLY = 0x4;
    static constexpr int OFN_ENABLETEMPLATE = 0x40;
    static constexpr int OFN_ALLOWMULTISELECT = 0x200;
    static constexpr int OFN_PATHMUSTEXIST = 0x800;
    static constexpr int OFN_FILEMUSTEXIST = 0x1000;

    // Added to the dialog service's failure reason to make the error a failed dialog raises.
    static constexpr int FailureBase = 0x348A;

    cSHAREDcDlg();
    ~cSHAREDcDlg();
    cSHAREDcDlg(const cSHAREDcDlg&) = delete;
    cSHAREDcDlg& operator=(const cSHAREDcDlg&) = delete;

    // Splits Filename after a multiple choice into its folder and file names (see the .cpp).
    // sFiles holds sFiles(1) at index 0; iFileCount is the number of names in it.
    void ParseMultiFileName(QString& sDir, QStringList& sFiles, int& iFileCount) const;

    bool CancelError() const { return CancelError_; }
    void setCancelError(bool v) { CancelError_ = v; }
    const QString& Filename() const { return Filename_; }
    void setFilename(const QString& v) { Filename_ = v; }
    // Descriptions and patterns in turn, separated by "|". After a dialog: the chosen entry,
    // "description NUL pattern".
    const QString& Filter() const { return Filter_; }
    void setFilter(const QString& v) { Filter_ = v; }
    int FilterIndex() const { return FilterIndex_; }
    void setFilterIndex(int v) { FilterIndex_ = v; }
    // 0x00BBGGRR.
    int Color() const { return Color_; }
    void setColor(int v) { Color_ = v; }
    int Copies() const { return Copies_; }
    void setCopies(int v) { Copies_ = v; }
    const QString& DefaultExt() const { return DefaultExt_; }
    void setDefaultExt(const QString& v) { DefaultExt_ = v; }
    // Caption of the file, folder and print dialogs; empty: the toolkit's own.
    const QString& DialogTitle() const { return DialogTitle_; }
    void setDialogTitle(const QString& v) { DialogTitle_ = v; }
    int flags() const { return flags_; }
    void setflags(int v) { flags_ = v; }
    bool FontBold() const { return Font().bold(); }
    void setFontBold(bool v);
    bool FontItalic() const { return Font().italic(); }
    void setFontItalic(bool v);
    QString Fontname() const { return Font().family(); }
    void setFontname(const QString& v);
    // Whole points, rounded half to even.
    int FontSize() const;
    void setFontSize(int v);
    bool FontStrikethru() const { return Font().strikeOut(); }
    void setFontStrikethru(bool v);
    bool FontUnderline() const { return Font().underline(); }
    void setFontUnderline(bool v);
    // Starts as the application's font.
    const QFont& Font() const;
    void setFont(const QFont& v) { Font_ = v; }
    int FontColor() const { return FontColor_; }
    void setFontColor(int v) { FontColor_ = v; }
    int FromPage() const { return FromPage_; }
    void setFromPage(int v) { FromPage_ = v; }
    // The owner window of the dialogs; none: the active window.
    QWidget* hWnd() const { return hWnd_; }
    void sethWnd(QWidget* v) { hWnd_ = v; }
    int HelpCommand() const { return HelpCommand_; }
    void setHelpCommand(int v) { HelpCommand_ = v; }
    const QString& HelpContext() const { return HelpContext_; }
    void setHelpContext(const QString& v) { HelpContext_ = v; }
    const QString& Helpfile() const { return Helpfile_; }
    void setHelpfile(const QString& v) { Helpfile_ = v; }
    const QString& HelpKey() const { return HelpKey_; }
    void setHelpKey(const QString& v) { HelpKey_ = v; }
    const QString& InitDir() const { return InitDir_; }
    void setInitDir(const QString& v) { InitDir_ = v; }
    int Max() const { return Max_; }
    void setMax(int v) { Max_ = v; }
    int MaxFileSize() const { return MaxFileSize_; }
    void setMaxFileSize(int v) { MaxFileSize_ = v; }
    int Min() const { return Min_; }
    void setMin(int v) { Min_ = v; }
    // A printer: when one is set, the print dialog makes the chosen printer the current one.
    QPrinter* Object() const { return Object_; }
    void setObject(QPrinter* v) { Object_ = v; }
    bool PrinterDefault() const { return PrinterDefault_; }
    void setPrinterDefault(bool v) { PrinterDefault_ = v; }
    int ToPage() const { return ToPage_; }
    void setToPage(int v) { ToPage_ = v; }
    const QString& FileTitle() const { return FileTitle_; }
    void setFileTitle(const QString& v) { FileTitle_ = v; }
    // The 16 custom colours of the colour dialog (0 to 15).
    int CustomColor(int i);
    void setCustomColor(int i, int v);

    // Each raises 20001 "User selected cancel." on a cancel when CancelError is set, and the
    // failure reason Or 0x348A when the dialog could not be shown. ShowSave raises them with
    // the source "ShowSave".
    void ShowOpen();
    void ShowSave();
    // A folder choice: Filename becomes the folder, FileTitle its last part.
    void ShowFolder();
    void ShowColor();
    // Never raises: a cancel or failure goes to the trail.
    void ShowFont();
    // Raises 24000 "Cancelled" whenever the dialog was not confirmed, CancelError or not.
    void ShowPrinter();
    // Opens Helpfile with its program; 13705 for the commands that placed the old help window.
    void ShowHelp();

    // The dialog routines, created on first need.
    cSHAREDcDlgG& DialogRoutines();

private:
    void checkResult();
    static int TranslateColor(int colour);
    static bool FlagSet(int a, int b) { return (a & b) == b; }

    bool CancelError_ = false;
    QString Filename_;
    QString Filter_;
    int FilterIndex_ = 1;
    int Color_ = 0;
    int Copies_ = 0;
    QString DefaultExt_;
    QString DialogTitle_;
    int flags_ = 0;
    mutable std::optional<QFont> Font_;
    int FontColor_ = 0;
    int FromPage_ = 0;
    QWidget* hWnd_ = nullptr;
    int HelpCommand_ = 0;
    QString HelpContext_;
    QString Helpfile_;
    QString HelpKey_;
    QString InitDir_;
    int Max_ = 0;
    int MaxFileSize_ = 0;
    int Min_ = 0;
    QPrinter* Object_ = nullptr;
    bool PrinterDefault_ = false;
    int ToPage_ = 0;
    QString FileTitle_;
    std::unique_ptr<cSHAREDcDlgG> dlgG_;
};

// The source of the component's own errors: the program's name and ".cSHAREDcDlg".
QString CommonDialogErrorSource();
