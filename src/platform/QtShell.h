#pragma once
#include "Shell.h"

#include <QUrl>
#include <optional>

// Opens documents through the desktop's associations (QDesktopServices) and starts programs with
// QProcess, handing the argument list to the program as it is.
class QtShell : public Shell
{
public:
    bool OpenDocument(const QString& pathOrAddress, const QString& workingFolder = {}) override;
    bool OpenDocumentThen(const QString& pathOrAddress, const QString& workingFolder,
                          const std::function<void(bool opened)>& done) override;
    bool StartProgram(const QString& program, const QStringList& arguments,
                      const QString& workingFolder = {}) override;

    // True for a text that starts with a URL scheme of two or more letters ("https:", "mailto:");
    // "C:" is a drive letter, not a scheme.
    static bool IsAddress(const QString& text);
    // What OpenDocument hands to the desktop: the address itself, or the local file's URL with a
    // relative path taken from workingFolder and "\" read as "/". Nothing for a missing file.
    static std::optional<QUrl> Target(const QString& pathOrAddress, const QString& workingFolder = {});
};
