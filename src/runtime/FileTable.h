#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

class QFile;

// The run time's table of open files: a file is known by a number from 1 to 255, the lowest
// free one when it was opened. Text goes through the Windows-1252 codec. Failures raise
// RuntimeError with the run time's numbers (52 bad number, 53 missing file, 55 already open,
// 61 disk full, 62 past the end, 67 too many files, 75 access, 76 missing folder).
class FileTable
{
public:
    enum class Mode { Input, Output, Append };
    static constexpr int MaxFiles = 255;

    static FileTable& Instance();

    // The lowest number not in use; raises 67 when all are taken.
    int FreeFile() const;
    // Opens under the lowest free number and returns it. Input reads a file shared with other
    // readers and writers; Output creates or empties; Append creates a missing file. A file opened
    // to be written is its owner's alone (0600).
    int Open(const QString& path, Mode mode);
    bool IsOpen(int number) const;

    void Print(int number, const QString& text);     // no line end
    void PrintLine(int number, const QString& text); // followed by CR LF
    void WriteBytes(int number, const QByteArray& bytes);
    // One line up to CR LF or a lone CR (a line feed alone does not end a line), without it.
    QString LineInput(int number);
    QByteArray ReadAll(int number);
    bool Eof(int number) const;
    qint64 Lof(int number) const;
    // Flushes and closes; raises when the data could not be written. The number is free
    // afterwards either way.
    void Close(int number);
    void CloseAll();

    // The run-time number for an operating-system error code met on a path.
    static int ErrorNumberFor(int osError, const QString& path, bool opening);

private:
    FileTable();
    ~FileTable();
    QFile& file(int number) const;

    std::array<std::unique_ptr<QFile>, MaxFiles + 1> files_;
};
