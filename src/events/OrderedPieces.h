#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Threads worth starting beside the one that uses the pieces, for work of `pieces` pieces: none
// for fewer than two, at least two, and no more than `most` (four, past which most work waits on
// its one user or on the disk).
inline int WorkThreadsFor(long long pieces, int most = 4)
{
    if (pieces < 2)
        return 0;
    const int cores = int(std::thread::hardware_concurrency());
    return int(std::min<long long>(pieces, std::clamp(cores - 1, 2, std::max(most, 2))));
}

// Makes `count` numbered pieces of work on threads of their own, at most a few ahead of their
// use, and hands them over in their order. A piece's object is used again for a later piece once
// the next one is asked for, so what it holds (a buffer) keeps its room. Without threads, each
// piece is made when it is asked for.
template <typename Piece> class OrderedPieces
{
public:
    using Make = std::function<void(size_t number, Piece& piece)>;

    // `prepare`, when given, readies each piece's object on the calling thread, so that the
    // memory it takes comes from this thread's part of the heap, which gives memory back.
    OrderedPieces(size_t count, int threads, Make make, const std::function<void(Piece&)>& prepare = {})
        : count_(count), slots_(size_t(std::max(threads, 1)) * 2), state_(slots_.size(), State::Free),
          failures_(slots_.size()), make_(std::move(make))
    {
        if (prepare)
            std::for_each(slots_.begin(), slots_.end(), prepare);
        try {
            for (int i = 0; i < threads; ++i)
                threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // Those started do the work; with none, Next() does it.
        }
    }
    ~OrderedPieces()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    OrderedPieces(const OrderedPieces&) = delete;
    OrderedPieces& operator=(const OrderedPieces&) = delete;

    // The next piece, in order; nullptr after the last. A failure in making it is raised here, in
    // its turn; no piece is made after it.
    Piece* Next()
    {
        std::unique_lock lock(mutex_);
        if (handedOver_ > 0)
            state_[(handedOver_ - 1) % slots_.size()] = State::Free;
        changed_.notify_all();
        if (handedOver_ == count_)
            return nullptr;
        const size_t slot = handedOver_ % slots_.size();
        if (threads_.empty()) {
            lock.unlock();
            make_(handedOver_, slots_[slot]);
            lock.lock();
            state_[slot] = State::Made;
        }
        changed_.wait(lock, [&] { return state_[slot] == State::Made; });
        if (failures_[slot])
            std::rethrow_exception(failures_[slot]);
        ++handedOver_;
        return &slots_[slot];
    }

private:
    enum class State { Free, Making, Made };

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The next number whose slot the user has given back.
            changed_.wait(lock, [&] {
                return stopping_ || failed_ || next_ == count_ || state_[next_ % slots_.size()] == State::Free;
            });
            if (stopping_ || failed_ || next_ == count_)
                return;
            const size_t number = next_++;
            const size_t slot = number % slots_.size();
            state_[slot] = State::Making;
            lock.unlock();
            std::exception_ptr failed;
            try {
                make_(number, slots_[slot]);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            state_[slot] = State::Made;
            failures_[slot] = failed;
            failed_ = failed_ || failed;
            changed_.notify_all();
        }
    }

    const size_t count_;
    std::vector<Piece> slots_;
    std::vector<State> state_;
    std::vector<std::exception_ptr> failures_; // of the piece in each object
    const Make make_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;       // the next number to make
    size_t handedOver_ = 0; // the numbers handed over
    bool stopping_ = false;
    bool failed_ = false; // a piece could not be made: no more are
    std::vector<std::thread> threads_;
};
