/*
 * Carries the common dialog component's properties to the dialog routines and brings the results
 * back. Each Show member reads its option bits from flags_ and passes the properties by reference
 * to the cSHAREDcDlgG object, which is created on first use and writes the answers into those
 * properties. When a routine returns false, checkResult turns the routines' extended error, or a
 * set CancelError, into a RuntimeError. The font is also created on first read from the
 * application's font, and each font setter here forces that creation before editing the stored
 * copy. ShowPrinter raises on any unconfirmed dialog without consulting checkResult, and ShowHelp
 * hands the help file to the shell instead of showing a dialog.
 */
#include "cSHAREDcDlg.h"

#include "cSHAREDcDlgG.h"
#include "foundation/Trap.h"
#include "foundation/OleColor.h"
#include "platform/Shell.h"
#include "runtime/RuntimeError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <cmath>

namespace {
// Module name given to Trap and to trail entries, alongside each member's name.
constexpr const char* kModule = "clscDlg";

// Colour dialog bits of flags_; ShowColor tests each with FlagSet and passes it on as a separate
// bool.
constexpr int CC_FULLOPEN = 0x2;
constexpr int CC_PREVENTFULLOPEN = 0x4;
constexpr int CC_ANYCOLOR = 0x100;

// Print dialog bits; ShowPrinter turns each into one argument of VBPrintDlg, some of them
// inverted. For example, PD_PAGENUMS unset means page numbers are disabled, and PD_HIDEPRINTTOFILE
// unset means print-to-file is shown.
constexpr int PD_PAGENUMS = 0x2;
constexpr int PD_NOSELECTION = 0x4;
constexpr int PD_COLLATE = 0x10;
constexpr int PD_PRINTTOFILE = 0x20;
constexpr int PD_NOWARNING = 0x80;
constexpr int PD_DISABLEPRINTTOFILE = 0x80000;
constexpr int PD_HIDEPRINTTOFILE = 0x100000;

// Help commands that ShowHelp treats specially; any other value only opens Helpfile.
constexpr int HELP_QUIT = 0x2;
constexpr int HELP_MULTIKEY = 0x201;
constexpr int HELP_SETWINPOS = 0x203;
// Error numbers raised for a refused help command and for a font size of zero or below.
constexpr int kInvalidHelpCommand = 13705;
constexpr int kInvalidPropertyValue = 380;
} // namespace

// Without an application object there is no executable path, so a fixed program name is used.
// completeBaseName drops only the last suffix, so an executable named a.b.exe gives
// "a.b.cSHAREDcDlg".
QString CommonDialogErrorSource()
{
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                : QStringLiteral("Zov2");
    return program + QStringLiteral(".cSHAREDcDlg");
}

cSHAREDcDlg::cSHAREDcDlg() = default;
cSHAREDcDlg::~cSHAREDcDlg() = default;

// Created on first use. The routines keep the custom colours and the last extended error between
// calls, so checkResult must read the same instance the Show member used.
cSHAREDcDlgG& cSHAREDcDlg::DialogRoutines()
{
    if (!dlgG_)
        dlgG_ = std::make_unique<cSHAREDcDlgG>();
    return *dlgG_;
}

// A single choice (no NUL pair in Filename) splits at its last separator; a path whose only
// separator is its first character stays whole. A multiple choice, "folder NUL name NUL ...
// NUL NUL", fills sDir while it is empty and appends the other parts to sFiles; its last part
// is always a file. So a caller passing a folder of its own gets the selection's folder as
// the first entry of sFiles, and a multiple choice of one file gives its full path alone.
void cSHAREDcDlg::ParseMultiFileName(QString& sDir, QStringList& sFiles, int& iFileCount) const
{
    // Two NULs in a row mark a multiple choice, the form the routines' multiSelection builds; a
    // single NUL does not count.
    const qsizetype end = Filename_.indexOf(QString(2, QChar(0)));
    if (end < 0) {
        iFileCount = 1;
        // sFiles is replaced whole, so whatever the caller passed is dropped and index 0 holds the
        // one name.
        sFiles = QStringList{QString()};
        // The later of the two slash kinds wins, so "C:\a/b.txt" splits at the "/" into sDir
        // "C:\a" and the name "b.txt".
        const qsizetype separator =
            std::max(Filename_.lastIndexOf(QLatin1Char('/')), Filename_.lastIndexOf(QLatin1Char('\\')));
        // lastIndexOf gives -1 when there is no separator, so a bare name also lands here, with an
        // empty sDir.
        if (separator <= 0) {
            sDir.clear();
            sFiles[0] = Filename_;
        } else {
            sDir = Filename_.left(separator);
            sFiles[0] = Filename_.mid(separator + 1);
        }
        return;
    }

    // Everything before the double NUL, split at each NUL; "D NUL a NUL b NUL NUL" gives D, a and
    // b.
    const QStringList parts = Filename_.left(end).split(QChar(0));
    // The caller's count is kept as the number of leading entries, clamped at zero. sFiles is cut
    // to that size or padded with empty strings before any name is appended.
    iFileCount = std::max(iFileCount, 0);
    sFiles.resize(iFileCount);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (sDir.isEmpty()) {
            sDir = parts.at(i);
        } else {
            sFiles.append(parts.at(i));
            ++iFileCount;
        }
    }
    sFiles.append(parts.back());
    ++iFileCount;
}

// Font_ is mutable so that this const getter can fill it. The returned reference stays valid and
// reflects later setter changes.
const QFont& cSHAREDcDlg::Font() const
{
    if (!Font_)
        Font_ = QGuiApplication::font();
    return *Font_;
}

void cSHAREDcDlg::setFontBold(bool v)
{
    // Called only to create Font_ from the application font, so the optional is engaged before it
    // is dereferenced.
    Font();
    Font_->setBold(v);
}

void cSHAREDcDlg::setFontItalic(bool v)
{
    Font();
    Font_->setItalic(v);
}

void cSHAREDcDlg::setFontname(const QString& v)
{
    Font();
    Font_->setFamily(v);
}

int cSHAREDcDlg::FontSize() const
{
    // std::nearbyint follows the current rounding mode; under the default mode 10.5 gives 10 and
    // 11.5 gives 12.
    return int(std::nearbyint(Font().pointSizeF()));
}

void cSHAREDcDlg::setFontSize(int v)
{
    // The RuntimeError is thrown inside Trap, which records it, so a size of zero or below leaves
    // the font as it was.
    Trap("FontSize", kModule, [&] {
        if (v <= 0)
            throw RuntimeError(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
        Font();
        Font_->setPointSizeF(v);
    });
}

void cSHAREDcDlg::setFontStrikethru(bool v)
{
    Font();
    Font_->setStrikeOut(v);
}

void cSHAREDcDlg::setFontUnderline(bool v)
{
    Font();
    Font_->setUnderline(v);
}

int cSHAREDcDlg::CustomColor(int i)
{
    return DialogRoutines().CustomColor(i);
}

void cSHAREDcDlg::setCustomColor(int i, int v)
{
    DialogRoutines().setCustomColor(i, v);
}

// Called only after a routine returned false. A nonzero extended error means the dialog failed,
// and it takes precedence over a cancel; it is combined with FailureBase by bitwise OR. With no
// error the false return was a cancel. A cancel raises only when CancelError is set; otherwise
// this returns quietly, leaving the properties as the routine cleared them.
void cSHAREDcDlg::checkResult()
{
    const int failure = DialogRoutines().ExtendedError();
    if (failure != 0)
        throw RuntimeError(failure | FailureBase, QString(), CommonDialogErrorSource());
    if (CancelError_)
        throw RuntimeError(rterr::UserCancel, QStringLiteral("User selected cancel."),
                           CommonDialogErrorSource());
}

void cSHAREDcDlg::ShowOpen()
{
    // The open flags are read before the template bit is cleared. The routine writes back into
    // flags_ the bits it actually sent.
    const bool mustExist = FlagSet(flags_, OFN_FILEMUSTEXIST);
    const bool multiSelect = FlagSet(flags_, OFN_ALLOWMULTISELECT);
    bool readOnly = FlagSet(flags_, OFN_READONLY);
    const bool hideReadOnly = FlagSet(flags_, OFN_HIDEREADONLY);
    // There are no dialog templates here, so the template bit never stands.
    flags_ &= ~OFN_ENABLETEMPLATE;
    // A filter index of 0 names no entry, so the first filter is asked for instead.
    if (FilterIndex_ == 0)
        FilterIndex_ = 1;
    if (!DialogRoutines().VBGetOpenFileName(Filename_, FileTitle_, mustExist, multiSelect, readOnly,
                                            hideReadOnly, Filter_, FilterIndex_, InitDir_, DialogTitle_,
                                            DefaultExt_, hWnd_, flags_))
        checkResult();
}

void cSHAREDcDlg::ShowSave()
{
    try {
        const bool overwritePrompt = FlagSet(flags_, OFN_OVERWRITEPROMPT);
        flags_ &= ~OFN_ENABLETEMPLATE;
        if (!DialogRoutines().VBGetSaveFileName(Filename_, FileTitle_, overwritePrompt, Filter_, FilterIndex_,
                                                InitDir_, DialogTitle_, DefaultExt_, hWnd_, flags_))
            checkResult();
    } catch (const std::exception& e) {
        // Carries the number and description of whatever was caught, including checkResult's
        // errors, into the error raised again with the new source.
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), QStringLiteral("ShowSave"));
    }
}

void cSHAREDcDlg::ShowFolder()
{
    if (!DialogRoutines().VBGetFolderName(Filename_, FileTitle_, InitDir_, DialogTitle_, hWnd_))
        checkResult();
}

// A plain 0x00BBGGRR value passes unchanged. A system colour 0x800000nn becomes the RGB it
// currently resolves to, and any other high byte gives -1. For example, 0x01000000 gives -1.
int cSHAREDcDlg::TranslateColor(int colour)
{
    const quint32 value = quint32(colour);
    if ((value & 0xFF000000u) == 0)
        return colour;
    if ((value & 0xFFFFFF00u) != 0x80000000u)
        return -1;
    return QColorToOleColor(OleColorToQColor(value));
}

void cSHAREDcDlg::ShowColor()
{
    // A local is passed because the routine sets it to -1 on a cancel; Color_ changes only on a
    // confirmed choice.
    int colour = TranslateColor(Color_);
    if (DialogRoutines().VBChooseColor(colour, FlagSet(flags_, CC_ANYCOLOR), FlagSet(flags_, CC_FULLOPEN),
                                       FlagSet(flags_, CC_PREVENTFULLOPEN), hWnd_, flags_))
        Color_ = colour;
    else
        checkResult();
}

void cSHAREDcDlg::ShowFont()
{
    // Font() engages Font_ before the routine edits it in place. A throw from checkResult stays
    // inside Trap, which records it.
    Trap("ShowFont", kModule, [&] {
        Font();
        if (!DialogRoutines().VBChooseFont(*Font_, hWnd_, FontColor_, Min_, Max_, flags_))
            checkResult();
    });
}

void cSHAREDcDlg::ShowPrinter()
{
    // Only the copies, and the pages through FromPage_ and ToPage_, come back into properties. The
    // range, print-to-file and collate answers stay in these locals.
    cSHAREDcDlgG::PrintRange range = cSHAREDcDlgG::PrintRange::All;
    bool printToFile = FlagSet(flags_, PD_PRINTTOFILE);
    bool collate = FlagSet(flags_, PD_COLLATE);
    int copies = Copies_;
    int flags = flags_; // the dialog's flag word is not kept
    if (!DialogRoutines().VBPrintDlg(
            range, !FlagSet(flags_, PD_PAGENUMS), FromPage_, ToPage_, FlagSet(flags_, PD_NOSELECTION), copies,
            !FlagSet(flags_, PD_HIDEPRINTTOFILE), FlagSet(flags_, PD_DISABLEPRINTTOFILE), printToFile,
            collate, FlagSet(flags_, PD_NOWARNING), DialogTitle_, hWnd_, Object_, flags))
        throw RuntimeError(rterr::PrintCancelled, QStringLiteral("Cancelled"), CommonDialogErrorSource());
    Copies_ = copies;
}

void cSHAREDcDlg::ShowHelp()
{
    try {
        // Both commands are refused before anything is opened. The catch below raises every error
        // again with the component's source.
        if (HelpCommand_ == HELP_MULTIKEY || HelpCommand_ == HELP_SETWINPOS)
            throw RuntimeError(kInvalidHelpCommand,
                               QStringLiteral("Invalid WinHelp Command Passed to ShowHelp Function."));
        // Closing the help is all the quit command asked for; a document opened elsewhere
        // is the user's to close.
        if (HelpCommand_ == HELP_QUIT)
            return;
        // When the shell cannot open the file, the error number tells an existing file (access
        // error) from a missing one.
        if (!Shell::Instance().OpenDocument(Helpfile_))
            throw RuntimeError(QFileInfo::exists(Helpfile_) ? rterr::PathFileAccess : rterr::FileNotFound);
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), CommonDialogErrorSource());
    }
}
