#pragma once
#include "DialogService.h"

// The common dialogs as Qt's own (non-native) dialogs, modal to the owner or the main window (DialogOwner).
// Without a QApplication (command-line tools) every dialog fails with DialogFailure.
class QtDialogService : public DialogService
{
public:
    // The names the file dialog shows for the filters of a request, in their order.
    static QStringList NameFilters(const QList<FileFilter>& filters);

protected:
    FileAnswer ShowFile(const FileRequest& request) override;
    FolderAnswer ShowFolder(const FolderRequest& request) override;
    ColorAnswer ShowColor(const ColorRequest& request) override;
    FontAnswer ShowFont(const FontRequest& request) override;
    PrintAnswer ShowPrint(const PrintRequest& request) override;
    PageSetupAnswer ShowPageSetup(const PageSetupRequest& request) override;
};
