// The local store's records by ID: the index, new IDs, storing, deleting and the owner-wide changes.
#include "AppContext.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <QSet>
#include <algorithm>
#include <random>

namespace {
const char* kModule = "clsDbXml";
} // namespace

void clsDbXml::appendEvent(EventPtr e, std::optional<long> idNumber)
{
    // A load starts with an empty store: its entries are indexed as they come, from the ID's
    // number the reader took as it made the event, which costs far less than a walk over a
    // million events at the first edit.
    if (indexDirty_ && AllEvents.isEmpty()) {
        index_.Clear();
        indexDirty_ = false;
    }
    if (!indexDirty_ && index_.Entries() == AllEvents.Count())
        index_.Append(e->IDCode, idNumber ? *idNumber : EventIdIndex::NumberOf(e->IDCode));
    else
        indexDirty_ = true;
    AllEvents.Add(std::move(e));
}

void clsDbXml::rebuildIndex()
{
    index_.Clear();
    const qsizetype count = AllEvents.Count();
    for (qsizetype i = 1; i <= count; ++i) {
        // The events and their IDs lie scattered over the heap: each is fetched some rows ahead.
        if (i + 16 <= count)
            __builtin_prefetch(AllEvents.Item(i + 16).get());
        if (i + 8 <= count)
            __builtin_prefetch(AllEvents.Item(i + 8)->IDCode.constData());
        index_.Append(AllEvents.Item(i)->IDCode);
    }
    indexDirty_ = false;
}

long clsDbXml::FindIndex(const QString& IDCode)
{
    // The collection is public: a count that moved behind our back or a stale hit means a rebuild.
    if (indexDirty_ || index_.Entries() != AllEvents.Count())
        rebuildIndex();
    long at = index_.Find(IDCode);
    if (at > 0 && (at > AllEvents.Count() || AllEvents.Item(at)->IDCode != IDCode)) {
        rebuildIndex();
        at = index_.Find(IDCode);
    }
    return at > 0 ? at : -1;
}

bool clsDbXml::HasID(const QString& IDCode)
{
    return FindIndex(IDCode) > 0;
}

bool clsDbXml::HasLiveID(const QString& IDCode)
{
    const long at = FindIndex(IDCode);
    return at > 0 && !AllEvents.Item(at)->Deleted;
}

namespace {
// The highest of the IDs the store draws from.
constexpr long kLastID = 100000;

// An ID as six digits at least: "000042", "100000".
QString idText(long n)
{
    QString id(n >= 1000000 ? 7 : 6, QLatin1Char('0'));
    for (qsizetype i = id.size() - 1; i >= 0 && n > 0; --i, n /= 10)
        id[i] = QLatin1Char(char('0' + n % 10));
    return id;
}
} // namespace

QString clsDbXml::RandomIDCode()
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return idText(long(RoundHalfEven(unit(random_) * double(kLastID))));
}

QString clsDbXml::NewUniqueID()
{
    for (int draw = 0; draw < 2000; ++draw) {
        const QString id = RandomIDCode();
        if (!HasID(id))
            return id;
    }
    // A nearly full store: take the first free number rather than drawing forever.
    for (long n = 0; n <= kLastID; ++n) {
        const QString id = idText(n);
        if (!HasID(id))
            return id;
    }
    return {};
}

std::vector<bool> clsDbXml::takenNumbers() const
{
    // Only the six-digit forms NewUniqueID draws from take its room; any other ID a file holds
    // takes none, and two entries of one ID take one.
    std::vector<bool> taken(kLastID + 1, false);
    for (const auto& e : AllEvents) {
        const QString& id = e->IDCode;
        bool number = id.size() == 6;
        for (qsizetype i = 0; number && i < id.size(); ++i)
            number = id[i] >= QLatin1Char('0') && id[i] <= QLatin1Char('9');
        if (number && id.toLong() <= kLastID)
            taken[size_t(id.toLong())] = true;
    }
    return taken;
}

long clsDbXml::FreeIDs() const
{
    const std::vector<bool> taken = takenNumbers();
    return long(std::count(taken.begin(), taken.end(), false));
}

QStringList clsDbXml::NewUniqueIDs(qsizetype count)
{
    // The free numbers, looked up once, and as many of them picked at random: drawing each at
    // random slows down as the store fills, as nearly every draw hits a number taken.
    const std::vector<bool> taken = takenNumbers();
    std::vector<long> free;
    for (long n = 0; n <= kLastID; ++n)
        if (!taken[size_t(n)])
            free.push_back(n);
    if (count > qsizetype(free.size()))
        return {};
    QStringList ids;
    ids.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        std::uniform_int_distribution<size_t> pick(size_t(i), free.size() - 1);
        std::swap(free[size_t(i)], free[pick(random_)]);
        ids.append(idText(free[size_t(i)]));
    }
    return ids;
}

bool clsDbXml::StoreRecord(EventPtr cEvent, bool ForceNewId)
{
    context_.WaitForPendingSave();
    if (!cEvent)
        return false;
    if (cEvent->IDCode.isEmpty() || ForceNewId) {
        const QString id = NewUniqueID();
        if (id.isEmpty()) {
            AddTrailEntry(RuntimeError(rterr::InvalidCall, QStringLiteral("No free event ID left")),
                          "StoreRecord", kModule);
            return false;
        }
        cEvent->IDCode = id;
    } else {
        const long at = FindIndex(cEvent->IDCode);
        if (at > 0) {
            AllEvents.Remove(at);
            // Moving the later positions up costs a pass over the small index, not over the events.
            indexDirty_ = indexDirty_ || !index_.Remove(cEvent->IDCode, at);
        }
    }
    appendEvent(std::move(cEvent));
    return true;
}

// The event is handed out to be changed in place, mostly: never while a save writes it.
clsDbXml::EventPtr clsDbXml::ReadEvent(const QString& IDCode)
{
    context_.WaitForPendingSave();
    EventPtr found;
    Trap("ReadEvent", kModule, [&] {
        const long at = FindIndex(IDCode);
        if (at > 0)
            found = AllEvents.Item(at);
    });
    return found;
}

void clsDbXml::DeleteRecord(const QString& IDCode)
{
    context_.WaitForPendingSave();
    Trap("DeleteRecord", kModule, [&] {
        const long at = FindIndex(IDCode);
        if (at > 0)
            AllEvents.Item(at)->Deleted = true;
    });
    SaveDB();
}

void clsDbXml::WipeDiskFile()
{
    context_.WaitForPendingSave();
    Files().EraseFile(filename_);
}

void clsDbXml::WipeRecordsByOwner(const QString& Owner)
{
    context_.WaitForPendingSave();
    // A shared file that was not read is not written: the store holds other events than its own.
    if (IsSharedDB && !loadPeerFile(filename_, false)) {
        Log().LogEvent(QStringLiteral("Not removing the events of ") + Owner + QStringLiteral(" from ") +
                       filename_ + QStringLiteral(": the shared folder cannot be reached"));
        return;
    }
    if (!IsSharedDB)
        LoadDB(filename_, false, false);
    Trap("WipeRecordsByOwner", kModule, [&] {
        for (const auto& e : AllEvents)
            if (Text().StringsEqual(e->Owner(), Owner))
                e->Deleted = true;
    });
    SaveDB();
}

void clsDbXml::SetAllToSingleUser()
{
    context_.WaitForPendingSave();
    Trap("SetAllToSingleUser", kModule, [&] {
        for (const auto& e : AllEvents)
            e->setOwner(QStringLiteral("Single"));
    });
    SaveDB();
}

void clsDbXml::WipeAllButThisOwner(const QString& Owner)
{
    if (Owner.isEmpty())
        return;
    context_.WaitForPendingSave();
    Trap("WipeAllButThisOwner", kModule, [&] {
        for (const auto& e : AllEvents)
            if (!Text().StringsEqual(e->Owner(), Owner))
                e->Deleted = true;
    });
    SaveDB();
}

void clsDbXml::RenameOwner(const QString& OldOwner, const QString& NewOwner)
{
    context_.WaitForPendingSave();
    Trap("RenameOwner", kModule, [&] {
        for (const auto& e : AllEvents)
            if (Text().StringsEqual(e->Owner(), OldOwner))
                e->setOwner(NewOwner);
    });
    SaveDB();
}
