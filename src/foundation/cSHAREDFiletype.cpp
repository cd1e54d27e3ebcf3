/*
 * Fills a file record from disk: names and modification date first, then the size, raising
 * file-not-found when the path is no regular file. The content variant reads the text afterwards.
 */
#include "cSHAREDFiletype.h"

#include "cSharedFileSubs.h"

#include <QFileInfo>

void cSHAREDFiletype::ReadFile(const QString& filename)
{
    cSharedFileSubs& files = Files();
    strFilenameOnly = files.FileOnly(filename);
    strPathOnly = files.PathOnly(filename);
    dFileModDate = files.FileDate(filename);
    // No separate creation date is read; it copies the modification date.
    dFileCreateDate = dFileModDate;
    const QFileInfo info(filename);
    if (!info.isFile())
        throw RuntimeError(rterr::FileNotFound);
    lFileSize = info.size();
}

void cSHAREDFiletype::ReadFileWithContent(const QString& filename)
{
    ReadFile(filename);
    Files().ReadTextFile(filename, strContent);
}
