/*
 * Records play, stop and beep requests and answers with the output count and play result the test
 * set.
 */
#include "RecordingSound.h"

int RecordingSound::OutputCount()
{
    ++countQueries_;
    // Counted before raising, so failed queries show in CountQueries.
    if (countFailure_)
        throw *countFailure_;
    return outputs_;
}

bool RecordingSound::PlayWav(const QString& file)
{
    calls_.push_back({Kind::Play, file});
    return playResult_;
}

void RecordingSound::Stop()
{
    calls_.push_back({Kind::Stop, {}});
}

void RecordingSound::Beep()
{
    calls_.push_back({Kind::Beep, {}});
}

void RecordingSound::Clear()
{
    calls_.clear();
    countQueries_ = 0;
}
