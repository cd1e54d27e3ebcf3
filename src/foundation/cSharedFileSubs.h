#pragma once
#include <QString>

// File and folder helpers: path texts, existence tests, erasing, and the file numbers handed
// out for line-by-line writing with their read-only handling. "/" is the separator; the
// parsing helpers accept "\" too, since stored paths may come from Windows.
class cSharedFileSubs
{
public:
    // Path texts; none of these touches the disk.
    QString AddSlashIfMissing(const QString& path) const;
    QString RemoveSlashFromEnd(const QString& path) const;
    QString PathOnly(const QString& pathPlusFile) const;
    QString ExtractPath(const QString& pathPlusFile) const;
    QString FileOnly(const QString& pathPlusFile) const;

    // Existence and attributes.
    bool FileExists(const QString& filename) const;
    bool FolderExists(const QString& foldername) const;
    bool isReadonly(const QString& filename) const;
    bool MakeReadWrite(const QString& filename) const;
    bool EraseFile(const QString& filename) const;

    // File numbers: -1 when nothing was opened. The holder closes the number.
    int CreateOutputFile(const QString& filename) const;
    int OpenOutputFile(const QString& filename) const { return CreateOutputFile(filename); }
    int OpenAppendFile(const QString& filename) const;

private:
    // A read-only file is made writable before it is written; false (with its log line) when
    // that fails.
    bool prepareForWriting(const QString& filename) const;
};

// The program-wide instance.
cSharedFileSubs& Files();
