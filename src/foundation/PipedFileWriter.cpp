/*
 * Writes a file's pieces to a WholeFileWriter from a worker thread started in the constructor, so
 * the caller can fill the next piece in the meantime. Write queues the caller's buffer, blocking
 * while depth_ pieces already wait. It then hands back an emptied buffer from written_, or a fresh
 * one reserved to the same capacity. The worker writes with mutex_ released and announces every
 * change on changed_. The first failure is kept, empties the queue and is rethrown by the next
 * Write or by Commit; the destructor drops pieces not yet taken.
 */
#include "PipedFileWriter.h"

#include "cSharedFileSubs.h"

// A depth below 1 is raised to 1, so Write can always queue at least one piece.
PipedFileWriter::PipedFileWriter(WholeFileWriter& writer, int depth)
    : writer_(writer), depth_(size_t(std::max(depth, 1))), thread_([this] { run(); })
{
}

PipedFileWriter::~PipedFileWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void PipedFileWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_)
            return;
        QByteArray piece = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            writer_.Write(piece);
        } catch (...) {
            failure = std::current_exception();
        }
        piece.resize(0);
        lock.lock();
        writing_ = false;
        written_.push_back(std::move(piece));
        if (failure && !failure_) {
            failure_ = failure;
            waiting_.clear();
        }
        changed_.notify_all();
    }
}

void PipedFileWriter::raiseIfFailed()
{
    if (failure_)
        std::rethrow_exception(failure_);
}

void PipedFileWriter::Write(QByteArray& piece)
{
    std::unique_lock lock(mutex_);
    raiseIfFailed();
    changed_.wait(lock, [this] { return waiting_.size() < depth_ || failure_; });
    raiseIfFailed();
    const qsizetype capacity = piece.capacity();
    waiting_.push_back(std::move(piece));
    if (!written_.empty()) {
        piece = std::move(written_.back());
        written_.pop_back();
    } else {
        piece = QByteArray();
        piece.reserve(capacity);
    }
    changed_.notify_all();
}

void PipedFileWriter::waitUntilWritten()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (waiting_.empty() && !writing_) || failure_; });
    raiseIfFailed();
}

void PipedFileWriter::Commit()
{
    waitUntilWritten();
    writer_.Commit();
}
