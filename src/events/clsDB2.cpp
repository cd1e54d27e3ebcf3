#include "clsDB2.h"

#include "AppContext.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "clsSounds.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "runtime/Blanks.h"
#include "runtime/FileTable.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>

namespace {
constexpr const char* kModule = "clsDB2";

using R = EventFileRecord;

constexpr int kIdCount = 100001; // "000000" to "100000"

QString sixDigits(int n)
{
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// An ID in the store's form that `used` does not hold, or "" when every one is taken.
QString freshID(const QSet<QString>& used)
{
    for (int draw = 0; draw < 64; ++draw) {
        const QString id = sixDigits(int(QRandomGenerator::global()->bounded(kIdCount)));
        if (!used.contains(id))
            return id;
    }
    // A nearly full range: look through it once instead of drawing without end.
    const int start = int(QRandomGenerator::global()->bounded(kIdCount));
    for (int i = 0; i < kIdCount; ++i) {
        const QString id = sixDigits((start + i) % kIdCount);
        if (!used.contains(id))
            return id;
    }
    return {};
}

template <typename Step> void LoadStep(Step&& step)
{
    try {
        step();
    } catch (const RuntimeError& e) {
        Log().LogError(e, QStringLiteral("LoadAllEvents"), QString::fromLatin1(kModule));
    } catch (const std::exception& e) {
        Log().LogError(AsRuntimeError(e), QStringLiteral("LoadAllEvents"), QString::fromLatin1(kModule));
    }
}
} // namespace

clsDB2::clsDB2(AppContext& context) : context_(context) {}

clsDB2::~clsDB2() = default;

qint64 clsDB2::RecordsInFile(qint64 fileLength)
{
    return R::RecordsInFile(fileLength);
}

clsDB2::EventPtr clsDB2::TransferTypeToObject(const QByteArray& bytes, qint64 recordNumber)
{
    const R r(bytes);
    auto e = std::make_shared<clsEvent>();
    const QString where = QStringLiteral(" of record ") + QString::number(recordNumber);
    // A date the run time cannot hold would break every later calculation, so it stays unset.
    auto takeDate = [&](R::Field f, const char* field, auto&& set) {
        if (const auto d = r.Date(f))
            set(*d);
        else
            AddTrailEntry(RuntimeError(rterr::Overflow), "TransferTypeToObject", kModule,
                          QStringLiteral(" reading ") + QLatin1String(field) + where);
    };

    e->setAlarmSet(r.Flag(R::AlarmSet));
    takeDate(R::AlarmTime, "AlarmTime", [&](OleDate d) { e->setAlarmTime(d); });
    e->setDaynumber(r.Int16(R::Daynumber));
    e->setDayOfMonth(r.Int16(R::DayOfMonth));
    e->setDayOfWeek(r.Int16(R::DayOfWeek));
    e->setDaysLeft(r.Int32(R::DaysLeft));
    e->setDaysWarning(r.Int16(R::DaysWarning));
    e->Deleted = r.Flag(R::Deleted);
    e->setDesc(r.Text(R::Desc));
    takeDate(R::DueDate, "DueDate", [&](OleDate d) { e->setDueDate(d); });
    takeDate(R::DueTime, "DueTime", [&](OleDate d) { e->setDueTime(d); });
    e->IDCode = r.Text(R::IDCode);
    // Categories 0 to 20 exist; any other number would index past the category table.
    const int16_t layer = r.Int16(R::Layer);
    if (layer < 0 || layer >= clsLayers::LayerCount) {
        Log().AddAction(QStringLiteral("Layer ") + QString::number(layer) + where +
                            QStringLiteral(" read as 1"),
                        QStringLiteral("TransferTypeToObject"), QString::fromLatin1(kModule));
        e->setLayer(1);
    } else {
        e->setLayer(layer);
    }
    e->setEmail(r.Text(R::Email));
    e->setMinutesWarning(r.Int16(R::MinutesWarning));
    e->setMonthNumber(r.Int16(R::MonthNumber));
    e->setOwner(r.Text(R::OwnerName));
    e->setPeriod(r.Int16(R::Period));
    e->setRecurrenceType(r.Int16(R::RecurrenceType));
    e->setRecurring(r.Flag(R::Recurring));
    takeDate(R::StartDate, "StartDate", [&](OleDate d) { e->setStartDate(d); });
    e->setWeekDays(r.Int16(R::WeekDays));
    e->SharedEvent = r.Flag(R::SharedEvent);
    e->ExecFile = r.Flag(R::ExecFile);
    e->setFilename(r.Text(R::Filename));
    return e;
}

void clsDB2::LoadDB(const QString& vDBName, bool NoClear, bool ReadOnly)
{
    Q_UNUSED(ReadOnly); // opening for writing would create a missing file, so it is never done
    filename_ = vDBName;
    if (!NoClear)
        AllEvents.Clear();
    clsSounds sounds(context_);
    sounds.Initialise();
    LoadStep([&] { readRecords(vDBName, sounds); });
    LoadStep([&] { giveUniqueIDs(); });
}

void clsDB2::AddOwnSharedEvents(const QString& path)
{
    clsDB2 shared(context_);
    shared.LoadDB(path);
    const QString owner = context_.Owner();
    for (const auto& e : shared.AllEvents) {
        if (!OwnsRecord(e->Owner(), owner))
            continue;
        e->setOwner(owner);
        e->SharedEvent = true;
        AllEvents.Add(e);
    }
    LoadStep([&] { giveUniqueIDs(); });
}

bool clsDB2::OwnsRecord(const QString& recordOwner, const QString& owner)
{
    const QString name = TrimBlanks(owner).toString();
    constexpr int kKept = R::OwnerName.width;
    return Text().StringsEqual(recordOwner, name) ||
           (name.size() > kKept && Text().StringsEqual(recordOwner, name.left(kKept)));
}

void clsDB2::readRecords(const QString& path, clsSounds& sounds)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const int osError = !info.exists() ? ENOENT : info.isDir() ? EISDIR : EACCES;
        const RuntimeError e(FileTable::ErrorNumberFor(osError, path, true));
        Log().LogEvent(e.Description() + QStringLiteral(" in OpenDB: ") + path);
        return;
    }

    const qint64 length = file.size();
    const qint64 count = RecordsInFile(length);
    const qint64 partBytes = length - (count - 1) * RecordLength;
    if (count * RecordLength > length)
        Log().LogEvent(path + QStringLiteral(": the last record holds ") + QString::number(partBytes) +
                       QStringLiteral(" of ") + QString::number(RecordLength) +
                       QStringLiteral(" bytes; the missing bytes read as zeros"));
    else if (count * RecordLength < length)
        Log().LogEvent(path + QStringLiteral(": ") + QString::number(length - count * RecordLength) +
                       QStringLiteral(" bytes after the last record ignored"));

    const QString owner = context_.Owner();
    for (qint64 n = 1; n <= count; ++n) {
        const QByteArray record = file.read(RecordLength);
        if (file.error() != QFileDevice::NoError)
            throw RuntimeError(57, QStringLiteral("Device I/O error reading ") + path);
        LoadStep([&] {
            EventPtr e = TransferTypeToObject(record, n);
            if (e->Deleted)
                return;
            if (e->Owner() == QLatin1String("Single"))
                e->setOwner(owner);
            if (e->Owner().isEmpty())
                e->setOwner(owner);
            if (context_.CategoryTable)
                e->setSharedLayerName(context_.CategoryTable->Layer(e->Layer()));
            // The version-2 program kept the sound outside the record; a listed one is the
            // user's choice, so the event keeps it and plays it.
            if (!e->IDCode.isEmpty() && sounds.IsListed(e->IDCode)) {
                e->setWavFile(sounds.GetWavName(e->IDCode));
                e->PlayWav = true;
            }
            AllEvents.Add(std::move(e));
        });
    }
}

// The XML store keeps one event per ID, so a blank or repeated ID would lose an event in the export.
// New IDs avoid every ID in the collection, including those of events still to come.
void clsDB2::giveUniqueIDs()
{
    QSet<QString> used;
    for (const auto& e : AllEvents)
        if (!e->IDCode.isEmpty())
            used.insert(e->IDCode);
    QSet<QString> seen;
    for (const auto& e : AllEvents) {
        if (!e->IDCode.isEmpty() && !seen.contains(e->IDCode)) {
            seen.insert(e->IDCode);
            continue;
        }
        const QString id = freshID(used);
        if (id.isEmpty())
            throw RuntimeError(rterr::Overflow, QStringLiteral("No free event ID left"));
        if (!e->IDCode.isEmpty())
            Log().AddAction(QStringLiteral("Repeated ID ") + e->IDCode + QStringLiteral(" changed to ") + id,
                            QStringLiteral("LoadAllEvents"), QString::fromLatin1(kModule));
        e->IDCode = id;
        used.insert(id);
        seen.insert(id);
    }
}

bool clsDB2::ExportToXML(const QString& XMLFilename)
{
    if (IsSharedDB)
        return false;
    bool written = false;
    Trap("ExportToXML", kModule, [&] {
        clsDbXml store(context_);
        store.SetDBFilename(XMLFilename);
        // Never flagged as the local store: its save would run the shared export, which rebuilds
        // the user's shared file from the program's local store, still empty while this runs.
        store.IsExpiredDB = IsExpiredDB;
        for (const auto& e : AllEvents)
            if (!store.StoreRecord(e, false))
                return;
        written = store.SaveDB(clsDbXml::FailureNotice::Caller);
    });
    // The sound list goes only once the events that took over its sounds are safely on disk.
    if (written)
        Trap("ExportToXML", kModule, [&] { Files().EraseFile(clsSounds(context_).EventWavsFilename()); });
    return written;
}
