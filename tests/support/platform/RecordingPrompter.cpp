/*
 * Logs every prompt to per-kind lists and to one ordered request list, answering messages and
 * inputs from queues.
 */
#include "RecordingPrompter.h"

void RecordingPrompter::Clear()
{
    answers_.clear();
    inputs_.clear();
    messages_.clear();
    reports_.clear();
    inputRequests_.clear();
    requests_.clear();
}

Prompter::Result RecordingPrompter::ShowMessage(const MessageRequest& request)
{
    messages_.push_back(request);
    requests_.emplace_back(request);
    // An empty queue answers the first of request.buttons, so a test need queue only other
    // answers.
    if (answers_.empty())
        return FirstButton(request.buttons);
    const Result answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingPrompter::ShowReport(const MessageRequest& request)
{
    // Reports also go into messages_, so MessageTexts includes them, but they take nothing from
    // the answer queue.
    messages_.push_back(request);
    reports_.push_back(request);
    requests_.emplace_back(request);
}

std::optional<QString> RecordingPrompter::ShowInput(const InputRequest& request)
{
    inputRequests_.push_back(request);
    requests_.emplace_back(request);
    if (inputs_.empty())
        return std::nullopt;
    std::optional<QString> input;
    // swap moves the queued value out, so a queued nullopt answers as a cancelled input.
    input.swap(inputs_.front());
    inputs_.pop_front();
    return input;
}

QStringList RecordingPrompter::MessageTexts() const
{
    QStringList texts;
    for (const MessageRequest& m : messages_)
        texts << m.prompt;
    return texts;
}
