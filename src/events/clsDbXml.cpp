#include "clsDbXml.h"

#include "AppContext.h"
#include "DamagedEventFile.h"
#include "ReadAhead.h"
#include "SharedFolderFile.h"
#include "clsEvent.h"
#include "clsLayers.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "modEventCommands.h"
#include "modZovSubs.h"
#include "platform/Prompter.h"
#include "runtime/Cp1252.h"
#include "runtime/HeapRoom.h"
#include "runtime/TextBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <cstring>
#include <sys/stat.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
const char* kModule = "clsDbXml";
constexpr qsizetype kPieceBytes = 1 << 20;

// The fields of an event element in written order.
enum Field {
    fIDCode,
    fAlarmSet,
    fAlarmTime,
    fDayNumber,
    fDayOfMonth,
    fDayOfWeek,
    fDaysLeft,
    fDaysWarning,
    fDeleted,
    fMailSent,
    fDesc,
    fDueDate,
    fDueTime,
    fLayer,
    fSharedLayerName,
    fEmail,
    fMinutesWarning,
    fMonthNumber,
    fOwner,
    fPeriod,
    fRecurrenceType,
    fRecurring,
    fStartDate,
    fWeekDays,
    fSharedEvent,
    fExecFile,
    fFilename,
    fWavFile,
    fPlayWav,
    fShareWithSpecific,
    fShareNames,
    kFieldCount
};

constexpr std::array<const char*, kFieldCount> kTags = {
    "IDCode",      "AlarmSet",    "AlarmTime",       "DayNumber", "DayOfMonth",     "DayOfWeek",
    "DaysLeft",    "DaysWarning", "Deleted",         "MailSent",  "Desc",           "DueDate",
    "DueTime",     "Layer",       "SharedLayerName", "Email",     "MinutesWarning", "MonthNumber",
    "Owner",       "Period",      "RecurrenceType",  "Recurring", "StartDate",      "WeekDays",
    "SharedEvent", "ExecFile",    "Filename",        "WavFile",   "PlayWav",        "ShareWithSpecific",
    "ShareNames",
};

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
    static const FieldsByLength table;
    if (name.size() >= qsizetype(table.byLength.size()))
        return -1;
    for (int f : table.byLength[name.size()])
        if (equalsIgnoringCase(name, kTags[f]))
            return f;
    return -1;
}

// Where the tags of one event piece are: for each field the end of its first opening tag and
// the start of the first closing tag after it, found without regard to case.
struct TagIndex
{
    std::array<qsizetype, kFieldCount> open;
    std::array<qsizetype, kFieldCount> close;
    bool hasEvent = false;
    // True when no value holds a "<", so no value holds a copy of its own tags.
    bool plain = false;

    explicit TagIndex(QByteArrayView piece)
    {
        const qsizetype eventAt = scan(piece, true);
        if (eventAt >= 0 && readAsWritten(piece, eventAt) >= 0)
            return;
        scan(piece, false);
    }
    TagIndex() = default;

    // An event as this program writes it, read from the start of `rest` in the same pass that
    // finds where its closing event tag starts; -1 (and the index unusable) for anything else.
    // The piece up to that tag then reads as TagIndex(piece) would read it: only blanks lie
    // between its tags and no value holds a "<", so no closing event tag comes earlier.
    qsizetype readWrittenEvent(QByteArrayView rest)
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

    // Where the event's opening tag ends: each event of a file stands in a root element of its
    // own, so the next one follows the root's end and start; anything else is left to the
    // general reading.
    qsizetype writtenEventStart(QByteArrayView rest)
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

    // The text between the first opening tag and the first closing tag after it; the rest of
    // the piece when no closing tag follows; nothing without an opening tag.
    bool value(QByteArrayView piece, int f, QByteArrayView& out) const
    {
        if (open[size_t(f)] < 0)
            return false;
        const qsizetype end = close[size_t(f)] < 0 ? piece.size() : close[size_t(f)];
        out = piece.sliced(open[size_t(f)], end - open[size_t(f)]);
        return true;
    }

private:
    // The general reading: every tag of the piece in one pass. With `toEvent` it stops after the
    // event's opening tag when no field tag (and no closing event tag) came before it, and
    // returns where that tag ends.
    qsizetype scan(QByteArrayView piece, bool toEvent)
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

    // The piece as this program writes it: every field in order, each tag in its own case, no
    // "<" in a value. Then the first tags are these, and what follows the last field changes
    // nothing. Gives where the last field's closing tag ends; -1, with the index unusable, for
    // any other piece.
    qsizetype readAsWritten(QByteArrayView piece, qsizetype at)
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

    // Where the field's opening tag ends, after the blanks before it; -1 when it does not follow.
    static qsizetype afterOpeningTag(QByteArrayView piece, qsizetype at, int f)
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

    // Compares in words: a tag is a few words long and there are sixty of them in an event.
    static bool startsWith(const char* d, qsizetype n, const QByteArray& tag)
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
    static qsizetype nextTag(QByteArrayView piece, qsizetype at)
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

    static qsizetype skipBlanks(QByteArrayView piece, qsizetype at)
    {
        const char* d = piece.data();
        while (at < piece.size() && (d[at] == '\r' || d[at] == '\n' || d[at] == '\t' || d[at] == ' '))
            ++at;
        return at;
    }

    struct Tags
    {
        // joint: a field's closing tag and the next field's line, as written one after the other
        std::array<QByteArray, kFieldCount> line, open, close, joint;
    };
    static const Tags& writtenTags()
    {
        static const Tags tags = [] {
            Tags t;
            for (int f = 0; f < kFieldCount; ++f) {
                t.open[size_t(f)] = QByteArray("<") + kTags[size_t(f)] + '>';
                t.line[size_t(f)] = "\r\n\t\t" + t.open[size_t(f)];
                t.close[size_t(f)] = QByteArray("</") + kTags[size_t(f)] + '>';
            }
            for (int f = 0; f + 1 < kFieldCount; ++f)
                t.joint[size_t(f)] = t.close[size_t(f)] + t.line[size_t(f + 1)];
            return t;
        }();
        return tags;
    }
};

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

} // namespace

// The texts that most events of a file share (owner, category name, sound, file, e-mail): an
// event with the same bytes as the one before shares its string instead of a copy of its own.
class RepeatedTexts
{
public:
    static constexpr std::array<int, 5> kFields = {fSharedLayerName, fEmail, fOwner, fFilename, fWavFile};

    // The text of the last event whose field had these bytes, or nothing.
    const QString* Same(int f, QByteArrayView v) const
    {
        const Slot& slot = lastOfField_[size_t(f)];
        const bool same = slot.bytes.size() == v.size() &&
                          std::memcmp(slot.bytes.constData(), v.data(), size_t(v.size())) == 0;
        return same ? &slot.text : nullptr;
    }
    const QString& Remember(int f, QByteArrayView v, QString text)
    {
        Slot& slot = lastOfField_[size_t(f)];
        slot.bytes.resize(v.size()); // keeps its capacity: no allocation per event
        std::memcpy(slot.bytes.data(), v.data(), size_t(v.size()));
        slot.text = std::move(text);
        return slot.text;
    }

private:
    struct Slot
    {
        QByteArray bytes;
        QString text;
    };
    std::array<Slot, kFieldCount> lastOfField_;
};

// Where one event lies in a run of bytes, and its tags.
struct EventCut
{
    qsizetype from = 0;
    qsizetype end = 0;
    TagIndex tags;
};

namespace {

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

    // A text stored percent-encoded (description, share list), decoded straight from its bytes.
    QString encodedText(int f)
    {
        QByteArrayView v;
        if (!bytes(f, v))
            return QString();
        if (v.size() > texts_.Room())
            return Html().HtmlDecodeBytes(v);
        return texts_.Take(Html().HtmlDecodeBytesInto(v, texts_.Next()));
    }

    // A text that events often share with the event before.
    QString repeatedText(int f)
    {
        QByteArrayView v;
        if (!bytes(f, v))
            return QString();
        if (const QString* same = repeated_.Same(f, v))
            return *same;
        return repeated_.Remember(f, v, decoded(v));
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
        const auto d = bytes(f, v) ? clsDbXml::ParseDate(v, withTime) : std::nullopt;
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
    // Room for the texts that this event does not share with the one before.
    qsizetype textRoom() const
    {
        qsizetype room = 0;
        QByteArrayView v;
        for (int f : {fIDCode, fDesc, fShareNames})
            room += rawBytes(f, v) ? v.size() + 1 : 0;
        for (int f : RepeatedTexts::kFields)
            room += rawBytes(f, v) && !repeated_.Same(f, v) ? v.size() + 1 : 0;
        return room;
    }

    QByteArrayView piece_;
    const TagIndex& tags_;
    RepeatedTexts& repeated_;
    TextBlock texts_;
    QByteArray scratch_;
};

} // namespace

namespace {

// Appends to a byte buffer with plain copies; the file of 100,000 events is built this way.
class ByteWriter
{
public:
    explicit ByteWriter(QByteArray& out) : out_(out), len_(out.size()) {}
    ~ByteWriter() { out_.resize(len_); }

    void put(const char* s, qsizetype n)
    {
        char* p = room(n);
        std::memcpy(p, s, size_t(n));
        len_ += n;
    }
    void put(const char* s) { put(s, qsizetype(std::strlen(s))); }
    void put(char c) { put(&c, 1); }
    // Text in Windows-1252; characters the code page lacks become "?".
    void text(const QString& t)
    {
        char* p = room(t.size());
        qsizetype n = 0;
        for (QChar c : t) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                p[n++] = char(u);
            } else if (c.isLowSurrogate()) {
                continue; // the high half already wrote its "?"
            } else {
                const int b = Cp1252::FromUnicode(u);
                p[n++] = b < 0 ? '?' : char(b);
            }
        }
        len_ += n;
    }
    void number(qint64 v)
    {
        char buf[24];
        int n = 0;
        const bool negative = v < 0;
        quint64 u = negative ? quint64(-(v + 1)) + 1 : quint64(v);
        do {
            buf[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            buf[n++] = '-';
        char* p = room(n);
        for (int i = 0; i < n; ++i)
            p[i] = buf[n - 1 - i];
        len_ += n;
    }
    void digits(int v, int width)
    {
        char* p = room(width);
        for (int i = width - 1; i >= 0; --i, v /= 10)
            p[i] = char('0' + v % 10);
        len_ += width;
    }
    void date(OleDate d)
    {
        // Civil date from the day count (days from 1970-01-01 = serial - 25569).
        qint64 z = qint64(d.DayNumber()) - 25569 + 719468;
        const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
        const qint64 doe = z - era * 146097;
        const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const qint64 mp = (5 * doy + 2) / 153;
        const int day = int(doy - (153 * mp + 2) / 5 + 1);
        const int month = int(mp < 10 ? mp + 3 : mp - 9);
        const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
        digits(year, 4);
        put('-');
        digits(month, 2);
        put('-');
        digits(day, 2);
    }
    void dateTime(OleDate d)
    {
        date(d);
        const int minute = d.MinuteOfDay();
        put(' ');
        digits(minute / 60, 2);
        put(':');
        digits(minute % 60, 2);
    }

private:
    char* room(qsizetype n)
    {
        if (len_ + n > out_.size()) {
            // Within what the caller reserved the buffer only lengthens; beyond it, it grows by
            // half, not to twice a size that may already be a hundred megabytes.
            const qsizetype needed = len_ + n;
            out_.resize(needed <= out_.capacity() ? out_.capacity()
                                                  : needed + std::max<qsizetype>(needed / 2, 4096));
        }
        return out_.data() + len_;
    }

    QByteArray& out_;
    qsizetype len_;
};

// "\r\n\t\t<Tag>" and "</Tag>" for every field, made once.
struct TagTexts
{
    std::array<QByteArray, kFieldCount> open, close;
    TagTexts()
    {
        for (int f = 0; f < kFieldCount; ++f) {
            open[f] = QByteArray("\r\n\t\t<") + kTags[f] + '>';
            close[f] = QByteArray("</") + kTags[f] + '>';
        }
    }
};

const TagTexts& tagTexts()
{
    static const TagTexts texts;
    return texts;
}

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

clsDbXml::EventPtr eventFromTags(QByteArrayView piece, const TagIndex& tags, RepeatedTexts& repeated);

// A file as seen without following a link: a file written again or replaced shows another one.
struct FileIdentity
{
    bool plainFile = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static FileIdentity Of(const QString& path)
    {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};
        return {true,
                st.st_dev,
                st.st_ino,
                qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Texts that share their data (a copy of an event shares every text with it) are equal without
// comparing their characters; a null text stays apart from an empty one.
bool sameText(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && ((a.constData() == b.constData() && a.size() == b.size()) || a == b);
}

// Whether two events hold the same value in every field, and so give the same bytes in a file.
// The fields are those the file holds, which are every member of an event.
bool sameFields(const clsEvent& a, const clsEvent& b)
{
    return sameText(a.IDCode, b.IDCode) && a.AlarmSet() == b.AlarmSet() && a.AlarmTime() == b.AlarmTime() &&
           a.Daynumber() == b.Daynumber() && a.DayOfMonth() == b.DayOfMonth() &&
           a.DayOfWeek() == b.DayOfWeek() && a.DaysLeft() == b.DaysLeft() &&
           a.DaysWarning() == b.DaysWarning() && a.Deleted == b.Deleted && a.MailSent == b.MailSent &&
           sameText(a.Desc(), b.Desc()) && a.DueDate() == b.DueDate() && a.DueTime() == b.DueTime() &&
           a.Layer() == b.Layer() && sameText(a.SharedLayerName, b.SharedLayerName) &&
           sameText(a.Email, b.Email) && a.MinutesWarning() == b.MinutesWarning() &&
           a.MonthNumber() == b.MonthNumber() && sameText(a.Owner(), b.Owner()) && a.Period() == b.Period() &&
           a.RecurrenceType() == b.RecurrenceType() && a.Recurring() == b.Recurring() &&
           a.StartDate() == b.StartDate() && a.WeekDays() == b.WeekDays() && a.SharedEvent == b.SharedEvent &&
           a.ExecFile == b.ExecFile && sameText(a.Filename, b.Filename) && sameText(a.WavFile, b.WavFile) &&
           a.PlayWav == b.PlayWav && a.ShareWithSpecific == b.ShareWithSpecific &&
           sameText(a.ShareNames, b.ShareNames);
}

// The user's own file in the shared folder holds a link or another user's file: it is left alone,
// logged at every save and the user told once.
void reportRefusedSharedFile(const QString& path, SharedFolderFile::Entry entry)
{
    static QSet<QString> told;
    const QString why = SharedFolderFile::Describe(entry);
    Log().LogEvent(QStringLiteral("Not writing ") + path + QStringLiteral(": ") + why +
                   QStringLiteral("; left as it is"));
    if (told.contains(path))
        return;
    told.insert(path);
    Prompter::Instance().MsgBox(QStringLiteral("Your shared events were not written to ") + path +
                                    QStringLiteral(": ") + why +
                                    QStringLiteral(".\r\nIt was left as it is. Other users will not see your "
                                                   "changes until it is removed."),
                                Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

// Where the next "</EVENT>" starts, or -1.
qsizetype indexOfEventEnd(QByteArrayView bytes, qsizetype from)
{
    static constexpr char kEnd[] = "</EVENT>";
    const void* at = memmem(bytes.data() + from, size_t(bytes.size() - from), kEnd, sizeof kEnd - 1);
    return at ? static_cast<const char*>(at) - bytes.data() : -1;
}

// Heap room for the events of a file of this size: they take about five eighths of it.
size_t roomForEvents(qint64 fileBytes)
{
    return size_t(std::max<qint64>(0, fileBytes)) / 8 * 5;
}

// Finds the events of `bytes` that end with their closing tag (at the end, also the rest) and
// gives the bytes they take. It touches nothing else, so it runs on the reader's thread.
qsizetype cutEvents(QByteArrayView bytes, bool atEnd, std::vector<EventCut>& cuts)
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

// A local or expired file cut short is kept aside before anything rewrites it; the user hears
// of each damaged state of a file once, however often it is loaded.
void reportDamagedFile(const QString& path, const QByteArray& bytes, const QDateTime& modified,
                       qsizetype eventsRead)
{
    static QSet<QString> told;
    const QString copy = DamagedEventFile::KeepAside(path, bytes, modified);
    const QString count = QString::number(eventsRead);
    Log().LogEvent(
        QStringLiteral("Damaged event file ") + path + QStringLiteral(": ") + count +
        QStringLiteral(" events read, ") +
        (copy.isEmpty() ? QStringLiteral("no copy could be kept") : QStringLiteral("kept as ") + copy));
    const QString key = path + QLatin1Char('|') + QString::number(bytes.size()) + QLatin1Char('|') +
                        QString::number(modified.toMSecsSinceEpoch());
    if (told.contains(key))
        return;
    told.insert(key);
    Prompter::Instance().MsgBox(
        QStringLiteral("The event file ") + path +
            QStringLiteral(" is damaged: it ends in the middle of its events.\r\nEvents read from it: ") +
            count + QStringLiteral(".") +
            (copy.isEmpty()
                 ? QStringLiteral("\r\nNo copy of the damaged file could be kept.")
                 : QStringLiteral("\r\nThe file as it was is kept as ") + copy + QStringLiteral(".")),
        Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}
} // namespace

clsDbXml::clsDbXml(AppContext& context) : context_(context), random_(QRandomGenerator::global()->generate())
{
}

clsDbXml::~clsDbXml() = default;

// ---- value forms

QByteArray clsDbXml::DateText(OleDate d)
{
    QByteArray out;
    ByteWriter(out).date(d);
    return out;
}

QByteArray clsDbXml::DateTimeText(OleDate d)
{
    QByteArray out;
    ByteWriter(out).dateTime(d);
    return out;
}

std::optional<OleDate> clsDbXml::ParseDate(QByteArrayView text, bool withTime)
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

QByteArray clsDbXml::TransferObjectToXML(const clsEvent& e)
{
    QByteArray out;
    out.reserve(1024);
    appendEventXML(out, e);
    return out;
}

void clsDbXml::appendEventXML(QByteArray& out, const clsEvent& e)
{
    const TagTexts& tags = tagTexts();
    const cSharedHTML& html = Html();
    ByteWriter w(out);
    auto begin = [&](int f) { w.put(tags.open[f].constData(), tags.open[f].size()); };
    auto end = [&](int f) { w.put(tags.close[f].constData(), tags.close[f].size()); };
    auto text = [&](int f, const QString& v) {
        begin(f);
        w.text(v);
        end(f);
    };
    auto number = [&](int f, qint64 v) {
        begin(f);
        w.number(v);
        end(f);
    };
    auto flag = [&](int f, bool v) {
        begin(f);
        w.put(v ? "-1" : "0");
        end(f);
    };
    auto date = [&](int f, OleDate v) {
        begin(f);
        w.date(v);
        end(f);
    };
    auto dateTime = [&](int f, OleDate v) {
        begin(f);
        w.dateTime(v);
        end(f);
    };

    w.put("<Zov2>\r\n\t<EVENT>");
    text(fIDCode, e.IDCode);
    flag(fAlarmSet, e.AlarmSet());
    dateTime(fAlarmTime, e.AlarmTime());
    number(fDayNumber, e.Daynumber());
    number(fDayOfMonth, e.DayOfMonth());
    number(fDayOfWeek, e.DayOfWeek());
    number(fDaysLeft, e.DaysLeft());
    number(fDaysWarning, e.DaysWarning());
    flag(fDeleted, e.Deleted);
    flag(fMailSent, e.MailSent);
    text(fDesc, html.HtmlEncode(e.Desc()));
    date(fDueDate, e.DueDate());
    dateTime(fDueTime, e.DueTime());
    number(fLayer, e.Layer());
    text(fSharedLayerName, e.SharedLayerName);
    text(fEmail, e.Email);
    number(fMinutesWarning, e.MinutesWarning());
    number(fMonthNumber, e.MonthNumber());
    text(fOwner, e.Owner());
    number(fPeriod, e.Period());
    number(fRecurrenceType, e.RecurrenceType());
    flag(fRecurring, e.Recurring());
    date(fStartDate, e.StartDate());
    number(fWeekDays, e.WeekDays());
    flag(fSharedEvent, e.SharedEvent);
    flag(fExecFile, e.ExecFile);
    text(fFilename, e.Filename);
    text(fWavFile, e.WavFile);
    flag(fPlayWav, e.PlayWav);
    flag(fShareWithSpecific, e.ShareWithSpecific);
    text(fShareNames, html.HtmlEncode(e.ShareNames));
    w.put("\r\n\t</EVENT>\r\n</Zov2>");
}

clsDbXml::EventPtr clsDbXml::TransferXMLToObject(const QByteArray& piece)
{
    RepeatedTexts repeated;
    return eventFromTags(piece, TagIndex(piece), repeated);
}

namespace {
clsDbXml::EventPtr eventFromTags(QByteArrayView piece, const TagIndex& tags, RepeatedTexts& repeated)
{
    auto e = std::make_shared<clsEvent>();
    FieldReader r(piece, tags, repeated);
    // Each field on its own: a bad one costs one trail entry and keeps its new-record value.
    auto field = [&](auto&& step) { Trap("TransferXMLToObject", kModule, step); };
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
    field([&] { e->setDesc(r.encodedText(fDesc)); });
    field([&] { e->setDueDate(r.date(fDueDate, false)); });
    field([&] { e->setDueTime(r.date(fDueTime, true)); });
    field([&] { e->setLayer(r.number<int16_t>(fLayer)); });
    field([&] { e->SharedLayerName = r.repeatedText(fSharedLayerName); });
    field([&] { e->Email = r.repeatedText(fEmail); });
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
    field([&] { e->Filename = r.repeatedText(fFilename); });
    field([&] { e->WavFile = r.repeatedText(fWavFile); });
    field([&] { e->PlayWav = r.flag(fPlayWav); });
    field([&] { e->ShareWithSpecific = r.flag(fShareWithSpecific); });
    field([&] { e->ShareNames = r.encodedText(fShareNames); });
    return e;
}
} // namespace

// ---- loading and saving

// What a peer's file gave at its last load, kept while the file stays as it was: every save of
// the local store reloads the shared store, and peers' files seldom change between two saves.
struct clsDbXml::PeerFileCache
{
    struct Entry
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        QString owner;
        QStringList layers;
        std::vector<clsEvent> events; // as read, before anyone changed them in memory
        std::vector<EventPtr> given;  // the objects the store was given for them
    };
    QHash<QString, Entry> byPath;

    // The user's own file in the shared folder as the last save left or found it, and the events
    // it holds: while both stay as they were, the file's bytes need not be built again.
    struct OwnFile
    {
        QString path;
        FileIdentity file;
        std::vector<clsEvent> events;
    };
    std::optional<OwnFile> ownFile;

    // Whether the file at `path` is still the one remembered and the live events of `events`
    // are, in order, the ones it holds.
    bool OwnFileHolds(const QString& path, const Collection<EventPtr>& events) const
    {
        if (!ownFile || ownFile->path != path || !(FileIdentity::Of(path) == ownFile->file))
            return false;
        size_t i = 0;
        for (const auto& e : events) {
            if (e->Deleted)
                continue;
            if (i == ownFile->events.size() || !sameFields(*e, ownFile->events[i]))
                return false;
            ++i;
        }
        return i == ownFile->events.size();
    }
    // A shared store's peers' events, kept aside when a load of one file replaces them, until
    // its next load of the user list takes back those whose files did not change.
    std::optional<Collection<EventPtr>> stash;
    // While the user list loads: how many of the store's events have been taken back, or -1.
    qsizetype takenBack = -1;

    void Stash(Collection<EventPtr>& events)
    {
        stash.emplace(std::move(events));
        events.Clear();
    }
    // The store's events (or those kept aside) stay where they are and are taken back file by
    // file, so that files that did not change cost no new copy and no reallocation.
    void TakeBack(Collection<EventPtr>& events)
    {
        if (stash) {
            events = std::move(*stash);
            stash.reset();
        }
        takenBack = 0;
    }
    // Whether the store's next events are, one for one, the objects it was given for this file,
    // held by nobody else and with the values read; they are then taken back as they are.
    bool TakeBackFile(Collection<EventPtr>& events, const Entry& file)
    {
        if (takenBack < 0)
            return false;
        const qsizetype n = qsizetype(file.events.size());
        bool same = events.Count() - takenBack >= n;
        for (qsizetype i = 0; same && i < n; ++i) {
            const EventPtr& e = events.Item(takenBack + 1 + i);
            same = e == file.given[size_t(i)] && e.use_count() == 2 && sameFields(*e, file.events[size_t(i)]);
        }
        if (!same) {
            EndTakingBack(events);
            return false;
        }
        takenBack += n;
        return true;
    }
    // Drops the events not taken back: from here on events are added as read.
    void EndTakingBack(Collection<EventPtr>& events)
    {
        if (takenBack < 0)
            return;
        while (events.Count() > takenBack)
            events.Remove(events.Count());
        takenBack = -1;
    }

    // After the file was written, or found to hold these events already.
    void RememberOwnFile(const QString& path, const Collection<EventPtr>& events)
    {
        ownFile.reset();
        const FileIdentity file = FileIdentity::Of(path);
        if (!file.plainFile)
            return;
        OwnFile own{path, file, {}};
        own.events.reserve(size_t(events.Count()));
        for (const auto& e : events)
            if (!e->Deleted)
                own.events.push_back(*e);
        ownFile = std::move(own);
    }
};

clsDbXml::PeerFileCache& clsDbXml::peerCache()
{
    if (!peerCache_)
        peerCache_ = std::make_unique<PeerFileCache>();
    return *peerCache_;
}

void clsDbXml::LoadDB(const QString& vDBName, bool NoClear, bool /*ReadOnly*/)
{
    load(vDBName, NoClear, IsSharedDB);
}

// A peer's file (and the user's own file in the shared folder) is read without following a
// link and only up to the size limit; the local and expired files are checked for damage.
void clsDbXml::load(const QString& vDBName, bool NoClear, bool peerFile)
{
    auto step = [&](auto&& body) {
        try {
            body();
        } catch (const std::exception& e) {
            Log().LogError(AsRuntimeError(e), QStringLiteral("LoadDB"), QString::fromLatin1(kModule));
        }
    };
    step([&] {
        fileDate_ = Files().FileDate(vDBName);
        filename_ = vDBName;
    });
    step([&] {
        if (!NoClear) {
            if (IsSharedDB && multiFile_)
                peerCache().Stash(AllEvents);
            AllEvents.Clear();
            indexDirty_ = true;
        }
    });
    QDateTime modified;
    bool hasRoot = false;
    QByteArray tail;
    const qsizetype before = AllEvents.Count();
    step([&] {
        if (peerFile) {
            loadPeerFile(vDBName);
            return;
        }
        QFile f(vDBName);
        if (Files().FileExists(vDBName) && f.open(QIODevice::ReadOnly)) {
            const HeapRoom room(roomForEvents(f.size()));
            modified = f.fileTime(QFileDevice::FileModificationTime);
            try {
                readFile(f, hasRoot, tail);
            } catch (...) {
                // A file that could not be read to its end gives no events rather than some.
                while (AllEvents.Count() > before)
                    AllEvents.Remove(AllEvents.Count());
                indexDirty_ = true;
                throw;
            }
        }
    });
    if (!NoClear)
        damaged_ = false;
    step([&] {
        if (!peerFile && (IsEventsDB || IsExpiredDB) && hasRoot && DamagedEventFile::EndsCutShort(tail)) {
            damaged_ = true;
            // Rare: the copy kept aside is the whole file, read once more.
            QFile f(vDBName);
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            reportDamagedFile(vDBName, bytes, modified, AllEvents.Count() - before);
        }
    });
}

void clsDbXml::loadPeerFile(const QString& path)
{
    // Seen without following a link; a file that changed, or is no plain file now, is read again.
    struct stat st;
    const bool plainFile = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    const qint64 modifiedNs = plainFile ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    const QString owner = context_.Owner();
    QStringList layers;
    if (IsSharedDB && context_.CategoryTable) {
        layers.reserve(clsLayers::LayerCount);
        for (int i = 0; i < clsLayers::LayerCount; ++i)
            layers << context_.CategoryTable->Layer(i);
    }
    PeerFileCache& cache = peerCache();
    auto cached = cache.byPath.find(path);
    if (plainFile && cached != cache.byPath.end() && cached->size == qint64(st.st_size) &&
        cached->modifiedNs == modifiedNs && cached->owner == owner && cached->layers == layers &&
        qint64(st.st_size) <= context_.SharedFileLimit()) {
        if (cache.TakeBackFile(AllEvents, *cached))
            return;
        for (size_t i = 0; i < cached->events.size(); ++i) {
            // An object that nobody else holds and that still has the values read cannot be told
            // from a fresh copy: it is given again instead of being copied.
            EventPtr& given = cached->given[i];
            if (given.use_count() != 1 || !sameFields(*given, cached->events[i]))
                given = std::make_shared<clsEvent>(cached->events[i]);
            appendEvent(given);
        }
        return;
    }
    cache.EndTakingBack(AllEvents);
    cache.byPath.remove(path);

    // A peer's file is read whole, within its size limit, without following a link.
    const HeapRoom room(roomForEvents(plainFile ? qint64(st.st_size) : 0));
    const QByteArray bytes = readPeerFile(path);
    const qsizetype before = AllEvents.Count();
    RepeatedTexts repeated;
    readEvents(bytes, repeated);
    if (!plainFile || bytes.size() != qsizetype(st.st_size))
        return;
    PeerFileCache::Entry entry{qint64(st.st_size), modifiedNs, owner, layers, {}, {}};
    entry.events.reserve(size_t(AllEvents.Count() - before));
    entry.given.reserve(size_t(AllEvents.Count() - before));
    for (qsizetype i = before + 1; i <= AllEvents.Count(); ++i) {
        entry.events.push_back(*AllEvents.Item(i));
        entry.given.push_back(AllEvents.Item(i));
    }
    cache.byPath.insert(path, std::move(entry));
}

QByteArray clsDbXml::readPeerFile(const QString& path) const
{
    using SharedFolderFile::ReadResult;
    QByteArray bytes;
    const qint64 limit = context_.SharedFileLimit();
    switch (SharedFolderFile::ReadPeerFile(path, limit, bytes)) {
    case ReadResult::Read:
    case ReadResult::Missing:
        break;
    case ReadResult::NotAFile:
        Log().LogEvent(QStringLiteral("Not loading ") + path +
                       QStringLiteral(": it is a symbolic link or not a plain file"));
        break;
    case ReadResult::TooLarge:
        Log().LogEvent(QStringLiteral("Not loading ") + path +
                       QStringLiteral(": it is larger than the limit of ") +
                       QString::number(limit / (1024 * 1024)) + QStringLiteral(" MB"));
        break;
    case ReadResult::Failed:
        Log().LogEvent(QStringLiteral("Unable to read ") + path);
        break;
    }
    return bytes;
}

void clsDbXml::readFile(QFile& file, bool& hasRoot, QByteArray& tail)
{
    // The reader's thread finds the events of each piece while this one makes the events of the
    // piece before.
    std::array<std::vector<EventCut>, 2> cuts;
    ReadAhead ahead(file.handle(), kPieceBytes, [&cuts](QByteArrayView bytes, bool atEnd, int slot) {
        return cutEvents(bytes, atEnd, cuts[size_t(slot)]);
    });
    RepeatedTexts repeated;
    while (const auto piece = ahead.Next()) {
        // The root tag is looked for at the start, where a file has it.
        if (!hasRoot)
            hasRoot = DamagedEventFile::HasRoot(piece->bytes);
        makeEvents(piece->bytes, cuts[size_t(piece->slot)], repeated);
        // What follows the last closing event tag: the root's end, or an event cut short.
        if (piece->atEnd)
            tail = piece->bytes.toByteArray();
    }
}

void clsDbXml::readEvents(QByteArrayView bytes, RepeatedTexts& repeated)
{
    std::vector<EventCut> cuts;
    cutEvents(bytes, true, cuts);
    makeEvents(bytes, cuts, repeated);
}

void clsDbXml::makeEvents(QByteArrayView bytes, const std::vector<EventCut>& cuts, RepeatedTexts& repeated)
{
    const QString owner = context_.Owner();
    clsLayers* layers = context_.CategoryTable.get();
    for (const EventCut& cut : cuts) {
        EventPtr e = eventFromTags(bytes.sliced(cut.from, cut.end - cut.from), cut.tags, repeated);
        if (e->Owner() == QLatin1String("Single") || e->Owner().isEmpty())
            e->setOwner(owner);
        if (e->Deleted)
            continue;
        if (IsSharedDB) {
            if (e->ShareWithSpecific && !e->NameInShared(owner))
                continue;
            // Another user's category name is cleaned before anything keeps it.
            e->SharedLayerName = clsLayers::CleanLayerName(e->SharedLayerName);
            if (layers) {
                const int16_t n = layers->SeekLayerIndex(e->SharedLayerName);
                if (n != -1 && n != e->Layer())
                    e->setLayer(n);
            }
        }
        appendEvent(std::move(e));
    }
}

QByteArray clsDbXml::FileBytes() const
{
    QByteArray out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    out.reserve(qsizetype(AllEvents.Count()) * 1100 + 64);
    for (const auto& e : AllEvents) {
        if (e->Deleted)
            continue;
        appendEventXML(out, *e);
        out += "\r\n";
    }
    return out;
}

// Written in pieces of about a megabyte: a file of 100,000 events is never held whole.
template <typename Writer> void clsDbXml::writeEvents(Writer& writer) const
{
    QByteArray piece = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    piece.reserve(std::min(kPieceBytes, qsizetype(AllEvents.Count()) * 1100) + 64 * 1024);
    for (const auto& e : AllEvents) {
        if (e->Deleted)
            continue;
        appendEventXML(piece, *e);
        piece += "\r\n";
        if (piece.size() >= kPieceBytes) {
            writer.Write(piece);
            piece.resize(0);
        }
    }
    writer.Write(piece);
    writer.Commit();
}

bool clsDbXml::writeFile()
{
    if (writesSharedFolder()) {
        // Other users' ground: never through a link, never over a file of someone else.
        const auto entry = SharedFolderFile::Inspect(filename_);
        if (entry != SharedFolderFile::Entry::Missing && entry != SharedFolderFile::Entry::OwnFile) {
            reportRefusedSharedFile(filename_, entry);
            return false;
        }
        // Other users' programs read the file again whenever its date changes: the same events
        // are not written again. The user's shared events are few beside the local file.
        if (entry == SharedFolderFile::Entry::OwnFile && peerCache().OwnFileHolds(filename_, AllEvents))
            return true;
        const QByteArray bytes = FileBytes();
        QByteArray onDisk;
        if (entry != SharedFolderFile::Entry::OwnFile ||
            SharedFolderFile::ReadPeerFile(filename_, bytes.size(), onDisk) !=
                SharedFolderFile::ReadResult::Read ||
            onDisk != bytes) {
            SharedFolderFile::Writer writer(filename_);
            writer.Write(bytes);
            writer.Commit();
        }
        peerCache().RememberOwnFile(filename_, AllEvents);
        return true;
    }
    if (!Files().PrepareForWriting(filename_)) {
        Log().LogEvent(QStringLiteral("Output file readonly. Unable to write events."));
        return false;
    }
    WholeFileWriter writer(filename_);
    writeEvents(writer);
    return true;
}

bool clsDbXml::SaveDB()
{
    bool written = false;
    try {
        written = writeFile();
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "SaveDB", kModule, QStringLiteral(" writing ") + filename_);
        Log().LogEvent(QStringLiteral("Unable to write events to ") + filename_ + QStringLiteral(": ") +
                       e.Description() + QStringLiteral(" (") + QString::number(e.Number()) +
                       QLatin1Char(')'));
    }
    if (IsEventsDB)
        Trap("SaveDB", kModule, [&] { modZovSubs::CopyToShared(context_); });
    fileDate_ = Files().FileDate(filename_);
    return written;
}

bool clsDbXml::DatabaseChanged() const
{
    if (multiFile_) {
        for (size_t i = 0; i < fileList_.size(); ++i)
            if (Files().FileDate(fileList_[i]) != dateList_[i])
                return true;
        return false;
    }
    return Files().FileDate(filename_) != fileDate_;
}

void clsDbXml::LoadDBIfChanged(const QString& vDBName)
{
    if (DatabaseChanged())
        LoadDB(vDBName, false, false);
}

void clsDbXml::LoadMultiple(const QString& ListFile)
{
    Trap("LoadMultiple", kModule, [&] {
        fileList_.clear();
        dateList_.clear();
        multiFile_ = true;
        indexDirty_ = true;
        // Instead of emptying the store: the peers' events it holds (or kept aside) are taken
        // back file by file while their files stay as they were, and the rest dropped.
        peerCache().TakeBack(AllEvents);
        const QString owner = context_.Owner();
        const QString folder = Files().AddSlashIfMissing(context_.SharedFolder());
        // The user list lies in the shared folder too: read by the rules of a peer's file.
        const QString text = Cp1252::Decode(readPeerFile(ListFile));
        // Listed once: a load costs the names plus the files, however long the list.
        const SharedFolderFile::FolderIndex listing(context_.SharedFolder());
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        for (const QString& line : text.split(lineEnd)) {
            if (Text().TrimcTrim(line).isEmpty())
                continue;
            Log().LogEvent(QStringLiteral("Found shared database ") + line);
            if (!modZovSubs::IsSafeUserID(line)) {
                Log().LogEvent(QStringLiteral("Not loading - not a valid user ID: ") + line);
                continue;
            }
            if (Text().StringsEqual(line, owner)) {
                Log().LogEvent(QStringLiteral("Not loading - belongs to current user (") + owner +
                               QLatin1Char(')'));
                continue;
            }
            const QString name = QStringLiteral("Shared_") + line + QStringLiteral(".xml");
            const QString path = listing.Find(name);
            fileList_.push_back(path);
            if (listing.Contains(name)) {
                Log().LogEvent(QStringLiteral("Loading from ") + path);
                dateList_.push_back(Files().FileDate(path));
                load(path, true, true);
            } else {
                dateList_.push_back(OleDate());
                Log().LogEvent(path + QStringLiteral(" not found. Setting null refresh date."));
            }
        }
        Log().LogEvent(QStringLiteral("Setting Database filename to Shared_") + owner +
                       QStringLiteral(".xml"));
        filename_ = folder + QStringLiteral("Shared_") + owner + QStringLiteral(".xml");
    });
    peerCache().EndTakingBack(AllEvents);
}

// ---- IDs and records

void clsDbXml::appendEvent(EventPtr e)
{
    if (indexDirty_) {
        AllEvents.Add(std::move(e)); // a load: the index is built when first asked
        return;
    }
    const QString id = e->IDCode;
    AllEvents.Add(std::move(e));
    if (!index_.contains(id))
        index_.insert(id, long(AllEvents.Count()));
}

void clsDbXml::rebuildIndex()
{
    index_.clear();
    index_.reserve(AllEvents.Count());
    long pos = 0;
    for (const auto& e : AllEvents) {
        ++pos;
        if (!index_.contains(e->IDCode))
            index_.insert(e->IDCode, pos);
    }
    indexDirty_ = false;
}

long clsDbXml::FindIndex(const QString& IDCode)
{
    // The collection is public: a count that moved behind our back or a stale hit means a rebuild.
    if (indexDirty_ || index_.size() > AllEvents.Count())
        rebuildIndex();
    auto it = index_.constFind(IDCode);
    if (it != index_.constEnd() && (*it > AllEvents.Count() || AllEvents.Item(*it)->IDCode != IDCode)) {
        rebuildIndex();
        it = index_.constFind(IDCode);
    }
    return it == index_.constEnd() ? -1 : *it;
}

bool clsDbXml::HasID(const QString& IDCode)
{
    return FindIndex(IDCode) > 0;
}

namespace {
// An ID as six digits at least: "000042", "100000".
QString idText(long n)
{
    QString id(n >= 1000000 ? 7 : 6, QLatin1Char('0'));
    for (qsizetype i = id.size() - 1; i >= 0 && n > 0; --i, n /= 10)
        id[i] = QLatin1Char(char('0' + n % 10));
    return id;
}
} // namespace

QString clsDbXml::RandomIDCode()
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return idText(long(RoundHalfEven(unit(random_) * 100000.0)));
}

QString clsDbXml::NewUniqueID()
{
    for (int draw = 0; draw < 2000; ++draw) {
        const QString id = RandomIDCode();
        if (!HasID(id))
            return id;
    }
    // A nearly full store: take the first free number rather than drawing forever.
    for (long n = 0; n <= 100000; ++n) {
        const QString id = idText(n);
        if (!HasID(id))
            return id;
    }
    return {};
}

bool clsDbXml::StoreRecord(EventPtr cEvent, bool ForceNewId)
{
    if (!cEvent)
        return false;
    if (cEvent->IDCode.isEmpty() || ForceNewId) {
        const QString id = NewUniqueID();
        if (id.isEmpty()) {
            AddTrailEntry(RuntimeError(rterr::InvalidCall, QStringLiteral("No free event ID left")),
                          "StoreRecord", kModule);
            return false;
        }
        cEvent->IDCode = id;
    } else {
        const long at = FindIndex(cEvent->IDCode);
        if (at > 0) {
            AllEvents.Remove(at);
            indexDirty_ = true;
        }
    }
    appendEvent(std::move(cEvent));
    return true;
}

clsDbXml::EventPtr clsDbXml::ReadEvent(const QString& IDCode)
{
    EventPtr found;
    Trap("ReadEvent", kModule, [&] {
        const long at = FindIndex(IDCode);
        if (at > 0)
            found = AllEvents.Item(at);
    });
    return found;
}

void clsDbXml::DeleteRecord(const QString& IDCode)
{
    Trap("DeleteRecord", kModule, [&] {
        const long at = FindIndex(IDCode);
        if (at > 0)
            AllEvents.Item(at)->Deleted = true;
    });
    SaveDB();
}

void clsDbXml::WipeDiskFile()
{
    Files().EraseFile(filename_);
}

void clsDbXml::WipeRecordsByOwner(const QString& Owner)
{
    LoadDB(filename_, false, false);
    Trap("WipeRecordsByOwner", kModule, [&] {
        for (const auto& e : AllEvents)
            if (Text().StringsEqual(e->Owner(), Owner))
                e->Deleted = true;
    });
    SaveDB();
}

void clsDbXml::SetAllToSingleUser()
{
    Trap("SetAllToSingleUser", kModule, [&] {
        for (const auto& e : AllEvents)
            e->setOwner(QStringLiteral("Single"));
    });
    SaveDB();
}

void clsDbXml::WipeAllButThisOwner(const QString& Owner)
{
    if (Owner.isEmpty())
        return;
    Trap("WipeAllButThisOwner", kModule, [&] {
        for (const auto& e : AllEvents)
            if (!Text().StringsEqual(e->Owner(), Owner))
                e->Deleted = true;
    });
    SaveDB();
}

void clsDbXml::RenameOwner(const QString& OldOwner, const QString& NewOwner)
{
    Trap("RenameOwner", kModule, [&] {
        for (const auto& e : AllEvents)
            if (Text().StringsEqual(e->Owner(), OldOwner))
                e->setOwner(NewOwner);
    });
    SaveDB();
}
