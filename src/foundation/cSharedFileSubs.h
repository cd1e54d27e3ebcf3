#pragma once
#include "runtime/Collection.h"
#include "runtime/OleDate.h"
#include "runtime/Value.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QFile;
class QSaveFile;
class cSHAREDFiletype;

// Where a long copy shows its progress (the copy status box of a window, CopyStatusBox.h).
class CopyStatus
{
public:
    virtual ~CopyStatus() = default;
    virtual void Show(double copied, double total, const QString& source) = 0;
};

// Who may read a file written whole: its owner alone, as for every file of the user's own (an
// old file of another mode is made so too), or whoever the mode new files usually get lets in,
// keeping an old file's mode, as for a file other users read (the shared folder's user list).
enum class Readers { OwnerOnly, Usual };

// File and folder helpers: path texts, existence and attributes, folders, file facts, whole
// text files, the numbered files for line-by-line writing, listings, copying, handle-based
// access and disk facts. "/" is the separator; the parsing helpers accept "\" too, since
// stored paths may come from Windows.
class cSharedFileSubs : public QObject
{
    Q_OBJECT
public:
    explicit cSharedFileSubs(QObject* parent = nullptr);
    ~cSharedFileSubs() override;

    // While true, a tree listing visits no further folder.
    bool StopFillFiles = false;
    // Size of the file being copied and the amount copied so far (bytes).
    double CopyFileSize = 0;
    double CopyFileProgress = 0;

    double ReadCopyFileSize() const { return CopyFileSize; }
    double ReadCopyFileProgress() const { return CopyFileProgress; }

    // Path texts; none of these touches the disk.
    QString PathOnly(const QString& pathPlusFile) const;
    QString ExtractPath(const QString& pathPlusFile) const;
    QString FileOnly(const QString& pathPlusFile) const;
    QString FileExPath(const QString& filename) const { return FileOnly(filename); }
    QString ExtOnly(const QString& filename) const;
    QString ExtOnlyWithDot(const QString& filename) const;
    QString FileWithoutExt(const QString& filename) const;
    QString Fileroot(const QString& filename) const { return FileWithoutExt(filename); }
    QString DriveOnly(const QString& drivePlusFolder) const;
    QString FolderExDrive(const QString& drivePlusFolder) const;
    QString LastFolder(const QString& stringToCheck) const;
    QString ExtractUNCShare(const QString& stringToCheck) const;
    QString ExtractUNCPath(const QString& stringToCheck) const;
    QString AddSlashIfMissing(const QString& path) const;
    QString AddForwardSlashIfMissing(const QString& url) const;
    QString RemoveSlashFromEnd(const QString& path) const;
    QString Combine(const QString& path, const QString& pathOrFile) const;
    void CleanString(QString& stringToClean) const;

    // Existence, attributes, folders and file facts.
    bool FileExists(const QString& filename) const;
    bool FolderExists(const QString& foldername) const;
    bool isReadonly(const QString& filename) const;
    bool MakeReadWrite(const QString& filename) const;
    bool MakeFolderReadWrite(const QString& foldername) const;
    bool MkMissingDir(const QString& foldername) const;
    bool MkMissingDirNoRecurse(const QString& foldername) const;
    bool EraseFolder(const QString& foldername) const;
    bool EraseFile(const QString& filename) const;
    OleDate FileDate(const QString& filename) const;
    OleDate FolderDate(const QString& foldername) const;
    qint64 FileSize(const QString& filename) const;
    long LinesInFile(const QString& filename) const;

    // Whole text files (Windows-1252). Writes are atomic: a failed write leaves the old file.
    bool LoadTextFile(const QString& filename, QString& textString) const;
    bool ReadTextFile(const QString& filename, QString& textString) const
    {
        return LoadTextFile(filename, textString);
    }
    // As above, and says why a file that is there could not be read ("it is a folder", the
    // system's words); whyNot stays empty when there is no file at all.
    bool ReadTextFile(const QString& filename, QString& textString, QString& whyNot) const;
    bool WriteTextFile(const QString& filename, const QString& textString,
                       Readers readers = Readers::OwnerOnly) const;
    bool SaveTextFile(const QString& filename, const QString& textString) const
    {
        return WriteTextFile(filename, textString);
    }
    void AppendToTextFile(const QString& filename, const QString& textString) const;

    // A read-only file is made writable before it is written; false (with its log line) when
    // that fails. Every writer of whole files asks this first.
    bool PrepareForWriting(const QString& filename) const;

    // File numbers (1 to 255, -1 when nothing was opened); the holder closes the number.
    int CreateOutputFile(const QString& filename) const;
    int OpenOutputFile(const QString& filename) const { return CreateOutputFile(filename); }
    int OpenAppendFile(const QString& filename) const;
    int OpenFile(const QString& filename) const;

    // Opening with the associated program; results above 32 mean success, as the shell's did.
    long RunFile(const QString& filename, const QString& path) const;
    long RunFileWithParam(const QString& filename, const QString& param, const QString& path,
                          bool hidden) const;
    void RunFileHidden(const QString& filename, const QString& path) const;

    // Listings into a collection; a variable holding no collection gets a new one.
    using ColPtr = std::shared_ptr<Collection<Value>>;
    void FillFolders(const QString& basePath, ColPtr& subFolders);
    void FillFoldersRecursed(const QString& basePath, const QString& baseFolder, ColPtr& allFolders);
    void FillFiles(const QString& basePath, const QString& validExtensionList, ColPtr& allFiles);
    void FillFilesAfterDate(const QString& basePath, const QString& validExtensionList, ColPtr& allFiles,
                            OleDate cutoffDate);
    void FillFilesBeforeDate(const QString& basePath, const QString& validExtensionList, ColPtr& allFiles,
                             OleDate cutoffDate);
    void FillFileObjects(const QString& basePath, const QString& validExtensionList, ColPtr& allFiles);
    void FillFilesRecursed(const QString& basePath, const QString& baseFolder,
                           const QString& validExtensionList, ColPtr& allFiles);
    void FillFileObjectsRecursed(const QString& basePath, const QString& baseFolder,
                                 const QString& validExtensionList, ColPtr& allFiles);
    void FillFilesAfterDateRecursed(const QString& basePath, const QString& baseFolder,
                                    const QString& validExtensionList, ColPtr& allFiles, OleDate cutoffDate);
    void FillFilesBeforeDateRecursed(const QString& basePath, const QString& baseFolder,
                                     const QString& validExtensionList, ColPtr& allFiles, OleDate cutoffDate);
    std::shared_ptr<cSHAREDFiletype> FileObject(const QString& filename) const;

    // Copying and moving. statusBar, when given, shows the progress of a long copy.
    long CopyFileWithRetCode(const QString& sourcefilename, const QString& destFilename,
                             CopyStatus* statusBar = nullptr);
    bool CopyFile(const QString& sourcefilename, const QString& destFilename,
                  CopyStatus* statusBar = nullptr);
    bool CopyFileIfNewer(const QString& sourcefilename, const QString& destFilename);
    bool MoveFile(const QString& sourcefilename, const QString& destFilename);
    void CopyFolder(const QString& sourceFolder, const QString& destFolder, const QString& extensionList,
                    OleDate afterDate);
    bool SetFileDateTime(const QString& filename, OleDate theDate) const;
    QString GetShortName(const QString& longFileName) const;

    // Handle-based access at 64-bit positions; a handle is -1 when nothing was opened.
    void API_OpenFile(const QString& filename, long& fileNumber, qint64& fileSize);
    void API_FileSize(long fileNumber, qint64& fileSize);
    void API_ReadFile(long fileNumber, qint64 position, long& blockSize, QByteArray& data);
    void API_WriteFile(long fileNumber, qint64 position, long& blockSize, QByteArray& data);
    void API_SetEndOfFile(long fileNumber, qint64 position);
    void API_CloseFile(long fileNumber);

    // Disks: the volume holding a path; sizes in thousands of bytes.
    QString VolumeLabel(const QString& drive) const;
    double DiskFree(const QString& driveletter) const;
    double DiskSize(const QString& driveletter) const;

Q_SIGNALS:
    // Bytes still to copy, bytes copied, and the destination, during a long copy.
    void Progress(long remaining, long copied, const QString& destination);
    // Entries in the target collection when a tree listing begins a folder.
    void Count(long number);

private:
    // What one listing call selects and how it files its entries (defined with the listings).
    struct ListingRun;
    void fillFilesIn(const QString& basePath, ColPtr& allFiles, ListingRun& run);
    void visitTree(const QString& basePath, const QString& baseFolder, ColPtr& allFiles, ListingRun& run);

    std::map<long, std::unique_ptr<QFile>> handles_;
};

// The program-wide instance.
cSharedFileSubs& Files();

// Writes a whole file atomically (temporary file in the same folder, then rename), so a crash,
// a full disk or a failed write leaves the old file whole. A read-only file the user owns is
// made writable first; when that fails the write gives up with its log line. Raises
// RuntimeError (61 disk full, 75 access, 76 missing folder) when the file was not written.
// The mode `readers` asks for is the new file's before any byte is written to it.
void WriteWholeFile(const QString& path, const QByteArray& bytes, Readers readers = Readers::OwnerOnly);

// The same for a file written in pieces: nothing replaces the old file until Commit, and a
// writer dropped without Commit leaves it whole.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString& path, Readers readers = Readers::OwnerOnly);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;
    void Write(const QByteArray& bytes);
    void Commit();

private:
    QString path_;
    std::unique_ptr<QSaveFile> file_;
    qint64 written_ = 0;
    qint64 started_ = 0; // bytes already on their way to the disk
};
