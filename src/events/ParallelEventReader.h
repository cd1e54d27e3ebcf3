#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "EventFileReader.h"
#include "ReadAhead.h"
#include "runtime/HeapRoom.h"

class clsEvent;

// Reads an event file in pieces that end just after a closing event tag and makes each piece's
// events on threads of their own, several pieces at once; hands the pieces over in the file's
// order. A piece in which a field could not be read is handed over unmade, with its bytes, for
// the caller's own reading, which tells of each such field in order.
class ParallelEventReader
{
public:
    struct Piece
    {
        std::vector<std::shared_ptr<clsEvent>> events;
        std::vector<qint32> idNumbers; // EventIdIndex::NumberOf each event's ID, when made
        bool made = true;
        QByteArray bytes; // when not made; and the last piece's, what follows the last closing event tag
        bool atEnd = false;
        bool hasRoot = false; // the piece holds the root's opening tag
    };

    // Reads from the open file's descriptor, from its current position to its end, with as many
    // threads as `threads`; none reads and makes each piece when it is asked for.
    ParallelEventReader(int fd, qsizetype pieceBytes, int threads);
    ~ParallelEventReader();
    ParallelEventReader(const ParallelEventReader&) = delete;
    ParallelEventReader& operator=(const ParallelEventReader&) = delete;

    // The next piece in the file's order; nothing after the last. Throws the run time's error 75
    // when the file could not be read.
    std::optional<Piece> Next();

private:
    struct Taken
    {
        int64_t number = -1; // none taken: the file's end was reached before
        QByteArrayView bytes;
        bool atEnd = false;
    };
    // What a thread keeps from one piece to the next.
    struct Room
    {
        PieceBuffer buffer;
        std::vector<EventFile::EventCut> cuts;
        EventFile::RepeatedTexts repeated; // shared by all the pieces this thread makes
    };
    void run();
    bool makeNextPiece(Room& room);
    Taken take(Room& room);
    void readPiece(Room& room, Taken& taken);

    const int fd_;
    const qsizetype pieceBytes_;

    std::mutex readMutex_; // the file's position, the rest and the pieces' numbers
    QByteArray rest_;      // what follows the last closing event tag read
    int64_t nextNumber_ = 0;
    bool readToEnd_ = false;

    std::mutex mutex_; // what follows
    std::condition_variable changed_;
    std::map<int64_t, Piece> made_;
    int64_t handedOver_ = 0;
    int64_t pieceCount_ = -1; // known once the file's end was read
    bool stopping_ = false;
    QString error_;

    std::optional<Room> ownRoom_; // for reading without threads
    std::optional<ThreadsHeapRoom> heapRoom_;
    std::vector<std::thread> threads_;
};
