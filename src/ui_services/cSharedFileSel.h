#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class cSHAREDcDlg;

// A file or folder picker: the caller sets the fields, calls one Get member and reads the
// result from the fields, Cancelled above all. After a cancel the result fields keep the
// previous choice.
class cSharedFileSel
{
public:
    cSharedFileSel();
    ~cSharedFileSel();
    cSharedFileSel(const cSharedFileSel&) = delete;
    cSharedFileSel& operator=(const cSharedFileSel&) = delete;

    bool Cancelled = false;
    // The chosen file's name without its folder.
    QString SelectedFilename;
    // The chosen folder without a trailing "/" (the root keeps it).
    QString SelectedPath;
    QString SelectedDrive; // never written: there are no drives here
    // The name chosen in the save dialog, without its folder.
    QString OutputFile;
    // The dialog's caption; "" lets the toolkit choose.
    QString WindowTitle;
    // The file name offered in the dialog; its folder part is ignored.
    QString DefaultFilename;

    void SetCaption(const QString& Title) { WindowTitle = Title; }
    QString PathPlusFilename() const;

    // Open dialog for several files. Fills Files and Counter as the common dialog's
    // ParseMultiFileName does; flags are added to the component's with a bitwise Or.
    void GetMultiFiles(QString& Directory, QStringList& Files, int& Counter, int flags);
    // The folder the dialogs open in; empty: the folder used last in this run, else the
    // program folder. A folder ending in two separators loses one.
    void setDefaultPath(const QString& vDefault);
    // A one-entry filter list whose description and pattern are both the pattern.
    void setFilepattern(const QString& Pattern);
    void setFilter(const QString& FilterString);
    void setDefaultExt(const QString& ExtensionMask);

    // Folder dialog; the folder lands in SelectedPath, and SelectedFilename is emptied.
    void GetPath(int flags);
    // Save dialog; results in OutputFile and SelectedPath. A non-empty DefaultFilename wins
    // over DefaultFile.
    void GetOutputFile(const QString& Title, const QString& DefaultFile, int flags);
    // Open dialog; results in SelectedPath and SelectedFilename.
    void GetFilename();

    // The common dialog the picker shows its dialogs with (its owner window, for one).
    cSHAREDcDlg& CommonDialog();

private:
    enum class Kind { Open, Save, Folder };
    void DisplayDialog(Kind kind);

    QString defaultPath_;
    std::unique_ptr<cSHAREDcDlg> dialog_;
};
