// The events a store held before a change, and putting them back when the change could not be saved.
#include "StoreSnapshot.h"

#include "foundation/Trap.h"
#include "modZovSubs.h"

StoreSnapshot::StoreSnapshot(clsDbXml& store) : store_(store), pendingBefore_(store.SavePending())
{
    events_.reserve(size_t(store.AllEvents.Count()));
    for (const auto& e : store.AllEvents)
        events_.push_back(e);
}

StoreSnapshot::StoreSnapshot(clsDbXml& store, const QString& id, bool forceNewId)
    : store_(store), pendingBefore_(store.SavePending()), whole_(false), count_(store.AllEvents.Count())
{
    if (!id.isEmpty() && !forceNewId)
        replacedAt_ = store.PositionOf(id);
    if (replacedAt_ > 0)
        replaced_ = store.AllEvents.Item(replacedAt_);
}

void StoreSnapshot::Restore()
{
    if (!whole_) {
        restoreOneRecord();
        return;
    }
    store_.AllEvents.Clear();
    for (const auto& e : events_)
        store_.AllEvents.Add(e);
}

void StoreSnapshot::restoreOneRecord()
{
    // Storing takes out the entry it replaces, which moves the later ones up, and adds its event
    // last; a failure may have stopped it after either step.
    Collection<clsDbXml::EventPtr>& all = store_.AllEvents;
    const bool takenOut =
        replacedAt_ > 0 && (all.Count() < replacedAt_ || all.Item(replacedAt_) != replaced_);
    if (all.Count() > count_ - (takenOut ? 1 : 0))
        all.Remove(all.Count());
    if (!takenOut)
        return;
    if (replacedAt_ > all.Count())
        all.Add(replaced_);
    else
        all.Add(replaced_, {}, replacedAt_);
}

void StoreSnapshot::RestoreAfterFailedSave(AppContext& context, const char* procedure, const char* module)
{
    Restore();
    if (!pendingBefore_)
        store_.DropPendingSave();
    Trap(procedure, module, [&] { modZovSubs::CopyToShared(context); });
}
