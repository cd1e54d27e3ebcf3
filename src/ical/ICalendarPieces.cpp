#include "ICalendarPieces.h"

#include "ICalendarExport.h"
#include "ICalendarImport.h"
#include "ICalendarLocal.h"

#include <QRegularExpression>
#include <cmath>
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

// The last year to which libical expands a zone's rules, whatever the year asked for (a little
// beyond, to be sure).
constexpr int kZoneRulesEnd = 2037;

// The days a rule's weekdays make in a span of `weeks` weeks: one for a weekday with its place,
// one a week for one without.
double WeekdaysIn(const icalrecurrencetype& r, double weeks)
{
    double days = 0;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        days += icalrecurrencetype_day_position(r.by_day[i]) == 0 ? weeks : 1;
    return days;
}

// How many dates one period of the rule's frequency gives at most, as its parts that expand it
// (rather than limit it) multiply them.
double DatesPerPeriod(const icalrecurrencetype& r)
{
    const int months = ListSize(r.by_month, ICAL_BY_MONTH_SIZE);
    const int monthDays = ListSize(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    const int yearDays = ListSize(r.by_year_day, ICAL_BY_YEARDAY_SIZE);
    const int weeks = ListSize(r.by_week_no, ICAL_BY_WEEKNO_SIZE);
    const bool weekdays = r.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX;
    double dates = 1;
    if (r.freq == ICAL_YEARLY_RECURRENCE) {
        if (yearDays)
            dates = yearDays;
        else if (weeks)
            dates = weeks * (weekdays ? WeekdaysIn(r, 1) : 1);
        else if (monthDays)
            dates = (months ? months : 12) * monthDays;
        else if (weekdays)
            dates = months ? months * WeekdaysIn(r, 5) : WeekdaysIn(r, 53);
        else
            dates = std::max(months, 1);
    } else if (r.freq == ICAL_MONTHLY_RECURRENCE) {
        dates = monthDays ? monthDays : weekdays ? WeekdaysIn(r, 5) : 1;
    } else if (r.freq == ICAL_WEEKLY_RECURRENCE) {
        dates = weekdays ? WeekdaysIn(r, 1) : 1;
    }
    const auto times = [](const short* list, int capacity) { return std::max(ListSize(list, capacity), 1); };
    if (r.freq >= ICAL_DAILY_RECURRENCE)
        dates *= times(r.by_hour, ICAL_BY_HOUR_SIZE);
    if (r.freq >= ICAL_HOURLY_RECURRENCE)
        dates *= times(r.by_minute, ICAL_BY_MINUTE_SIZE);
    if (r.freq >= ICAL_MINUTELY_RECURRENCE)
        dates *= times(r.by_second, ICAL_BY_SECOND_SIZE);
    return dates;
}

// At most how many changes (and steps of libical's iterator) a zone part's rule makes from the
// part's first year to the last one libical expands zones to.
double RuleChanges(const QByteArray& value, int firstYear)
{
    const icalrecurrencetype r = icalrecurrencetype_from_string(value.constData());
    icalerror_clear_errno();
    if (r.freq == ICAL_NO_RECURRENCE)
        return 0;
    int lastYear = kZoneRulesEnd;
    if (!icaltime_is_null_time(r.until))
        lastYear = std::min(lastYear, r.until.year);
    if (lastYear < firstYear)
        return 1;
    constexpr double kPerYear[] = {31622400, 527040, 8784, 366, 53, 12, 1};
    const double periods =
        std::ceil((lastYear - firstYear + 1) * kPerYear[r.freq] / std::max<int>(r.interval, 1));
    return periods * DatesPerPeriod(r);
}

// The year of a DTSTART line's value; the first year there is when it has none.
int YearOf(QByteArrayView line)
{
    const qsizetype colon = line.lastIndexOf(':');
    const QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1).trimmed();
    bool ok = false;
    const int year = value.first(std::min<qsizetype>(4, value.size())).toInt(&ok);
    return ok ? year : 0;
}

// Counts the changes of time of the VTIMEZONE being read: its STANDARD and DAYLIGHT parts and
// the values of their RDATEs, and apart from them what their rules make.
class ZoneChanges
{
public:
    // Takes one physical line (a logical line's start, or a folded continuation); "" or the
    // fault when the zone holds more changes than any real one.
    QString Take(QByteArrayView line, bool continued, int number)
    {
        if (continued && held_)
            held_->append(line.sliced(1).first(std::min<qsizetype>(line.size() - 1, kHeld - held_->size())));
        if (!continued) {
            inDates_ = false;
            held_ = nullptr;
            if (StartsWithTag(line, "BEGIN:VTIMEZONE"))
                changes_ = 0, ruleChanges_ = 0, inZone_ = true, line_ = number;
            else if (StartsWithTag(line, "END:VTIMEZONE"))
                inZone_ = false;
            else if (inZone_ &&
                     (StartsWithTag(line, "BEGIN:STANDARD") || StartsWithTag(line, "BEGIN:DAYLIGHT")))
                ++changes_, start_.clear(), rules_.clear();
            else if (inZone_ && (StartsWithTag(line, "END:STANDARD") || StartsWithTag(line, "END:DAYLIGHT")))
                return EndPart();
            else if (inZone_ && (StartsWithTag(line, "RDATE:") || StartsWithTag(line, "RDATE;")))
                inDates_ = true, ++changes_;
            else if (inZone_ && (StartsWithTag(line, "DTSTART:") || StartsWithTag(line, "DTSTART;")))
                held_ = &start_, start_ = line.first(std::min<qsizetype>(line.size(), kHeld)).toByteArray();
            else if (inZone_ && (StartsWithTag(line, "RRULE:") || StartsWithTag(line, "RRULE;")))
                held_ =
                    &rules_.emplace_back(line.first(std::min<qsizetype>(line.size(), kHeld)).toByteArray());
        }
        if (inDates_)
            changes_ += int(std::min<qsizetype>(line.count(','), kMaxZoneChanges + 1));
        if (changes_ > kMaxZoneChanges)
            return QStringLiteral("the time zone on line %1 changes its time more than %2 times")
                .arg(line_)
                .arg(kMaxZoneChanges);
        return {};
    }

private:
    // Adds what the rules of the part just ended make.
    QString EndPart()
    {
        for (const QByteArray& rule : rules_) {
            const double changes = RuleChanges(rule.sliced(rule.indexOf(':') + 1), YearOf(start_));
            ruleChanges_ += changes;
            fileRuleChanges_ += changes;
        }
        rules_.clear();
        if (ruleChanges_ > kMaxZoneRuleChanges)
            return QStringLiteral("the rules of the time zone on line %1 change its time more than %2 times")
                .arg(line_)
                .arg(kMaxZoneRuleChanges);
        if (fileRuleChanges_ > kMaxFileZoneRuleChanges)
            return QStringLiteral("the rules of its time zones change the time more than %1 times in all")
                .arg(kMaxFileZoneRuleChanges);
        return {};
    }

    // What is kept of a DTSTART or RRULE line: more than any rule libical reads needs.
    static constexpr qsizetype kHeld = 4096;

    bool inZone_ = false;
    bool inDates_ = false;
    int changes_ = 0;
    double ruleChanges_ = 0;
    double fileRuleChanges_ = 0;
    int line_ = 0;
    QByteArray start_;
    std::vector<QByteArray> rules_;
    QByteArray* held_ = nullptr;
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
        if (const QString fault = zone.Take(line, continued, number); !fault.isEmpty())
            return fault;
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
