// The desktop's entry that starts the program when the user logs in (XDG autostart).
#pragma once
#include <QString>

class AutostartEntry
{
public:
    // The entry's file name, the program's application ID.
    static constexpr char kFileName[] = "example.kestrelon.Brevant.desktop";

    // `folder` is $XDG_CONFIG_HOME/autostart; `executable` the absolute path of this program.
    AutostartEntry(QString folder, QString executable);

    QString FilePath() const;
    // Whether an entry starts the program at login, whichever copy it names.
    bool Exists() const;
    // Whether the entry starts this very executable rather than another copy of the program.
    bool NamesThisCopy() const;
    // What the switch shows: whether the entry starts this copy; with no entry at all, on at the
    // first setup. Another copy's entry shows the switch off here.
    bool ShownOn(bool firstSetup) const;
    // Why no entry can start this executable, as a sentence naming it; "" when one can.
    QString Refusal() const;
    // Writes the entry for this executable, replacing one that names another copy, or removes
    // one that names this copy (another copy's stays); false with a log line when that failed or
    // the executable is refused.
    bool Apply(bool on) const;
    // The entry's text: starts this executable with "--autostart".
    QString Text() const;

    // The text as the value of a string key: backslashes, line breaks, tabs and a leading blank
    // escaped.
    static QString StringValue(const QString& text);
    // The executable as one argument of a desktop entry's Exec key: quoted, with the characters
    // that the quotes do not protect escaped, and as a string value.
    static QString ExecArgument(const QString& executable);
    // The Exec key's value that starts the executable with "--autostart".
    static QString ExecValue(const QString& executable);

private:
    QString folder_;
    QString executable_;
};
