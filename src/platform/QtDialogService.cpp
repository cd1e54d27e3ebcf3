/*
 * Shows each common dialog as a Qt non-native dialog built on the heap, parented to the window
 * that DialogOwner picks for the request's owner. Each Show method fills the dialog from the
 * request, runs it modally and copies the user's choice into the answer. Every Show method first
 * checks for a QApplication and, without one, returns a Failed answer carrying DialogFailure. When
 * the dialog is not confirmed, the answer keeps the values it was constructed with. Dialogs are
 * held in QPointer, so one that Qt deletes together with its parent during the modal run is
 * neither read nor deleted again. The print and page setup dialogs work on a local QPrinter
 * prepared from the request's PrinterSettings and report back PrinterSettings::Of that printer.
 */
#include "QtDialogService.h"
#include "DialogOwner.h"
#include "RunModal.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <algorithm>

namespace {
using Outcome = DialogService::Outcome;

bool haveWidgets()
{
    // qobject_cast yields null both for a plain QCoreApplication or QGuiApplication and when no
    // application object exists, so widgets need a QApplication.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* parentFor(QWidget* owner)
{
    return DialogOwner::For(owner);
}

template <typename Answer> Answer failed()
{
    // Only outcome and failureCode are set; every other field keeps its default.
    Answer answer;
    answer.outcome = Outcome::Failed;
    answer.failureCode = DialogService::DialogFailure;
    return answer;
}

// Runs a dialog built on the heap: if its parent goes away while it is open, Qt deletes it and
// the QPointer says so instead of a double delete. True when the user confirmed it.
template <typename Dialog> bool runModal(QPointer<Dialog>& dialog)
{
    // The dialog must still exist when this is called; only its survival afterwards is in doubt.
    const int code = RunModal(*dialog);
    // The pointer is checked first: a dialog deleted while open counts as not confirmed, whatever
    // code came back.
    return dialog && code == QDialog::Accepted;
}

void selectDevice(QPrinter& printer, const DialogService::PrinterSettings& settings)
{
    // A named printer is used as it is; the file case switches the printer to PDF output.
    if (!settings.ToFile()) {
        printer.setPrinterName(settings.printerName);
        return;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    // An empty name leaves the printer's current output file name in place.
    if (!settings.outputFileName.isEmpty())
        printer.setOutputFileName(settings.outputFileName);
}

QPrinter::PrintRange toQt(DialogService::PrintRange range)
{
    switch (range) {
    case DialogService::PrintRange::Pages:
        return QPrinter::PageRange;
    case DialogService::PrintRange::Selection:
        return QPrinter::Selection;
    case DialogService::PrintRange::All:
        break;
    }
    // All, and any value outside the enum, fall through to AllPages.
    return QPrinter::AllPages;
}

DialogService::PrintRange fromQt(QPrinter::PrintRange range)
{
    switch (range) {
    case QPrinter::PageRange:
        return DialogService::PrintRange::Pages;
    case QPrinter::Selection:
        return DialogService::PrintRange::Selection;
    // Every Qt range other than pages and selection, such as all pages or the current page, comes
    // back as All.
    default:
        return DialogService::PrintRange::All;
    }
}
} // namespace

QStringList QtDialogService::NameFilters(const QList<FileFilter>& filters)
{
    // Qt reads the patterns from the last parenthesised group, separated by blanks; the
    // program's lists separate them with ";". Descriptions usually name their patterns
    // already ("WAV files (*.wav)"), and then they are shown as they are.
    QStringList names;
    // For example, {"Sounds", "*.wav;*.wave"} gives "Sounds (*.wav *.wave)", {"", ""} gives "(*)",
    // and {"WAV files (*.wav)", "*.wav"} stays as it is. The endsWith test compares exactly, so a
    // group spelled differently gets a second group appended.
    for (const FileFilter& filter : filters) {
        QString patterns = filter.pattern;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Collapses runs of blanks and trims the ends: " *.a  *.b " becomes "*.a *.b".
        patterns = patterns.simplified();
        if (patterns.isEmpty())
            patterns = QStringLiteral("*");
        const QString group = QLatin1Char('(') + patterns + QLatin1Char(')');
        if (filter.description.endsWith(group))
            names.append(filter.description);
        else if (filter.description.isEmpty())
            names.append(group);
        else
            names.append(filter.description + QLatin1Char(' ') + group);
    }
    return names;
}

DialogService::FileAnswer QtDialogService::ShowFile(const FileRequest& request)
{
    if (!haveWidgets())
        return failed<FileAnswer>();

    const bool save = request.kind == FileRequest::Kind::Save;
    QPointer<QFileDialog> dialog = new QFileDialog(parentFor(request.owner));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Multiple selection wins over everything else. Only an open dialog can insist on an existing
    // file, and a save dialog otherwise takes any name.
    if (request.multiSelect)
        dialog->setFileMode(QFileDialog::ExistingFiles);
    else if (!save && request.fileMustExist)
        dialog->setFileMode(QFileDialog::ExistingFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);
    if (save && !request.overwritePrompt)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);

    const QStringList names = NameFilters(request.filters);
    if (!names.isEmpty()) {
        dialog->setNameFilters(names);
        // An index outside the list selects the first filter; for example, index 5 with two
        // filters gives 0. The index counts from 0 here.
        const int index =
            request.filterIndex >= 0 && request.filterIndex < names.size() ? request.filterIndex : 0;
        dialog->selectNameFilter(names.at(index));
    }
    // An empty folder opens the user's home folder.
    dialog->setDirectory(request.folder.isEmpty() ? QDir::homePath() : request.folder);
    if (!request.fileName.isEmpty())
        dialog->selectFile(request.fileName);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);

    FileAnswer answer;
    if (runModal(dialog)) {
        answer.outcome = Outcome::Accepted;
        answer.files = dialog->selectedFiles();
        // indexOf returns -1 when the chosen name is not in the list, including when there are no
        // filters, and the clamp turns that into 0.
        answer.filterIndex = std::max<int>(0, int(names.indexOf(dialog->selectedNameFilter())));
        // Qt's dialog has no read-only box, so its starting state stands.
        answer.readOnly = request.readOnlyChecked;
    }
    // Deleting through a null QPointer does nothing, so a dialog Qt already deleted is not deleted
    // twice.
    delete dialog;
    return answer;
}

DialogService::FolderAnswer QtDialogService::ShowFolder(const FolderRequest& request)
{
    if (!haveWidgets())
        return failed<FolderAnswer>();

    QPointer<QFileDialog> dialog = new QFileDialog(parentFor(request.owner));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);
    dialog->setDirectory(request.folder.isEmpty() ? QDir::homePath() : request.folder);

    FolderAnswer answer;
    // A confirmed dialog that returns no selection still leaves the answer unconfirmed.
    if (runModal(dialog) && !dialog->selectedFiles().isEmpty()) {
        answer.outcome = Outcome::Accepted;
        answer.folder = dialog->selectedFiles().front();
    }
    delete dialog;
    return answer;
}

DialogService::ColorAnswer QtDialogService::ShowColor(const ColorRequest& request)
{
    if (!haveWidgets())
        return failed<ColorAnswer>();

    // Qt keeps one custom colour table for the whole program; the caller's table is the one
    // that counts, so it is loaded before every dialog and read back after it.
    for (int i = 0; i < CustomColorCount && i < QColorDialog::customCount(); ++i) {
        // Only valid colours are loaded; an invalid entry leaves Qt's slot as it was, and the loop
        // stops at the smaller of the two table sizes.
        if (request.customColors[i].isValid())
            QColorDialog::setCustomColor(i, request.customColors[i]);
    }
    QPointer<QColorDialog> dialog = new QColorDialog(parentFor(request.owner));
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    // An invalid colour leaves the dialog on its own starting colour.
    if (request.colour.isValid())
        dialog->setCurrentColor(request.colour);

    ColorAnswer answer;
    if (runModal(dialog)) {
        answer.outcome = Outcome::Accepted;
        answer.colour = dialog->selectedColor();
        // Every slot is read back, including those the caller left invalid, as they now stand in
        // Qt's table.
        for (int i = 0; i < CustomColorCount && i < QColorDialog::customCount(); ++i)
            answer.customColors[i] = QColorDialog::customColor(i);
    }
    delete dialog;
    return answer;
}

DialogService::FontAnswer QtDialogService::ShowFont(const FontRequest& request)
{
    if (!haveWidgets())
        return failed<FontAnswer>();

    QPointer<QFontDialog> dialog = new QFontDialog(parentFor(request.owner));
    dialog->setOption(QFontDialog::DontUseNativeDialog);
    dialog->setCurrentFont(request.font);

    FontAnswer answer;
    if (runModal(dialog)) {
        answer.outcome = Outcome::Accepted;
        answer.font = dialog->selectedFont();
        // Qt's dialog cannot limit the sizes it offers, so a size outside the limits is
        // brought back within them.
        double size = answer.font.pointSizeF();
        // For example, with limits 8 and 72 a chosen 100 becomes 72 and a chosen 6 becomes 8; a
        // limit of 0 or less is not applied.
        if (request.minSize > 0 && size < request.minSize)
            size = request.minSize;
        if (request.maxSize > 0 && size > request.maxSize)
            size = request.maxSize;
        // pointSizeF is -1 for a font sized in pixels, and such a size is left alone.
        if (size > 0 && size != answer.font.pointSizeF())
            answer.font.setPointSizeF(size);
        // Nor does it offer a text colour: the caller's colour stands.
        answer.colour = request.colour;
    }
    delete dialog;
    return answer;
}

DialogService::PrintAnswer QtDialogService::ShowPrint(const PrintRequest& request)
{
    if (!haveWidgets())
        return failed<PrintAnswer>();

    // The dialog works on a printer of its own; the caller decides what becomes of the choice.
    QPrinter printer(QPrinter::HighResolution);
    // The device is chosen before the page settings are applied, and the range options come last.
    selectDevice(printer, request.printer);
    request.printer.ApplyPageSettingsTo(printer);
    if (request.collate)
        printer.setCollateCopies(true);
    // An incomplete or reversed range, such as 5 to 3, is not passed on, and the printer keeps its
    // own range.
    if (request.fromPage >= 1 && request.toPage >= request.fromPage)
        printer.setFromTo(request.fromPage, request.toPage);
    printer.setPrintRange(toQt(request.range));

    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parentFor(request.owner));
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    // Printing to a file is offered only when the request both shows and enables it.
    if (request.printToFileShown && request.printToFileEnabled)
        options |= QAbstractPrintDialog::PrintToFile;
    if (request.pageNumbers)
        options |= QAbstractPrintDialog::PrintPageRange;
    if (request.selection)
        options |= QAbstractPrintDialog::PrintSelection;
    dialog->setOptions(options);
    // An invalid min/max pair is ignored, leaving the dialog's own limits.
    if (request.minPage >= 1 && request.maxPage >= request.minPage)
        dialog->setMinMax(request.minPage, request.maxPage);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);

    PrintAnswer answer;
    if (runModal(dialog)) {
        answer.outcome = Outcome::Accepted;
        answer.printer = PrinterSettings::Of(printer);
        answer.range = fromQt(printer.printRange());
        // Page numbers are read from the printer only for a page range; otherwise the request's
        // numbers are returned unchanged.
        if (answer.range == PrintRange::Pages) {
            answer.fromPage = printer.fromPage();
            answer.toPage = printer.toPage();
        } else {
            answer.fromPage = request.fromPage;
            answer.toPage = request.toPage;
        }
    }
    delete dialog;
    return answer;
}

DialogService::PageSetupAnswer QtDialogService::ShowPageSetup(const PageSetupRequest& request)
{
    if (!haveWidgets())
        return failed<PageSetupAnswer>();

    QPrinter printer(QPrinter::HighResolution);
    selectDevice(printer, request.printer);
    request.printer.ApplyPageSettingsTo(printer);
    printer.setPageMargins(request.margins, request.units);

    QPointer<QPageSetupDialog> dialog = new QPageSetupDialog(&printer, parentFor(request.owner));

    PageSetupAnswer answer;
    if (runModal(dialog)) {
        answer.outcome = Outcome::Accepted;
        answer.printer = PrinterSettings::Of(printer);
        // Read from the page layout after the dialog, so this holds whatever margins the user
        // left.
        answer.margins = printer.pageLayout().margins(request.units);
    }
    delete dialog;
    return answer;
}
