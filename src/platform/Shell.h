#pragma once
#include <QString>
#include <QStringList>

// Opening documents and addresses with their associated programs, and starting programs.
// Programs are started directly with an argument list, never through a command shell.
class Shell
{
public:
    virtual ~Shell() = default;

    // Opens a file, folder or address (http:, https:, mailto:, file:) with its associated
    // program. A relative path is taken from workingFolder. False when nothing was handed over
    // (a missing file, no program for it).
    virtual bool OpenDocument(const QString& pathOrAddress, const QString& workingFolder = {}) = 0;
    // Starts a program detached with the given arguments. False when it could not be started.
    virtual bool StartProgram(const QString& program, const QStringList& arguments,
                              const QString& workingFolder = {}) = 0;

    // The program-wide shell: the Qt one unless a test installed another (nullptr restores it).
    static Shell& Instance();
    static void SetInstance(Shell* shell);
    // The shell a caller installed, or nullptr while the Qt one is in use.
    static Shell* Installed();
};
