#include "modEventCommands.h"

#include "runtime/Blanks.h"

#include "AppContext.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <memory>

namespace modZovSubs {

namespace {

// The name these commands have always used in the log.
constexpr const char* kModule = "modShared";
constexpr qsizetype kMaxUserIDLength = 32;

// A store the start-up has not created yet is a missing object, as it always was.
clsDbXml& StoreOf(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return *store;
}

bool IsBlankOnly(QStringView text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

// A refused line goes into the log, so its control characters must not break the log's lines.
QString Printable(const QString& text)
{
    QString shown = text.left(64);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text.size() > shown.size() ? shown + QStringLiteral("...") : shown;
}

void Push(AppContext& context, const QString& ID, bool FromExpiredList)
{
    clsDbXml& local = StoreOf(context.LocalEvents);
    clsDbXml& source = FromExpiredList ? StoreOf(context.ExpiredEvents) : local;

    // A deleted entry is only waiting for the next load to vanish; the list that offered it was
    // out of date.
    const clsDbXml::EventPtr found = source.ReadEvent(ID);
    if (!found || found->Deleted) {
        Log().LogEvent(QStringLiteral("Unable to push event with ID ") + ID +
                       QStringLiteral(". Not found in database."));
        return;
    }

    // An expired event comes back as a record of its own: the expired entry is soft-deleted
    // below, and a shared object would vanish from the local store with it.
    const clsDbXml::EventPtr event = FromExpiredList ? std::make_shared<clsEvent>(*found) : found;
    // A rule that gives no further date leaves the event where it is (the event logs why).
    if (!event->CalcNextAfterDate(event->DueDate().AddDays(1)))
        return;
    // Days left follow the new date at once; left stale, the list would still show the event
    // as expired and look for it in the wrong store.
    event->CalcDaysLeft();

    // Never replace an unrelated local event that happens to carry the same ID; the entry that
    // this run's expiry pass left marked deleted is this very event.
    const bool newID = FromExpiredList && local.HasLiveID(event->IDCode);
    if (!local.StoreRecord(event, newID))
        return;
    // The expired entry goes only once the local file holds the pushed event, so a failed save
    // cannot lose it.
    if (!local.SaveDB())
        return;
    if (FromExpiredList)
        source.DeleteRecord(ID);
}

} // namespace

bool IsSafeUserID(const QString& id)
{
    if (id.size() > kMaxUserIDLength)
        return false;
    const QStringView core = TrimBlanks(id);
    if (core.isEmpty() || core == u"." || core == u"..")
        return false;
    static constexpr QStringView forbidden = u"/\\:*?\"<>|";
    for (QChar c : id)
        if (c.category() == QChar::Other_Control || forbidden.contains(c))
            return false;
    return true;
}

void DeleteExpiredEvent(AppContext& context, const QString& ID)
{
    constexpr const char* proc = "DeleteExpiredEvent";
    clsDbXml::EventPtr event;
    Trap(proc, kModule, [&] { event = StoreOf(context.ExpiredEvents).ReadEvent(ID); });
    if (!event)
        return;
    Trap(proc, kModule, [&] { StoreOf(context.ExpiredEvents).DeleteRecord(ID); });
}

void DeleteEvent(AppContext& context, const QString& ID)
{
    constexpr const char* proc = "DeleteEvent";
    clsDbXml::EventPtr event;
    Trap(proc, kModule, [&] { event = StoreOf(context.LocalEvents).ReadEvent(ID); });
    if (!event)
        return;

    bool othersEvent = false;
    // When the owner test itself fails, nothing is deleted: the event may well be someone else's.
    const bool tested = Trap(proc, kModule, [&] {
        cSHAREDSettings& settings = context.settings();
        const bool networked = CBool(settings.sGet(QStringLiteral("Networked"), false));
        const QString me =
            settings.IsSettingPresent(QStringLiteral("Owner")) ? context.Owner() : QStringLiteral("Not Set");
        othersEvent = networked && event->Owner() != me;
    });
    if (!tested)
        return;
    if (othersEvent) {
        Trap(proc, kModule, [&] {
            Prompter::Instance().MsgBox(QStringLiteral("You're not the owner of this event.  Only ") +
                                            event->Owner() + QStringLiteral(" can delete it."),
                                        Prompter::Buttons::OK);
        });
        return;
    }
    // The list goes on while the file is written; the store tells of a write that fails.
    Trap(proc, kModule, [&] {
        event->Deleted = true;
        StoreOf(context.LocalEvents).SaveDBInBackground();
    });
}

void PushEvent(AppContext& context, const QString& ID, bool FromExpiredList)
{
    try {
        Push(context, ID, FromExpiredList);
    } catch (const RuntimeError&) {
        throw;
    } catch (const std::exception& e) {
        throw AsRuntimeError(e);
    }
}

void FillUserList(AppContext& context, const QString& UserIDs, QStringList& List, bool IncludeMe)
{
    List.clear();
    const QString me = IncludeMe ? QString() : context.Owner();
    // Lines end in CR LF as the settings dialog writes them; a list edited elsewhere may end
    // them in LF alone.
    const QStringList lines = UserIDs.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (IsBlankOnly(line))
            continue;
        if (!IsSafeUserID(line)) {
            Log().LogEvent(QStringLiteral("Skipping user list line \"") + Printable(line) +
                           QStringLiteral("\": not a usable user ID."));
            continue;
        }
        if (IncludeMe || line != me)
            List.append(line);
    }
}

} // namespace modZovSubs
