#pragma once
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"

#include <gtest/gtest.h>

// A test with a program folder of its own: its log, settings and program context are installed
// as the program-wide ones while the test runs. The stores are created by the test
// (ctx.CreateStores()) once its settings are in place.
class EventsTestBase : public ::testing::Test
{
protected:
    EventsTestBase()
    {
        DateSubs().TrueStr(); // the locale probe logs once; keep that out of the tests' logs
        SetProgramLog(&log);
        ctx.SetProgramFolder(folder.path());
        ctx.Settings = &settings;
        SetApp(&ctx);
    }
    ~EventsTestBase() override
    {
        SetApp(nullptr);
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
        Clock::Reset();
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    cSHAREDSettings settings;
    AppContext ctx;
};
