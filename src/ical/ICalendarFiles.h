#pragma once
#include "ICalendarChild.h"
#include "foundation/ChosenFile.h"

#include <QString>

class AppContext;

// The export and import commands on the program's stores: they read or write the chosen file
// and give the closing message. The windows and the command line only ask for the file and show
// or print what comes back.
namespace ICalendarFiles {

struct Outcome
{
    bool Ok = false;
    // The closing message, or the fault naming the file.
    QString Message;
};

// Writes the live events of the local store (and with `withShared` also the shared events
// shown) to `path`. The file is written in a child process (ChosenFile::WriteApart), the window's
// events going on meanwhile; a folder that does not answer within `time`, or a write not done
// within `most` (where not 0: a caller waits), is told, and an import or export asked for
// meanwhile is refused with a message.
Outcome Export(AppContext& context, const QString& path, bool withShared,
               std::chrono::milliseconds time = ChosenFile::kTimeToAnswer,
               std::chrono::milliseconds most = std::chrono::milliseconds(0));

// Adds the events of the file at `path` to the local store as new events and saves it; nothing
// is added when the file cannot be read as a whole. The file is opened and read in a child
// process within `limits.FileTime` (a mount that hangs holds only it), and its events are read
// in another under `limits` (and with `read` as the reading, for tests), the window's events going
// on meanwhile; an import or export asked for meanwhile is refused with a message.
Outcome Import(AppContext& context, const QString& path, const ICalendarChild::Limits& limits = {},
               const ICalendarChild::Reader& read = ICalendarImport::Read);

} // namespace ICalendarFiles
