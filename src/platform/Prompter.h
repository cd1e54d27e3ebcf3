#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Message boxes and input boxes. Every prompt of the program goes through the program-wide
// instance, so tests answer them without a screen.
class Prompter
{
public:
    enum class Buttons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
    enum class Icon { None, Critical, Question, Exclamation, Information };
    // The run time's answer numbers.
    enum class Result { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    struct MessageRequest
    {
        QString prompt;
        Buttons buttons = Buttons::OK;
        Icon icon = Icon::None;
        QString caption; // never empty: "Zov2" unless the caller named one
    };
    struct InputRequest
    {
        QString prompt;
        QString caption;
        QString defaultText;
    };

    virtual ~Prompter() = default;

    // An empty caption means the program's title, "Zov2".
    Result MsgBox(const QString& prompt, Buttons buttons = Buttons::OK, Icon icon = Icon::None,
                  const QString& caption = {});
    // A message that only reports and waits for nobody: it stays, modal to nothing, until the
    // user closes it.
    void Report(const QString& prompt, Icon icon = Icon::None, const QString& caption = {});
    // The text typed, or nothing when the user cancelled (an empty answer is an empty text).
    std::optional<QString> InputBox(const QString& prompt, const QString& caption = {},
                                    const QString& defaultText = {});

    static QString DefaultCaption() { return QStringLiteral("Zov2"); }
    // The answer of a box's first button (OK, Yes, Retry, Abort): what Enter picks, and what the
    // console prompter answers where there is no window system.
    static Result FirstButton(Buttons buttons);
    // What closing a box without a button means: Cancel where there is one, else No, else OK, and
    // Abort (the answer that stops) for Abort/Retry/Ignore. It neither confirms nor retries, so an
    // answer nobody gave deletes nothing and starts no loop.
    static Result CloseAnswer(Buttons buttons);

    // Whether anyone is there to answer. Once the program is being ended by a signal or by the
    // desktop session, nobody is: no box is shown, each prompt goes to stderr and to `record` as
    // one line with its text, a message box gets CloseAnswer and an input box is cancelled. This
    // holds for every prompter, installed or not, until it is switched off.
    static void SetUnattended(bool unattended, std::function<void(const QString& line)> record = {});
    static bool Unattended();
    // The prompts answered so since the last SetUnattended.
    static int UnattendedAnswers();

    // The program-wide prompter: the program's own unless a test installed another (nullptr
    // restores it).
    static Prompter& Instance();
    static void SetInstance(Prompter* prompter);
    // The prompter a caller installed, or nullptr while the program's own is in use.
    static Prompter* Installed();
    // The program's own: the message boxes of the window system once the start-up gave them
    // (UseDesktopPlatform); until then prompts go to stderr and get the neutral answer.
    static void SetProgramPrompter(Prompter* prompter);

protected:
    virtual Result ShowMessage(const MessageRequest& request) = 0;
    virtual std::optional<QString> ShowInput(const InputRequest& request) = 0;
    // Where nothing better is at hand a report is a message box with an OK button.
    virtual void ShowReport(const MessageRequest& request) { ShowMessage(request); }
};

// Prompts where nobody can be asked (no window system): the prompt goes to stderr, a message box
// gets its first button and an input box is cancelled.
class ConsolePrompter : public Prompter
{
protected:
    Result ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
};
