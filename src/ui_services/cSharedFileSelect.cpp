#include "cSharedFileSelect.h"

#include "cSharedFileSel.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"

namespace {
constexpr const char* kModule = "mSHAREDFileSelect";

QString chosenFile(const cSharedFileSel& picker)
{
    return picker.Cancelled ? QString()
                            : Files().AddSlashIfMissing(picker.SelectedPath) + picker.SelectedFilename;
}

// The plain extension of the first pattern of a list ("TXT" for "*.txt;*.log"); a wildcard
// in it ("*.*") means there is none to ensure.
QString plainExtension(const QString& pattern)
{
    const QString first = pattern.section(QLatin1Char(';'), 0, 0).trimmed();
    const QString extension = Files().ExtOnly(Files().FileOnly(first));
    if (extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return {};
    return extension.toUpper();
}
} // namespace

cSharedFileSelect& FileSelect()
{
    static cSharedFileSelect select;
    return select;
}

QString cSharedFileSelect::GetPath(const QString& PathString)
{
    QString result = PathString;
    Trap("GetPath", kModule, [&] {
        cSharedFileSel picker;
        picker.setDefaultPath(PathString);
        picker.GetPath(0);
        if (!picker.Cancelled)
            result = picker.SelectedPath;
    });
    return result;
}

QString cSharedFileSelect::GetFile(const QString& DefaultPath, const QString& FileMask)
{
    QString result;
    Trap("GetFile", kModule, [&] {
        cSharedFileSel picker;
        if (!FileMask.isEmpty())
            picker.setFilepattern(FileMask);
        picker.setDefaultPath(DefaultPath);
        picker.GetFilename();
        result = chosenFile(picker);
    });
    return result;
}

QString cSharedFileSelect::AskForFilename(const QString& prompt, const QString& DefaultFile,
                                          const QString& DefaultExtension)
{
    QString result;
    Trap("AskForFilename", kModule, [&] {
        cSharedFileSel picker;
        if (!DefaultExtension.isEmpty())
            picker.setFilepattern(DefaultExtension);
        // A bare name has no folder: the dialog then opens where the pickers start, never in
        // the process's current folder.
        picker.setDefaultPath(Files().ExtractPath(DefaultFile));
        picker.WindowTitle = prompt;
        picker.GetFilename();
        result = chosenFile(picker);
    });
    return result;
}

QString cSharedFileSelect::GetOutputFilename(const QString& prompt, const QString& DefaultPath,
                                             const QString& DefaultFile, const QString& Filepattern)
{
    QString result;
    Trap("GetOutputFilename", kModule, [&] {
        cSharedFileSel picker;
        if (!Filepattern.isEmpty())
            picker.setFilepattern(Filepattern.toUpper());
        picker.setDefaultPath(DefaultPath);
        picker.GetOutputFile(prompt, DefaultFile, 0);
        if (picker.Cancelled)
            return;
        result = Files().AddSlashIfMissing(picker.SelectedPath) + picker.OutputFile;
        // Only the name counts: a folder such as "notes.txt.d" must not pass for the extension.
        const QString extension = plainExtension(Filepattern);
        if (!extension.isEmpty() &&
            !picker.OutputFile.contains(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            result += QLatin1Char('.') + extension;
    });
    return result;
}

QStringList cSharedFileSelect::GetFiles(const QString& Directory, const QString& FileMask)
{
    QStringList result;
    Trap("GetFiles", kModule, [&] {
        cSharedFileSel picker;
        if (!FileMask.isEmpty())
            picker.setFilepattern(FileMask);
        picker.setDefaultPath(Directory);
        // The selection's folder is parsed apart from the caller's text, so that the result
        // is full paths whatever folder was passed in.
        QString folder;
        QStringList names;
        int count = 0;
        picker.GetMultiFiles(folder, names, count, 0);
        if (picker.Cancelled)
            return;
        if (folder.isEmpty()) {
            result = names;
            return;
        }
        for (const QString& name : names)
            result.append(Files().AddSlashIfMissing(folder) + name);
    });
    return result;
}
