#pragma once
#include <QString>

// Whether the machine can play sound, and WAV playback in the background.
class cSharedSound
{
public:
    // True when the machine has an output; asked once per run.
    bool HasSound();
    // Stops what is playing, then plays the file (or beeps when it does not exist).
    void PlayWav(const QString& SoundFile);
    // Always false.
    bool StopPlayingWAV();

private:
    bool SoundAvailable();

    bool lookedFor_ = false;
    bool found_ = false;
};

cSharedSound& SharedSound();
