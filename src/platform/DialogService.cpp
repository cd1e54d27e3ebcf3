/*
 * Implements the parts every dialog service shares: a file or folder request with an empty folder
 * gets the last chosen folder, and an accepted choice updates it. It also converts printer
 * settings to and from a QPrinter and picks the program-wide instance. The Show functions are left
 * to subclasses, and FileDialog and FolderDialog wrap them.
 */
#include "DialogService.h"

#include "QtDialogService.h"

#include <QFileInfo>

namespace {
// The test's service, not owned here; nullptr means the Qt service.
DialogService* installed = nullptr;

DialogService& qtService()
{
    // Created on first use so that programs and tests that never show a dialog need no windows.
    static QtDialogService service;
    return service;
}
} // namespace

DialogService::FileAnswer DialogService::FileDialog(FileRequest request)
{
    if (request.folder.isEmpty())
        request.folder = lastFolder_;
    FileAnswer answer = ShowFile(request);
    if (answer.outcome == Outcome::Accepted && !answer.files.isEmpty())
        lastFolder_ = QFileInfo(answer.files.front()).absolutePath();
    return answer;
}

DialogService::FolderAnswer DialogService::FolderDialog(FolderRequest request)
{
    if (request.folder.isEmpty())
        request.folder = lastFolder_;
    FolderAnswer answer = ShowFolder(request);
    if (answer.outcome == Outcome::Accepted && !answer.folder.isEmpty())
        lastFolder_ = answer.folder;
    return answer;
}

DialogService::PrinterSettings DialogService::PrinterSettings::Of(const QPrinter& printer)
{
    PrinterSettings settings;
    // Only a native printer keeps its name, so an empty printerName is what marks output to a file
    // (ToFile).
    if (printer.outputFormat() == QPrinter::NativeFormat)
        settings.printerName = printer.printerName();
    else
        settings.outputFileName = printer.outputFileName();
    settings.copies = printer.copyCount();
    settings.collate = printer.collateCopies();
    const QPageLayout layout = printer.pageLayout();
    settings.orientation = layout.orientation();
    settings.pageSize = layout.pageSize();
    settings.resolution = printer.resolution();
    settings.duplex = printer.duplex();
    return settings;
}

void DialogService::PrinterSettings::ApplyPageSettingsTo(QPrinter& printer) const
{
    // Copies of 0 or less, an invalid page size and resolution 0 leave the printer's own values.
    if (copies > 0)
        printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    printer.setPageOrientation(orientation);
    if (pageSize.isValid())
        printer.setPageSize(pageSize);
    if (resolution > 0)
        printer.setResolution(resolution);
    printer.setDuplex(duplex);
}

DialogService& DialogService::Instance()
{
    return installed ? *installed : qtService();
}

void DialogService::SetInstance(DialogService* service)
{
    installed = service;
}

DialogService* DialogService::Installed()
{
    return installed;
}
