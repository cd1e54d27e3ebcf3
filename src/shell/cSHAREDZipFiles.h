#pragma once
#include "runtime/Collection.h"

#include <QString>
#include <QStringList>

// A list of file names with a few archiving options, handed to the archiver in calls of at most
// 100 names (MakeZipFile).
class cSHAREDZipFiles
{
public:
    // The run time's object-defined error numbers (vbObjectError + 2001 and + 2002).
    static constexpr int ErrFileAlreadyListed = int(0x800407D1u);
    static constexpr int ErrFileNotListed = int(0x800407D2u);
    // The entry a new builder starts with; Setup removes it.
    static constexpr const char* Placeholder = "querty";

    cSHAREDZipFiles();

    // Empties the list, placeholder included.
    void Setup();

    bool RecurseFolders() const { return recurseFolders_ == 1; }
    void setRecurseFolders(bool bRecurse) { recurseFolders_ = bRecurse ? 1 : 0; }
    QString ZipFileName() const { return zipFileName_; }
    void setZipFileName(const QString& sZipFileName) { zipFileName_ = sZipFileName; }
    // Stored only: the archiver is never asked to encrypt or to take system files.
    bool Encrypted() const { return encrypted_ == 1; }
    void setEncrypted(bool bEncrypt) { encrypted_ = bEncrypt ? 1 : 0; }
    bool IncludeSystemFiles() const { return includeSystemFiles_ == 1; }
    void setIncludeSystemFiles(bool bInclude) { includeSystemFiles_ = bInclude ? 1 : 0; }
    // The number of names listed, not counting the placeholder.
    qint32 ZipFileCount() const;
    QString RootDirectory() const { return rootDirectory_; }
    void setRootDirectory(const QString& sRootDir) { rootDirectory_ = sRootDir; }
    bool UpdatingZip() const { return updatingZip_ == 1; }
    void setUpdatingZip(bool bUpdating) { updatingZip_ = bUpdating ? 1 : 0; }
    // Stores the names without their folders.
    bool IgnorePath() const { return ignorePath_ == 1; }
    void setIgnorePath(bool bIgnorePath) { ignorePath_ = bIgnorePath ? 1 : 0; }

    // Lists a name; a name already listed in any letter case raises ErrFileAlreadyListed and
    // leaves the list as it was. Whether the file exists plays no part.
    void AddFile(const QString& sFilename);
    // Raises ErrFileNotListed for a name that is not listed.
    void RemoveFile(const QString& sFilename);
    // Archives the list in calls of at most 100 names, all to ZipFileName. 0 when every call
    // succeeded (and when the list is empty, with no call made); otherwise the code of the
    // first call that failed, the later calls still being made.
    qint32 MakeZipFile();
    // What the archiver printed during its last call.
    QString GetLastMessage() const;
    // Archives one file: true when it was written.
    bool Zip(const QString& ZipFile, const QString& FileToZip);

    // The names in order, placeholder included while it is there.
    QStringList Names() const;

private:
    Collection<QString> FileList;
    qint16 recurseFolders_ = 0;
    qint16 encrypted_ = 0;
    qint16 includeSystemFiles_ = 0;
    qint16 updatingZip_ = 0;
    qint16 ignorePath_ = 0;
    QString zipFileName_;
    QString rootDirectory_ = QStringLiteral("\\");
};
