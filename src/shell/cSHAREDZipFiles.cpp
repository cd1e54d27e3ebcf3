/*
 * Keeps a list of file names and archiving options and hands the names to
 * mSHAREDZipModule::ZipFiles. A new builder lists only the placeholder, and Setup empties the list
 * before names are added. MakeZipFile archives a copy of the list in batches of at most
 * Archiver::MaxNames names, all into the same zip file name. Zip runs the whole sequence for one
 * file: Setup, AddFile, setZipFileName, then MakeZipFile.
 */
#include "cSHAREDZipFiles.h"

#include "mSHAREDZipModule.h"
#include "platform/Archiver.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <vector>

cSHAREDZipFiles::cSHAREDZipFiles()
{
    const QString placeholder = QString::fromLatin1(Placeholder);
    FileList.Add(placeholder, placeholder);
}

void cSHAREDZipFiles::Setup()
{
    FileList.Clear();
}

qint32 cSHAREDZipFiles::ZipFileCount() const
{
    const bool placeholderListed = FileList.Contains(QString::fromLatin1(Placeholder));
    // The placeholder is not counted, so a new builder reports 0 although FileList holds one
    // entry.
    return qint32(FileList.Count() - (placeholderListed ? 1 : 0));
}

void cSHAREDZipFiles::AddFile(const QString& sFilename)
{
    if (FileList.Contains(sFilename))
        throw RuntimeError(ErrFileAlreadyListed, QStringLiteral("File is already in Zip List"),
                           QStringLiteral("CGZip::AddFile"));
    FileList.Add(sFilename, sFilename);
}

void cSHAREDZipFiles::RemoveFile(const QString& sFilename)
{
    if (!FileList.Contains(sFilename))
        throw RuntimeError(ErrFileNotListed, QStringLiteral("File is not in Zip List"),
                           QStringLiteral("CGZip::RemoveFile"));
    FileList.Remove(sFilename);
}

qint32 cSHAREDZipFiles::MakeZipFile()
{
    try {
        // The list is copied first: the archiver pumps messages, and a handler may change it.
        const QStringList work = Names();
        qint32 result = 0;
        // With 100 names a call, 250 names give calls starting at 0, 100 and 200, with 100, 100
        // and 50 names.
        for (qsizetype first = 0; first < work.size(); first += Archiver::MaxNames) {
            const qsizetype n = std::min<qsizetype>(work.size() - first, Archiver::MaxNames);
            Archiver::ZipNames names;
            for (qsizetype i = 0; i < n; ++i)
                names[size_t(i)] = QFile::encodeName(work[first + i]);
            // A set IgnorePath is passed as -1 and a cleared one as 0.
            const qint32 code =
                mSHAREDZipModule::ZipFiles(qint32(n), zipFileName_, names, IgnorePath() ? -1 : 0,
                                           recurseFolders_, updatingZip_, rootDirectory_);
            // One failed call fails the archive, even when later calls succeed.
            if (result == 0)
                result = code;
        }
        return result;
    } catch (const RuntimeError& e) {
        // Rethrown with this method as its source, keeping the number and description.
        throw RuntimeError(e.Number(), e.Description(), QStringLiteral("CGZipFiles::MakeZipFile"));
    }
}

QString cSHAREDZipFiles::GetLastMessage() const
{
    return mSHAREDZipModule::ZipMessages();
}

bool cSHAREDZipFiles::Zip(const QString& ZipFile, const QString& FileToZip)
{
    Setup();
    AddFile(FileToZip);
    setZipFileName(ZipFile);
    // Setup comes first, so only FileToZip is archived, and the placeholder is dropped. True only
    // when every call returned 0.
    return MakeZipFile() == 0;
}

QStringList cSHAREDZipFiles::Names() const
{
    QStringList names;
    names.reserve(FileList.Count());
    for (const QString& name : FileList)
        names.append(name);
    return names;
}
