#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A buffer for reading a file a piece at a time, each piece behind the unfinished rest of the
// piece before: a short rest is copied into room in front of the piece, a longer one is joined
// apart.
class PieceBuffer
{
public:
    explicit PieceBuffer(qsizetype pieceBytes);

    // The room a piece needs: a file smaller than a piece needs no more than it holds (and one
    // byte to see its end); a file that grows meanwhile is read in more pieces.
    static qsizetype PieceFor(int fd, qsizetype pieceBytes);

    // Reads the next piece of the open file behind `rest`, which it empties: gives the rest and
    // then what was read, and in `got` the bytes read (0 at the file's end). Throws
    // std::runtime_error when the file cannot be read. The bytes stay until the next read.
    QByteArrayView ReadBehind(int fd, QByteArray& rest, qsizetype& got);

    // The bytes the last read gave, as a text of their own: taken over without a copy where
    // they were joined apart, so that a long stretch grows in place.
    QByteArray Keep(QByteArrayView bytes);

private:
    static constexpr qsizetype kFront = 64 * 1024;
    qsizetype pieceBytes_;
    QByteArray buffer_;
    QByteArray joined_;
};

// Reads a file in pieces on a thread of its own, one piece ahead of the one being used, into two
// buffers taken in turn; on that thread a given step also finds what each piece holds (an event
// file's events and their tags), so the user of the pieces only turns them into objects. What a
// piece leaves unfinished goes in front of the next one. A file that fits in one piece is read
// without a thread.
class ReadAhead
{
public:
    // Runs on the reader's thread for every piece, with the unfinished rest of the piece before
    // in front of it: gives how many bytes it finished (all of them when `atEnd`, the last piece,
    // which may be empty). `slot` (0 or 1) names the piece's buffer, for what the step keeps
    // beside it until the piece has been used.
    using Step = std::function<qsizetype(QByteArrayView bytes, bool atEnd, int slot)>;

    // Reads from the open file's descriptor, from its current position to its end.
    ReadAhead(int fd, qsizetype pieceBytes, Step step);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    struct Piece
    {
        QByteArrayView bytes; // the rest of the piece before, then this piece
        bool atEnd;           // the last piece
        int slot;
    };
    // The next piece, once the step has run on it; nothing after the last. The piece before is
    // given back to the reader. Throws the run time's error 75 when the file could not be read.
    std::optional<Piece> Next();

private:
    void run();
    void readStep(int slot);
    void readInto(int slot, QByteArray& rest);

    const int fd_;
    const qsizetype pieceBytes_;
    const Step step_;
    std::array<PieceBuffer, 2> buffers_;
    QByteArray rest_; // what the last piece left unfinished
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::deque<int> free_{0, 1};
    std::optional<int> inUse_;
    bool finished_ = false; // the reader has ended: at the end of the file, or on an error
    bool stopping_ = false;
    QString error_;
    std::thread thread_;
};
