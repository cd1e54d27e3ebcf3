#include "cSharedSound.h"

#include "AsideLook.h"
#include "Trap.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "platform/QtSound.h"
#include "platform/Sound.h"

#include <QCoreApplication>
#include <optional>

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
    Request request{files, std::move(chosen), generation_};
    if (lookHangs_ || !QCoreApplication::instance()) {
        // The last look still waits on its folder: the beep stands in, and no second look waits
        // beside it.
        beep();
        return;
    }
    if (looking_) {
        next_ = std::move(request);
        return;
    }
    look(std::move(request));
}

void cSharedSound::look(Request request)
{
    looking_ = true;
    const QStringList files = request.files;
    auto ended = [this] {
        looking_ = false;
        lookHangs_ = false;
        lookNext();
    };
    AsideLook::Then<Looked>([files] { return lookAt(files); }, QCoreApplication::instance(),
                            [this, request, ended](Looked looked) {
                                answer(request, looked.index, looked.wav);
                                ended();
                            },
                            [this, files] { giveUp(files); }, ended, AsideLook::milliseconds(kLookMs));
}

void cSharedSound::lookNext()
{
    if (!next_)
        return;
    Request waiting = std::move(*next_);
    next_.reset();
    look(std::move(waiting));
}

void cSharedSound::giveUp(const QStringList& files)
{
    lookHangs_ = true;
    Log().LogEvent(QStringLiteral("The alarm's sound file did not answer within ") +
                   QString::number(kLookMs / 1000) + QStringLiteral(" seconds, beeping instead: ") +
                   files.join(QStringLiteral(", ")));
    beep();
    if (next_) {
        next_.reset();
        beep();
    }
}

void cSharedSound::answer(const Request& request, int index, bool wav)
{
    Trap("PlayWav", kModule, [&] {
        if (request.chosen)
            request.chosen(index);
    });
    if (request.generation != generation_)
        return; // stopped while it was looked for
    if (index < 0)
        beep();
    else if (wav) // a file that is there but no WAV stays silent: no default sound is wanted
        Trap("PlayWav", kModule, [&] { Sound::Instance().PlayWav(request.files[index]); });
}

void cSharedSound::beep()
{
    Trap("PlayWav", kModule, [] { Sound::Instance().Beep(); });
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
