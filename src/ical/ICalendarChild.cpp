#include "ICalendarChild.h"

#include "events/EventFileReader.h"
#include "events/EventFileWriter.h"
#include "events/OrderedPieces.h"
#include "events/clsEvent.h"
#include "foundation/cSharedLogging.h"
#include "platform/ChildProcess.h"
#include "runtime/Cp1252.h"
#include "runtime/HeapRoom.h"

#include <QDataStream>
#include <QIODevice>
#include <cerrno>
#include <new>
#include <optional>
#include <unistd.h>

namespace ICalendarChild {

using ICalendarImport::Result;
using ICalendarImport::Surroundings;

namespace {

constexpr quint32 kMagic = 0x5A494331; // "ZIC1"
constexpr int kAnswered = 0;
constexpr int kWriteFailed = 1;
constexpr int kOutOfMemory = 3;
// What one event may take in the answer: its element, its name in a list of names and room.
constexpr qint64 kEventAnswerBytes = 4096;

bool WriteAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

// The most events the text can hold: one for each line that begins a component.
qint64 MostComponents(QByteArrayView text)
{
    qint64 n = 0;
    for (qsizetype at = 0; at < text.size();) {
        if (text.size() - at >= 7 && qstrnicmp(text.data() + at, "BEGIN:V", 7) == 0)
            ++n;
        const qsizetype end = text.indexOf('\n', at);
        at = end < 0 ? text.size() : end + 1;
    }
    return n;
}

// The answer's head: the fault, the counts and names, and the number of events that follow.
QByteArray Head(const Result& result)
{
    QByteArray head;
    {
        QDataStream out(&head, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        const ICalendarImport::Counts& c = result.Count;
        out << kMagic << result.Fault << qint32(c.Read) << qint32(c.Past) << qint32(c.Undated)
            << qint32(c.NextOnly) << qint32(c.Cut) << qint32(c.Replaced) << qint32(c.Present)
            << qint32(c.Unreadable) << qint32(c.Untimed) << qint32(c.Unfollowed) << c.NextOnlyNames
            << c.UnreadableNames << c.ReplacedNames << c.MidnightNames << c.CappedNames << c.DroppedNames
            << c.UnfollowedNames << c.OtherTimeNames << c.OtherTimeDates << qint32(c.Cancelled)
            << qint32(c.Superseded) << c.DroppedLines << c.ChangedNames << c.EndNames << c.EndDates
            << c.ExtraAlarmNames << c.LateAlarmNames << quint32(result.Events.size());
    }
    return head;
}

// The answer written a piece of events at a time, each while the parent takes in the one before:
// the answer of a large file is some hundred megabytes, made and sent in a tenth of a second each.
bool WriteAnswer(int fd, const Result& result)
{
    constexpr size_t kEventsPerPiece = 1024;
    if (!WriteAll(fd, Head(result)))
        return false;
    QByteArray piece;
    for (size_t from = 0; from < result.Events.size(); from += kEventsPerPiece) {
        piece.clear();
        for (size_t i = from; i < std::min(result.Events.size(), from + kEventsPerPiece); ++i)
            EventFile::AppendEvent(piece, *result.Events[i]);
        if (!WriteAll(fd, piece))
            return false;
    }
    return true;
}

// The child's side: the read, its answer, and nothing of the parent's log or stores (another
// thread of the parent may have held their locks when it forked).
int Answer(int fd, const QByteArray& bytes, const Surroundings& surroundings, const Reader& read)
{
    static cSharedLogging quiet;
    quiet.setNOLOGGING(true);
    SetProgramLog(&quiet);
    try {
        return WriteAnswer(fd, read(bytes, surroundings)) ? kAnswered : kWriteFailed;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

QString Why(const ChildProcess::Answer& answer, const Limits& limits)
{
    switch (answer.end) {
    case ChildProcess::End::TimedOut:
    case ChildProcess::End::Overran:
        return QStringLiteral("reading it took longer than %1 seconds")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(limits.Time).count());
    case ChildProcess::End::TooLarge:
        return QStringLiteral("it gave more events than a file of its size can hold");
    case ChildProcess::End::Cancelled:
        return QStringLiteral("the reading was stopped");
    case ChildProcess::End::NotStarted:
        return QStringLiteral("no process could be started to read it");
    case ChildProcess::End::Exited:
        break;
    }
    if (answer.exitCode == kOutOfMemory)
        return QStringLiteral("reading it needed more memory than %1 MB").arg(limits.MemoryBytes >> 20);
    return QStringLiteral("reading it stopped unexpectedly");
}

// Whether the event file can hold every character of the text: a pair of surrogates is a
// character beyond its code page.
bool Storable(const QString& text)
{
    for (const QChar ch : text)
        if (ch.isSurrogate() || Cp1252::FromUnicode(ch.unicode()) < 0)
            return false;
    return true;
}

// Whether an event is one the import could have made: nothing that runs a file, plays the
// sender's sound or is shared, and what the editor can hold.
bool Plausible(const clsEvent& e)
{
    return !e.ExecFile && e.Filename().isEmpty() && e.Email().isEmpty() && !e.Deleted && !e.SharedEvent &&
           !e.ShareWithSpecific && e.ShareNames().isEmpty() && e.IDCode.isEmpty() &&
           e.Desc().size() <= ICalendarImport::kMaxDescLength && Storable(e.Desc()) &&
           e.MinutesWarning() >= 0 && e.MinutesWarning() <= ICalendarImport::kMaxMinutesWarning;
}

// The answer's events in pieces that end just after a closing event tag, as the event file's
// load cuts its own; a piece without one runs to the answer's end.
std::vector<QByteArrayView> AnswerPieces(QByteArrayView xml)
{
    constexpr qsizetype kPieceBytes = qsizetype(1) << 20;
    std::vector<QByteArrayView> pieces;
    for (qsizetype from = 0; from < xml.size();) {
        qsizetype end = xml.size();
        if (end - from > kPieceBytes)
            if (const qsizetype last = EventFile::LastEventEnd(xml.sliced(from, kPieceBytes)); last > 0)
                end = from + last;
        pieces.push_back(xml.sliced(from, end - from));
        from = end;
    }
    return pieces;
}

struct MadePiece
{
    std::vector<std::shared_ptr<clsEvent>> events;
    std::vector<EventFile::EventCut> cuts;
    bool made = false;
};

// The answer's events made on threads beside this one, a piece each at a time, as the load makes
// a file's: on one thread they took a tenth of a large import. False if a piece held a field that
// could not be read.
bool MakeAnswerEvents(QByteArrayView xml, std::vector<std::shared_ptr<clsEvent>>& events)
{
    const std::vector<QByteArrayView> pieces = AnswerPieces(xml);
    const int threads = WorkThreadsFor(qint64(pieces.size()));
    std::optional<ThreadsHeapRoom> room;
    if (threads > 0)
        room.emplace();
    OrderedPieces<MadePiece> made(pieces.size(), threads, [&](size_t n, MadePiece& piece) {
        piece.events.clear();
        piece.made =
            EventFile::MakeEvents(pieces[n], true, piece.events, piece.cuts, EventFile::FieldFailure::Thrown);
        if (!piece.events.empty())
            ThreadsHeapRoom::PreferHugePagesBehind(piece.events.back().get());
    });
    while (MadePiece* piece = made.Next()) {
        if (!piece->made)
            return false;
        events.insert(events.end(), std::make_move_iterator(piece->events.begin()),
                      std::make_move_iterator(piece->events.end()));
    }
    return true;
}

bool DecodeEvents(QByteArrayView xml, quint32 count, const Surroundings& surroundings, Result& result)
{
    std::vector<std::shared_ptr<clsEvent>> events;
    // The count is the child's word: room only for what the answer's size can hold.
    events.reserve(std::min<size_t>(count, size_t(EventFile::MostEventsIn(xml.size()))));
    if (!MakeAnswerEvents(xml, events) || events.size() != count)
        return false;
    for (const auto& e : events) {
        if (!e || !Plausible(*e))
            return false;
        e->setOwner(surroundings.Owner);
        e->setWavFile(e->PlayWav ? surroundings.DefaultWavFile : QString());
    }
    result.Events = std::move(events);
    return true;
}

} // namespace

QByteArray Encode(const Result& result)
{
    QByteArray answer = Head(result);
    // The events follow as they are: the parent reads them where they lie, without a copy.
    for (const auto& e : result.Events)
        EventFile::AppendEvent(answer, *e);
    return answer;
}

bool Decode(QByteArrayView answer, const Surroundings& surroundings, Result& result)
{
    QByteArray bytes = QByteArray::fromRawData(answer.data(), answer.size());
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, count = 0;
    qint32 n[10] = {};
    Result read;
    in >> magic >> read.Fault;
    for (qint32& v : n)
        in >> v;
    in >> read.Count.NextOnlyNames >> read.Count.UnreadableNames >> read.Count.ReplacedNames >>
        read.Count.MidnightNames >> read.Count.CappedNames >> read.Count.DroppedNames >>
        read.Count.UnfollowedNames >> read.Count.OtherTimeNames >> read.Count.OtherTimeDates >>
        read.Count.Cancelled >> read.Count.Superseded >> read.Count.DroppedLines >> read.Count.ChangedNames >>
        read.Count.EndNames >> read.Count.EndDates >> read.Count.ExtraAlarmNames >>
        read.Count.LateAlarmNames >> count;
    const QByteArrayView xml = answer.sliced(in.device() ? in.device()->pos() : answer.size());
    if (in.status() != QDataStream::Ok || magic != kMagic || (count != 0 && !xml.endsWith("</Zov2>")) ||
        (!read.Fault.isEmpty() && count != 0) || n[0] != qint32(count) ||
        read.Count.OtherTimeNames.size() != read.Count.OtherTimeDates.size() ||
        read.Count.EndNames.size() != read.Count.EndDates.size())
        return false;
    ICalendarImport::Counts& c = read.Count;
    c.Read = n[0], c.Past = n[1], c.Undated = n[2], c.NextOnly = n[3];
    c.Cut = n[4], c.Replaced = n[5], c.Present = n[6], c.Unreadable = n[7], c.Untimed = n[8];
    c.Unfollowed = n[9];
    if (!DecodeEvents(xml, count, surroundings, read))
        return false;
    result = std::move(read);
    return true;
}

Result Read(QByteArray bytes, Surroundings surroundings, const Limits& limits, const Reader& read)
{
    const ChildProcess::Limits child{64 * 1024 + MostComponents(bytes) * kEventAnswerBytes,
                                     limits.MemoryBytes, limits.Time};
    const ChildProcess::Answer answer =
        ChildProcess::Run([&](int fd) { return Answer(fd, bytes, surroundings, read); }, child, nullptr);
    Result result;
    if (answer.end == ChildProcess::End::Exited && answer.exitCode == kAnswered &&
        Decode(QByteArrayView(answer.data.get(), qsizetype(answer.size)), surroundings, result))
        return result;
    result = {};
    result.Fault = Why(answer, limits);
    return result;
}

} // namespace ICalendarChild
