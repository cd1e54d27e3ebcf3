// A weekly event on Tuesdays, the event most tests of the event commands start from.
#pragma once
#include "events/clsDbXml.h"
#include "events/clsEvent.h"

#include <memory>

inline clsDbXml::EventPtr TuesdayEvent(const QString& id, const QString& desc, const QString& owner)
{
    constexpr int kTuesdayWeekDay = 4; // WeekDays bit, Sunday = 1
    auto e = std::make_shared<clsEvent>();
    e->IDCode = id;
    e->setDesc(desc);
    e->setOwner(owner);
    e->setRecurrenceType(rtDayOfWeek);
    e->setRecurring(true);
    e->setWeekDays(kTuesdayWeekDay);
    return e;
}
