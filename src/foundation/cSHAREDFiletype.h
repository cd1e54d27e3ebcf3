#pragma once
#include "runtime/OleDate.h"
#include "runtime/Value.h"

#include <QString>

// One file as a listing or a caller describes it: name, folder, dates, size and, on request,
// its text. Folders end in "/".
class cSHAREDFiletype : public RtObject
{
public:
    QString strFilenameOnly;
    QString strPathOnly;
    // The folder below the base folder of a tree listing, ending in "/", or empty.
    QString strRelativePath;
    OleDate dFileCreateDate;
    OleDate dFileModDate;
    // Kept in 64 bits, so files of 2 GiB and more report their true size.
    qint64 lFileSize = 0;
    // Filled only by ReadFileWithContent.
    QString strContent;

    QString PathPlusFile() const { return strPathOnly + strFilenameOnly; }
    QString RelativePathPlusFile() const { return strRelativePath + strFilenameOnly; }

    // Fills the names, both dates and the size from the file on disk. A missing file raises 53
    // after the names and the (zero) dates have been set.
    void ReadFile(const QString& filename);
    // ReadFile, then the whole text of the file into strContent.
    void ReadFileWithContent(const QString& filename);
};
