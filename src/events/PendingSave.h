#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// One save that writes on a thread of its own while the window thread goes on; whatever must not
// run beside it waits for it, and the window thread then finishes it.
class PendingSave
{
public:
    PendingSave();
    // Waits for the thread, without finishing the save: the program is ending.
    ~PendingSave();
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;

    // Runs `work` (which keeps its own failures for `finish`) on a thread of its own, after waiting
    // for the save before; `finish` follows on the calling thread, once that thread's event loop
    // hears that `work` ended or at the first Wait, whichever comes first.
    void Start(std::function<void()> work, std::function<void()> finish);
    // Returns once no save is pending: its work done and its finish run. A Wait from within the
    // finish returns at once.
    void Wait();
    bool Pending() const { return thread_.joinable(); }
    // Runs `step` on this thread once the pending save is finished, at once when none is.
    void Then(std::function<void()> step);
    // While held, the event loop's notice leaves the finish for later, so that the start-up shows
    // its window before the finish takes the thread; a Wait still finishes the save. Letting go
    // finishes a save whose work has ended, and waits for none.
    void Hold() { held_ = true; }
    void LetGo();

private:
    std::thread thread_;
    std::function<void()> finish_;
    std::vector<std::function<void()>> then_;
    // Which save was started last, and whose work ended last: a notice of an earlier save does
    // not wait for a later one.
    unsigned started_ = 0;
    std::atomic<unsigned> workEnded_ = 0;
    bool held_ = false;
    // The queued finish runs through it; gone with it, a queued notice is dropped.
    class Notice;
    std::unique_ptr<Notice> notice_;
};
