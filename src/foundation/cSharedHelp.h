#pragma once
#include <QString>

class QWidget;

// Opens the program's HTML help in the user's browser, or says that it is missing.
class cSharedHelp
{
public:
    // Opens the help index; the topic is accepted for the callers' sake, every call opens the index.
    void ShowHelp(QWidget* hWnd, const QString& DisplayTopic = {});
    // Opens any help file with its associated program.
    void ShowHelpFile(const QString& Helpfile);

    // "Help/Index.htm" in the program folder (the log's program folder, else the executable's).
    static QString HelpFilePath();
};

// The program-wide instance.
cSharedHelp& Help();
