#include "cSharedSound.h"

#include "Trap.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "platform/QtSound.h"
#include "platform/Sound.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace {
const char* kModule = "cSound";

// The first of the files that exists, and whether it starts as a WAV file does.
struct Looked
{
    int index = -1;
    bool wav = false;
};

Looked lookAt(const QStringList& files)
{
    Looked out;
    for (int i = 0; i < files.size(); ++i)
        if (Files().FileExists(files[i])) {
            out.index = i;
            out.wav = QtSound::LooksLikeWav(files[i]);
            break;
        }
    return out;
}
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

void cSharedSound::PlayFirstOf(const QStringList& files, std::function<void(int)> chosen)
{
    Trap("PlayWav", kModule, [&] { StopPlayingWAV(); });
    QObject* home = QCoreApplication::instance();
    if (looking_ || !home) {
        // The last look still waits on its folder: the beep stands in, and no second look waits
        // beside it.
        Trap("PlayWav", kModule, [] { Sound::Instance().Beep(); });
        return;
    }
    looking_ = true;
    const quint64 mine = generation_;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::thread([files, home, mine, answered, chosen = std::move(chosen), this] {
        const Looked looked = lookAt(files);
        QMetaObject::invokeMethod(
            home,
            [=, this] {
                looking_ = false;
                if (answered->exchange(true))
                    return;
                Trap("PlayWav", kModule, [&] {
                    if (chosen)
                        chosen(looked.index);
                });
                answer(mine, looked.index < 0 ? QString() : files[looked.index], looked.wav);
            },
            Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(kLookMs, home, [answered, files] {
        if (answered->exchange(true))
            return;
        Log().LogEvent(QStringLiteral("The alarm's sound file did not answer within ") +
                       QString::number(kLookMs / 1000) + QStringLiteral(" seconds, beeping instead: ") +
                       files.join(QStringLiteral(", ")));
        Trap("PlayWav", kModule, [] { Sound::Instance().Beep(); });
    });
}

void cSharedSound::answer(quint64 generation, const QString& file, bool wav)
{
    if (generation != generation_)
        return; // stopped while it was looked for
    Trap("PlayWav", kModule, [&] {
        // A file that is there but cannot be played stays silent, as no default sound is wanted.
        if (file.isEmpty())
            Sound::Instance().Beep();
        else if (wav)
            Sound::Instance().PlayWav(file);
    });
}

bool cSharedSound::StopPlayingWAV()
{
    ++generation_;
    Sound::Instance().Stop();
    return false;
}

bool cSharedSound::SoundAvailable()
{
    int outputs = 0;
    Trap("SoundAvailable", kModule, [&] { outputs = Sound::Instance().OutputCount(); });
    return outputs > 0;
}
