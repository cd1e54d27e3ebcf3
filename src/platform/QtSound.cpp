/*
 * Plays WAV files through one QSoundEffect made on first use and owned by the application object.
 * It counts audio outputs through QMediaDevices and beeps through a function handed in at
 * start-up. Without an application object, OutputCount gives zero and PlayWav fails.
 */
#include "QtSound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

int QtSound::OutputCount()
{
    if (!QCoreApplication::instance())
        return 0;
    return int(QMediaDevices::audioOutputs().size());
}

bool QtSound::LooksLikeWav(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Twelve bytes hold the RIFF tag at 0 and the WAVE tag at 8, so a shorter file is refused.
    const QByteArray head = f.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

QSoundEffect* QtSound::effect()
{
    // The QPointer reads null once the application object deletes the effect, and with no
    // application no new one is made.
    if (!effect_ && QCoreApplication::instance())
        effect_ = new QSoundEffect(QCoreApplication::instance());
    return effect_;
}

bool QtSound::PlayWav(const QString& file)
{
    QSoundEffect* sound = effect();
    if (!sound)
        return false;
    // Loading runs in the background; play() before it ends starts the sound once it is loaded.
    sound->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    sound->play();
    return true;
}

void QtSound::Stop()
{
    if (effect_)
        effect_->stop();
}

namespace {
// Until SetBeep is called, Beep does nothing.
void (*windowSystemBeep)() = nullptr;
} // namespace

void QtSound::Beep()
{
    if (windowSystemBeep)
        windowSystemBeep();
}

void QtSound::SetBeep(void (*beep)())
{
    windowSystemBeep = beep;
}
