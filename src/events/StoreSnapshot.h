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
    explicit StoreSnapshot(clsDbXml& store);
    void Restore();
    // Restore after a failed save of the local store: that save refreshed the user's shared file
    // all the same, so the file follows the store back. A failure of that is trapped in the name
    // of `procedure` and `module`.
    void RestoreAfterFailedSave(AppContext& context, const char* procedure, const char* module);

private:
    clsDbXml& store_;
    // A million pointers taken at each edit: mapped apart, in huge pages.
    std::vector<clsDbXml::EventPtr, LargeBlockAllocator<clsDbXml::EventPtr>> events_;
};
