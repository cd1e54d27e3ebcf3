#include "RecordingShell.h"

bool RecordingShell::OpenDocument(const QString& pathOrAddress, const QString& workingFolder)
{
    return record({Kind::OpenDocument, pathOrAddress, {}, workingFolder});
}

bool RecordingShell::StartProgram(const QString& program, const QStringList& arguments,
                                  const QString& workingFolder)
{
    return record({Kind::StartProgram, program, arguments, workingFolder});
}

void RecordingShell::Clear()
{
    results_.clear();
    calls_.clear();
}

bool RecordingShell::record(Call call)
{
    calls_.push_back(std::move(call));
    if (results_.empty())
        return true;
    const bool result = results_.front();
    results_.pop_front();
    return result;
}
