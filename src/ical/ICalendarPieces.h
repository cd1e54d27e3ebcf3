#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <libical/ical.h>
#include <string>
#include <vector>

// The import's own: the checks of an iCalendar file's shape and of what it would cost libical,
// its calendars split into their components, and each component parsed by libical alone.
namespace ICalendarImport {

// The text after a byte order mark, when it opens and closes as an iCalendar file does.
QString ShapeFault(QByteArrayView text);

// What libical would read far too slowly: an over-long logical line, or a zone of more changes
// than any real one. "" or the fault.
QString CostFault(QByteArrayView text);

// One component directly inside a VCALENDAR: its kind, its bytes and its first line's number.
struct Piece
{
    QByteArray Kind;
    qsizetype Begin = 0;
    qsizetype End = 0;
    int Line = 0;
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

    // The piece's component, or nullptr with the fault set.
    icalcomponent* Parse(const Piece& piece, QString& fault);

private:
    // The piece for libical, without the lines no event looks at and their folded continuations.
    void Keep(QByteArrayView piece);

    QByteArrayView text_;
    std::string buffer_;
};

} // namespace ICalendarImport
