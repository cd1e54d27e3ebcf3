/*
 * Hands out the installed sound, or a single QtSound made on first use.
 */
#include "Sound.h"

#include "QtSound.h"

namespace {
Sound* installed = nullptr;

Sound& qtSound()
{
    static QtSound sound;
    return sound;
}
} // namespace

Sound& Sound::Instance()
{
    return installed ? *installed : qtSound();
}

void Sound::SetInstance(Sound* sound)
{
    installed = sound;
}

Sound* Sound::Installed()
{
    return installed;
}
