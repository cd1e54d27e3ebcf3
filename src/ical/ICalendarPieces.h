#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <libical/ical.h>
#include <memory>
#include <string>
#include <vector>

#include "events/OrderedPieces.h"

// The import's own: the checks of an iCalendar file's shape and of what it would cost libical,
// its calendars split into their components, and each component parsed by libical alone.
namespace ICalendarImport {

// The text after a byte order mark, when it opens and closes as an iCalendar file does.
QString ShapeFault(QByteArrayView text);

// What libical would read far too slowly: an over-long logical line, or a zone of more changes
// than any real one. "" or the fault.
QString CostFault(QByteArrayView text);

// One component directly inside a VCALENDAR: its kind, its bytes and its first line's number,
// and for an event what ties it to others of the same UID.
struct Piece
{
    QByteArray Kind;
    qsizetype Begin = 0;
    qsizetype End = 0;
    int Line = 0;
    QByteArray Uid;
    bool Override = false; // it has a RECURRENCE-ID: it changes one date of a series
    int Sequence = 0;
};

// The components of one VCALENDAR, found by their BEGIN and END lines only: libical parses each
// on its own, so that memory holds one event's tree at a time rather than the whole file's.
struct CalendarPieces
{
    std::vector<Piece> Zones;
    std::vector<Piece> Events;
    bool OwnExport = false; // written by the program's own export
};

// Splits the text into calendars and their components; "" or the fault.
QString SplitCalendars(QByteArrayView text, std::vector<CalendarPieces>& calendars);

// Hands libical one component of the file at a time, in one buffer kept from piece to piece.
class PieceParser
{
public:
    explicit PieceParser(QByteArrayView text) : text_(text) {}

    // The piece's component without the properties libical could not read, each named in
    // `dropped` by its line in the file; nullptr when the piece cannot be parsed at all.
    icalcomponent* Parse(const Piece& piece, QStringList& dropped);

private:
    // The piece for libical, without the lines no event looks at and their folded continuations.
    void Keep(QByteArrayView piece);

    QByteArrayView text_;
    std::string buffer_;
};

// A calendar's events parsed by libical on a thread beside the one that reads them, a batch at a
// time and a few batches ahead, handed over in the file's order: libical's parse is most of an
// import's time, and each event's is its own.
class ParsedEvents
{
public:
    ParsedEvents(QByteArrayView text, const std::vector<Piece>& events);
    ParsedEvents(const ParsedEvents&) = delete;
    ParsedEvents& operator=(const ParsedEvents&) = delete;

    // The next event's component, kept here until Next is called again, and freed later on the
    // thread that made it, which the allocator does far faster than another thread; nullptr where
    // it could not be parsed. False after the last; the lines dropped from it are added to
    // `dropped`.
    bool Next(icalcomponent*& c, QStringList& dropped);

private:
    struct Free
    {
        void operator()(icalcomponent* c) const { icalcomponent_free(c); }
    };
    struct Batch
    {
        std::vector<std::unique_ptr<icalcomponent, Free>> trees;
        std::vector<QStringList> dropped; // of each tree
    };
    void parse(size_t number, Batch& batch) const;

    static constexpr size_t kBatch = 64;
    const QByteArrayView text_;
    const std::vector<Piece>& events_;
    OrderedPieces<Batch> batches_;
    Batch* batch_ = nullptr;
    size_t taken_ = 0; // of the batch in hand
};

} // namespace ICalendarImport
