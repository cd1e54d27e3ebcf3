#pragma once
#include <QString>
#include <QStringList>

// File and folder choices in one call each, every one on a new picker. An empty result means
// that the user cancelled.
class cSharedFileSelect
{
public:
    // The chosen folder, or PathString itself after a cancel.
    QString GetPath(const QString& PathString);
    // The full path of a file to open; FileMask, when given, is the only filter.
    QString GetFile(const QString& DefaultPath, const QString& FileMask);
    // The full path of a file to open, starting in DefaultFile's folder, captioned prompt.
    QString AskForFilename(const QString& prompt, const QString& DefaultFile,
                           const QString& DefaultExtension);
    // The full path of a file to write. When the chosen name lacks the pattern's extension
    // (".TXT" for "*.txt"), it is appended in upper case; a pattern without a plain extension
    // adds nothing.
    QString GetOutputFilename(const QString& prompt, const QString& DefaultPath, const QString& DefaultFile,
                              const QString& Filepattern);
    // The full paths of the chosen files; none after a cancel.
    QStringList GetFiles(const QString& Directory, const QString& FileMask);
};

// The program-wide instance, created on first use.
cSharedFileSelect& FileSelect();
