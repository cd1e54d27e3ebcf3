#include "ReadAhead.h"

#include "runtime/RuntimeError.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

ReadAhead::ReadAhead(int fd, qsizetype pieceBytes, Step step)
    : fd_(fd), pieceBytes_(pieceBytes), step_(std::move(step))
{
    for (QByteArray& buffer : buffers_)
        buffer = QByteArray(kFront + pieceBytes, Qt::Uninitialized);
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::run()
{
    QByteArray rest;
    try {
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
            readInto(slot, rest);
            std::unique_lock lock(mutex_);
            if (finished_)
                break;
        }
    } catch (const std::exception& e) {
        const std::lock_guard lock(mutex_);
        error_ = QString::fromUtf8(e.what());
        finished_ = true;
    }
    changed_.notify_all();
}

// Reads the next piece into the slot's buffer behind the rest of the piece before, runs the
// step on it and hands it over; keeps what the step left unfinished in `rest`.
void ReadAhead::readInto(int slot, QByteArray& rest)
{
    char* const data = buffers_[size_t(slot)].data() + kFront;
    ssize_t got;
    do
        got = ::read(fd_, data, size_t(pieceBytes_));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw std::runtime_error(std::strerror(errno));
    QByteArrayView bytes;
    if (rest.size() <= kFront) {
        std::memcpy(data - rest.size(), rest.constData(), size_t(rest.size()));
        bytes = QByteArrayView(data - rest.size(), rest.size() + got);
    } else {
        QByteArray& joined = joined_[size_t(slot)];
        joined = rest;
        joined.append(data, got);
        bytes = joined;
    }
    const bool atEnd = got == 0;
    const qsizetype used = step_(bytes, atEnd, slot);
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
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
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
