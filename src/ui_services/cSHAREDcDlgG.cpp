/*
 * Translates the common dialog's by-reference arguments into requests to the program's
 * DialogService, and translates the answers back into those arguments. Each member builds one
 * request, calls one Dialogs() method, and copies the accepted answer back. The file, folder,
 * colour, font and print members store a failure code through failureCode when the answer is not
 * accepted, so the caller can tell a cancel from a failure by extendedError_. The object also
 * keeps the custom colours, filled once from the system colours, and the printer settings of the
 * last confirmed print or page setup dialog. makeCurrent applies a confirmed print choice to the
 * current printer.
 */
#include "cSHAREDcDlgG.h"

#include "cSharedPrinter.h"
#include "foundation/Trap.h"
#include "foundation/OleColor.h"
#include "foundation/cSharedText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <cmath>

namespace {
constexpr const char* kModule = "clscDlgGC";

// Open-file bits as the older platform's dialog defined them. fileDialog rebuilds the flags word
// from these alone, so after a chosen file only these bits remain.
constexpr int OFN_READONLY = 0x1;
constexpr int OFN_OVERWRITEPROMPT = 0x2;
constexpr int OFN_HIDEREADONLY = 0x4;
constexpr int OFN_ALLOWMULTISELECT = 0x200;
constexpr int OFN_FILEMUSTEXIST = 0x1000;
constexpr int OFN_EXPLORER = 0x80000;

// Print-range bits that VBPrintDlg reads from the caller's flags word.
constexpr int PD_SELECTION = 0x1;
constexpr int PD_PAGENUMS = 0x2;

// Font dialog bits. VBChooseFont sets and clears some of them in flags and takes the request's
// switches from the result.
constexpr int CF_SCREENFONTS = 0x1;
constexpr int CF_PRINTERFONTS = 0x2;
constexpr int CF_ENABLEHOOK = 0x8;
constexpr int CF_ENABLETEMPLATE = 0x10;
constexpr int CF_INITTOLOGFONTSTRUCT = 0x40;
constexpr int CF_EFFECTS = 0x100;
constexpr int CF_APPLY = 0x200;
constexpr int CF_LIMITSIZE = 0x2000;

constexpr int kInvalidPropertyValue = 380;

using Outcome = DialogService::Outcome;

// A stored colour: 0x00BBGGRR or a system colour (0x800000nn); anything else, -1 included,
// is no colour.
QColor fromOle(int colour)
{
    // The high byte decides. 0 means a plain colour, so 0x00FF0000 is pure blue in BBGGRR order. A
    // high byte of 0x80 means a system colour, and -1 gives an invalid QColor.
    const quint32 value = quint32(colour);
    if ((value & 0xFF000000u) == 0 || (value & 0xFFFFFF00u) == 0x80000000u)
        return OleColorToQColor(value);
    return {};
}

// A failed dialog always carries a reason, so that it never reads as a cancel.
int failureCode(Outcome outcome, int code)
{
    // Accepted and cancelled outcomes give 0, and a failure with code 0 gives
    // DialogService::DialogFailure.
    if (outcome != Outcome::Failed)
        return 0;
    return code != 0 ? code : DialogService::DialogFailure;
}

// The chosen entry of a filter list, "description NUL pattern"; "" past the last entry.
QString filterLookup(const QList<DialogService::FileFilter>& filters, int index)
{
    // The index is one-based, so with two filters the indexes 0, -1 and 3 all give "".
    if (index < 1 || index > filters.size())
        return {};
    const DialogService::FileFilter& entry = filters.at(index - 1);
    return entry.description + QChar(0) + entry.pattern;
}

// What a multiple choice hands back: the folder and the names, each ended by a NUL, and one
// more NUL; a single file comes back as its full path.
QString multiSelection(const QStringList& files)
{
    // For /d/a.txt and /d/b.txt this gives "/d NUL a.txt NUL b.txt NUL NUL". Names are made
    // relative to the first file's folder, so a file from another folder keeps a relative path
    // with ".." parts. One file gives "/d/a.txt NUL NUL", which ParseMultiFileName reads as a full
    // path.
    const QChar nul(0);
    if (files.size() == 1)
        return files.front() + nul + nul;
    const QDir folder = QFileInfo(files.front()).absoluteDir();
    QString buffer = folder.path() + nul;
    for (const QString& file : files)
        buffer += folder.relativeFilePath(file) + nul;
    return buffer + nul;
}

double rounded(double value, double factor)
{
    // Rounds to the nearest 1/factor, with halves going away from zero as std::round does;
    // rounded(1.23456, 1000) gives 1.235.
    return std::round(value * factor) / factor;
}

// The paper number of the older platform (DMPAPER_A4 is 9), 0 for a size it has none for.
int paperNumber(const QPageSize& size)
{
    return size.isValid() ? size.windowsId() : 0;
}
} // namespace

// Both "|" and NUL separate parts, and the end of the string closes the last one, so
// "Text|*.txt|All|*.*" gives two entries. Parts are paired in order, so in "Text|*.txt|All" the
// lone "All" is dropped.
QList<DialogService::FileFilter> cSHAREDcDlgG::SplitFilter(const QString& filter)
{
    QList<DialogService::FileFilter> filters;
    if (filter.isEmpty())
        return filters;
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= filter.size(); ++i) {
        if (i == filter.size() || filter.at(i) == QLatin1Char('|') || filter.at(i).isNull()) {
            parts.append(filter.mid(start, i - start));
            start = i + 1;
        }
    }
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append({parts.at(i), parts.at(i + 1)});
    // A list that ends in NULs, as the older form did, has empty entries at its end.
    while (!filters.isEmpty() && filters.back().description.isEmpty() && filters.back().pattern.isEmpty())
        filters.removeLast();
    return filters;
}

// The trimmed name is first compared by Text().StringsEqual with every installed name, then tried
// as a case-sensitive prefix. So "Office" matches "Office Laser" only when no installed name
// equals it. The first match in the list's order wins. A blank name or no match gives an empty
// string.
QString cSHAREDcDlgG::MatchInstalledPrinter(const QString& chosen, const QStringList& installed)
{
    const QString name = Text().cTrim(chosen);
    if (name.isEmpty())
        return {};
    for (const QString& printer : installed) {
        if (Text().StringsEqual(printer, name))
            return printer;
    }
    for (const QString& printer : installed) {
        if (printer.startsWith(name, Qt::CaseSensitive))
            return printer;
    }
    return {};
}

// Shared by the open and save wrappers. The save form always hides the read-only box and ignores
// must-exist, multiselect and read-only.
bool cSHAREDcDlgG::fileDialog(bool save, QString& Filename, QString& FileTitle, bool FileMustExist,
                              bool Multiselect, bool& ReadOnly, bool HideReadOnly, bool OverwritePrompt,
                              QString& Filter, int& FilterIndex, const QString& InitDir,
                              const QString& DlgTitle, const QString& DefaultExt, QWidget* Owner, int& flags)
{
    apiReturn_ = 0;
    extendedError_ = 0;

    // The option bits as the dialog is asked for them; these, not the caller's, come back.
    int sent = 0;
    if (save) {
        sent = (OverwritePrompt ? OFN_OVERWRITEPROMPT : 0) | OFN_HIDEREADONLY;
    } else {
        sent = (FileMustExist ? OFN_FILEMUSTEXIST : 0) |
               (Multiselect ? OFN_ALLOWMULTISELECT | OFN_EXPLORER : 0) | (ReadOnly ? OFN_READONLY : 0) |
               (HideReadOnly ? OFN_HIDEREADONLY : 0);
    }

    const QList<DialogService::FileFilter> filters = SplitFilter(Filter);
    DialogService::FileRequest request;
    request.kind = save ? DialogService::FileRequest::Kind::Save : DialogService::FileRequest::Kind::Open;
    request.owner = Owner;
    request.title = DlgTitle;
    request.folder = InitDir;
    // A name left from an earlier multiple choice holds NULs; only its first part is a name.
    request.fileName = Filename.section(QChar(0), 0, 0);
    request.filters = filters;
    // The request's index is zero-based: a stored 1 becomes 0, and an index outside the list falls
    // back to the first entry.
    request.filterIndex = FilterIndex >= 1 && FilterIndex <= filters.size() ? FilterIndex - 1 : 0;
    request.defaultSuffix = DefaultExt;
    request.fileMustExist = FileMustExist;
    request.multiSelect = Multiselect;
    request.overwritePrompt = OverwritePrompt;
    request.readOnlyChecked = ReadOnly;
    request.hideReadOnly = HideReadOnly;

    const DialogService::FileAnswer answer = Dialogs().FileDialog(request);
    // An accepted dialog that returns no file counts as a cancel.
    const bool chosen = answer.outcome == Outcome::Accepted && !answer.files.isEmpty();
    apiReturn_ = chosen ? 1 : 0;
    // On a cancel or failure every output is cleared and flags becomes 0. FilterIndex becomes 0
    // after a save dialog and -1 after an open dialog.
    if (!chosen) {
        extendedError_ = failureCode(answer.outcome, answer.failureCode);
        Filename.clear();
        FileTitle.clear();
        Filter.clear();
        flags = 0;
        FilterIndex = save ? 0 : -1;
        return false;
    }

    // For an open dialog the read-only bit follows the box as the user left it. A save dialog
    // returns exactly the bits it sent.
    const int returned = save ? sent : (sent & ~OFN_READONLY) | (answer.readOnly ? OFN_READONLY : 0);
    // A multiselect request yields the NUL-separated form even for one file, and FileTitle is then
    // left as the caller passed it.
    if (returned & OFN_ALLOWMULTISELECT) {
        Filename = multiSelection(answer.files);
    } else {
        Filename = answer.files.front();
        FileTitle = QFileInfo(Filename).fileName();
    }
    flags = returned;
    // With no filters, FilterIndex keeps the caller's value. Otherwise the answer's zero-based
    // index becomes one-based, and an index out of range becomes 1.
    if (!filters.isEmpty())
        FilterIndex =
            answer.filterIndex >= 0 && answer.filterIndex < filters.size() ? answer.filterIndex + 1 : 1;
    // Filter is overwritten with the chosen "description NUL pattern", which SplitFilter would
    // read as a single entry on the next call.
    Filter = filterLookup(filters, FilterIndex);
    if (returned & OFN_READONLY)
        ReadOnly = true;
    return true;
}

bool cSHAREDcDlgG::VBGetOpenFileName(QString& Filename, QString& FileTitle, bool FileMustExist,
                                     bool Multiselect, bool& ReadOnly, bool HideReadOnly, QString& Filter,
                                     int& FilterIndex, const QString& InitDir, const QString& DlgTitle,
                                     const QString& DefaultExt, QWidget* Owner, int& flags)
{
    return fileDialog(false, Filename, FileTitle, FileMustExist, Multiselect, ReadOnly, HideReadOnly, false,
                      Filter, FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags);
}

bool cSHAREDcDlgG::VBGetSaveFileName(QString& Filename, QString& FileTitle, bool OverwritePrompt,
                                     QString& Filter, int& FilterIndex, const QString& InitDir,
                                     const QString& DlgTitle, const QString& DefaultExt, QWidget* Owner,
                                     int& flags)
{
    // The save dialog has no read-only box, so a local takes fileDialog's reference.
    bool readOnly = false;
    return fileDialog(true, Filename, FileTitle, false, false, readOnly, true, OverwritePrompt, Filter,
                      FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags);
}

bool cSHAREDcDlgG::VBGetFolderName(QString& Filename, QString& FileTitle, const QString& InitDir,
                                   const QString& DlgTitle, QWidget* Owner)
{
    apiReturn_ = 0;
    extendedError_ = 0;
    DialogService::FolderRequest request;
    request.owner = Owner;
    request.title = DlgTitle;
    request.folder = InitDir;
    const DialogService::FolderAnswer answer = Dialogs().FolderDialog(request);
    // An accepted dialog that returns an empty folder counts as a cancel. On success FileTitle
    // gets the last part of the path, so /home/u/docs gives docs.
    if (answer.outcome != Outcome::Accepted || answer.folder.isEmpty()) {
        extendedError_ = failureCode(answer.outcome, answer.failureCode);
        Filename.clear();
        FileTitle.clear();
        return false;
    }
    apiReturn_ = 1;
    Filename = answer.folder;
    FileTitle = QFileInfo(answer.folder).fileName();
    return true;
}

QString cSHAREDcDlgG::VBGetFileTitle(const QString& sFile) const
{
    // An empty path gives an empty string without going through QFileInfo.
    return sFile.isEmpty() ? QString() : QFileInfo(sFile).fileName();
}

void cSHAREDcDlgG::fillCustomColors()
{
    // Slot i starts as the RGB that system colour i resolves to on first use. The flag keeps a
    // later call from overwriting colours that the caller or the dialog has set since.
    if (customColorsFilled_)
        return;
    for (int i = 0; i < DialogService::CustomColorCount; ++i)
        customColors_[i] = QColorToOleColor(OleColorToQColor(0x80000000u | quint32(i)));
    customColorsFilled_ = true;
}

int cSHAREDcDlgG::CustomColor(int i)
{
    fillCustomColors();
    // An index out of range reads as -1, and setCustomColor ignores it.
    return i >= 0 && i < DialogService::CustomColorCount ? customColors_[i] : -1;
}

void cSHAREDcDlgG::setCustomColor(int i, int colour)
{
    fillCustomColors();
    if (i >= 0 && i < DialogService::CustomColorCount)
        customColors_[i] = colour;
}

bool cSHAREDcDlgG::VBChooseColor(int& Color, bool AnyColor, bool FullOpen, bool DisableFullOpen,
                                 QWidget* Owner, int& flags)
{
    fillCustomColors();
    DialogService::ColorRequest request;
    request.owner = Owner;
    // A value the stored form cannot express, such as -1, goes into the request as an invalid
    // QColor.
    request.colour = fromOle(Color);
    for (int i = 0; i < DialogService::CustomColorCount; ++i)
        request.customColors[i] = fromOle(customColors_[i]);
    request.anyColor = AnyColor;
    request.fullOpen = FullOpen;
    request.preventFullOpen = DisableFullOpen;

    const DialogService::ColorAnswer answer = Dialogs().ColorDialog(request);
    // An accepted answer without a valid colour is treated as a cancel, and any unconfirmed dialog
    // sets Color to -1.
    const bool chosen = answer.outcome == Outcome::Accepted && answer.colour.isValid();
    apiReturn_ = chosen ? 1 : 0;
    if (!chosen) {
        extendedError_ = failureCode(answer.outcome, answer.failureCode);
        Color = -1;
        return false;
    }
    Color = QColorToOleColor(answer.colour);
    // Only slots for which the dialog returned a valid colour are updated; the others keep their
    // stored value.
    for (int i = 0; i < DialogService::CustomColorCount; ++i) {
        if (answer.customColors[i].isValid())
            customColors_[i] = QColorToOleColor(answer.customColors[i]);
    }
    return true;
}

bool cSHAREDcDlgG::VBChooseFont(QFont& CurFont, QWidget* Owner, int& Color, int& MinSize, int& MaxSize,
                                int& flags)
{
    apiReturn_ = 0;
    extendedError_ = 0;

    // Screen fonts are asked for unless the caller wants printer fonts. A nonzero colour turns
    // effects on, but 0 (black) does not unless the caller set the bit. Any size limit sets
    // CF_LIMITSIZE. Hook, template and apply are always cleared, so flags comes back changed even
    // after a cancel.
    if (!(flags & CF_PRINTERFONTS))
        flags |= CF_SCREENFONTS;
    if (Color != 0)
        flags |= CF_EFFECTS;
    if (MinSize != 0 || MaxSize != 0)
        flags |= CF_LIMITSIZE;
    flags |= CF_INITTOLOGFONTSTRUCT;
    flags &= ~(CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_APPLY);

    DialogService::FontRequest request;
    request.owner = Owner;
    request.font = CurFont;
    request.colour = fromOle(Color);
    request.effects = flags & CF_EFFECTS;
    request.printerFonts = flags & CF_PRINTERFONTS;
    request.screenFonts = flags & CF_SCREENFONTS;
    // The sizes reach the request only under CF_LIMITSIZE, whether the caller set that bit or a
    // nonzero limit did.
    if (flags & CF_LIMITSIZE) {
        request.minSize = MinSize;
        request.maxSize = MaxSize;
    }

    const DialogService::FontAnswer answer = Dialogs().FontDialog(request);
    // On any unaccepted answer CurFont and Color are left untouched.
    if (answer.outcome != Outcome::Accepted) {
        extendedError_ = failureCode(answer.outcome, answer.failureCode);
        return false;
    }
    apiReturn_ = 1;
    // An invalid returned colour keeps the caller's Color.
    if (answer.colour.isValid())
        Color = QColorToOleColor(answer.colour);
    // The whole font is replaced and then rounded to one decimal, so 10.96 becomes 11.0. A font
    // sized in pixels reports -1 and keeps its size.
    CurFont = answer.font;
    // The dialog hands back sizes in tenths of a point.
    if (answer.font.pointSizeF() > 0)
        CurFont.setPointSizeF(rounded(answer.font.pointSizeF(), 10));
    return true;
}

void cSHAREDcDlgG::makeCurrent(const DialogService::PrinterSettings& chosen)
{
    QPrinter& printer = CurrentPrinter();
    // Printing to a file switches the printer to PDF and skips the printer lookup. Otherwise a
    // name with no installed match leaves the current printer selected. Trap keeps a failure here
    // from stopping the settings below, which apply in both cases.
    Trap("VBPrintDlg", kModule, [&] {
        if (chosen.ToFile()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(chosen.outputFileName);
            return;
        }
        const QString match =
            MatchInstalledPrinter(chosen.printerName, QPrinterInfo::availablePrinterNames());
        if (match.isEmpty())
            return;
        // A file name left from printing to PDF would send the printer's output to that file.
        printer.setOutputFileName(QString());
        printer.setPrinterName(match);
    });

    // Each setting on its own, so that one the printer refuses leaves its trail entry and the
    // others still apply.
    const auto refused = [] {
        AddTrailEntry(RuntimeError(kInvalidPropertyValue, QStringLiteral("Invalid property value")),
                      "VBPrintDlg", kModule);
    };
    // A count of 0 or below keeps the printer's own count. A count the printer adjusts is reported
    // as refused but stays as the printer set it.
    if (chosen.copies > 0) {
        printer.setCopyCount(chosen.copies);
        if (printer.copyCount() != chosen.copies)
            refused();
    }
    printer.setCollateCopies(chosen.collate);
    if (!printer.setPageOrientation(chosen.orientation))
        refused();
    if (chosen.pageSize.isValid() && !printer.setPageSize(chosen.pageSize))
        refused();
    if (chosen.resolution > 0) {
        printer.setResolution(chosen.resolution);
        if (printer.resolution() != chosen.resolution)
            refused();
    }
    printer.setDuplex(chosen.duplex);
}

bool cSHAREDcDlgG::VBPrintDlg(PrintRange& Range, bool DisablePageNumbers, int& FromPage, int& ToPage,
                              bool DisableSelection, int& Copies, bool ShowPrintToFile,
                              bool DisablePrintToFile, bool& PrintToFile, bool& Collate, bool PreventWarning,
                              const QString& DlgTitle, QWidget* Owner, QPrinter* NewPrinter, int& flags)
{
    apiReturn_ = 0;
    extendedError_ = 0;

    DialogService::PrintRequest request;
    request.owner = Owner;
    request.title = DlgTitle;
    // Settings start from the printer passed in, or from the current printer when none is passed.
    request.printer = DialogService::PrinterSettings::Of(NewPrinter ? *NewPrinter : CurrentPrinter());
    // Asking for print-to-file while the printer is not set to a file clears the printer name and
    // the output file from the request.
    if (PrintToFile && !request.printer.ToFile()) {
        request.printer.printerName.clear();
        request.printer.outputFileName.clear();
    }
    // The range bits of the caller's flags reach the dialog as well as the range asked for.
    request.range = Range;
    // Range All with PD_PAGENUMS in flags asks for Pages; when both bits are set, PD_PAGENUMS
    // wins.
    if (Range == PrintRange::All && (flags & PD_PAGENUMS))
        request.range = PrintRange::Pages;
    else if (Range == PrintRange::All && (flags & PD_SELECTION))
        request.range = PrintRange::Selection;
    request.fromPage = FromPage;
    request.toPage = ToPage;
    request.pageNumbers = !DisablePageNumbers;
    request.selection = !DisableSelection;
    request.printToFileShown = ShowPrintToFile;
    request.printToFileEnabled = !DisablePrintToFile;
    request.collate = Collate;
    Q_UNUSED(PreventWarning) // there is no "no default printer" warning to suppress here

    QCoreApplication::processEvents();
    const DialogService::PrintAnswer answer = Dialogs().PrintDialog(request);
    QCoreApplication::processEvents();

    // A cancel leaves every output as it was, while a failure is also written to the trail here.
    if (answer.outcome != Outcome::Accepted) {
        extendedError_ = failureCode(answer.outcome, answer.failureCode);
        if (extendedError_ != 0)
            AddTrailEntry(RuntimeError(extendedError_, QStringLiteral("The print dialog could not be shown")),
                          "VBPrintDlg", kModule);
        return false;
    }
    apiReturn_ = 1;
    // The outputs come from the answer, and the whole answer is kept in printerSettings_. The
    // printer itself changes only when the caller passed one.
    Range = answer.range;
    FromPage = answer.fromPage;
    ToPage = answer.toPage;
    PrintToFile = answer.printer.ToFile();
    Collate = answer.printer.collate;
    Copies = answer.printer.copies;
    printerSettings_ = answer.printer;
    if (NewPrinter)
        makeCurrent(answer.printer);
    return true;
}

bool cSHAREDcDlgG::VBPageSetupDlg2(QWidget* Owner, bool DisableMargins, bool DisableOrientation,
                                   bool DisablePaper, bool DisablePrinter, double& LeftMargin,
                                   double& MinLeftMargin, double& RightMargin, double& MinRightMargin,
                                   double& TopMargin, double& MinTopMargin, double& BottomMargin,
                                   double& MinBottomMargin, int& PaperSize, int& Orientation,
                                   int& PrintQuality, int Units, QPrinter* ThisPrinter)
{
    apiReturn_ = 0;
    extendedError_ = 0;
    // Margins travel in thousandths of an inch or hundredths of a millimetre.
    const double factor = Units == 0 ? 1000 : 100;

    DialogService::PageSetupRequest request;
    request.owner = Owner;
    request.printer = DialogService::PrinterSettings::Of(ThisPrinter ? *ThisPrinter : CurrentPrinter());
    request.units = Units == 0 ? QPageLayout::Inch : QPageLayout::Millimeter;
    // Margins are rounded to the unit step on the way in, so 0.7504 inches becomes 0.75.
    request.margins = QMarginsF(rounded(LeftMargin, factor), rounded(TopMargin, factor),
                                rounded(RightMargin, factor), rounded(BottomMargin, factor));
    request.minMargins = QMarginsF(rounded(MinLeftMargin, factor), rounded(MinTopMargin, factor),
                                   rounded(MinRightMargin, factor), rounded(MinBottomMargin, factor));
    request.marginsEnabled = !DisableMargins;
    request.orientationEnabled = !DisableOrientation;
    request.paperEnabled = !DisablePaper;
    request.printerEnabled = !DisablePrinter;

    const DialogService::PageSetupAnswer answer = Dialogs().PageSetupDialog(request);
    // A cancel or failure returns false without touching any output, with apiReturn_ and
    // extendedError_ left at the 0 set above.
    if (answer.outcome != Outcome::Accepted)
        return false;

    LeftMargin = rounded(answer.margins.left(), factor);
    TopMargin = rounded(answer.margins.top(), factor);
    RightMargin = rounded(answer.margins.right(), factor);
    BottomMargin = rounded(answer.margins.bottom(), factor);
    printerSettings_ = answer.printer;
    // The paper size is the older platform's number, 0 when there is none, and the orientation is
    // 2 for landscape and 1 otherwise.
    PaperSize = paperNumber(answer.printer.pageSize);
    Orientation = answer.printer.orientation == QPageLayout::Landscape ? 2 : 1;
    PrintQuality = answer.printer.resolution;
    // The page settings are written to a printer only when one was passed; printerSettings_ keeps
    // them either way.
    if (ThisPrinter)
        answer.printer.ApplyPageSettingsTo(*ThisPrinter);
    return true;
}

bool cSHAREDcDlgG::VBPageSetupDlg(QWidget* Owner, bool DisableMargins, bool DisableOrientation,
                                  bool DisablePaper, bool DisablePrinter, int& LeftMargin, int& MinLeftMargin,
                                  int& RightMargin, int& MinRightMargin, int& TopMargin, int& MinTopMargin,
                                  int& BottomMargin, int& MinBottomMargin, int& PaperSize, int& Orientation,
                                  int& PrintQuality, int Units, QPrinter* ThisPrinter)
{
    // The eight integer margins go through doubles in VBPageSetupDlg2's parameter order: left, min
    // left, right, min right, top, min top, bottom, min bottom.
    double margins[8] = {double(LeftMargin),     double(MinLeftMargin),  double(RightMargin),
                         double(MinRightMargin), double(TopMargin),      double(MinTopMargin),
                         double(BottomMargin),   double(MinBottomMargin)};
    const bool chosen =
        VBPageSetupDlg2(Owner, DisableMargins, DisableOrientation, DisablePaper, DisablePrinter, margins[0],
                        margins[1], margins[2], margins[3], margins[4], margins[5], margins[6], margins[7],
                        PaperSize, Orientation, PrintQuality, Units, ThisPrinter);
    // Whole numbers round half to even, as the run time converts.
    int* targets[8] = {&LeftMargin, &MinLeftMargin, &RightMargin,  &MinRightMargin,
                       &TopMargin,  &MinTopMargin,  &BottomMargin, &MinBottomMargin};
    // These are written back even after a cancel. They then equal what came in, because
    // VBPageSetupDlg2 changes the margins only on acceptance and never changes the minimums.
    for (int i = 0; i < 8; ++i)
        *targets[i] = int(std::nearbyint(margins[i]));
    return chosen;
}
