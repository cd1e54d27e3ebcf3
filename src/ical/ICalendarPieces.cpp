#include "ICalendarPieces.h"

#include "ICalendarExport.h"
#include "ICalendarImport.h"

#include <QRegularExpression>
#include <cstring>

namespace ICalendarImport {

namespace {

// A logical line of a piece: the number of its first line in the file, its name and its value.
struct ContentLine
{
    int Number = 0;
    QByteArray Name;
    QByteArray Value;
    bool Named = false; // already named for an error
};

ContentLine Split(const QByteArray& logical, int number)
{
    ContentLine line{number, {}, {}};
    qsizetype nameEnd = 0;
    while (nameEnd < logical.size() && logical[nameEnd] != ';' && logical[nameEnd] != ':')
        ++nameEnd;
    line.Name = logical.first(nameEnd).trimmed().toUpper();
    bool quoted = false;
    for (qsizetype i = nameEnd; i < logical.size(); ++i) {
        quoted = logical[i] == '"' ? !quoted : quoted;
        if (!quoted && logical[i] == ':') {
            line.Value = logical.sliced(i + 1).trimmed();
            break;
        }
    }
    return line;
}

// The piece's logical lines, its folded continuations joined; made only for a piece with errors.
std::vector<ContentLine> ContentLines(QByteArrayView piece, int firstLine)
{
    std::vector<ContentLine> lines;
    QByteArray logical;
    int number = firstLine - 1, start = firstLine;
    for (qsizetype at = 0; at < piece.size();) {
        qsizetype end = piece.indexOf('\n', at);
        end = end < 0 ? piece.size() : end + 1;
        QByteArrayView line = piece.sliced(at, end - at);
        at = end;
        ++number;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(' ') || line.startsWith('\t')) {
            logical += line.sliced(1);
            continue;
        }
        if (!logical.isEmpty())
            lines.push_back(Split(logical, start));
        logical = line.toByteArray();
        start = number;
    }
    if (!logical.isEmpty())
        lines.push_back(Split(logical, start));
    return lines;
}

// What libical's error says of the property it dropped, in the program's words.
QString Why(icalproperty* error, const QString& text)
{
    if (text.startsWith(QLatin1String("No value")))
        return QStringLiteral("no value");
    icalparameter* type = icalproperty_get_first_parameter(error, ICAL_XLICERRORTYPE_PARAMETER);
    switch (type ? icalparameter_get_xlicerrortype(type) : ICAL_XLICERRORTYPE_NONE) {
    case ICAL_XLICERRORTYPE_VALUEPARSEERROR:
        return QStringLiteral("a value that cannot be read");
    case ICAL_XLICERRORTYPE_PARAMETERNAMEPARSEERROR:
    case ICAL_XLICERRORTYPE_PARAMETERVALUEPARSEERROR:
        return QStringLiteral("a parameter that cannot be read");
    default:
        return QStringLiteral("cannot be read");
    }
}

// Finds the lines libical could not read and names each as "line N NAME: why". libical puts an
// error in the place of each property it drops, in the order of the file, naming the property
// and, where it has one, the value; the first line of that name not yet named is taken, one with
// that value first.
class ErrorLines
{
public:
    ErrorLines(QByteArrayView piece, int firstLine) : piece_(piece), first_(firstLine) {}

    QString Name(icalproperty* error)
    {
        if (lines_.empty())
            lines_ = ContentLines(piece_, first_);
        const char* said = icalproperty_get_xlicerror(error);
        const QString text = QString::fromUtf8(said ? said : "");
        static const QRegularExpression kNamed(QStringLiteral("(?:for|in) ([A-Za-z0-9-]+) property"));
        const QByteArray name = kNamed.match(text).captured(1).toUpper().toUtf8();
        const qsizetype removing = text.indexOf(QLatin1String("Removing entire property:"));
        const QByteArray value = removing < 0 ? QByteArray() : text.sliced(removing + 25).trimmed().toUtf8();
        ContentLine* found = nullptr;
        for (int pass = 0; pass < 2 && !found; ++pass)
            for (ContentLine& line : lines_)
                if (!line.Named && Matches(line, name) && (pass == 1 || line.Value == value)) {
                    found = &line;
                    break;
                }
        if (found)
            found->Named = true;
        return QStringLiteral("line %1 %2: %3")
            .arg(found ? found->Number : first_)
            .arg(QString::fromUtf8(found            ? found->Name
                                   : name.isEmpty() ? QByteArray("?")
                                                    : name))
            .arg(Why(error, text));
    }

private:
    static bool Matches(const ContentLine& line, const QByteArray& name)
    {
        return name == "X" ? line.Name.startsWith("X-") : line.Name == name;
    }

    QByteArrayView piece_;
    int first_;
    std::vector<ContentLine> lines_;
};

// Takes the errors libical marked out of the tree, each named in `dropped`.
void TakeErrors(icalcomponent* c, ErrorLines& lines, QStringList& dropped)
{
    while (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY)) {
        dropped.append(lines.Name(p));
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
    for (icalcomponent* sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
         sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        TakeErrors(sub, lines, dropped);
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

// What ties an event to others of its UID, read from its own lines (not those of its alarms):
// its UID (folded lines joined), whether it changes one date of a series, and its sequence.
void TakeTie(QByteArrayView line, Piece& piece, bool& uidGoesOn)
{
    if (uidGoesOn && (line.startsWith(' ') || line.startsWith('\t'))) {
        piece.Uid += line.sliced(1);
        return;
    }
    uidGoesOn = StartsWithTag(line, "UID:");
    if (uidGoesOn)
        piece.Uid = line.sliced(4).toByteArray();
    else if (StartsWithTag(line, "RECURRENCE-ID;") || StartsWithTag(line, "RECURRENCE-ID:"))
        piece.Override = true;
    else if (StartsWithTag(line, "SEQUENCE:"))
        piece.Sequence = line.sliced(9).trimmed().toByteArray().toInt();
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
    bool uidGoesOn = false;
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
                piece = {begin, at, 0, number, {}, false, 0};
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
        } else if (depth == 2 && (piece.Kind == "VEVENT" || piece.Kind == "VTODO")) {
            TakeTie(line, piece, uidGoesOn);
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

icalcomponent* PieceParser::Parse(const Piece& piece, QStringList& dropped)
{
    const QByteArrayView whole = text_.sliced(piece.Begin, piece.End - piece.Begin);
    Keep(whole);
    icalcomponent* c = icalparser_parse_string(buffer_.c_str());
    if (!c || icalcomponent_isa(c) == ICAL_XROOT_COMPONENT) {
        if (c)
            icalcomponent_free(c);
        dropped.append(
            QStringLiteral("line %1 %2: cannot be read").arg(piece.Line).arg(QString::fromUtf8(piece.Kind)));
        return nullptr;
    }
    ErrorLines lines(whole, piece.Line);
    TakeErrors(c, lines, dropped);
    return c;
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
    batch.dropped.clear();
    PieceParser parser(text_);
    const size_t end = std::min(events_.size(), (number + 1) * kBatch);
    for (size_t i = number * kBatch; i < end; ++i) {
        batch.dropped.emplace_back();
        batch.trees.emplace_back(parser.Parse(events_[i], batch.dropped.back()));
    }
}

bool ParsedEvents::Next(icalcomponent*& c, QStringList& dropped)
{
    if (!batch_ || taken_ == batch_->trees.size()) {
        batch_ = batches_.Next();
        taken_ = 0;
        if (!batch_ || batch_->trees.empty())
            return false;
    }
    dropped += batch_->dropped[taken_];
    c = batch_->trees[taken_++].get();
    return true;
}

} // namespace ICalendarImport
