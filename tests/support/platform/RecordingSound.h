#pragma once
#include "platform/Sound.h"
#include "runtime/RuntimeError.h"

#include <optional>
#include <vector>

// A sound for tests: reports the number of outputs the test chose and records what it was asked
// to play, stop and beep, in order, without making a sound.
class RecordingSound : public Sound
{
public:
    enum class Kind { Play, Stop, Beep };
    struct Call
    {
        Kind kind = Kind::Play;
        QString file; // the file played; empty for the others
        bool operator==(const Call&) const = default;
    };

    int OutputCount() override;
    bool PlayWav(const QString& file) override;
    void Stop() override;
    void Beep() override;

    void SetOutputCount(int outputs) { outputs_ = outputs; }
    // The count raises this error instead of answering (nullopt answers again).
    void SetCountFailure(std::optional<RuntimeError> failure) { countFailure_ = std::move(failure); }
    // What PlayWav answers.
    void SetPlayResult(bool result) { playResult_ = result; }

    const std::vector<Call>& Calls() const { return calls_; }
    int CountQueries() const { return countQueries_; }
    void Clear();

private:
    int outputs_ = 1;
    std::optional<RuntimeError> countFailure_;
    bool playResult_ = true;
    int countQueries_ = 0;
    std::vector<Call> calls_;
};

// Installs a RecordingSound as the program-wide sound for one scope and puts the previous one
// back afterwards.
class ScopedSound
{
public:
    ScopedSound() : previous_(Sound::Installed()) { Sound::SetInstance(&recorder_); }
    ~ScopedSound() { Sound::SetInstance(previous_); }
    ScopedSound(const ScopedSound&) = delete;
    ScopedSound& operator=(const ScopedSound&) = delete;

    RecordingSound& Recorder() { return recorder_; }
    RecordingSound* operator->() { return &recorder_; }

private:
    RecordingSound recorder_;
    Sound* previous_;
};
