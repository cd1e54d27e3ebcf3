#include "ICalendarPieces.h"

#include "ICalendarExport.h"
#include "ICalendarImport.h"

#include <cstring>

namespace ICalendarImport {

namespace {

// The first error libical marked in the tree, or "".
QString FirstError(icalcomponent* c)
{
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        return QString::fromUtf8(text ? text : "error");
    }
    for (icalcomponent* sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
         sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        if (QString error = FirstError(sub); !error.isEmpty())
            return error;
    return {};
}

// Whether the text is the ASCII word, letters of either case alike.
bool SameLetters(QByteArrayView text, QByteArrayView word)
{
    return text.size() == word.size() && qstrnicmp(text.data(), word.data(), word.size()) == 0;
}

bool StartsWithTag(QByteArrayView line, const char* tag)
{
    const auto n = qsizetype(std::strlen(tag));
    return line.size() >= n && qstrnicmp(line.data(), tag, n) == 0;
}

// Counts the changes of time of the VTIMEZONE being read: its STANDARD and DAYLIGHT parts and
// the values of their RDATEs.
class ZoneChanges
{
public:
    // Takes one physical line (a logical line's start, or a folded continuation); false when the
    // zone holds more changes than any real one.
    bool Take(QByteArrayView line, bool continued, int number)
    {
        if (!continued) {
            inDates_ = false;
            if (StartsWithTag(line, "BEGIN:VTIMEZONE"))
                changes_ = 0, inZone_ = true, line_ = number;
            else if (StartsWithTag(line, "END:VTIMEZONE"))
                inZone_ = false;
            else if (inZone_ &&
                     (StartsWithTag(line, "BEGIN:STANDARD") || StartsWithTag(line, "BEGIN:DAYLIGHT")))
                ++changes_;
            else if (inZone_ && (StartsWithTag(line, "RDATE:") || StartsWithTag(line, "RDATE;")))
                inDates_ = true, ++changes_;
        }
        if (inDates_)
            changes_ += int(std::min<qsizetype>(line.count(','), kMaxZoneChanges + 1));
        return changes_ <= kMaxZoneChanges;
    }

    // The line the zone begins on.
    int Line() const { return line_; }

private:
    bool inZone_ = false;
    bool inDates_ = false;
    int changes_ = 0;
    int line_ = 0;
};

// The name after "BEGIN:" or "END:" at the start of a line, upper-cased; "" when the line is
// neither.
QByteArray TagName(QByteArrayView line, QByteArrayView tag)
{
    if (line.size() <= tag.size() || qstrnicmp(line.data(), tag.data(), tag.size()) != 0)
        return {};
    return line.sliced(tag.size()).trimmed().toByteArray().toUpper();
}

bool Digits(QByteArrayView text, qsizetype from, qsizetype n, int low, int high)
{
    int value = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high;
}

// Whether a line is one the events never look at and libical reads without fault: a UID or a
// DESCRIPTION without parameters whose value begins with a visible character, or a DTSTAMP of a
// plain UTC time. libical takes some microseconds for each; the rest of its reading is unchanged.
bool Unused(QByteArrayView line)
{
    const auto visibleAfter = [&](QByteArrayView name) {
        return line.size() > name.size() && line.startsWith(name) && line[name.size()] > ' ' &&
               line[name.size()] < '\x7F';
    };
    if (visibleAfter("UID:") || visibleAfter("DESCRIPTION:"))
        return true;
    const QByteArrayView stamp = line.startsWith("DTSTAMP:") ? line.sliced(8) : QByteArrayView();
    return stamp.size() == 16 && stamp[8] == 'T' && stamp[15] == 'Z' && Digits(stamp, 0, 4, 1900, 9999) &&
           Digits(stamp, 4, 2, 1, 12) && Digits(stamp, 6, 2, 1, 31) && Digits(stamp, 9, 2, 0, 23) &&
           Digits(stamp, 11, 2, 0, 59) && Digits(stamp, 13, 2, 0, 60);
}

// A line without its LF and the one CR before it.
QByteArrayView WithoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

QString ShapeFault(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (text.contains('\0'))
        return QStringLiteral("it holds binary data, not iCalendar text");
    // Looked at in place: the file may be tens of megabytes.
    const QByteArrayView trimmed = text.trimmed();
    if (!SameLetters(trimmed.first(std::min<qsizetype>(trimmed.size(), 15)), "BEGIN:VCALENDAR"))
        return QStringLiteral("it is not an iCalendar file (line 1 is no BEGIN:VCALENDAR)");
    if (!SameLetters(trimmed.last(std::min<qsizetype>(trimmed.size(), 13)), "END:VCALENDAR"))
        return QStringLiteral("it is cut short (line %1 is no END:VCALENDAR)")
            .arg(text.trimmed().count('\n') + 1);
    return {};
}

QString CostFault(QByteArrayView text)
{
    ZoneChanges zone;
    qsizetype logical = 0;
    int number = 0, logicalNumber = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        end = end < 0 ? text.size() : end + 1;
        QByteArrayView line = text.sliced(at, end - at);
        at = end;
        ++number;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const bool continued = line.startsWith(' ') || line.startsWith('\t');
        logical = continued ? logical + line.size() - 1 : line.size();
        logicalNumber = continued ? logicalNumber : number;
        if (logical > kMaxLineBytes)
            return QStringLiteral("line %1 is longer than %2 KB")
                .arg(logicalNumber)
                .arg(kMaxLineBytes / 1024);
        if (!zone.Take(line, continued, number))
            return QStringLiteral("the time zone on line %1 changes its time more than %2 times")
                .arg(zone.Line())
                .arg(kMaxZoneChanges);
    }
    return {};
}

QString SplitCalendars(QByteArrayView text, std::vector<CalendarPieces>& calendars)
{
    int depth = 0;
    int number = 0;
    Piece piece;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        end = end < 0 ? text.size() : end + 1;
        QByteArrayView line = text.sliced(at, end - at);
        ++number;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (const QByteArray begin = TagName(line, "BEGIN:"); !begin.isEmpty()) {
            if (depth == 0 && begin != "VCALENDAR")
                return QStringLiteral("line %1 is no BEGIN:VCALENDAR").arg(number);
            if (depth == 0)
                calendars.emplace_back();
            if (depth == 1)
                piece = {begin, at, 0, number};
            if (++depth > 64)
                return QStringLiteral("line %1 nests components too deeply").arg(number);
        } else if (const QByteArray close = TagName(line, "END:"); !close.isEmpty()) {
            if (--depth < 0)
                return QStringLiteral("line %1 ends a component that was never begun").arg(number);
            if (depth == 1 && close != piece.Kind)
                return QStringLiteral("line %1 ends %2, which was never begun")
                    .arg(number)
                    .arg(QString::fromUtf8(close));
            piece.End = end;
            if (depth == 1 && piece.Kind == "VTIMEZONE")
                calendars.back().Zones.push_back(piece);
            else if (depth == 1 && (piece.Kind == "VEVENT" || piece.Kind == "VTODO"))
                calendars.back().Events.push_back(piece);
        } else if (depth == 1 && StartsWithTag(line, "PRODID:")) {
            calendars.back().OwnExport = line.sliced(7).trimmed() == ICalendarExport::kProdId;
        } else if (depth == 0 && !line.trimmed().isEmpty()) {
            return QStringLiteral("line %1 lies outside any calendar").arg(number);
        }
        at = end;
    }
    if (depth != 0)
        return QStringLiteral("it is cut short (line %1 is no END:VCALENDAR)").arg(number);
    return {};
}

icalcomponent* PieceParser::Parse(const Piece& piece, QString& fault)
{
    const QByteArrayView whole = text_.sliced(piece.Begin, piece.End - piece.Begin);
    Keep(whole);
    icalcomponent* c = icalparser_parse_string(buffer_.c_str());
    const QString error = c ? FirstError(c) : QStringLiteral("it cannot be parsed");
    if (error.isEmpty())
        return c;
    if (c)
        icalcomponent_free(c);
    const QByteArray quoted = error.section(QStringLiteral(": "), -1).trimmed().toUtf8();
    const qsizetype at = quoted.isEmpty() ? -1 : whole.indexOf(quoted);
    const int line = piece.Line + (at < 0 ? 0 : int(whole.first(at).count('\n')));
    fault = QStringLiteral("line %1 cannot be read: %2").arg(line).arg(error);
    return nullptr;
}

void PieceParser::Keep(QByteArrayView piece)
{
    buffer_.clear();
    bool skipping = false;
    for (qsizetype at = 0; at < piece.size();) {
        qsizetype end = piece.indexOf('\n', at);
        end = end < 0 ? piece.size() : end + 1;
        const QByteArrayView line = piece.sliced(at, end - at);
        at = end;
        const bool continued = line.startsWith(' ') || line.startsWith('\t');
        skipping = continued ? skipping : Unused(WithoutLineEnd(line));
        if (!skipping)
            buffer_.append(line.data(), size_t(line.size()));
    }
}

namespace {
// Below this many events a file is parsed on the reading thread alone.
constexpr size_t kEventsForThreads = 256;
// One thread parses while the reading one takes each event in: more threads cost the machine a
// fifth more processor time (each tree then moves between cores and parts of the heap) and, on
// a machine whose cores are busy, no time at all.
constexpr int kParsingThreads = 1;
} // namespace

ParsedEvents::ParsedEvents(QByteArrayView text, const std::vector<Piece>& events)
    : text_(text), events_(events),
      batches_((events.size() + kBatch - 1) / kBatch, events.size() < kEventsForThreads ? 0 : kParsingThreads,
               [this](size_t number, Batch& batch) { parse(number, batch); })
{
}

void ParsedEvents::parse(size_t number, Batch& batch) const
{
    batch.trees.clear();
    batch.fault.clear();
    PieceParser parser(text_);
    const size_t end = std::min(events_.size(), (number + 1) * kBatch);
    for (size_t i = number * kBatch; i < end; ++i) {
        icalcomponent* c = parser.Parse(events_[i], batch.fault);
        if (!c)
            return;
        batch.trees.emplace_back(c);
    }
}

icalcomponent* ParsedEvents::Next(QString& fault)
{
    if (!batch_ || taken_ == batch_->trees.size()) {
        if (batch_ && !batch_->fault.isEmpty()) {
            fault = batch_->fault;
            return nullptr;
        }
        batch_ = batches_.Next();
        taken_ = 0;
        if (!batch_)
            return nullptr;
        if (batch_->trees.empty() && !batch_->fault.isEmpty()) {
            fault = batch_->fault;
            return nullptr;
        }
    }
    return batch_->trees[taken_++].get();
}

} // namespace ICalendarImport
