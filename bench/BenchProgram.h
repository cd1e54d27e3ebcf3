#pragma once
#include "events/AppContext.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "runtime/HeapRoom.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// A program folder of its own for one benchmark: its log, its settings (owner "Bob") and the
// program context with its stores; the log is installed as the program-wide one while it lives.
struct BenchProgram
{
    QTemporaryDir dir;
    cSharedLogging log{dir.path()};
    cSHAREDSettings settings;
    AppContext ctx;

    BenchProgram()
    {
        SettleHeap(); // as the program's start does
        SetProgramLog(&log);
        ctx.SetProgramFolder(dir.path());
        ctx.Settings = &settings;
        settings.sSet("Owner", QString("Bob"));
        ctx.CreateStores();
    }
    ~BenchProgram() { SetProgramLog(nullptr); }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;
};

// The main() of a benchmark program that runs under a Qt core application.
inline int RunBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
