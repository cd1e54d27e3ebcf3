#pragma once
#include <QtGlobal>
#include <optional>

// Lets pending window messages through during long work on the one GUI thread, and waits.
// Handlers of the program run inside these calls: callers must expect re-entry.
class cSHAREDDelay
{
public:
    virtual ~cSHAREDDelay() = default;

    // Processes pending messages when input may be waiting.
    void newDoEvents();
    // Processes pending messages at most once per 0.25 s of elapsed time for this instance.
    void RegularDoEvents();
    void DoEventss();
    // Waits: up to one second in one sleep; longer in half-second sleeps with messages between.
    void Delay(float delaySeconds);
    void Sleep(long ms);
    // Waits ms milliseconds while processing messages as they arrive.
    void MsgWait(long ms);

    static constexpr qint64 ThrottleMs = 250;

protected:
    virtual void ProcessMessages();
    virtual void SystemSleep(long ms);
    // Whether keyboard or mouse input may be waiting. Qt offers no query of the queue, so the
    // answer is always yes; a pass over an empty queue costs next to nothing.
    virtual bool InputPending() { return true; }

private:
    std::optional<qint64> lastPassMs_;
};
