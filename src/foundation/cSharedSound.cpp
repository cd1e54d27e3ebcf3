#include "cSharedSound.h"

#include "Trap.h"
#include "cSharedFileSubs.h"
#include "platform/Sound.h"

namespace {
const char* kModule = "cSound";
} // namespace

cSharedSound& SharedSound()
{
    static cSharedSound instance;
    return instance;
}

bool cSharedSound::HasSound()
{
    // Asked once: a device plugged in later does not change the answer for this run.
    if (!lookedFor_) {
        lookedFor_ = true;
        found_ = SoundAvailable();
    }
    return found_;
}

void cSharedSound::PlayWav(const QString& SoundFile)
{
    Trap("PlayWav", kModule, [&] { StopPlayingWAV(); });
    Trap("PlayWav", kModule, [&] {
        // A file that is there but cannot be played stays silent, as no default sound is wanted.
        if (Files().FileExists(SoundFile))
            Sound::Instance().PlayWav(SoundFile);
        else
            Sound::Instance().Beep();
    });
}

bool cSharedSound::StopPlayingWAV()
{
    Sound::Instance().Stop();
    return false;
}

bool cSharedSound::SoundAvailable()
{
    int outputs = 0;
    Trap("SoundAvailable", kModule, [&] { outputs = Sound::Instance().OutputCount(); });
    return outputs > 0;
}
