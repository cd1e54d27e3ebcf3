#include "ReadAhead.h"

#include "runtime/RuntimeError.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

ReadAhead::ReadAhead(int fd, qsizetype pieceBytes) : fd_(fd), pieceBytes_(pieceBytes)
{
    buffers_.reserve(2);
    for (size_t i = 0; i < 2; ++i) {
        buffers_.emplace_back(kFront + pieceBytes, Qt::Uninitialized);
        free_.push_back(i);
    }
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
    for (;;) {
        size_t buffer = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_)
                return;
            buffer = free_.front();
            free_.pop_front();
        }
        char* to = buffers_[buffer].data() + kFront;
        ssize_t got;
        do
            got = ::read(fd_, to, size_t(pieceBytes_));
        while (got < 0 && errno == EINTR);
        const int error = got < 0 ? errno : 0;
        {
            const std::lock_guard lock(mutex_);
            if (got > 0) {
                ready_.emplace_back(buffer, qsizetype(got));
            } else {
                atEnd_ = true;
                if (error != 0)
                    error_ = QString::fromLocal8Bit(std::strerror(error));
            }
        }
        changed_.notify_all();
        if (got <= 0)
            return;
    }
}

std::optional<ReadAhead::Piece> ReadAhead::Next()
{
    std::unique_lock lock(mutex_);
    if (inUse_) {
        free_.push_back(*inUse_);
        inUse_.reset();
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || atEnd_; });
    if (ready_.empty()) {
        if (!error_.isEmpty())
            throw RuntimeError(rterr::PathFileAccess, error_);
        return std::nullopt;
    }
    const auto [buffer, size] = ready_.front();
    ready_.pop_front();
    inUse_ = buffer;
    return Piece{buffers_[buffer].data() + kFront, size};
}
