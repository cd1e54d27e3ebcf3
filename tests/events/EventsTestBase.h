#pragma once
#include "TempProgramFolder.h"
#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/ProgramFolder.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Clock.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

// The declaration line every event file starts with.
inline const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";

// A test with a program folder of its own: its log and its folder are installed as the
// program-wide ones while the test runs, and the program context (ctx) is its own. The stores are
// created by the test (ctx.CreateStores()) once its settings are in place.
class EventsTestBase : public ::testing::Test
{
protected:
    EventsTestBase()
    {
        DateSubs().TrueStr(); // the locale probe logs once; keep that out of the tests' logs
        SetProgramLog(&log);
        ctx.SetProgramFolder(folder.path());
        ctx.Settings = &settings;
        ProgramFolder::Set(folder.path());
    }
    ~EventsTestBase() override
    {
        // A reminder pop-up keeps the context it was made for; none outlives the test's, nor the
        // window that holds pop-ups with them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmReminder") ||
                w->objectName() == QLatin1String("PopupHolder"))
                delete w;
        ProgramFolder::Set(previousFolder_);
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
        Clock::Reset();
    }

    // Settings as the settings file holds them (e.g. "Owner,Alice\r\n"), then the categories
    // and the three stores made from them.
    void LoadSettingsFile(const QByteArray& settingsFile)
    {
        folder.write("Zov.ini", settingsFile);
        settings.DeleteAllSettings();
        settings.LoadSettings(folder.file("Zov.ini"));
        ctx.CreateStores();
    }

    // An event due on 24 December 2026, as a test builds it.
    static clsDbXml::EventPtr event(const QString& desc, const QString& owner = "Bob", int layer = 1)
    {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(desc);
        e->setOwner(owner);
        e->setLayer(int16_t(layer));
        e->setDueDate(OleDate::DateSerial(2026, 12, 24));
        return e;
    }

    // Writes an event file through a store of its own, as an earlier run would have left it.
    void WriteFile(const QString& name, std::initializer_list<clsDbXml::EventPtr> events)
    {
        clsDbXml store(ctx);
        store.SetDBFilename(folder.file(name));
        for (const auto& e : events)
            ASSERT_TRUE(store.StoreRecord(e));
        ASSERT_TRUE(store.SaveDB());
    }

    // The live events of a file as the next run of the program reads them.
    std::vector<clsDbXml::EventPtr> Reload(const QString& name)
    {
        clsDbXml store(ctx);
        store.LoadDB(folder.file(name));
        std::vector<clsDbXml::EventPtr> events;
        for (const auto& e : store.AllEvents)
            events.push_back(e);
        return events;
    }

    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    cSHAREDSettings settings;
    AppContext ctx;

private:
    const QString previousFolder_ = ProgramFolder::Path();
};
