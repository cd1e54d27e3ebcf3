/*
 * Writes events in the event file's text form. AppendEvent puts each field of a clsEvent between
 * fixed tags in one set order, inside an EVENT element wrapped in a root element of its own.
 * DateText and DateTimeText give the date forms alone. A ByteWriter appends into the caller's
 * QByteArray after its current bytes, growing the array ahead of the writing and cutting off the
 * unfilled tail when the writer is destroyed. Tag texts are built once and shared by every call.
 */
#include "EventFileWriter.h"

#include "EventFileFields.h"
#include "clsEvent.h"
#include "foundation/cSharedHTML.h"
#include "runtime/Cp1252.h"

#include <algorithm>
#include <cstring>

namespace EventFile {
namespace {

// Appends to a byte buffer with plain copies; the file of 100,000 events is built this way.
class ByteWriter
{
public:
    // len_ counts the bytes written so far. While writing, out_ may be longer than that, and the
    // extra is room not yet filled, which the destructor cuts off.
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
        // One byte per UTF-16 unit is always enough, since each unit writes at most one byte.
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
    // Text in its percent-encoded form.
    void encoded(const QString& t) { len_ += Html().HtmlEncodeInto(t, room(t.size() * 3)); }
    void number(qint64 v)
    {
        char buf[24];
        int n = 0;
        const bool negative = v < 0;
        // Adding one after negating v + 1 keeps the smallest qint64 from overflowing. For example,
        // -5 gives -(-4) + 1 = 5.
        quint64 u = negative ? quint64(-(v + 1)) + 1 : quint64(v);
        // The loop makes the digits lowest first and they are copied back reversed. The do-loop
        // still writes "0" for zero.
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
    // Fills exactly `width` places with leading zeros, so 7 at width 2 gives "07". Digits beyond
    // the width are dropped.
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
        // Subtracting first makes the division round down for days before the era's start.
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
        // The minute of the day gives hours and minutes, so 605 writes "10:05". Seconds are never
        // written.
        const int minute = d.MinuteOfDay();
        put(' ');
        digits(minute / 60, 2);
        put(':');
        digits(minute % 60, 2);
    }

private:
    // Gives where the next bytes go but does not advance. Callers add what they actually wrote.
    // The pointer is stale after any later call that grows the array.
    char* room(qsizetype n)
    {
        if (len_ + n > out_.size()) {
            // Within what the caller reserved the buffer only lengthens; beyond it, it grows by
            // half, not to twice a size that may already be a hundred megabytes.
            const qsizetype needed = len_ + n;
            // When the capacity already suffices, the resize needs no new allocation.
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
            // The line break and two tabs put each field on its own indented line.
            open[f] = QByteArray("\r\n\t\t<") + kTags[f] + '>';
            close[f] = QByteArray("</") + kTags[f] + '>';
        }
    }
};

const TagTexts& tagTexts()
{
    // A function-local static is built on first use, and that initialization is thread-safe.
    static const TagTexts texts;
    return texts;
}
} // namespace

QByteArray DateText(OleDate d)
{
    QByteArray out;
    ByteWriter(out).date(d);
    return out;
}

QByteArray DateTimeText(OleDate d)
{
    QByteArray out;
    ByteWriter(out).dateTime(d);
    return out;
}

void AppendEvent(QByteArray& out, const clsEvent& e)
{
    AppendEvent(out, e, e.SharedLayerName());
}

// Lets the caller write a shared layer name other than the one the event holds.
void AppendEvent(QByteArray& out, const clsEvent& e, const QString& sharedLayerName)
{
    const TagTexts& tags = tagTexts();
    ByteWriter w(out);
    auto begin = [&](int f) { w.put(tags.open[f].constData(), tags.open[f].size()); };
    auto end = [&](int f) { w.put(tags.close[f].constData(), tags.close[f].size()); };
    auto text = [&](int f, const QString& v) {
        begin(f);
        w.text(v);
        end(f);
    };
    auto encoded = [&](int f, const QString& v) {
        begin(f);
        w.encoded(v);
        end(f);
    };
    auto number = [&](int f, qint64 v) {
        begin(f);
        w.number(v);
        end(f);
    };
    auto flag = [&](int f, bool v) {
        begin(f);
        // True is written as "-1" and false as "0".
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

    // The reader's fast path expects every field in this order and each tag in this case. Pieces
    // in any other form go to its general reading.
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
    encoded(fDesc, e.Desc());
    date(fDueDate, e.DueDate());
    dateTime(fDueTime, e.DueTime());
    number(fLayer, e.Layer());
    text(fSharedLayerName, sharedLayerName);
    text(fEmail, e.Email());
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
    text(fFilename, e.Filename());
    text(fWavFile, e.WavFile());
    flag(fPlayWav, e.PlayWav);
    flag(fShareWithSpecific, e.ShareWithSpecific);
    encoded(fShareNames, e.ShareNames());
    w.put("\r\n\t</EVENT>\r\n</Zov2>");
}
} // namespace EventFile
