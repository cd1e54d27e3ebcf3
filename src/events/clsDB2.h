#pragma once
#include "foundation/EventFileRecord.h"
#include "runtime/Collection.h"

#include <QByteArray>
#include <QString>
#include <memory>

class AppContext;
class clsEvent;
class clsSounds;

// The version-2 program's event files of fixed 498-byte records ("Events.dat", "Expired.dat"),
// read once and exported into an XML event file when the program first meets them.
class clsDB2
{
public:
    using EventPtr = std::shared_ptr<clsEvent>;
    static constexpr qint64 RecordLength = EventFileRecord::Length;

    explicit clsDB2(AppContext& context);
    ~clsDB2();
    clsDB2(const clsDB2&) = delete;
    clsDB2& operator=(const clsDB2&) = delete;

    // The live events read, in file order (deleted records are left out).
    Collection<EventPtr> AllEvents;
    bool IsEventsDB = false;
    bool IsSharedDB = false;
    bool IsExpiredDB = false;

    void SetDBFilename(const QString& Filename) { filename_ = Filename; }
    QString DBFilename() const { return filename_; }
    long RecordCount() const { return long(AllEvents.Count()); }

    // Reads every record of the file into AllEvents, after emptying it unless NoClear. The file is
    // only ever read: ReadOnly is accepted for its callers, and a missing file stays missing.
    // Events keep a sound listed for their ID in "EventWavs.ini"; an ID that is blank or already
    // taken by an earlier event gets a new six-digit ID.
    void LoadDB(const QString& vDBName, bool NoClear = false, bool ReadOnly = false);
    // Appends the events of a shared record file ("Shared.dat", every user's shared events) that
    // belong to this user, marked shared so that the shared export publishes them; other users'
    // events stay out. An event whose ID is already taken gets a new one.
    void AddOwnSharedEvents(const QString& path);
    // Whether a record's owner names this user. The record keeps 14 characters of an owner, so a
    // longer name matches its first 14.
    static bool OwnsRecord(const QString& recordOwner, const QString& owner);
    // Writes AllEvents into a new XML event file, then erases "EventWavs.ini". False, with the
    // sound list left in place, when the file was not written (and always for the shared role).
    bool ExportToXML(const QString& XMLFilename);

    // Records in a file of this length: the length over 498, rounded, an exact half to the even one.
    static qint64 RecordsInFile(qint64 fileLength);

private:
    // One record (read as zero-padded to RecordLength) as a new event; `recordNumber` names it in the trail.
    static EventPtr TransferTypeToObject(const QByteArray& record, qint64 recordNumber);
    void readRecords(const QString& path, clsSounds& sounds);
    void giveUniqueIDs();

    AppContext& context_;
    QString filename_;
};
