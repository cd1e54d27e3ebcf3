#pragma once
#include "clsDbXml.h"
#include "runtime/HeapRoom.h"

#include <vector>

class AppContext;

// What a store held before a change, so that a change the disk refused is undone in memory too
// and the store goes on matching its file.
class StoreSnapshot
{
public:
    // Before any change: every event the store holds.
    explicit StoreSnapshot(clsDbXml& store);
    // Before StoreRecord stores one event under `id` (with `forceNewId` as given to it): the entry
    // that event replaces, where it stands and how many there are, rather than a million pointers.
    StoreSnapshot(clsDbXml& store, const QString& id, bool forceNewId);
    void Restore();
    // Restore after a failed save of the local store: that save refreshed the user's shared file
    // all the same, so the file follows the store back. A failure of that is trapped in the name
    // of `procedure` and `module`.
    void RestoreAfterFailedSave(AppContext& context, const char* procedure, const char* module);

private:
    void restoreOneRecord();

    clsDbXml& store_;
    // Whether a failed save of the store waited before the change: undone, the change leaves it so.
    bool pendingBefore_ = false;
    bool whole_ = true;
    // A million pointers taken at each import: mapped apart, in huge pages.
    std::vector<clsDbXml::EventPtr, LargeBlockAllocator<clsDbXml::EventPtr>> events_;
    // Before one record is stored.
    qsizetype count_ = 0;
    long replacedAt_ = -1;
    clsDbXml::EventPtr replaced_;
};
