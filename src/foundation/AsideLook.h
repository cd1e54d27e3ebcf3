#pragma once
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Looks at outside files (a sound, a program to start, a folder on a mount that may hang) on a
// thread of their own, so that a file system that does not answer costs the window thread at most
// a look's time limit. A look that outlasts its limit is left to end on its own and its answer is
// dropped; while kMostHanging of them still hang, new looks are not started and count as late at
// once, so that a mount away never gathers threads.
namespace AsideLook {

using std::chrono::milliseconds;

constexpr milliseconds kLimit{3000};
// What a click waits for a look at most: a file that takes longer counts as not there.
constexpr milliseconds kClickLimit{1000};
constexpr int kMostHanging = 4;
// How often the window thread fetches the answer of a look it does not wait for.
constexpr milliseconds kTick{5};

// The shared part of one look: the look's thread leaves its answer here under a lock.
class Pending
{
public:
    // Runs `work` on a new thread; false (and nothing run) while too many looks hang.
    bool Start(std::function<void()> work);
    // Waits for the answer at most `limit`; true when it came.
    bool WaitFor(milliseconds limit);
    bool Done();
    // Waits for the thread of a look that has answered to end.
    void Join();
    // The look outlasted its limit: its answer is dropped. False when it ended meanwhile, or
    // claimed its answer (see Claim).
    bool Forsake();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// How many looks outlasted their limit and have not ended yet.
int Hanging();

// Called by a look on its own thread before it does what must not be done once the window has
// given up on it (start a program the user has been told did not start): false when it was given
// up on; else its answer is waited for, however long it takes.
bool Claim();

// Calls `answered` on the window thread through `context`'s event loop once the look has ended, or
// `late` when it did not end within `limit`, and then `endedLate` once it has ended after all.
void Fetch(Pending pending, QObject* context, milliseconds limit, std::function<void()> answered,
           std::function<void()> late, std::function<void()> endedLate);

// One look and its result.
template <class R> class Look
{
public:
    // Runs `look` apart; false (and nothing run) while too many looks hang.
    bool Start(std::function<R()> look)
    {
        return pending_.Start([look = std::move(look), result = result_] { *result = look(); });
    }
    // The result, when the look ends within `limit`.
    std::optional<R> Wait(milliseconds limit)
    {
        if (!pending_.WaitFor(limit))
            return std::nullopt;
        pending_.Join();
        return std::move(*result_);
    }
    // The result on the window thread (through `context`, which must live on it) without waiting
    // for it; or `late` when it did not come within `limit`, and `endedLate` once it came after all.
    // The result is fetched on a short tick, so nothing of it crosses the threads but under a lock.
    void Then(QObject* context, milliseconds limit, std::function<void(R)> answered,
              std::function<void()> late, std::function<void()> endedLate = {})
    {
        Fetch(
            pending_, context, limit,
            [result = result_, answered = std::move(answered)] { answered(std::move(**result)); },
            std::move(late), std::move(endedLate));
    }
    // Given up on: its result is dropped. False when it ended meanwhile or claimed its answer.
    bool Forsake() { return pending_.Forsake(); }

private:
    Pending pending_;
    std::shared_ptr<std::optional<R>> result_ = std::make_shared<std::optional<R>>();
};

// Runs `look` apart and waits for it at most `limit`; nullopt when it did not answer by then.
template <class R> std::optional<R> Within(std::function<R()> look, milliseconds limit = kLimit)
{
    Look<R> aside;
    if (!aside.Start(std::move(look)))
        return std::nullopt;
    std::optional<R> result = aside.Wait(limit);
    if (!result)
        aside.Forsake();
    return result;
}

// Runs `look` apart without waiting: `answered` hears its result on the window thread, as Look::Then
// says; a look that cannot start is late at once.
template <class R>
void Then(std::function<R()> look, QObject* context, std::function<void(R)> answered,
          std::function<void()> late, std::function<void()> endedLate = {}, milliseconds limit = kLimit)
{
    Look<R> aside;
    if (!aside.Start(std::move(look))) {
        late();
        if (endedLate)
            endedLate();
        return;
    }
    aside.Then(context, limit, std::move(answered), std::move(late), std::move(endedLate));
}

// Whether the file, or the folder, is there; false when the look did not answer within `limit`.
bool FileThere(const QString& path, milliseconds limit = kClickLimit);
bool FolderThere(const QString& path, milliseconds limit = kClickLimit);

} // namespace AsideLook
