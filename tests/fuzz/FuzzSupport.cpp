#include "FuzzSupport.h"

#include "events/AppContext.h"
#include "foundation/ProgramFolder.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDShowError.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingPrompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Error reports go to the log instead of a window.
class LoggedReport : public cSHAREDShowError
{
public:
    void ShowErr(const QString& errorMessage, const QString&) override { Log().LogEvent(errorMessage); }
};

// In memory where the system offers it: the readers' write-backs sync what they write, and a
// sync to a disk would cost more than the reading.
QString folderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/zov-fuzz-XXXXXX");
}

struct Program
{
    QTemporaryDir folder{folderTemplate()};
    cSharedLogging log{folder.path()};
    cSHAREDSettings settings;
    AppContext context;
    RecordingPrompter prompter;
    LoggedReport report;
};

// Both live until the process ends: libFuzzer ends it without unwinding, and a QApplication
// torn down after main() would outlive what it refers to.
Program* program = nullptr;

} // namespace

namespace Fuzz {

void Initialise(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int applicationArgc = 1;
    static char* applicationArgv[] = {(*argv)[0], nullptr};
    new QApplication(applicationArgc, applicationArgv);
    program = new Program;
    // The log would otherwise grow by every input's lines.
    program->log.setNOLOGGING(true);
    SetProgramLog(&program->log);
    program->context.SetProgramFolder(program->folder.path());
    program->context.Settings = &program->settings;
    ProgramFolder::Set(program->folder.path());
    Prompter::SetInstance(&program->prompter);
    cSHAREDShowError::SetInstance(&program->report);
}

void StartInput()
{
    program->prompter.Clear();
    program->settings.DeleteAllSettings();
}

AppContext& Context()
{
    return program->context;
}

QString File(const QString& name)
{
    return program->folder.filePath(name);
}

QString Write(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = File(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace Fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz::Initialise(argc, argv);
    return 0;
}
