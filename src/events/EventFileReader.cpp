#include "EventFileReader.h"

#include "EventIdIndex.h"
#include "clsEvent.h"
#include "foundation/Trap.h"
#include "foundation/cSharedHTML.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"
#include "runtime/TextBlock.h"
#include "runtime/Value.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace EventFile {
namespace {
const char* kModule = "clsDbXml";

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(QByteArrayView a, const char* b)
{
    qsizetype i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return i == a.size() && !b[i];
}

// The fields grouped by the length of their tag name, so a tag is compared with few names.
struct FieldsByLength
{
    std::array<std::vector<int>, 24> byLength;
    FieldsByLength()
    {
        for (int f = 0; f < kFieldCount; ++f)
            byLength[std::strlen(kTags[f])].push_back(f);
    }
};

int fieldOf(QByteArrayView name)
{
    static const FieldsByLength& table = *new FieldsByLength; // never destroyed, as the tags below
    if (name.size() >= qsizetype(table.byLength.size()))
        return -1;
    for (int f : table.byLength[name.size()])
        if (equalsIgnoringCase(name, kTags[f]))
            return f;
    return -1;
}

struct Tags
{
    // joint: a field's closing tag and the next field's line, as written one after the other
    std::array<QByteArray, kFieldCount> line, open, close, joint;
};

// Never destroyed: a reading thread still at work when the process ends (a peer's file on a
// share that hangs) reads them while the end runs.
const Tags& writtenTags()
{
    static const Tags& tags = *new Tags([] {
        Tags t;
        for (int f = 0; f < kFieldCount; ++f) {
            t.open[size_t(f)] = QByteArray("<") + kTags[size_t(f)] + '>';
            t.line[size_t(f)] = "\r\n\t\t" + t.open[size_t(f)];
            t.close[size_t(f)] = QByteArray("</") + kTags[size_t(f)] + '>';
        }
        for (int f = 0; f + 1 < kFieldCount; ++f)
            t.joint[size_t(f)] = t.close[size_t(f)] + t.line[size_t(f + 1)];
        return t;
    }());
    return tags;
}

// Compares in words: a tag is a few words long and there are sixty of them in an event.
bool startsWith(const char* d, qsizetype n, const QByteArray& tag)
{
    const qsizetype m = tag.size();
    if (n < m)
        return false;
    const char* t = tag.constData();
    const auto same = [&](qsizetype at, auto word) {
        std::memcpy(&word, d + at, sizeof word);
        decltype(word) want;
        std::memcpy(&want, t + at, sizeof want);
        return word == want;
    };
#ifdef __SSE2__
    if (m >= 16) {
        // Sixteen bytes in one step; the last block may overlap the one before.
        const auto same16 = [&](qsizetype at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xFFFF;
        };
        for (qsizetype i = 0; i + 16 < m; i += 16)
            if (!same16(i))
                return false;
        return same16(m - 16);
    }
#endif
    if (m >= 8) {
        for (qsizetype i = 0; i + 8 < m; i += 8)
            if (!same(i, quint64()))
                return false;
        return same(m - 8, quint64()); // the last word may overlap the one before
    }
    if (m >= 4)
        return same(0, quint32()) && same(m - 4, quint32());
    return std::memcmp(d, t, size_t(m)) == 0;
}

// Where the next "<" is, or -1; sixteen bytes are looked at in one step.
qsizetype nextTag(QByteArrayView piece, qsizetype at)
{
    const char* d = piece.data();
    const qsizetype n = piece.size();
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<');
    for (; at + 16 <= n; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(block, lt));
        if (found != 0)
            return at + __builtin_ctz(unsigned(found));
    }
#endif
    for (; at < n; ++at)
        if (d[at] == '<')
            return at;
    return -1;
}

qsizetype skipBlanks(QByteArrayView piece, qsizetype at)
{
    const char* d = piece.data();
    while (at < piece.size() && (d[at] == '\r' || d[at] == '\n' || d[at] == '\t' || d[at] == ' '))
        ++at;
    return at;
}

// Where the field's opening tag ends, after the blanks before it; -1 when it does not follow.
qsizetype afterOpeningTag(QByteArrayView piece, qsizetype at, int f)
{
    const char* d = piece.data();
    const qsizetype n = piece.size();
    const Tags& tags = writtenTags();
    const QByteArray& lineTag = tags.line[size_t(f)];
    if (startsWith(d + at, n - at, lineTag))
        return at + lineTag.size();
    at = skipBlanks(piece, at);
    const QByteArray& openTag = tags.open[size_t(f)];
    return startsWith(d + at, n - at, openTag) ? at + openTag.size() : -1;
}

// Removes every occurrence of `tag`, its letters compared without regard to case.
void removeIgnoringCase(QByteArray& text, const QByteArray& tag)
{
    qsizetype to = 0;
    for (qsizetype from = 0; from < text.size();) {
        if (text[from] == '<' &&
            equalsIgnoringCase(QByteArrayView(text).sliced(from, std::min(tag.size(), text.size() - from)),
                               tag.constData())) {
            from += tag.size();
            continue;
        }
        text[to++] = text[from++];
    }
    text.truncate(to);
}

// Removes the field's own opening and closing tags from a value that holds a "<", into `scratch`.
QByteArrayView withoutOwnTags(QByteArrayView value, int f, QByteArray& scratch)
{
    scratch = value.toByteArray();
    removeIgnoringCase(scratch, QByteArray("<") + kTags[f] + '>');
    removeIgnoringCase(scratch, QByteArray("</") + kTags[f] + '>');
    return QByteArrayView(scratch);
}

// Reads the fields of one event piece by the tag extraction's rules: a field's bytes are those
// between its tags, less every further copy of its own two tags, whatever the field's form. The
// event's new texts share one block.
class FieldReader
{
public:
    FieldReader(QByteArrayView piece, const TagIndex& tags, RepeatedTexts& repeated)
        : piece_(piece), tags_(tags), repeated_(repeated), texts_(textRoom())
    {
    }

    // The field's bytes; false when it has no opening tag.
    bool bytes(int f, QByteArrayView& out)
    {
        if (!rawBytes(f, out))
            return false;
        if (!tags_.plain && out.contains('<'))
            out = withoutOwnTags(out, f, scratch_);
        return true;
    }

    QString text(int f)
    {
        QByteArrayView v;
        return bytes(f, v) ? decoded(v) : QString();
    }

    // The description, stored percent-encoded, decoded straight from its bytes.
    QString description()
    {
        QByteArrayView v;
        if (!bytes(fDesc, v))
            return QString();
        if (decodedLength(v) > texts_.Room())
            return Html().HtmlDecodeBytes(v);
        return texts_.Take(Html().HtmlDecodeBytesInto(v, texts_.Next(), texts_.End()));
    }

    // A text that events often share with an earlier one. It gets a block of its own, so that
    // the events sharing it never hold another event's texts.
    QString repeatedText(int f)
    {
        QByteArrayView v;
        if (!bytes(f, v))
            return QString();
        if (const QString* same = repeated_.Same(f, v))
            return *same;
        return repeated_.Remember(
            f, v, f == fShareNames ? Html().HtmlDecodeBytes(v) : Cp1252::Decode(v.data(), v.size()));
    }

    // Whole numbers as written ("-12"); anything else goes through the run time's conversion.
    template <typename T> T number(int f)
    {
        QByteArrayView v;
        const bool present = bytes(f, v);
        if (present && !v.isEmpty() && v.size() < 12) {
            const bool negative = v[0] == '-';
            qsizetype i = negative ? 1 : 0;
            qint64 n = 0;
            bool plain = i < v.size();
            for (; i < v.size() && plain; ++i) {
                const char c = v[i];
                plain = c >= '0' && c <= '9';
                n = n * 10 + (c - '0');
            }
            if (plain) {
                if (negative)
                    n = -n;
                if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
                    throw RuntimeError(rterr::Overflow);
                return T(n);
            }
        }
        const Value text(present ? Cp1252::Decode(v.data(), v.size()) : QString());
        if constexpr (sizeof(T) == 2)
            return CInt(text);
        else
            return CLng(text);
    }

    bool flag(int f)
    {
        QByteArrayView v;
        return bytes(f, v) && v.size() == 2 && v[0] == '-' && v[1] == '1';
    }

    OleDate date(int f, bool withTime)
    {
        QByteArrayView v;
        const auto d = bytes(f, v) ? ParseDate(v, withTime) : std::nullopt;
        if (!d)
            throw RuntimeError(rterr::TypeMismatch);
        return *d;
    }

private:
    QString decoded(QByteArrayView v)
    {
        if (v.size() > texts_.Room())
            return Cp1252::Decode(v.data(), v.size());
        Cp1252::DecodeInto(v.data(), v.size(), texts_.Next());
        return texts_.Take(v.size());
    }
    bool rawBytes(int f, QByteArrayView& out) const { return tags_.value(piece_, f, out); }
    // The decoded length of the description's bytes, counted once for the room and the decoding
    // both.
    qsizetype decodedLength(QByteArrayView v) const
    {
        Counted& c = descLength_;
        if (c.bytes.data() != v.data() || c.bytes.size() != v.size())
            c = {v, Cp1252::PercentDecodedLength(v.data(), v.size())};
        return c.length;
    }
    // Room for the texts that this event shares with no other: its ID and description.
    qsizetype textRoom() const
    {
        qsizetype room = 0;
        QByteArrayView v;
        room += rawBytes(fIDCode, v) ? v.size() + 1 : 0;
        room += rawBytes(fDesc, v) ? decodedLength(v) + 1 : 0;
        return room;
    }

    QByteArrayView piece_;
    const TagIndex& tags_;
    RepeatedTexts& repeated_;
    struct Counted
    {
        QByteArrayView bytes;
        qsizetype length = 0;
    };
    mutable Counted descLength_{};
    TextBlock texts_;
    QByteArray scratch_;
};

int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The day count of a date of the years 100 to 9999 (the inverse of ByteWriter::date): days from
// 1970-01-01 by the civil calendar, plus the 25,569 days from 1899-12-30 to then.
long dayNumber(int year, int month, int day)
{
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400; // y >= 99: no negative eras
    const int yoe = y - era * 400;
    const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return long(era) * 146097 + doe - 719468 + 25569;
}

int digits(QByteArrayView v, qsizetype at, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char c = v[at + i];
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Where the next "</EVENT>" starts, or -1.
qsizetype indexOfEventEnd(QByteArrayView bytes, qsizetype from)
{
    static constexpr char kEnd[] = "</EVENT>";
    const void* at = memmem(bytes.data() + from, size_t(bytes.size() - from), kEnd, sizeof kEnd - 1);
    return at ? static_cast<const char*>(at) - bytes.data() : -1;
}
} // namespace

TagIndex::TagIndex(QByteArrayView piece)
{
    const qsizetype eventAt = scan(piece, true);
    if (eventAt >= 0 && readAsWritten(piece, eventAt) >= 0)
        return;
    scan(piece, false);
}

qsizetype TagIndex::readWrittenEvent(QByteArrayView rest)
{
    static constexpr char kEnd[] = "</EVENT>";
    const qsizetype eventAt = writtenEventStart(rest);
    qsizetype at = eventAt < 0 ? -1 : readAsWritten(rest, eventAt);
    if (at < 0)
        return -1;
    at = skipBlanks(rest, at);
    if (rest.size() - at < qsizetype(sizeof kEnd - 1) ||
        std::memcmp(rest.data() + at, kEnd, sizeof kEnd - 1) != 0)
        return -1;
    return at;
}

qsizetype TagIndex::writtenEventStart(QByteArrayView rest)
{
    static constexpr QByteArrayView kLeadIns[] = {"<EVENT>", "</Zov2>\r\n<Zov2>\r\n\t<EVENT>"};
    const qsizetype at = skipBlanks(rest, 0);
    for (QByteArrayView leadIn : kLeadIns)
        if (rest.size() - at >= leadIn.size() &&
            std::memcmp(rest.data() + at, leadIn.data(), size_t(leadIn.size())) == 0) {
            hasEvent = true;
            return at + leadIn.size();
        }
    return scan(rest, true);
}

qsizetype TagIndex::scan(QByteArrayView piece, bool toEvent)
{
    open.fill(-1);
    close.fill(-1);
    hasEvent = false;
    const char* d = piece.data();
    const qsizetype n = piece.size();
    const char* p = d;
    bool anyField = false;
    while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(d + n - p)))) != nullptr) {
        const qsizetype i = p - d;
        ++p;
        qsizetype j = i + 1;
        const bool closing = j < n && d[j] == '/';
        if (closing)
            ++j;
        qsizetype k = j;
        while (k < n && k - j < 24 && d[k] != '>' && d[k] != '<')
            ++k;
        if (k >= n || d[k] != '>')
            continue;
        const QByteArrayView name(d + j, k - j);
        const int f = fieldOf(name);
        if (f < 0) {
            if (closing && toEvent && name == QByteArrayView("EVENT"))
                return -1;
            if (!closing && equalsIgnoringCase(name, "EVENT")) {
                hasEvent = true;
                if (toEvent)
                    return anyField ? -1 : k + 1;
            }
            continue;
        }
        anyField = true;
        if (closing) {
            if (open[f] >= 0 && close[f] < 0)
                close[f] = i;
        } else if (open[f] < 0) {
            open[f] = k + 1;
        }
    }
    return -1;
}

qsizetype TagIndex::readAsWritten(QByteArrayView piece, qsizetype at)
{
    const char* d = piece.data();
    const qsizetype n = piece.size();
    const Tags& tags = writtenTags();
    bool opened = false; // the field's opening tag was read with the last closing tag
    for (int f = 0; f < kFieldCount; ++f) {
        // Each field on a line of its own, indented by two tabs, as the writer puts it.
        if (!opened && (at = afterOpeningTag(piece, at, f)) < 0)
            return -1;
        open[size_t(f)] = at;
        at = nextTag(piece, at);
        if (at < 0)
            return -1;
        close[size_t(f)] = at;
        // Mostly the closing tag runs straight into the next field's line.
        const QByteArray& joint = tags.joint[size_t(f)];
        opened = f + 1 < kFieldCount && startsWith(d + at, n - at, joint);
        if (opened) {
            at += joint.size();
            continue;
        }
        const QByteArray& closeTag = tags.close[size_t(f)];
        if (!startsWith(d + at, n - at, closeTag))
            return -1;
        at += closeTag.size();
    }
    plain = true;
    return at;
}

qsizetype CutEvents(QByteArrayView bytes, bool atEnd, std::vector<EventCut>& cuts)
{
    cuts.clear();
    qsizetype from = 0;
    TagIndex tags;
    while (from < bytes.size()) {
        // An event as written is read in the pass that finds its end; anything else is cut at
        // the next closing event tag first and read by the general rules.
        qsizetype cut = tags.readWrittenEvent(bytes.sliced(from));
        if (cut >= 0) {
            cut += from;
        } else {
            cut = indexOfEventEnd(bytes, from);
            if (cut < 0 && !atEnd)
                return from;
            const qsizetype end = cut < 0 ? bytes.size() : cut;
            tags = TagIndex(bytes.sliced(from, end - from));
        }
        const qsizetype end = cut < 0 ? bytes.size() : cut;
        if (tags.hasEvent)
            cuts.push_back(EventCut{from, end, tags});
        from = cut < 0 ? bytes.size() : cut + 8;
    }
    return from;
}

size_t RepeatedTexts::slotOf(const Field& field, QByteArrayView v)
{
    return field.slots.size() == 1 ? 0 : qHash(v) & (kSlots - 1);
}

const QString& RepeatedTexts::Remember(int f, QByteArrayView v, QString text)
{
    Field& field = fields_[size_t(f)];
    if (field.slots.empty()) {
        field.slots.resize(1);
    } else if (field.slots.size() == 1 && !equal(field.slots[0], v)) {
        // A second text: the table, with the first text at its place.
        std::vector<Slot> table(kSlots);
        Slot first = std::move(field.slots[0]);
        field.slots = std::move(table);
        field.slots[slotOf(field, QByteArrayView(first.bytes))] = std::move(first);
    }
    const size_t at = slotOf(field, v);
    Slot& slot = field.slots[at];
    slot.bytes.resize(v.size()); // keeps its capacity
    std::memcpy(slot.bytes.data(), v.data(), size_t(v.size()));
    slot.text = std::move(text);
    slot.used = true;
    field.last = at;
    return slot.text;
}

std::shared_ptr<clsEvent> EventFromTags(QByteArrayView piece, const TagIndex& tags, RepeatedTexts& repeated,
                                        FieldFailure failure)
{
    auto e = std::make_shared<clsEvent>();
    FieldReader r(piece, tags, repeated);
    // Each field on its own: a bad one costs one trail entry and keeps its new-record value.
    auto field = [&](auto&& step) {
        if (failure == FieldFailure::Thrown)
            step();
        else
            Trap("TransferXMLToObject", kModule, step);
    };
    field([&] { e->IDCode = r.text(fIDCode); });
    field([&] { e->setAlarmSet(r.flag(fAlarmSet)); });
    field([&] { e->setAlarmTime(r.date(fAlarmTime, true)); });
    field([&] { e->setDaynumber(r.number<int16_t>(fDayNumber)); });
    field([&] { e->setDayOfMonth(r.number<int16_t>(fDayOfMonth)); });
    field([&] { e->setDayOfWeek(r.number<int16_t>(fDayOfWeek)); });
    field([&] { e->setDaysLeft(r.number<int32_t>(fDaysLeft)); });
    field([&] { e->setDaysWarning(r.number<int16_t>(fDaysWarning)); });
    field([&] { e->Deleted = r.flag(fDeleted); });
    field([&] { e->MailSent = r.flag(fMailSent); });
    field([&] { e->setDesc(r.description()); });
    field([&] { e->setDueDate(r.date(fDueDate, false)); });
    field([&] { e->setDueTime(r.date(fDueTime, true)); });
    field([&] { e->setLayer(r.number<int16_t>(fLayer)); });
    field([&] { e->setSharedLayerName(r.repeatedText(fSharedLayerName)); });
    field([&] { e->setEmail(r.repeatedText(fEmail)); });
    field([&] { e->setMinutesWarning(r.number<int16_t>(fMinutesWarning)); });
    field([&] { e->setMonthNumber(r.number<int16_t>(fMonthNumber)); });
    field([&] { e->setOwner(r.repeatedText(fOwner)); });
    field([&] { e->setPeriod(r.number<int16_t>(fPeriod)); });
    field([&] { e->setRecurrenceType(r.number<int32_t>(fRecurrenceType)); });
    field([&] { e->setRecurring(r.flag(fRecurring)); });
    field([&] { e->setStartDate(r.date(fStartDate, false)); });
    field([&] { e->setWeekDays(r.number<int16_t>(fWeekDays)); });
    field([&] { e->SharedEvent = r.flag(fSharedEvent); });
    field([&] { e->ExecFile = r.flag(fExecFile); });
    field([&] { e->setFilename(r.repeatedText(fFilename)); });
    field([&] { e->setWavFile(r.repeatedText(fWavFile)); });
    field([&] { e->PlayWav = r.flag(fPlayWav); });
    field([&] { e->ShareWithSpecific = r.flag(fShareWithSpecific); });
    field([&] { e->setShareNames(r.repeatedText(fShareNames)); });
    return e;
}

bool MakeEvents(QByteArrayView bytes, bool atEnd, std::vector<std::shared_ptr<clsEvent>>& events,
                std::vector<EventCut>& cuts, FieldFailure failure, std::vector<qint32>* idNumbers,
                RepeatedTexts* repeated)
{
    CutEvents(bytes, atEnd, cuts);
    return MakeCutEvents(bytes, cuts, events, failure, idNumbers, repeated);
}

bool MakeCutEvents(QByteArrayView bytes, const std::vector<EventCut>& cuts,
                   std::vector<std::shared_ptr<clsEvent>>& events, FieldFailure failure,
                   std::vector<qint32>* idNumbers, RepeatedTexts* repeated)
{
    events.reserve(events.size() + cuts.size());
    if (idNumbers)
        idNumbers->reserve(idNumbers->size() + cuts.size());
    std::optional<RepeatedTexts> ownTexts;
    RepeatedTexts& texts = repeated ? *repeated : ownTexts.emplace();
    try {
        for (const EventCut& cut : cuts) {
            events.push_back(
                EventFromTags(bytes.sliced(cut.from, cut.end - cut.from), cut.tags, texts, failure));
            if (idNumbers)
                idNumbers->push_back(qint32(EventIdIndex::NumberOf(events.back()->IDCode)));
        }
    } catch (...) {
        if (failure == FieldFailure::Trapped)
            throw; // no field's: those are trapped
        return false;
    }
    return true;
}

qsizetype MostEventsIn(qint64 fileBytes)
{
    // An event element as this program writes it takes some 900 bytes with every text empty.
    constexpr qint64 kSmallestEvent = 768;
    return qsizetype(std::max<qint64>(0, fileBytes) / kSmallestEvent + 1);
}

qsizetype LastEventEnd(QByteArrayView bytes)
{
    static constexpr QByteArrayView kEnd = "</EVENT>";
    for (qsizetype at = bytes.size() - kEnd.size(); at >= 0; --at) {
        const void* lt = memrchr(bytes.data(), '<', size_t(at + 1));
        if (!lt)
            return -1;
        at = static_cast<const char*>(lt) - bytes.data();
        if (std::memcmp(bytes.data() + at, kEnd.data(), size_t(kEnd.size())) == 0)
            return at + kEnd.size();
    }
    return -1;
}

std::shared_ptr<clsEvent> EventFromXML(const QByteArray& piece)
{
    RepeatedTexts repeated;
    return EventFromTags(piece, TagIndex(piece), repeated);
}

std::optional<OleDate> ParseDate(QByteArrayView text, bool withTime)
{
    // "YYYY-MM-DD", optionally followed by " HH:MM" or " HH:MM:SS" with any time separator.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    QByteArrayView v = text;
    if (!v.isEmpty() && (blank(v.front()) || blank(v.back())))
        v = v.trimmed();
    if (v.size() < 10 || v[4] != '-' || v[7] != '-')
        return std::nullopt;
    const int y = digits(v, 0, 4), m = digits(v, 5, 2), d = digits(v, 8, 2);
    if (y < 100 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m))
        return std::nullopt;
    const OleDate day(double(dayNumber(y, m, d)));
    if (v.size() == 10)
        return day;
    if (v.size() < 16 || v[10] != ' ')
        return std::nullopt;
    const int h = digits(v, 11, 2), mi = digits(v, 14, 2);
    int s = 0;
    if (v.size() == 19)
        s = digits(v, 17, 2);
    else if (v.size() != 16)
        return std::nullopt;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    if (!withTime)
        return day;
    const double frac = (h * 3600 + mi * 60 + s) / 86400.0;
    return OleDate(day.Serial() >= 0 ? day.Serial() + frac : day.Serial() - frac);
}
} // namespace EventFile
