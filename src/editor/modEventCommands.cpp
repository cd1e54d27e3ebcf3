#include "modEventCommands.h"

#include "events/AppContext.h"
#include "events/StoreSnapshot.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/modZovSubs.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "frmEvent.h"
#include "platform/Prompter.h"
#include "platform/RunModal.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <memory>
#include <optional>
#include <vector>

namespace modZovSubs {

namespace {

// The name these commands have always used in the log.
constexpr const char* kModule = "modShared";

const QString kNoDateMessage =
    QStringLiteral("With these settings the event never falls due. Please check how it repeats.");
const QString kExpiredKeptMessage = QStringLiteral(
    "The event was saved, but it could not be removed from the expired events file; it may be listed "
    "there again.");

clsDbXml& StoreOf(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return *store;
}

// What a command stores: the event it edits ("" for a new one), the store it came from, and
// whether the dialog was the share-pick form.
struct Command
{
    QString EventID;
    bool FromExpired = false;
    bool SharingOnly = false;
    const char* procedure = "";
};

// Stores a saved event in the local store and writes it. False, after a message, when the event
// has no due date, or when an event from the expired list could not be written: then the store is
// as it was and the dialog stays open with the user's input. Other failures pass to the caller.
bool StoreSavedEvent(AppContext& context, const clsDbXml::EventPtr& event, const Command& command)
{
    clsDbXml& local = StoreOf(context.LocalEvents);
    const QString& EventID = command.EventID;

    // The share-pick form shows no rule to correct: such an event keeps its dates as they were.
    if (!event->CalcNextDueDate() && !command.SharingOnly) {
        Prompter::Instance().MsgBox(kNoDateMessage, Prompter::Buttons::OK);
        return false;
    }
    event->CalcDaysLeft();
    event->IDCode = EventID;
    // Never replace an unrelated local event that happens to carry the same ID.
    const bool newID = command.FromExpired && local.HasLiveID(EventID);

    StoreSnapshot before(local, EventID, newID);
    try {
        if (!local.StoreRecord(event, newID))
            throw RuntimeError(rterr::InvalidCall, QStringLiteral("No free event ID left"));
        // The window goes on while the file is written; the store tells of a write that fails and
        // keeps the event for the next change's save. An event leaving the expired list waits for
        // its write, as its expired entry goes only once the local file holds it.
        if (!command.FromExpired) {
            local.SaveDBInBackground();
            return true;
        }
        if (!local.SaveDB(clsDbXml::FailureNotice::Caller)) {
            before.RestoreAfterFailedSave(context, command.procedure, kModule);
            Prompter::Instance().MsgBox(QStringLiteral("Unable to save the event: ") + local.DBFilename() +
                                            QStringLiteral(" could not be written. Please check the data "
                                                           "folder and save again, or abort."),
                                        Prompter::Buttons::OK);
            return false;
        }
    } catch (...) {
        before.Restore();
        throw;
    }

    if (command.FromExpired) {
        // The expired entry goes only once the local file holds the event, so a failed save
        // cannot lose it.
        clsDbXml& expired = StoreOf(context.ExpiredEvents);
        if (const clsDbXml::EventPtr old = expired.ReadEvent(EventID))
            old->Deleted = true;
        if (!expired.SaveDB(clsDbXml::FailureNotice::Caller))
            Prompter::Instance().MsgBox(kExpiredKeptMessage, Prompter::Buttons::OK);
    }
    return true;
}

// Shows the dialog modally with storing wired to its Save. A failure while storing ends the
// dialog and is raised here, outside the dialog's handlers.
bool RunDialog(AppContext& context, frmEvent& dialog, const Command& command)
{
    std::optional<RuntimeError> failure;
    dialog.StoreOnSave = [&]() -> bool {
        try {
            return StoreSavedEvent(context, dialog.EventData, command);
        } catch (const RuntimeError& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = AsRuntimeError(e);
        }
        dialog.reject();
        return false;
    };
    RunModal(dialog);
    if (failure)
        throw *failure;
    return dialog.SaveData;
}

} // namespace

bool AddEvent(AppContext& context, QWidget* parent)
{
    StoreOf(context.LocalEvents);
    frmEvent dialog(context, parent);
    dialog.Load();
    return RunDialog(context, dialog, {QString(), false, false, "AddEvent"});
}

bool EditEvent(AppContext& context, const QString& EventID, bool FromExpired, bool PickShareMode,
               QWidget* parent)
{
    StoreOf(context.LocalEvents);
    clsDbXml& source = FromExpired ? StoreOf(context.ExpiredEvents) : StoreOf(context.LocalEvents);
    // A deleted entry is only waiting for the next load to vanish.
    const clsDbXml::EventPtr stored = source.ReadEvent(EventID);
    if (!stored || stored->Deleted)
        throw RuntimeError(rterr::ObjectNotSet);

    frmEvent dialog(context, parent);
    // The dialog edits a copy: Abort, a refusal or a failed save leave the stored event alone.
    dialog.EventData = std::make_shared<clsEvent>(*stored);

    if (!FromExpired) {
        const cSHAREDSettings& settings = context.settings();
        const bool networked = CBool(settings.sGet(QStringLiteral("Networked"), false));
        const QString me = CStr(settings.sGet(QStringLiteral("Owner"), QStringLiteral("Not Set")));
        if (networked && stored->Owner() != me) {
            Prompter::Instance().MsgBox(QStringLiteral("You're not the owner of this event.  Only ") +
                                            stored->Owner() + QStringLiteral(" can edit it"),
                                        Prompter::Buttons::OK);
            return false;
        }
    }

    dialog.Editing = true;
    if (PickShareMode)
        dialog.ConvertToPickShareMode();
    else
        dialog.Load();
    return RunDialog(context, dialog, {EventID, FromExpired, PickShareMode, "EditEvent"});
}

} // namespace modZovSubs
