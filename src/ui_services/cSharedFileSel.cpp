/*
 * Shows the open, save and folder dialogs through one common dialog and copies the answer into the
 * picker's public fields. Each Get member sets the dialog's flags and then calls DisplayDialog.
 * DisplayDialog picks the start folder, shows the dialog and splits the returned path into
 * SelectedPath and SelectedFilename. An exception inside DisplayDialog is logged and counts as a
 * cancel. Filter and default extension set on the common dialog stay for later calls on the same
 * picker.
 */
#include "cSharedFileSel.h"

#include "cSHAREDcDlg.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "platform/DialogService.h"

#include <QCoreApplication>

namespace {
constexpr const char* kModule = "cSHAREDFileSel";

// Asks for overwrite confirmation; the other bits were for the older dialogs and do nothing.
constexpr int kOutputFileFlags = 0x7F8802;

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// One trailing separator goes ("/tmp/" becomes "/tmp"), but a one-character path such as "/" keeps
// it so the root stays a path.
QString withoutTrailingSeparator(QString path)
{
    if (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    return path;
}
} // namespace

cSharedFileSel::cSharedFileSel() = default;
cSharedFileSel::~cSharedFileSel() = default;

cSHAREDcDlg& cSharedFileSel::CommonDialog()
{
    // The dialog is made on first use, so filter and extension setters called before any Get
    // member land on the same dialog that Get later shows.
    if (!dialog_)
        dialog_ = std::make_unique<cSHAREDcDlg>();
    return *dialog_;
}

QString cSharedFileSel::PathPlusFilename() const
{
    return Files().AddSlashIfMissing(SelectedPath) + SelectedFilename;
}

void cSharedFileSel::setDefaultPath(const QString& vDefault)
{
    defaultPath_ = vDefault;
    // Only a doubled trailing separator loses one: "/data//" becomes "/data/", while "/data/"
    // stays as it is.
    if (defaultPath_.size() > 2 && isSeparator(defaultPath_.back()) &&
        isSeparator(defaultPath_.at(defaultPath_.size() - 2)))
        defaultPath_.chop(1);
}

void cSharedFileSel::setFilepattern(const QString& Pattern)
{
    // For "*.txt" the list is "*.txt | *.txt"; index 1 selects that single entry.
    CommonDialog().setFilter(Pattern + QStringLiteral(" | ") + Pattern);
    CommonDialog().setFilterIndex(1);
}

void cSharedFileSel::setFilter(const QString& FilterString)
{
    CommonDialog().setFilter(FilterString);
    CommonDialog().setFilterIndex(1);
}

void cSharedFileSel::setDefaultExt(const QString& ExtensionMask)
{
    CommonDialog().setDefaultExt(ExtensionMask);
}

void cSharedFileSel::DisplayDialog(Kind kind)
{
    cSHAREDcDlg& dialog = CommonDialog();
    try {
        dialog.setCancelError(true);
        QString folder = defaultPath_;
        if (folder.isEmpty())
            folder = Dialogs().LastFolder();
        if (folder.isEmpty())
            folder = ProgramFolder::Path();
        // Only the name part of DefaultFilename is offered, and the folder dialog takes none.
        if (kind != Kind::Folder && !DefaultFilename.isEmpty())
            dialog.setFilename(Files().FileOnly(DefaultFilename));
        dialog.setInitDir(folder);
        dialog.setDialogTitle(WindowTitle);

        switch (kind) {
        case Kind::Open:
            dialog.ShowOpen();
            break;
        case Kind::Save:
            dialog.ShowSave();
            break;
        case Kind::Folder:
            dialog.ShowFolder();
            break;
        }
        QCoreApplication::processEvents();

        // The folder dialog's Filename is the folder itself; for the other dialogs it is split
        // into name and folder.
        if (kind == Kind::Folder) {
            SelectedPath = withoutTrailingSeparator(dialog.Filename());
            SelectedFilename.clear();
        } else {
            SelectedFilename = Files().FileExPath(dialog.Filename());
            SelectedPath = withoutTrailingSeparator(Files().PathOnly(dialog.Filename()));
        }
        // An empty name from the save dialog counts as a cancel.
        if (kind == Kind::Save) {
            OutputFile = SelectedFilename;
            if (OutputFile.isEmpty()) {
                Cancelled = true;
                return;
            }
        }
        Cancelled = false;
    } catch (const std::exception& e) {
        AddTrailEntry(AsRuntimeError(e), "DisplayDialog", kModule);
        Cancelled = true;
    }
}

void cSharedFileSel::GetMultiFiles(QString& Directory, QStringList& Files, int& Counter, int flags)
{
    Trap("GetMultiFiles", kModule, [&] {
        cSHAREDcDlg& dialog = CommonDialog();
        // Multiselect is added to the flags already set, and stays until GetPath, GetOutputFile or
        // GetFilename replaces the flags.
        dialog.setflags(dialog.flags() | cSHAREDcDlg::OFN_ALLOWMULTISELECT | flags);
        DisplayDialog(Kind::Open);
        // Directory, Files and Counter are left as passed when the dialog was cancelled.
        if (!Cancelled)
            dialog.ParseMultiFileName(Directory, Files, Counter);
    });
}

void cSharedFileSel::GetPath(int flags)
{
    Trap("GetPath", kModule, [&] {
        CommonDialog().setflags(flags | cSHAREDcDlg::OFN_PATHMUSTEXIST);
        DisplayDialog(Kind::Folder);
    });
}

void cSharedFileSel::GetOutputFile(const QString& Title, const QString& DefaultFile, int flags)
{
    Trap("GetOutputFile", kModule, [&] {
        cSHAREDcDlg& dialog = CommonDialog();
        // DisplayDialog later offers DefaultFilename's name when that is non-empty, so it wins
        // over DefaultFile.
        dialog.setFilename(DefaultFile.isEmpty() ? DefaultFilename : DefaultFile);
        WindowTitle = Title;
        dialog.setflags(flags | kOutputFileFlags);
        dialog.setCancelError(true);
        DisplayDialog(Kind::Save);
    });
}

void cSharedFileSel::GetFilename()
{
    Trap("GetFilename", kModule, [&] {
        // Clearing the flags drops multiselect and save bits left by an earlier call on this
        // picker.
        CommonDialog().setflags(0);
        DisplayDialog(Kind::Open);
    });
}
