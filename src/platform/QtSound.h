#pragma once
#include "Sound.h"

#include <QPointer>

class QSoundEffect;

// Sound through Qt Multimedia: QSoundEffect plays WAV files (it works without an output
// device, unlike a media player that needs GStreamer plugins), QMediaDevices counts outputs.
class QtSound : public Sound
{
public:
    int OutputCount() override;
    bool PlayWav(const QString& file) override;
    void Stop() override;
    void Beep() override;

    // Whether the file starts as a RIFF WAVE file does; QSoundEffect plays nothing else.
    static bool LooksLikeWav(const QString& file);
    // The window system's beep, given by the start-up (UseDesktopPlatform); silent until then.
    static void SetBeep(void (*beep)());

private:
    QSoundEffect* effect();

    // Owned by the application object, so it never outlives the multimedia back end.
    QPointer<QSoundEffect> effect_;
};
