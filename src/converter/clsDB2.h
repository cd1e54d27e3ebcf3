#pragma once
#include "clsEventProperties.h"
#include "foundation/EventFileRecord.h"
#include "runtime/Collection.h"

#include <QString>
#include <optional>
#include <sys/types.h>
#include <vector>

// The converter's writer of version-2 event files ("Events.dat", "Shared.dat"): fixed records
// of 498 bytes, no header, one per event, kept in ascending IDCode order. The main program reads
// such a file once, at its next start.
class clsDB2
{
public:
    clsDB2() = default;
    ~clsDB2();
    clsDB2(const clsDB2&) = delete;
    clsDB2& operator=(const clsDB2&) = delete;

    // Closes the file when it is open and names the file of the later operations.
    void SetDbName(const QString& NewName);
    QString DbName() const { return FileName; }
    // The file length over 498, rounded (a half to the even neighbour); 0 when it cannot be read.
    long RecordCount();
    // Draws a six-digit IDCode that no record holds and makes room for it at its place in IDCode
    // order (a placeholder record there, or nothing when it belongs at the end). The argument is
    // not used.
    QString AddNewRecord(int Layernum = 0);
    // Records are never removed one by one: the file is rewritten as a whole instead.
    void DeleteRecord(const QString& IDCode) { Q_UNUSED(IDCode); }
    // The number (from 1) of the record with this IDCode, compared trimmed and without regard to
    // case, or -1. Leaves the file open.
    long SeekRecord(const QString& IDCode);
    // Record RecIndex (from 1) as stored; a record past the end reads as zeros.
    EventFileRecord LoadRecord(long RecIndex);
    // The event of record RecIndex, its texts without their blanks. Leaves the file open.
    clsEventProperties LoadSpecific(long RecIndex);
    // The event of that IDCode, or nothing when no record holds it.
    std::optional<clsEventProperties> ReadEvent(const QString& IDCode);
    // The events of all records (deleted ones included), keyed by IDCode, in file order.
    Collection<clsEventProperties> LoadAllEvents();
    // The same limited to one layer; 7 means every layer.
    Collection<clsEventProperties> LoadEventsByLayer(int16_t Layer);
    // Writes one event over the record of its IDCode, or appends it; an event without IDCode
    // first gets a new one (AddNewRecord). A RecurrenceType beyond 16 bits raises 6.
    void SaveRecord(clsEventProperties& cEvent);
    // The same for a record already filled.
    void SaveRecord(EventFileRecord& record);
    // Closes and deletes the file when it exists.
    void WipeAllRecords();
    // Mark the records of this owner, or of every other owner, as deleted.
    void WipeRecordsByOwner(const QString& Owner);
    void WipeAllButThisOwner(const QString& Owner);
    // The order of the records is kept on every write, so there is nothing to rebuild.
    void ReindexFile() {}

private:
    void OpenFile();
    void CloseFile();
    static QString NewIDCode();
    void WriteRecord(const EventFileRecord& record);
    QString IDCodeAt(long RecIndex);
    void WriteAt(long RecIndex, const EventFileRecord& record);
    void RequireOpen() const;
    template <typename Match> void MarkDeleted(Match&& match);

    struct FileStamp
    {
        dev_t device;
        ino_t inode;
        off_t size;
        time_t modifiedSeconds;
        long modifiedNanoseconds;
        bool operator==(const FileStamp&) const = default;
    };
    std::optional<FileStamp> Stamp() const;
    bool IDCodesCurrent() const;
    const std::vector<QString>& IDCodes();

    QString FileName;
    bool FileIsOpen = false;
    int FileNumber = -1; // the open file's descriptor
    std::vector<QString> ids_;
    std::optional<FileStamp> idsStamp_; // the file as it was when ids_ matched it
    bool idsTrusted_ = false;           // ids_ checked against the file since it was opened
};
