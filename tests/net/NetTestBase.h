#pragma once
#include "TempProgramFolder.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "platform/MemorySecretStore.h"
#include "runtime/Clock.h"

#include <QFile>
#include <gtest/gtest.h>

// A test with its own program folder, log, settings and keyring.
class NetTestBase : public ::testing::Test
{
protected:
    NetTestBase() { SetProgramLog(&log); }
    ~NetTestBase() override
    {
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
        Clock::Reset();
    }

    // Everything the log holds so far, its action trail included.
    QString LogText()
    {
        log.WriteActionsToLog();
        if (log.CurrentLogFilename().isEmpty())
            return {};
        QFile file(log.CurrentLogFilename());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    cSHAREDSettings settings;
    MemorySecretStore keyring;
};
