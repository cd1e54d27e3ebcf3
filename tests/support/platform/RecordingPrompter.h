#pragma once
#include "platform/Prompter.h"

#include <deque>
#include <variant>
#include <vector>

// A prompter for tests: remembers every prompt in order and answers from queues the test fills.
// With an empty queue a message box answers its first button and an input box is cancelled.
class RecordingPrompter : public Prompter
{
public:
    using Request = std::variant<MessageRequest, InputRequest>;

    void QueueAnswer(Result answer) { answers_.push_back(answer); }
    void QueueInput(std::optional<QString> input) { inputs_.push_back(std::move(input)); }

    const std::vector<MessageRequest>& Messages() const { return messages_; }
    // The texts of the message boxes, in order.
    QStringList MessageTexts() const;
    // The reports among the messages: shown without waiting for an answer.
    const std::vector<MessageRequest>& Reports() const { return reports_; }
    const std::vector<InputRequest>& Inputs() const { return inputRequests_; }
    // Message and input requests interleaved, in the order they were made.
    const std::vector<Request>& Requests() const { return requests_; }

    // Queued answers not asked for yet; a test can check that every expected prompt came.
    int PendingAnswers() const { return static_cast<int>(answers_.size()); }
    int PendingInputs() const { return static_cast<int>(inputs_.size()); }

    // Forgets the recorded requests and the queued answers.
    void Clear();

protected:
    Result ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
    void ShowReport(const MessageRequest& request) override;

private:
    std::deque<Result> answers_;
    std::deque<std::optional<QString>> inputs_;
    std::vector<MessageRequest> messages_;
    std::vector<MessageRequest> reports_;
    std::vector<InputRequest> inputRequests_;
    std::vector<Request> requests_;
};

// Installs a RecordingPrompter as the program-wide prompter for one scope and puts the previous
// one back afterwards.
class ScopedPrompter
{
public:
    ScopedPrompter() : previous_(Prompter::Installed()) { Prompter::SetInstance(&recorder_); }
    ~ScopedPrompter() { Prompter::SetInstance(previous_); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

    RecordingPrompter& Recorder() { return recorder_; }
    RecordingPrompter* operator->() { return &recorder_; }

private:
    RecordingPrompter recorder_;
    Prompter* previous_;
};
