#pragma once
#include <QString>
#include <memory>

class QTemporaryFile;

// A download on its way: written to a hidden temporary file beside its target and renamed onto
// the target by Commit, so an earlier file of that name stays whole until the new one is
// complete, and a download given up leaves nothing behind. Like every whole-file write it is
// synced to the disk before the rename, so a power cut never leaves an empty package in its place.
class PartFile
{
public:
    // Raises 76 when the target's folder is missing and 75 when it cannot be written.
    explicit PartFile(const QString& target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void Write(const char* bytes, qsizetype size);
    // Puts the bytes on the disk and closes the file: the slow part of a commit, which may run on
    // a thread of its own as long as nothing else uses the object meanwhile.
    void Sync();
    // Gives the file the target's name, syncing it first unless Sync already did.
    void Commit();

private:
    QString target_;
    std::unique_ptr<QTemporaryFile> file_;
    bool synced_ = false;
};
