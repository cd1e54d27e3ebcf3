// The events a store held before a change, and putting them back when the change could not be saved.
#include "StoreSnapshot.h"

#include "foundation/Trap.h"
#include "modZovSubs.h"

StoreSnapshot::StoreSnapshot(clsDbXml& store) : store_(store)
{
    events_.reserve(size_t(store.AllEvents.Count()));
    for (const auto& e : store.AllEvents)
        events_.push_back(e);
}

void StoreSnapshot::Restore()
{
    store_.AllEvents.Clear();
    for (const auto& e : events_)
        store_.AllEvents.Add(e);
}

void StoreSnapshot::RestoreAfterFailedSave(AppContext& context, const char* procedure, const char* module)
{
    Restore();
    Trap(procedure, module, [&] { modZovSubs::CopyToShared(context); });
}
