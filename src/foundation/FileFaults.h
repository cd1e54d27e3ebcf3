#pragma once
#include <QString>
#include <functional>

// Failures the tests script for paths the machine cannot make fail on its own (a full disk, a
// file that stays read-only for the super-user). Empty in the program.
struct FileFaults
{
    // Returns a run-time error number to raise instead of writing the file, or 0 to write it.
    std::function<int(const QString& path)> beforeWrite;
    // True when the file must be treated as one that cannot be made writable.
    std::function<bool(const QString& path)> refuseMakeWritable;

    static FileFaults& Current();
};

// Installs faults for one test and removes them at its end.
class ScopedFileFaults
{
public:
    explicit ScopedFileFaults(FileFaults faults) { FileFaults::Current() = std::move(faults); }
    ~ScopedFileFaults() { FileFaults::Current() = {}; }
};
