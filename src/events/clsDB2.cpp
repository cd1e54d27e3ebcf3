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
#include "runtime/Cp1252.h"
#include "runtime/FileTable.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <bit>
#include <cerrno>
#include <cmath>
#include <optional>

namespace {
constexpr const char* kModule = "clsDB2";

// Byte offsets of the record's fields.
enum Offset : int {
    oDeleted = 0,
    oDueDate = 2,
    oDueTime = 10,
    oDesc = 18,
    oRecurring = 218,
    oDaysWarning = 220,
    oMinutesWarning = 222,
    oIDCode = 232,
    oRecurrenceType = 244,
    oAlarmSet = 246,
    oWeekDays = 248,
    oDayOfMonth = 250,
    oMonthNumber = 252,
    oDaynumber = 254,
    oDayOfWeek = 256,
    oStartDate = 258,
    oPeriod = 266,
    oDaysLeft = 268,
    oLayer = 272,
    oOwner = 274,
    oSharedEvent = 288,
    oAlarmTime = 290,
    oExecFile = 298,
    oFilename = 300,
    oEmail = 450,
};

// Serials of 1 January 100 and 1 January 10000: the run time's range of dates.
constexpr double kFirstSerial = -657434.0;
constexpr double kPastLastSerial = 2958466.0;

constexpr int kIdCount = 100001; // "000000" to "100000"

int16_t int16At(const QByteArray& r, int at)
{
    return qFromLittleEndian<qint16>(r.constData() + at);
}

int32_t int32At(const QByteArray& r, int at)
{
    return qFromLittleEndian<qint32>(r.constData() + at);
}

// Only -1 is true: the converter leaves blanks in some flag bytes, which must not read as set.
bool flagAt(const QByteArray& r, int at)
{
    return int16At(r, at) == -1;
}

QString textAt(const QByteArray& r, int at, int width)
{
    return Text().TrimcTrim(Cp1252::Decode(r.constData() + at, width));
}

std::optional<OleDate> dateAt(const QByteArray& r, int at)
{
    const double serial = std::bit_cast<double>(qFromLittleEndian<quint64>(r.constData() + at));
    // Before 1 January 100 the fraction still adds time, so -657434.5 is that day at noon.
    if (!std::isfinite(serial) || serial <= kFirstSerial - 1.0 || serial >= kPastLastSerial)
        return std::nullopt;
    return OleDate(serial);
}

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

clsDB2::clsDB2(AppContext& context) : context_(&context) {}

clsDB2::clsDB2() = default;

clsDB2::~clsDB2() = default;

AppContext& clsDB2::context() const
{
    return context_ ? *context_ : App();
}

qint64 clsDB2::RecordsInFile(qint64 fileLength)
{
    if (fileLength <= 0)
        return 0;
    const qint64 whole = fileLength / RecordLength;
    const qint64 rest2 = 2 * (fileLength % RecordLength);
    if (rest2 > RecordLength || (rest2 == RecordLength && whole % 2 == 1))
        return whole + 1;
    return whole;
}

clsDB2::EventPtr clsDB2::TransferTypeToObject(const QByteArray& r, qint64 recordNumber)
{
    auto e = std::make_shared<clsEvent>();
    const QString where = QStringLiteral(" of record ") + QString::number(recordNumber);
    // A date the run time cannot hold would break every later calculation, so it stays unset.
    auto takeDate = [&](int at, const char* field, auto&& set) {
        if (const auto d = dateAt(r, at))
            set(*d);
        else
            AddTrailEntry(RuntimeError(rterr::Overflow), "TransferTypeToObject", kModule,
                          QStringLiteral(" reading ") + QLatin1String(field) + where);
    };

    e->setAlarmSet(flagAt(r, oAlarmSet));
    takeDate(oAlarmTime, "AlarmTime", [&](OleDate d) { e->setAlarmTime(d); });
    e->setDaynumber(int16At(r, oDaynumber));
    e->setDayOfMonth(int16At(r, oDayOfMonth));
    e->setDayOfWeek(int16At(r, oDayOfWeek));
    e->setDaysLeft(int32At(r, oDaysLeft));
    e->setDaysWarning(int16At(r, oDaysWarning));
    e->Deleted = flagAt(r, oDeleted);
    e->setDesc(textAt(r, oDesc, 200));
    takeDate(oDueDate, "DueDate", [&](OleDate d) { e->setDueDate(d); });
    takeDate(oDueTime, "DueTime", [&](OleDate d) { e->setDueTime(d); });
    e->IDCode = textAt(r, oIDCode, 12);
    // Categories 0 to 20 exist; any other number would index past the category table.
    const int16_t layer = int16At(r, oLayer);
    if (layer < 0 || layer >= clsLayers::LayerCount) {
        Log().AddAction(QStringLiteral("Layer ") + QString::number(layer) + where +
                            QStringLiteral(" read as 1"),
                        QStringLiteral("TransferTypeToObject"), QString::fromLatin1(kModule));
        e->setLayer(1);
    } else {
        e->setLayer(layer);
    }
    e->Email = textAt(r, oEmail, 48);
    e->setMinutesWarning(int16At(r, oMinutesWarning));
    e->setMonthNumber(int16At(r, oMonthNumber));
    e->setOwner(textAt(r, oOwner, 14));
    e->setPeriod(int16At(r, oPeriod));
    e->setRecurrenceType(int16At(r, oRecurrenceType));
    e->setRecurring(flagAt(r, oRecurring));
    takeDate(oStartDate, "StartDate", [&](OleDate d) { e->setStartDate(d); });
    e->setWeekDays(int16At(r, oWeekDays));
    e->SharedEvent = flagAt(r, oSharedEvent);
    e->ExecFile = flagAt(r, oExecFile);
    e->Filename = textAt(r, oFilename, 150);
    return e;
}

void clsDB2::LoadDB(const QString& vDBName, bool NoClear, bool ReadOnly)
{
    Q_UNUSED(ReadOnly); // opening for writing would create a missing file, so it is never done
    filename_ = vDBName;
    if (!NoClear)
        AllEvents.Clear();
    clsSounds sounds(context());
    sounds.Initialise();
    LoadStep([&] { readRecords(vDBName, sounds); });
    LoadStep([&] { giveUniqueIDs(); });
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

    const QString owner = context().Owner();
    for (qint64 n = 1; n <= count; ++n) {
        QByteArray record = file.read(RecordLength);
        if (file.error() != QFileDevice::NoError)
            throw RuntimeError(57, QStringLiteral("Device I/O error reading ") + path);
        if (record.size() < RecordLength)
            record.append(RecordLength - record.size(), '\0');
        LoadStep([&] {
            EventPtr e = TransferTypeToObject(record, n);
            if (e->Deleted)
                return;
            if (e->Owner() == QLatin1String("Single"))
                e->setOwner(owner);
            if (e->Owner().isEmpty())
                e->setOwner(owner);
            if (context().CategoryTable)
                e->SharedLayerName = context().CategoryTable->Layer(e->Layer());
            // The version-2 program kept the sound outside the record; a listed one is the
            // user's choice, so the event keeps it and plays it.
            if (!e->IDCode.isEmpty() && sounds.IsListed(e->IDCode)) {
                e->WavFile = sounds.GetWavName(e->IDCode);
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
        clsDbXml store(context());
        store.SetDBFilename(XMLFilename);
        // Never flagged as the local store: its save would run the shared export, which rebuilds
        // the user's shared file from the program's local store, still empty while this runs.
        store.IsExpiredDB = IsExpiredDB;
        for (const auto& e : AllEvents)
            if (!store.StoreRecord(e, false))
                return;
        written = store.SaveDB();
    });
    // The sound list goes only once the events that took over its sounds are safely on disk.
    if (written)
        Trap("ExportToXML", kModule, [&] { Files().EraseFile(clsSounds(context()).EventWavsFilename()); });
    return written;
}
