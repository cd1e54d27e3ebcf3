#pragma once
#include <QString>

// Sound output of the machine: how many outputs it has, playing a WAV file in the background,
// stopping it, and the beep. The program-wide instance plays through Qt Multimedia; tests
// install a recording fake.
class Sound
{
public:
    virtual ~Sound() = default;

    virtual int OutputCount() = 0;
    // Starts playing the WAV file and returns at once; false when it cannot be played. The caller
    // has looked at the file (QtSound::LooksLikeWav) where a hanging folder costs no wait.
    virtual bool PlayWav(const QString& file) = 0;
    virtual void Stop() = 0;
    virtual void Beep() = 0;

    // The Qt one unless a test installed another (nullptr restores it).
    static Sound& Instance();
    static void SetInstance(Sound* sound);
    // The sound a caller installed, or nullptr while the Qt one is in use.
    static Sound* Installed();
};
