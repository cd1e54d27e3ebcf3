#pragma once
#include "../events/EventsTestBase.h"
#include "ValuePrint.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/cSharedDateSubs.h"
#include "runtime/Clock.h"

#include <QDate>
#include <QLocale>
#include <functional>
#include <memory>

// Events, files and a clock for the month view's tests: today is Tuesday 15 April 2008, Alice is
// the user, and Bob and Carol share their files through the user list in the program folder.
namespace monthview {

// Counted here rather than through OleDate, whose epoch may not exist yet while constants are made.
inline OleDate D(int y, int m, int d)
{
    return OleDate(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))));
}

inline clsDbXml::EventPtr OneOff(const QString& desc, OleDate due, int layer = 1,
                                 const QString& owner = "Alice")
{
    auto e = std::make_shared<clsEvent>();
    e->setDesc(desc);
    e->setDueDate(due);
    e->setLayer(int16_t(layer));
    e->setOwner(owner);
    return e;
}

// A repeating event; `rule` sets its recurrence fields.
inline clsDbXml::EventPtr Repeating(const QString& desc, OleDate due,
                                    const std::function<void(clsEvent&)>& rule, int layer = 1,
                                    const QString& owner = "Alice")
{
    auto e = OneOff(desc, due, layer, owner);
    e->setRecurring(true);
    e->setStartDate(due);
    rule(*e);
    return e;
}

inline void EveryDays(clsEvent& e, int period)
{
    e.setRecurrenceType(rtEveryXDays);
    e.setPeriod(int16_t(period));
}

inline void Daily(clsEvent& e)
{
    EveryDays(e, 1);
}

class MonthViewTestBase : public EventsTestBase
{
protected:
    MonthViewTestBase() { Clock::SetFakeNow(QDateTime(QDate(2008, 4, 15), QTime(9, 0))); }

    void Start(const QByteArray& settingsFile = "Owner,Alice\r\n")
    {
        LoadSettingsFile(settingsFile);
        ctx.LocalEventsFile = folder.file("Events.xml");
    }

    // The user list and the other users' shared files.
    void WritePeers(std::initializer_list<clsDbXml::EventPtr> bob,
                    std::initializer_list<clsDbXml::EventPtr> carol = {})
    {
        folder.write("ZovShared.ini", "Alice\r\nBob\r\n\r\nCarol\r\n");
        WriteFile("Shared_Bob.xml", bob);
        WriteFile("Shared_Carol.xml", carol);
    }

    cSharedDateSubs dates{QLocale(QStringLiteral("en_US"))};
};

} // namespace monthview
