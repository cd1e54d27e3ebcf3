#pragma once
#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class WholeFileWriter;

// Puts the pieces of a large whole-file write on the disk from a thread of its own, so that the
// next piece is made while the last one is written. The pieces' buffers come back to be filled
// again. A write that failed is raised by the next Write or by Commit; nothing is committed then.
class PipedFileWriter
{
public:
    // `writer` must outlive this; at most `depth` pieces wait to be written.
    explicit PipedFileWriter(WholeFileWriter& writer, int depth = 4);
    ~PipedFileWriter();
    PipedFileWriter(const PipedFileWriter&) = delete;
    PipedFileWriter& operator=(const PipedFileWriter&) = delete;

    // Hands the piece over and gives it back as an empty buffer to fill again: one already
    // written when there is one, so its memory is used again.
    void Write(QByteArray& piece);
    // Waits until every piece is written, then commits the file on the calling thread.
    void Commit();

private:
    void run();
    void waitUntilWritten();
    void raiseIfFailed();

    WholeFileWriter& writer_;
    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> waiting_;
    std::vector<QByteArray> written_; // emptied buffers to fill again
    bool writing_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
