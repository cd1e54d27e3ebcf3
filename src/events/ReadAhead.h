#pragma once
#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Reads a file in pieces on a thread of its own, one piece ahead of the one being parsed, into
// two buffers used in turn: copying the file out of the system's cache then takes the parser no
// time. Each buffer keeps room in front of its piece for what was left of the piece before.
class ReadAhead
{
public:
    // Room in front of each piece.
    static constexpr qsizetype kFront = 64 * 1024;

    // Reads from the open file's descriptor, from its current position to its end.
    ReadAhead(int fd, qsizetype pieceBytes);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    struct Piece
    {
        char* data;     // kFront bytes of room lie in front of it
        qsizetype size; // never 0
    };
    // The next piece; nothing at the end of the file. The piece before is given back to the
    // reader. Throws the run time's error 75 when the file could not be read.
    std::optional<Piece> Next();

private:
    void run();

    const int fd_;
    const qsizetype pieceBytes_;
    std::vector<QByteArray> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<size_t, qsizetype>> ready_; // buffer and bytes read, in file order
    std::deque<size_t> free_;
    std::optional<size_t> inUse_;
    bool atEnd_ = false;
    bool stopping_ = false;
    QString error_;
    std::thread thread_;
};
