#pragma once
#include "events/EventFileReader.h"
#include "events/ShareWorker.h"
#include "events/SharedFolderRead.h"
#include "runtime/Collection.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class clsEvent;

// The events a month shows, handed on one at a time: those of the local events file, then those
// of the other users' shared files on the user list that the user may see. The local events come
// from the local store where it holds that file (the program keeps every event in memory), else
// from the file; the shared folder is read on the share's worker, and where it does not answer in
// time or is judged out of reach (SharedFolderState) the shared store's events last loaded stand in. Files
// are read by the rules by which the event stores read them, and the log tells of them as it tells of a
// store's load.
class MonthEvents
{
public:
    // What takes the events. An event is only looked at; one that names no owner, or "Single",
    // is the user's.
    class Taker
    {
    public:
        virtual ~Taker() = default;
        virtual void Take(const clsEvent& e) = 0;
        // A store's events in order, those marked deleted among them, which are not the month's;
        // a taker may look at them on several threads.
        virtual void TakeStore(const Collection<std::shared_ptr<clsEvent>>& events);
        // A file's events begin, or end because the file could not be read to its end: a file
        // that fails gives no events rather than some.
        virtual void FileBegins() = 0;
        virtual void FileDropped() = 0;
    };

    explicit MonthEvents(AppContext& context);

    // What the shared folder answered after its time; `late` is given it on the window thread, so
    // that the month can be shown again with it as `answered`, in place of a read of the folder.
    using SharedAnswer = std::shared_ptr<const SharedFolderRead>;
    void Read(Taker& taker, const SharedAnswer& answered = {},
              const std::function<void(SharedAnswer)>& late = {}) const;

private:
    void readEvents(int fd, qint64 limit, bool peer, Taker& taker) const;
    // A piece of a whole file's bytes and the events found in it.
    struct CutPiece
    {
        QByteArrayView bytes;
        std::vector<EventFile::EventCut> cuts;
    };
    // The cutting of the peers' files: the cuts' vectors kept for the next pieces.
    struct Cutting
    {
        std::vector<std::vector<EventFile::EventCut>> spares;
    };
    static CutPiece cutPiece(QByteArrayView bytes, bool atEnd, std::vector<EventFile::EventCut> cuts);
    void takeBytes(QByteArrayView bytes, bool peer, Cutting& cutting, Taker& taker) const;
    void takeParts(const std::vector<SharedFolderRead::Part>& parts, Cutting& cutting, Taker& taker) const;
    void readLocal(Taker& taker) const;
    bool takeLocalStore(Taker& taker) const;
    // A read of the shared folder begun on the share's worker, and how the worker took it.
    struct SharedStart
    {
        std::shared_ptr<SharedFolderRead> read;
        ShareWorker::Answer answer = ShareWorker::Answer::Busy;
        std::shared_ptr<Cutting> cutting;
        ShareWorker* worker = nullptr; // none where the folder is out of reach and not read
    };
    static bool sameFolder(const QString& one, const QString& other);
    bool usable(const SharedFolderRead& read) const;
    SharedStart startShared() const;
    void takeShared(const SharedStart& shared, Taker& taker,
                    const std::function<void(SharedAnswer)>& late) const;
    void takeShared(const SharedFolderRead& read, Taker& taker, Cutting& cutting) const;
    static void letGo(std::shared_ptr<SharedFolderRead> read, std::shared_ptr<Cutting> cutting);
    void takeSharedStore(Taker& taker) const;

    AppContext& ctx_;
    const QString owner_;
};
