#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <functional>

// Bytes appended in order and read back a piece at a time, held in an unnamed temporary file so
// that they take no room in the process's memory; in memory where no such file can be made.
class KeptBytes
{
public:
    KeptBytes();
    ~KeptBytes();
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;

    // Room for about `bytes` more where they are held in memory; nothing where in a file.
    void Reserve(qsizetype bytes);
    void Append(QByteArrayView bytes);
    qsizetype Size() const { return size_; }
    bool InFile() const { return fd_ >= 0; }
    // The `size` bytes from `from`.
    QByteArray Read(qsizetype from, qsizetype size) const;
    // Hands the bytes from `from` to `to` to `take` in order, a piece of at most a megabyte at a
    // time, while it returns true; gives whether it went to the end.
    bool ForEachPiece(qsizetype from, qsizetype to, const std::function<bool(QByteArrayView)>& take) const;

    // Whether the temporary file may be made; tests turn it off to see the bytes kept in memory.
    static void SetFilesForTest(bool allowed);

private:
    void flush();
    void readInto(char* to, qsizetype from, qsizetype size) const;
    void moveToMemory();

    int fd_ = -1;
    qsizetype size_ = 0;
    qsizetype written_ = 0; // how many of them are in the file
    QByteArray pending_;    // those after: all of them without a file
};
