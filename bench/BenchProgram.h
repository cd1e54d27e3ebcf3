#pragma once
#include "events/AppContext.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"

#include <QTemporaryDir>

// A program folder of its own for one benchmark: its log, its settings (owner "Bob") and the
// program context with its stores, installed as the program-wide ones while it lives.
struct BenchProgram
{
    QTemporaryDir dir;
    cSharedLogging log{dir.path()};
    cSHAREDSettings settings;
    AppContext ctx;

    BenchProgram()
    {
        SetProgramLog(&log);
        ctx.SetProgramFolder(dir.path());
        ctx.Settings = &settings;
        settings.sSet("Owner", QString("Bob"));
        ctx.CreateStores();
        SetApp(&ctx);
    }
    ~BenchProgram()
    {
        SetApp(nullptr);
        SetProgramLog(nullptr);
    }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;
};
