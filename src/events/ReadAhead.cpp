/*
 * Two PieceBuffers pass between the reader and the caller of Next. The reader takes a free slot,
 * reads and steps a piece into it, and queues it as ready. Next hands out the oldest ready piece
 * and frees the slot of the one it handed out before, so a piece's bytes hold until the following
 * call. Shared state sits under mutex_, and changed_ wakes either side.
 */
#include "ReadAhead.h"

#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

qsizetype PieceBuffer::PieceFor(int fd, qsizetype pieceBytes)
{
    struct stat st;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    // A pipe or other non-regular descriptor, or one whose position or size cannot be read, keeps
    // the full piece.
    if (at < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return pieceBytes;
    constexpr qsizetype kSmallest = 4096;
    // With 10,000 bytes left and 1 MiB pieces this gives 10,001, so the first read takes the whole
    // rest and the second returns 0; a rest of a piece or more gives the full piece.
    return std::clamp<qsizetype>(qsizetype(st.st_size - at) + 1, std::min(kSmallest, pieceBytes), pieceBytes);
}

PieceBuffer::PieceBuffer(qsizetype pieceBytes)
    : pieceBytes_(pieceBytes), buffer_(kFront + pieceBytes, Qt::Uninitialized)
{
}

QByteArrayView PieceBuffer::ReadBehind(int fd, QByteArray& rest, qsizetype& got)
{
    char* const data = buffer_.data() + kFront;
    ssize_t read;
    do
        read = ::read(fd, data, size_t(pieceBytes_));
    while (read < 0 && errno == EINTR);
    if (read < 0)
        throw std::runtime_error(std::strerror(errno));
    got = qsizetype(read);
    QByteArrayView bytes;
    // A rest within the 64 KiB front room is copied just before the read bytes, so both form one
    // view without moving the read bytes; a longer rest has the read bytes appended to it.
    if (rest.size() <= kFront) {
        std::memcpy(data - rest.size(), rest.constData(), size_t(rest.size()));
        bytes = QByteArrayView(data - rest.size(), rest.size() + got);
    } else {
        joined_ = std::move(rest);
        joined_.append(data, got);
        bytes = joined_;
    }
    rest.clear();
    return bytes;
}

QByteArray PieceBuffer::Keep(QByteArrayView bytes)
{
    // Only a view that is exactly joined_ is moved out; a view into buffer_ is copied, since that
    // buffer is read into again.
    if (bytes.data() == joined_.constData() && bytes.size() == joined_.size())
        return std::move(joined_);
    return bytes.toByteArray();
}

ReadAhead::ReadAhead(int fd, qsizetype pieceBytes, Step step)
    : fd_(fd), pieceBytes_(PieceBuffer::PieceFor(fd, pieceBytes)), step_(std::move(step)),
      buffers_{PieceBuffer(pieceBytes_), PieceBuffer(pieceBytes_)}
{
    // A file that fits in one piece is read when it is asked for: a thread would cost more.
    if (pieceBytes_ == pieceBytes)
        thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::run()
{
    for (;;) {
        int slot = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_)
                return;
            slot = free_.front();
            free_.pop_front();
        }
        // The read runs outside the lock, so Next can hand out and give back the other slot
        // meanwhile.
        readStep(slot);
        const std::lock_guard lock(mutex_);
        if (finished_)
            return;
    }
}

// Reads one piece; a failure ends the reading with its reason.
void ReadAhead::readStep(int slot)
{
    try {
        readInto(slot, rest_);
    } catch (const std::exception& e) {
        {
            const std::lock_guard lock(mutex_);
            error_ = QString::fromUtf8(e.what());
            finished_ = true;
        }
        changed_.notify_all();
    }
}

// Reads the next piece into the slot's buffer behind the rest of the piece before, runs the
// step on it and hands it over; keeps what the step left unfinished in `rest`.
void ReadAhead::readInto(int slot, QByteArray& rest)
{
    qsizetype got = 0;
    const QByteArrayView bytes = buffers_[size_t(slot)].ReadBehind(fd_, rest, got);
    const bool atEnd = got == 0;
    const qsizetype used = step_(bytes, atEnd, slot);
    // The unfinished tail is copied out because it goes in front of the next piece, in the other
    // buffer.
    rest = atEnd ? QByteArray() : bytes.sliced(used).toByteArray();
    {
        const std::lock_guard lock(mutex_);
        ready_.push_back(Piece{bytes, atEnd, slot});
        finished_ = atEnd;
    }
    changed_.notify_all();
}

std::optional<ReadAhead::Piece> ReadAhead::Next()
{
    std::unique_lock lock(mutex_);
    if (inUse_) {
        free_.push_back(*inUse_);
        inUse_.reset();
        changed_.notify_all();
    }
    if (!thread_.joinable() && ready_.empty() && !finished_) {
        // Read here: the piece given back above leaves a slot free.
        const int slot = free_.front();
        free_.pop_front();
        lock.unlock();
        readStep(slot);
        lock.lock();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    // Ready pieces are handed out before a stored error is thrown, so an error surfaces only after
    // every piece read before it.
    if (ready_.empty()) {
        if (!error_.isEmpty())
            throw RuntimeError(rterr::PathFileAccess, error_);
        return std::nullopt;
    }
    const Piece piece = ready_.front();
    ready_.pop_front();
    inUse_ = piece.slot;
    return piece;
}
