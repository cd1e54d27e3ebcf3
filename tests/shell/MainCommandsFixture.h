#pragma once
// The main window of a test's own program folder, with the events and helpers its command tests share.
#include "../events/EventsTestBase.h"
#include "TuesdayEvent.h"
#include "WindowDriver.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "platform/RecordingPrompter.h"
#include "shell/EventListView.h"
#include "shell/frmMain.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <map>
#include <memory>

inline OleDate D(int y, int m, int d)
{
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

// Tuesday 15 April 2008.
inline const QDate kToday(2008, 4, 15);


inline clsDbXml::EventPtr Weekly(const QString& id, const QString& desc, const QString& owner = "Alice")
{
    auto e = TuesdayEvent(id, desc, owner);
    e->setLayer(2);
    e->setDueDate(D(2008, 4, 15));
    return e;
}

inline clsDbXml::EventPtr Expired(const QString& id, const QString& desc)
{
    auto e = Weekly(id, desc);
    e->setDueDate(D(2008, 4, 8));
    e->setDaysLeft(-7);
    return e;
}

inline clsDbXml::EventPtr Shared(clsDbXml::EventPtr e)
{
    e->SharedEvent = true;
    return e;
}

// The main window of a program folder of its own: the stores load the files the test wrote,
// and the window is set up as its Load would set it up, without tray, timers or pop-ups.
class MainCommandsTest : public EventsTestBase, protected WindowDriver
{
protected:
    void SetUp() override { Clock::SetFakeNow(QDateTime(kToday, QTime(9, 0))); }
    void TearDown() override
    {
        delete poller_;
        poller_ = nullptr;
        main.reset();
    }

    void Start(const QByteArray& settingsFile = "Owner,Alice\r\n")
    {
        LoadSettingsFile(settingsFile);
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.SharedFileName = "Shared_" + ctx.Owner() + ".xml";
        ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
        ctx.ExpiredEvents->LoadDB(folder.file("Expired.xml"));
        main = std::make_unique<frmMain>(ctx, nullptr);
        main->SetupToolbar();
        main->LayersToForm();
        main->FillEvents(20);
    }

    // The live events of a file as the next run reads them, by ID.
    std::map<QString, clsDbXml::EventPtr> Reload(const QString& name)
    {
        clsDbXml store(ctx);
        store.LoadDB(folder.file(name));
        std::map<QString, clsDbXml::EventPtr> events;
        for (const auto& e : store.AllEvents)
            if (!e->Deleted)
                events[e->IDCode] = e;
        return events;
    }
    QStringList IDsIn(const QString& name)
    {
        QStringList ids;
        for (const auto& [id, e] : Reload(name))
            ids << id;
        return ids;
    }

    // The 1-based position of the row with the ID.
    int Row(const QString& id)
    {
        for (int row = 1; row <= main->ListEvents->Count(); ++row)
            if (main->ListEvents->Tag(row) == id)
                return row;
        ADD_FAILURE() << "no row " << id.toStdString();
        return 0;
    }
    // The 1-based position of the expired row with the ID, 0 when none (a local event may hold it too).
    int ExpiredRow(const QString& id)
    {
        for (int row = 1; row <= main->ListEvents->Count(); ++row)
            if (main->ListEvents->Tag(row) == id && main->ListEvents->Text(row, 7) == "E")
                return row;
        return 0;
    }
    QStringList ListedIDs()
    {
        QStringList ids;
        for (int row = 1; row <= main->ListEvents->Count(); ++row)
            ids << main->ListEvents->Tag(row);
        ids.sort();
        return ids;
    }
    QString Current() { return main->ListEvents->Tag(main->ListEvents->CurrentRow()); }
    QString CurrentText(int column) { return main->ListEvents->Text(main->ListEvents->CurrentRow(), column); }
    // Makes one row current and selects the others with it.
    void Choose(const QString& current, const QStringList& alsoSelected = {})
    {
        main->ListEvents->SelectOnly(Row(current));
        for (const QString& id : alsoSelected)
            main->ListEvents->setSelected(Row(id), true);
    }
    void ChooseNothing()
    {
        main->ListEvents->setCurrentRow(0);
        main->ListEvents->clearSelection();
    }
    // Counts the refills of the list while it lives.
    struct RefillCount : QObject
    {
        explicit RefillCount(frmMain& window)
        {
            connect(&window.ListEvents->Model(), &QAbstractItemModel::modelReset, this, [this] { ++count; });
        }
        int count = 0;
    };

    QStringList Messages() { return prompts->MessageTexts(); }
    QByteArray LogText()
    {
        log.WriteActionsToLog();
        return folder.read("log.txt");
    }

    ScopedPrompter prompts;
    std::unique_ptr<frmMain> main;
};
