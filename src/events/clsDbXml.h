#pragma once
#include "EventIdIndex.h"
#include "SharedFolderRead.h"
#include "runtime/Collection.h"
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class AppContext;
class clsEvent;

namespace EventFile {
class RepeatedTexts;
struct EventCut;
} // namespace EventFile

// An event store: the events of one event file (or of several users' shared files at once),
// with loading and saving of the file, six-digit IDs, soft deletion, owner changes and the test
// whether the files changed on disk.
class clsDbXml
{
public:
    using EventPtr = std::shared_ptr<clsEvent>;

    explicit clsDbXml(AppContext& context);
    ~clsDbXml();

    // The loaded events in order; deleted ones stay until the next load. One event object may
    // sit in two stores at once (the shared export puts local events into the shared store).
    Collection<EventPtr> AllEvents;
    bool IsEventsDB = false;
    bool IsSharedDB = false;
    bool IsExpiredDB = false;

    void SetDBFilename(const QString& filename) { filename_ = filename; }
    QString DBFilename() const { return filename_; }
    bool DatabaseChanged() const;
    void LoadDBIfChanged(const QString& vDBName);
    void LoadDB(const QString& vDBName, bool NoClear = false, bool ReadOnly = false);
    // True when the last LoadDB of the local or expired store found its file cut short: the file
    // was kept aside and the user told. A backup must not replace a good one with such events.
    bool Damaged() const { return damaged_; }
    // True when the last LoadDB of the local or expired store read its file to the end, root and
    // all, and found it whole.
    bool ReadWhole() const { return readWhole_ && !damaged_; }
    // Who tells the user that the local or expired file could not be written: the store, once
    // until a save of it works again, or the caller, which has a message of its own for it.
    enum class FailureNotice { Store, Caller };
    // Writes the file atomically; false (with a log line) when it was not written. The local
    // store then runs the shared export.
    bool SaveDB(FailureNotice notice = FailureNotice::Store);
    // The same save with the file written on a thread of its own, the context's pending save:
    // the rest (the shared export, the log lines of a failure) follows on this thread when it
    // ends, with a log line that says so.
    void SaveDBInBackground();
    // Whether the last save of the local or expired file failed: the store then holds changes the
    // file lacks, until a save works.
    bool SavePending() const { return savePending_; }
    // Why that save failed, in words ("the disk is full"); "" when none is pending.
    QString SaveFailure() const { return savePending_ ? saveFailure_ : QString(); }
    // The store holds what its file holds again (a change undone after its save failed): nothing
    // is pending any more.
    void DropPendingSave()
    {
        savePending_ = false;
        failedSaves_ = 0;
    }
    // The caller told the user that the pending save failed: the store tells of the same file again
    // only after a save of it has worked, and then that it did.
    void FailureTold() { failureTold_ = filename_; }
    // Whether a pending save is due to be tried again: soon after the failure, then less often.
    bool RetryDue() const;
    // Writes the live events to another file (a recovery copy), whole or not at all; false, with a
    // log line, when it was not written. The store's own file and state stay as they are.
    bool WriteCopy(const QString& path);
    long RecordCount() const { return long(AllEvents.Count()); }
    void DeleteRecord(const QString& IDCode);
    EventPtr ReadEvent(const QString& IDCode);
    // Adopts the event (no copy). False, with a trail entry, when no free ID was left.
    bool StoreRecord(EventPtr cEvent, bool ForceNewId = false);
    void WipeDiskFile();
    void WipeRecordsByOwner(const QString& Owner);
    void SetAllToSingleUser();
    void WipeAllButThisOwner(const QString& Owner);
    void RenameOwner(const QString& OldOwner, const QString& NewOwner);
    void LoadMultiple(const QString& ListFile);
    // Loads, as LoadDB would, the events of the user's own file in the shared folder that a shared
    // store keeps and that belong to other users; the user's own are passed over without being
    // made. The file is read on the share's worker: false, with the store as it was, when the
    // share gave no answer within its limit; `lateThen` follows then, on the window thread, once
    // a late answer was taken in.
    bool LoadOthersOfOwnFile(const QString& path, std::function<void()> lateThen = {});

    // The bytes SaveDB writes for the live events.
    QByteArray FileBytes() const;
    // Takes over what the local store's last write kept of the events the shared export takes:
    // this store's next write uses those bytes for the same events still holding the values they
    // were written with.
    void TakeExportedElements(clsDbXml& local);
    // The events the shared export takes, in order, as the last write of the local file found
    // them in the same save, and for each whether it already holds the category name the export
    // gives it; false when that write did not run to its end.
    bool ExportedEvents(std::vector<EventPtr>& events, std::vector<bool>& named) const;
    // Whether an ID is used by any entry, deleted ones included.
    bool HasID(const QString& IDCode);
    // Where the first entry with this ID stands (from 1), or -1.
    long PositionOf(const QString& IDCode) { return FindIndex(IDCode); }
    // Whether the entry of an ID is live. One marked deleted only waits for the next load to
    // vanish, so an event moved into this store under that ID replaces it and keeps the ID.
    bool HasLiveID(const QString& IDCode);
    // A fresh ID that no entry uses, or "" when all 100,001 are taken.
    QString NewUniqueID();
    // How many more events the store can take: the IDs of the 100,001 that no entry uses.
    long FreeIDs() const;
    // `count` fresh IDs that no entry uses, all different, or none when fewer are free.
    QStringList NewUniqueIDs(qsizetype count);

    // One event element (35 lines joined by CR LF, no final line end) and its reading back.
    static QByteArray TransferObjectToXML(const clsEvent& e);
    static EventPtr TransferXMLToObject(const QByteArray& piece);

    // Date forms of the event file.
    static QByteArray DateText(OleDate d);
    static QByteArray DateTimeText(OleDate d);
    static std::optional<OleDate> ParseDate(QByteArrayView text, bool withTime);

private:
    // The position of the first entry with this exact ID, or -1.
    long FindIndex(const QString& IDCode);
    QString RandomIDCode();
    // Which of the numbers 0 to 100,000 an entry uses as its ID.
    std::vector<bool> takenNumbers() const;
    // Adds an entry at the end; `idNumber`, where given, is EventIdIndex::NumberOf its ID.
    void appendEvent(EventPtr e, std::optional<long> idNumber = std::nullopt);
    void rebuildIndex();
    void load(const QString& path, bool NoClear);
    // One file of the shared folder (the user's own, at a change of ID), read on the share's
    // worker by the outage's judgement, without following a link and up to the size limit; false,
    // with the outage told, where it was not read: the store is then left as it was.
    bool loadPeerFile(const QString& path, bool NoClear);
    // Takes in a peer's file as seen on the share's worker; false where it must be read again.
    bool takePeerFile(const QString& path, const SharedFolderRead::Peer& peer);
    // The category names a peer's events are cached with.
    QStringList peerLayers() const;
    // The peers' files whose events the cache would give again as they are, with what they were.
    QHash<QString, SharedFolderRead::Known> knownPeerFiles();
    // LoadMultiple's steps on the window thread, with what the share's worker read.
    void startMultiple(const QString& ListFile);
    void takeRead(const SharedFolderRead& read);
    void takeLateRead(const SharedFolderRead& read);
    bool userListRead(const SharedFolderRead& read);
    // After a good load: the peers' events are copied to the user's folder where they changed.
    void keepPeersCopy(const SharedFolderRead& read);
    // Out of reach: the peers' events last read stay; at a start, those of the copy.
    void keepLastPeers();
    // Whether the user list names the user, for the user's own shared file.
    void noteListed(const SharedFolderRead& read);
    bool peersSeen_ = false;   // a good load or the copy gave the peers' events of this run
    bool peersCopied_ = false; // the copy holds the load of peersSignature_
    size_t peersSignature_ = 0;
    // Gone with the store: a late answer of the share's worker finds no store to take it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct PeerFileCache;
    std::unique_ptr<PeerFileCache> peerCache_;
    PeerFileCache& peerCache();
    // Whether this store writes the user's own file in the shared folder.
    bool writesSharedFolder() const { return IsSharedDB || multiFile_; }
    template <typename Writer> void writeEvents(Writer& writer, const QString& owner);
    struct WrittenPiece;
    void makePiece(qsizetype first, qsizetype last, WrittenPiece& piece, const QString* exportOwner) const;
    bool writeFile();
    struct SharedWrite;
    bool writeSharedFile();
    void takeLateWrite(SharedWrite& write);
    // Whether the user's own file may be written into the shared folder now; where not, the
    // user's changes wait for it.
    bool shareWritable();
    // Whether the local or expired file may be written, with a log line when not; why not is kept
    // in refusal_ where the file's folder is no longer the user's own.
    bool prepareFile();
    QString refusal_;
    // Writes the local or expired file from the store as it is; touches nothing but the file and
    // the elements kept for the shared export, so it runs on any thread.
    void writeWholeFile(const QString& path, const QString& owner);
    // The shared export of a save in the background, its file work done on the save's thread
    // once the local file is written; planned on the window thread as the save starts, where the
    // shared folder was read and nothing waits for it (else null: the export runs in the finish).
    struct ThreadExport;
    std::shared_ptr<ThreadExport> planThreadExport();
    // On the save's thread: the folder looked at, the own file looked at or read, the file written.
    void runThreadExport(ThreadExport& plan);
    // On the window thread: takes in what the save's thread did; false where it left the export
    // to the window thread.
    bool finishThreadExport(ThreadExport& plan);
    // What follows the writing of the file, on the window thread; a failure is raised again here.
    bool finishSave(bool written, const std::exception_ptr& failure, FailureNotice notice,
                    ThreadExport* exported = nullptr);
    // Tells the user, once for the file, that the local or expired file was not written and why.
    void reportFailedSave(const QString& why);
    // "events" or "expired events", as the user's messages name this store's file.
    QString storeWords() const;
    // The file the user was last told could not be saved; "" once a save of it worked.
    QString failureTold_;
    // Keeps whether the local or expired file holds the store, and when to try it again.
    void noteSaveOutcome(bool written, const QString& why);
    bool savePending_ = false;
    QString saveFailure_;
    int failedSaves_ = 0;
    qint64 retryAtMs_ = 0;
    // The bytes of the user's shared file, from the kept elements where they still hold.
    struct ExportedElements;
    QByteArray exportBytes(const ExportedElements* kept) const;
    // The live events of the user's shared file by their digests, in order (those of the kept
    // elements that still hold made by the writer); whether the file is the kept elements alone,
    // every one still holding, and whether every event is the user's.
    struct OwnFileEvents
    {
        std::vector<size_t> digests;
        bool keptAlone = false;
        bool usersAlone = true;
    };
    OwnFileEvents ownFileEvents(const ExportedElements* kept, const QString& owner) const;
    std::shared_ptr<ExportedElements> exported_;
    std::unique_ptr<ExportedElements> exportedRoom() const;
    // How many of the events the shared export takes the last load or write saw.
    qsizetype exportedSeen_ = 0;
    void keepExported(ExportedElements& kept, const EventPtr& event, QByteArrayView written) const;
    // Reads a file's events in pieces of a megabyte; gives whether the root tag was seen and the
    // bytes after the last closing event tag.
    void readFile(class QFile& file, bool& hasRoot, QByteArray& tail);
    // Reads the events of a whole file's bytes.
    void readEvents(QByteArrayView bytes);
    // Keeps an event read from a file as this store keeps it; `idNumber` as appendEvent's.
    void keepEvent(EventPtr e, const QString& owner, std::optional<long> idNumber = std::nullopt);
    // Keeps the events of `bytes`, events of the user's own shared file, that belong to other users.
    void keepOthersOf(QByteArrayView bytes, const QString& owner);
    // Empties the store for a load; a shared store keeps its peers' events aside.
    void startLoad();

    AppContext& context_;
    QString filename_;
    OleDate fileDate_;
    bool multiFile_ = false;
    bool damaged_ = false;
    bool readWhole_ = false;
    std::vector<QString> fileList_;
    std::vector<OleDate> dateList_;
    // ID -> position of its first entry, taken in as a load adds the entries; built again when
    // entries were removed or the collection changed behind the store's back.
    EventIdIndex index_;
    bool indexDirty_ = true;
    std::mt19937 random_;
};
