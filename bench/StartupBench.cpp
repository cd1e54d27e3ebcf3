// Start-up of the real program to its main window with 10,000 events, offscreen.
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <csignal>

namespace {

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (e.isDir())
            copyFolder(e.filePath(), to + "/" + e.fileName());
        else
            QFile::copy(e.filePath(), to + "/" + e.fileName());
    }
}

void writeEvents(const QString& folder, int n)
{
    cSharedLogging log(folder);
    SetProgramLog(&log);
    cSHAREDSettings settings;
    settings.sSet("Owner", QString("Bob"));
    AppContext ctx;
    ctx.SetProgramFolder(folder);
    ctx.Settings = &settings;
    clsDbXml store(ctx);
    store.SetDBFilename(folder + "/Events.xml");
    const OleDate today = OleDate::FromQDate(QDate::currentDate());
    for (int i = 0; i < n; ++i) {
        auto e = std::make_shared<clsEvent>();
        e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        e->setDesc(QStringLiteral("Event %1: call the garage about the service").arg(i));
        e->setOwner("Bob");
        e->setLayer(int16_t(1 + i % 19));
        e->setRecurring(i % 2 == 0);
        e->setRecurrenceType(i % 6);
        e->setPeriod(2);
        e->setDayOfMonth(int16_t(1 + i % 28));
        e->setWeekDays(int16_t(2 << (i % 7)));
        e->setDueDate(today.AddDays(1 + i % 300));
        store.AllEvents.Add(e);
    }
    store.SaveDB();
    SetProgramLog(nullptr);
}

bool logHas(const QString& file, const QByteArray& text)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

void BM_StartUpToMainWindow(benchmark::State& state)
{
    QTemporaryDir dir, runtime;
    copyFolder(QStringLiteral(ZOV2_BIN_DIR), dir.path());
    writeEvents(dir.path(), int(state.range(0)));
    QFile ini(dir.filePath("Zov.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    ini.close();
    for (auto _ : state) {
        QFile::remove(dir.filePath("log.txt"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        QElapsedTimer t;
        t.start();
        p.start(dir.filePath("Zov2"), {});
        while (!logHas(dir.filePath("log.txt"), "Setting main window width and height") &&
               t.elapsed() < 20000)
            QThread::usleep(500);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        ::kill(pid_t(p.processId()), SIGTERM);
        p.waitForFinished(10000);
    }
}

BENCHMARK(BM_StartUpToMainWindow)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
