// The event file ("Events.xml" and its kin): loading, writing back, the single-event and date
// readers, the test for a file cut short, and reading in pieces, which must give the events of
// a reading in one piece.
#include "FuzzSupport.h"
#include "events/DamagedEventFile.h"
#include "events/EventFileReader.h"
#include "events/ParallelEventReader.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <cstdlib>

namespace {

// The bytes of each event found, as the cut finds them.
QList<QByteArray> cutsOf(QByteArrayView bytes, bool atEnd)
{
    std::vector<EventFile::EventCut> cuts;
    EventFile::CutEvents(bytes, atEnd, cuts);
    QList<QByteArray> out;
    for (const EventFile::EventCut& cut : cuts)
        out << bytes.sliced(cut.from, cut.end - cut.from).toByteArray();
    return out;
}

// Read `size` bytes at a time and cut after the last closing event tag read, as the reader cuts
// its pieces: the same events as the whole, and the root seen in a piece exactly when in the whole.
void checkPieces(const QByteArray& bytes, qsizetype size)
{
    QList<QByteArray> pieced;
    bool hasRoot = false;
    QByteArray rest;
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        // The rest holds no whole closing event tag: only one that it begins is looked for in it.
        const qsizetype from = std::max<qsizetype>(0, rest.size() - 7);
        rest += bytes.mid(at, size);
        const qsizetype last = EventFile::LastEventEnd(QByteArrayView(rest).sliced(from));
        if (last < 0)
            continue;
        const qsizetype end = from + last;
        pieced += cutsOf(QByteArrayView(rest).first(end), false);
        hasRoot = hasRoot || DamagedEventFile::HasRoot(QByteArrayView(rest).first(end));
        rest = rest.mid(end);
    }
    pieced += cutsOf(rest, true);
    hasRoot = hasRoot || DamagedEventFile::HasRoot(rest);
    if (pieced != cutsOf(bytes, true) || hasRoot != DamagedEventFile::HasRoot(bytes))
        std::abort();
}

// The reader's pieces, small here, give the events of the whole where every piece is made. It
// reads on this thread: threads would cost each input more than the rest of it (the unit tests
// read on several).
void checkReader(const QString& path, const QByteArray& bytes)
{
    std::vector<std::shared_ptr<clsEvent>> whole;
    std::vector<EventFile::EventCut> cuts;
    const bool wholeMade = EventFile::MakeEvents(bytes, true, whole, cuts);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    ParallelEventReader reader(f.handle(), 64, 0);
    std::vector<std::shared_ptr<clsEvent>> pieced;
    bool allMade = true;
    while (auto piece = reader.Next()) {
        allMade = allMade && piece->made;
        pieced.insert(pieced.end(), piece->events.begin(), piece->events.end());
    }
    if (allMade != wholeMade || (allMade && pieced.size() != whole.size()))
        std::abort();
    for (size_t i = 0; allMade && i < whole.size(); ++i)
        if (pieced[i]->IDCode != whole[i]->IDCode || pieced[i]->Desc() != whole[i]->Desc())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::StartInput();
    const QString path = Fuzz::Write(QStringLiteral("Events.xml"), data, size);
    try {
        clsDbXml store(Fuzz::Context());
        store.LoadDB(path);
        (void)store.FileBytes();
        (void)store.NewUniqueID();
    } catch (const RuntimeError&) {
    }
    const QByteArray bytes = Fuzz::Bytes(data, size);
    (void)clsDbXml::TransferXMLToObject(bytes);
    (void)clsDbXml::ParseDate(bytes, false);
    (void)clsDbXml::ParseDate(bytes, true);
    (void)DamagedEventFile::IsCutShort(bytes);
    for (const qsizetype piece : {7, 64, 1000})
        checkPieces(bytes, piece);
    checkReader(path, bytes);
    return 0;
}
