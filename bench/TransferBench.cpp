// A 200 MB download from a loopback server through GetFile, against the curl command-line tool
// fetching the same file from the same server in the same run, with the longest gap between two
// ticks of a 5 ms timer on the GUI thread while GetFile runs.
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "net/cSHAREDInternet.h"
#include "platform/MemorySecretStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
constexpr qint64 FileBytes = 200LL * 1024 * 1024;

struct Server
{
    QTemporaryDir dir;
    QProcess process;
    int port = 0;

    Server()
    {
        QFile big(dir.filePath(QStringLiteral("big.bin")));
        big.open(QIODevice::WriteOnly);
        // A 1 MiB block with a repeating byte pattern ((i * 31 + 7) & 0xFF: 7, 38, 69, …), so the
        // file is not all zeros. Writing it 200 times gives exactly FileBytes, the size checked
        // after each download.
        QByteArray block(1 << 20, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 31 + 7) & 0xFF);
        for (qint64 written = 0; written < FileBytes; written += block.size())
            big.write(block);
        big.close();
        // Runs the Python HTTP server script over this folder, passing it a record file path. The
        // port is read from the "PORT n" line the script prints.
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(ZOV_TEST_SERVERS "/http_server.py"),
                       dir.filePath(QStringLiteral("record.txt")), dir.path()});
        // Each wait lasts at most 10 s. If the server exits or stays silent, port stays 0 and the
        // benchmark skips with an error.
        while (port == 0 && process.waitForReadyRead(10000))
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    port = line.mid(5).toInt();
            }
    }
    // The destructor body runs before the members are destroyed, and dir is destroyed last. So the
    // server is killed and reaped before its folder is removed.
    ~Server()
    {
        process.kill();
        process.waitForFinished();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/files/big.bin").arg(port); }
};

// Times curl from process start to exit, so its start-up counts too. --noproxy "*" keeps any
// configured proxy off the loopback fetch, and the result of the download is not checked.
double curlSeconds(const Server& server, const QString& target)
{
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--noproxy"),
                                        QStringLiteral("*"), QStringLiteral("-o"), target, server.url()});
    curl.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

void BM_GetFile200MB(benchmark::State& state)
{
    Server server;
    if (server.port == 0) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    cSharedLogging log(server.dir.path());
    SetProgramLog(&log);
    cSHAREDSettings settings;
    settings.sSet(QStringLiteral("ProxyType"), Value(int32_t(1)));
    MemorySecretStore keyring;
    cSHAREDInternet net(settings, keyring);
    const QString target = server.dir.filePath(QStringLiteral("got.bin"));
    const QString curlTarget = server.dir.filePath(QStringLiteral("curl.bin"));
    double getFileTotal = 0, curlTotal = 0, longestGapMs = 0;
    for (auto _ : state) {
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QElapsedTimer sinceTick;
        QElapsedTimer clock;
        qint64 longestGapNs = 0;
        // A tick can fire only when the GUI thread's event loop runs during GetFile. The largest
        // gap between ticks shows how long that thread went unanswered.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        // The clock starts before ApplyProxy, so the proxy setup is part of the timed seconds.
        clock.start();
        sinceTick.start();
        ticker.start();
        net.ApplyProxy();
        const bool ok = net.GetFile(server.url(), target, true, false, false, false);
        const double seconds = clock.nsecsElapsed() / 1e9;
        ticker.stop();
        // A failed or short download ends the loop. The counters below still divide by the
        // iterations that ran.
        if (!ok || QFile(target).size() != FileBytes) {
            state.SkipWithError("GetFile failed");
            break;
        }
        // With UseManualTime only GetFile's seconds are the iteration time. The curl run below is
        // left out of it.
        state.SetIterationTime(seconds);
        getFileTotal += seconds;
        longestGapMs = std::max(longestGapMs, longestGapNs / 1e6);
        curlTotal += curlSeconds(server, curlTarget);
    }
    const double n = double(state.iterations());
    state.counters["getfile_s"] = getFileTotal / n;
    state.counters["curl_s"] = curlTotal / n;
    // The ratio uses totals over the same iterations, for example 5 s of GetFile against 4 s of
    // curl gives 1.25.
    state.counters["ratio"] = getFileTotal / curlTotal;
    state.counters["longest_tick_gap_ms"] = longestGapMs;
    state.SetBytesProcessed(int64_t(n) * FileBytes);
    std::printf("GetFile %.3f s, curl %.3f s, ratio %.2f, longest gap between 5 ms ticks %.1f ms\n",
                getFileTotal / n, curlTotal / n, getFileTotal / curlTotal, longestGapMs);
    // Logging is switched off and the global log pointer cleared before the local log object goes
    // out of scope.
    log.setNOLOGGING(true);
    SetProgramLog(nullptr);
}
BENCHMARK(BM_GetFile200MB)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the GUI thread and its timers run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
