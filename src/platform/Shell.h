#pragma once
#include <QString>
#include <QStringList>
#include <functional>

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
    // As OpenDocument, and later tells done whether a program took it: the desktop's opener may
    // start and then find no program for the file. False, with done never called, when nothing
    // was handed over at all.
    virtual bool OpenDocumentThen(const QString& pathOrAddress, const QString& workingFolder,
                                  const std::function<void(bool opened)>& done)
    {
        if (!OpenDocument(pathOrAddress, workingFolder))
            return false;
        done(true);
        return true;
    }
    // Starts a program detached with the given arguments. False when it could not be started.
    virtual bool StartProgram(const QString& program, const QStringList& arguments,
                              const QString& workingFolder = {}) = 0;

    // The program-wide shell: the Qt one unless a test installed another (nullptr restores it).
    static Shell& Instance();
    static void SetInstance(Shell* shell);
    // The shell a caller installed, or nullptr while the Qt one is in use.
    static Shell* Installed();
};
