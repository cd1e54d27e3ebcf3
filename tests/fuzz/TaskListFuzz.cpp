// The task list file ("tasklist.xml") and the older "tasklist.dat": reading, and the list written
// back and read again.
#include "FuzzSupport.h"
#include "events/AppContext.h"
#include "runtime/RuntimeError.h"
#include "shell/TaskList.h"

#include <QFile>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString folder = Fuzz::Context().DataFolder();
    QFile::remove(TaskFiles::XmlPath(folder));
    QFile::remove(TaskFiles::OlderPath(folder));
    // The first byte chooses which of the two files the rest becomes.
    const bool older = size > 0 && (data[0] & 1);
    const QString name = older ? QStringLiteral("tasklist.dat") : QStringLiteral("tasklist.xml");
    Fuzz::Write(name, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    try {
        const TaskFiles::Loaded loaded = TaskFiles::Load(folder);
        TaskList list(loaded.tasks);
        bool writable = true;
        for (const QString& task : list.Tasks())
            writable = writable && !TaskList::Refusal(task);
        if (!writable)
            return 0;
        // Whatever the user could keep reads back as it was saved.
        TaskFiles::Save(folder, list.Tasks());
        if (TaskFiles::Load(folder).tasks != list.Tasks())
            std::abort();
    } catch (const RuntimeError&) {
    }
    return 0;
}
