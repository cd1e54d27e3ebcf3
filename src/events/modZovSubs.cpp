#include "modZovSubs.h"

#include "AppContext.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"

namespace modZovSubs {

void CopyToShared(AppContext& context)
{
    context.WaitForPendingSave();
    clsDbXml& shared = *context.SharedEvents;
    clsDbXml& local = *context.LocalEvents;
    const QString owner = context.Owner();
    // A folder never set up has no owner yet, and so no file of its own among the others.
    if (owner.trimmed().isEmpty())
        return;
    const QString ownFile = context.SharedFileName.isEmpty()
                                ? QStringLiteral("Shared_") + owner + QStringLiteral(".xml")
                                : context.SharedFileName;
    const QString path = Files().AddSlashIfMissing(context.SharedFolder()) + ownFile;

    // The new contents are built in memory and written once, so other users never read the file
    // emptied or half-written: what others put in it stays, the user's own events are replaced.
    shared.LoadOthersOfOwnFile(path);

    // The local file's writer has just found them, unless it failed.
    std::vector<clsDbXml::EventPtr> exported;
    if (!local.ExportedEvents(exported))
        for (const auto& e : local.AllEvents)
            if (!e->Deleted && IsExported(*e, owner))
                exported.push_back(e);
    for (const auto& e : exported) {
        if (context.CategoryTable)
            e->setSharedLayerName(context.CategoryTable->Layer(e->Layer()));
        shared.AllEvents.Add(e);
    }
    // The elements the local file's writer just wrote for these events are written again as
    // they are, instead of being built a second time.
    shared.TakeExportedElements(local);
    const bool written = shared.SaveDB();
    // Reloaded after a failed write too: the shared store must not keep the local events
    // themselves, or alarms would sound twice and a soft delete in one store hide the other's.
    shared.LoadMultiple(Files().AddSlashIfMissing(context.SharedFolder()) + QStringLiteral("ZovShared.ini"));
    if (!written)
        throw RuntimeError(rterr::PathFileAccess, QStringLiteral("Unable to write ") + path);
}

bool IsExported(const clsEvent& e, const QString& owner)
{
    return (e.Layer() == 0 || e.SharedEvent) && Text().StringsEqual(e.Owner(), owner);
}

} // namespace modZovSubs
