#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Whether the machine can play sound, and WAV playback in the background.
class cSharedSound
{
public:
    // True when the machine has an output; asked once per run.
    bool HasSound();
    // Stops what is playing, then plays the first of `files` that exists, or beeps when none
    // does. The files are looked at apart from the window thread, where a folder that hangs (a
    // mount away) costs no wait; `chosen` hears on the window thread which one it was (-1: none).
    // A request while a look is under way waits for it and is looked at next. A look that does not
    // answer within its time beeps instead, and the next requests beep until it has answered. A
    // stop before the answer keeps the file from playing.
    void PlayFirstOf(const QStringList& files, std::function<void(int)> chosen = {});
    // Whether a look at files has not answered yet.
    bool Looking() const { return looking_; }
    // Always false.
    bool StopPlayingWAV();

    static constexpr int kLookMs = 3000;

private:
    struct Request
    {
        QStringList files;
        std::function<void(int)> chosen;
        quint64 generation = 0;
    };

    bool SoundAvailable();
    void look(Request request);
    void lookNext();
    void giveUp(const QStringList& files);
    void answer(const Request& request, int index, bool wav);
    void beep();

    bool lookedFor_ = false;
    bool found_ = false;
    bool looking_ = false;
    bool lookHangs_ = false;
    std::optional<Request> next_;
    quint64 generation_ = 0;
};

cSharedSound& SharedSound();
