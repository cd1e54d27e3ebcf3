/*
 * Turns HTML into plain or lightly marked text, and reads and writes values held between tags.
 * Conversion to text runs a fixed chain (toText) of small steps that each edit a QString in place,
 * some done here and some by routines in library_, and most of them run inside Trap with the
 * module name. Every tag search goes through findNoCase, which folds ASCII case while it scans
 * rather than copying the text, with an SSE2 path where that is built. The Enclose methods write
 * values and the Extract methods read them back: strings as percent codes of code page 1252, dates
 * as zero-padded year-month-day, and booleans as -1 and 0.
 */
#include "cSharedHTML.h"

#include "runtime/Blanks.h"

#include "Trap.h"
#include "cSharedText.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"

#include <QDate>
#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kModule = "cHtml";

// Only A to Z change, by adding 0x20 (for example 'Q' 0x51 becomes 'q' 0x71); every other
// character, non-ASCII letters included, is returned unchanged.
template <typename Char> Char foldAscii(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? Char(c + ('a' - 'A')) : c;
}

// True for an empty view as well; findNoCase uses it to choose the ASCII fast path.
bool isAscii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Finds an ASCII pattern, already folded to lower case, in h. Candidates are the places where the
// pattern's first and last characters both match, tested eight at a time where SSE2 is there;
// only those are compared in full. An ASCII letter matches in either case, anything else exactly.
template <typename Char>
qsizetype findFoldedAscii(const Char* h, qsizetype n, const Char* pat, qsizetype m, qsizetype from)
{
    // Callers pass m >= 1 and from + m <= n. For m == 1 the first and last characters are the same
    // one and middleMatches tests nothing.
    const Char first = pat[0], last = pat[m - 1];
    // Tests only positions 1 to m-2, since the two ends have already matched at a candidate.
    const auto middleMatches = [&](qsizetype pos) {
        for (qsizetype j = 1; j + 1 < m; ++j)
            if (foldAscii(h[pos + j]) != pat[j])
                return false;
        return true;
    };
    qsizetype pos = from;
#if defined(__SSE2__)
    // One 16-byte register holds 16 one-byte characters or 8 UTF-16 code units.
    constexpr qsizetype lanes = 16 / sizeof(Char);
    const auto isLower = [](Char c) { return c >= Char('a') && c <= Char('z'); };
    // sizeof(Char) is fixed for each instantiation, so only one arm of the ternary is ever taken.
    const auto splat = [](int c) {
        return sizeof(Char) == 1 ? _mm_set1_epi8(char(c)) : _mm_set1_epi16(short(c));
    };
    const auto equal = [](__m128i a, __m128i b) {
        return sizeof(Char) == 1 ? _mm_cmpeq_epi8(a, b) : _mm_cmpeq_epi16(a, b);
    };
    // OR-ing 0x20 folds a capital letter to its small one; it is applied only where the pattern
    // character is a letter, so other characters still compare exactly.
    const __m128i wantFirst = splat(first), wantLast = splat(last);
    // The pattern is already folded, so it holds no capitals. For a small letter p, (c | 0x20) ==
    // p only when c is p or its capital. Example: 'T' 0x54 | 0x20 is 0x74 't'.
    const __m128i foldFirst = splat(isLower(first) ? 0x20 : 0);
    const __m128i foldLast = splat(isLower(last) ? 0x20 : 0);
    // Both loads must stay inside h. The second reads lanes characters from pos+m-1, so
    // pos+m-1+lanes <= n. Example: n=40, m=5, 8 lanes gives a last pos of 28.
    for (; pos + m - 1 + lanes <= n; pos += lanes) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos)), foldFirst);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + pos + m - 1)), foldLast);
        // movemask gives one bit per byte. A matching 16-bit lane therefore sets two adjacent
        // bits, and countr_zero divided by the character size gives the lane index.
        unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(equal(a, wantFirst), equal(b, wantLast))));
        while (bits) {
            const qsizetype at = pos + std::countr_zero(bits) / qsizetype(sizeof(Char));
            if (middleMatches(at))
                return at;
            // Clearing the lowest set bit sizeof(Char) times removes both bits of a 16-bit lane,
            // so the next candidate is the next character.
            for (size_t k = 0; k < sizeof(Char); ++k) // each character sets one bit per byte
                bits &= bits - 1;
        }
    }
#endif
    // Carries on from where the vector loop stopped, so no position is tested twice or skipped.
    // Without SSE2 it does the whole search.
    for (; pos + m <= n; ++pos)
        if (foldAscii(h[pos]) == first && foldAscii(h[pos + m - 1]) == last && middleMatches(pos))
            return pos;
    return -1;
}

// Finds needle in hay at or after `from`, without regard to case; -1 when absent, `from` for an
// empty needle. Tags are ASCII, so an ASCII needle is searched with ASCII folding that neither
// copies nor folds the text; any other needle goes to Qt's Unicode case folding.
qsizetype findNoCase(QStringView hay, QStringView needle, qsizetype from)
{
    const qsizetype n = hay.size(), m = needle.size();
    // A negative start is treated as 0.
    if (from < 0)
        from = 0;
    if (m == 0)
        return from <= n ? from : -1;
    // Also ensures that findFoldedAscii is only called with from + m <= n, which its loops rely
    // on.
    if (from + m > n)
        return -1;
    if (!isAscii(needle))
        return hay.indexOf(needle, from, Qt::CaseInsensitive);
    // The folded pattern is kept on the stack up to 64 characters; only the needle is copied,
    // never the text.
    QVarLengthArray<char16_t, 64> pat(m);
    for (qsizetype i = 0; i < m; ++i)
        pat[i] = foldAscii(needle[i].unicode());
    return findFoldedAscii(reinterpret_cast<const char16_t*>(hay.utf16()), n, pat.data(), m, from);
}

// The case-sensitive route gives an empty needle the same answer as findNoCase: `from` when it is
// within the text, else -1.
qsizetype find(QStringView hay, QStringView needle, qsizetype from, Qt::CaseSensitivity cs)
{
    if (cs == Qt::CaseInsensitive)
        return findNoCase(hay, needle, from);
    if (needle.isEmpty())
        return from <= hay.size() ? from : -1;
    return hay.indexOf(needle, from, Qt::CaseSensitive);
}

// Replaces every occurrence of `what` (left to right, never overlapping) in one pass. Returns
// false, leaving `out` alone, when there is none; an empty `what` is found nowhere.
bool replaceAll(QStringView s, QStringView what, QStringView with, Qt::CaseSensitivity cs, QString& out)
{
    // An empty pattern is reported as not found, so the loop below cannot stall at one position.
    if (what.isEmpty())
        return false;
    qsizetype at = find(s, what, 0, cs);
    if (at < 0)
        return false;
    QString built;
    // A longer replacement reserves room for 16 growths, to limit reallocation in the common case.
    built.reserve(s.size() + (with.size() > what.size() ? 16 * (with.size() - what.size()) : 0));
    qsizetype copied = 0;
    // Example: "aXbXc", "X" to "--". at=1 gives "a--" and copied=2; at=3 gives "a--b--" and
    // copied=4; the tail adds "c".
    while (at >= 0) {
        built.append(s.sliced(copied, at - copied));
        built.append(with);
        copied = at + what.size();
        at = find(s, what, copied, cs);
    }
    built.append(s.sliced(copied));
    // `out` is written only here, after the last read of s, so callers may pass the same QString
    // as s and out.
    out = std::move(built);
    return true;
}

// Only U+0020 counts, so tabs or line breaks make the text non-blank. Also true for an empty text;
// callers use it to leave such input untouched.
bool isBlankOnly(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' '; });
}

QStringView trimBlanks(QStringView s)
{
    return TrimBlanks(s);
}

void cutAtNul(QString& s)
{
    // Drops the first NUL and everything after it. It is applied to each result the library
    // routines return.
    const qsizetype nul = s.indexOf(QChar(u'\0'));
    if (nul >= 0)
        s.truncate(nul);
}

// The entity CharToHtml writes for a character, or nullptr when it stays as it is.
const char* entityFor(char16_t c)
{
    switch (c) {
    case u'&':
        return "amp";
    case u'"':
        return "quot";
    case u' ':
        return "nbsp";
    case u'<':
        return "lt";
    case u'>':
        return "gt";
    case u'\u2013':
        return "ndash";
    case u'\u2014':
        return "mdash";
    case u'\u00A2': // the cent sign and the sharp s have always been kept as they are
    case u'\u00DF':
        return nullptr;
    default:
        // Covers U+00A1 to U+00FF; the two characters above are let through, and U+00A0 falls
        // outside the range.
        return (c >= 161 && c <= 255) ? qHtml::Latin1EntityName(c) : nullptr;
    }
}

// -1 for any character that is not a hex digit, which percentCode uses to stop.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The value of a percent code's two characters as the run time reads "&H" and them: leading
// hex digits, with blanks, tabs and line feeds skipped; no digit gives 0.
int percentCode(QChar a, QChar b)
{
    // Example: '4','A' gives 4*16+10 = 74. Two digits give at most 255, so the result always fits
    // a byte.
    const int high = hexDigit(a), low = hexDigit(b);
    if (high >= 0 && low >= 0)
        return high * 16 + low; // the usual form
    // Fallback examples: ' ','A' skips the blank and gives 10; '4',' ' gives 4; 'G','1' stops at G
    // and gives 0.
    int v = 0;
    for (const QChar c : {a, b}) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        const int d = hexDigit(c);
        if (d < 0)
            break;
        v = v * 16 + d;
    }
    return v;
}

bool isKeptByPercentEncoding(char16_t c)
{
    // Letters and digits (ASCII only) and ":.,?" are written as they are; every other character,
    // space included, becomes a %XX code.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u':' ||
           c == u'.' || c == u',' || c == u'?';
}

// A byte code for ReplaceUsingC, converted as the run time converts a text to a byte.
int byteCode(QStringView text)
{
    const int16_t v = CInt(Value(text.toString()));
    // Text that converts to a number outside a byte's range raises Overflow instead of wrapping.
    if (v < 0 || v > 255)
        throw RuntimeError(rterr::Overflow);
    return v;
}

// Reads digits from s at i; returns how many were read, between minDigits and maxDigits.
int readDigits(QStringView s, qsizetype& i, int minDigits, int maxDigits, int& value)
{
    // Only ASCII digits count, because isDigit alone would also accept other scripts' digits. i
    // moves past every digit read, even when too few are found.
    int count = 0;
    value = 0;
    while (i < s.size() && count < maxDigits && s[i].isDigit() && s[i].unicode() < 0x80) {
        value = value * 10 + (s[i].unicode() - u'0');
        ++i;
        ++count;
    }
    return count >= minDigits ? count : -1;
}

// A time of day after a date: H:MM or H:MM:SS, optionally followed by AM or PM.
bool isTimeOfDay(QStringView s)
{
    qsizetype i = 0;
    int h = 0, m = 0, sec = 0;
    // Examples: "9:05 pm" passes; "13:00 PM" fails the 12-hour range; "24:00" fails; "9:5" fails
    // because minutes need two digits.
    if (readDigits(s, i, 1, 2, h) < 0 || i >= s.size() || s[i] != u':')
        return false;
    ++i;
    if (readDigits(s, i, 2, 2, m) < 0)
        return false;
    if (i < s.size() && s[i] == u':') {
        ++i;
        if (readDigits(s, i, 2, 2, sec) < 0)
            return false;
    }
    const QStringView rest = trimBlanks(s.sliced(i));
    const bool twelveHour =
        rest.compare(u"AM", Qt::CaseInsensitive) == 0 || rest.compare(u"PM", Qt::CaseInsensitive) == 0;
    if (!rest.isEmpty() && !twelveHour)
        return false;
    return (twelveHour ? h >= 1 && h <= 12 : h <= 23) && m <= 59 && sec <= 59;
}

// "YYYY-MM-DD" (month and day may have one digit), with nothing or a time of day after it.
QDate isoDate(QStringView s)
{
    qsizetype i = 0;
    int y = 0, m = 0, d = 0;
    // Exactly four year digits, then '-'; a fifth digit stops the read and then fails the '-'
    // test.
    if (readDigits(s, i, 4, 4, y) < 0 || i >= s.size() || s[i] != u'-')
        return {};
    ++i;
    if (readDigits(s, i, 1, 2, m) < 0 || i >= s.size() || s[i] != u'-')
        return {};
    ++i;
    if (readDigits(s, i, 1, 2, d) < 0)
        return {};
    // After the day there may be nothing, or a space that starts a valid time of day; a 'T' or any
    // other character rejects the text.
    if (i < s.size() && !(s[i] == u' ' && isTimeOfDay(trimBlanks(s.sliced(i)))))
        return {};
    const QDate date(y, m, d);
    // QDate rejects days a month lacks, such as day 31 of a 30-day month; the year must also pass
    // OleDate::IsValidYear.
    return date.isValid() && OleDate::IsValidYear(y) ? date : QDate();
}

QString enclose(QStringView start, QStringView value, QStringView end)
{
    QString out;
    out.reserve(start.size() + value.size() + end.size());
    out.append(start);
    out.append(value);
    out.append(end);
    return out;
}

} // namespace

cSharedHTML::cSharedHTML(const qHtml::Functions& library) : library_(library) {}

void cSharedHTML::StripHtml(QString& StringToAlter) const
{
    if (isBlankOnly(StringToAlter))
        return;
    // The steps work on a copy, and each writes `work` only when it finishes, so a step that
    // throws leaves `work` as it stood.
    QString work = StringToAlter;
    // Both '<' and '>' are needed before any tags are looked for; the NUL cut below applies either
    // way.
    if (work.contains(u'<') && work.contains(u'>')) {
        Trap("StripHtml", kModule, [&] {
            // After a cut the search goes on where the block began, which in the original text
            // is just after the block's "</style>".
            const QStringView s(work);
            QString kept;
            qsizetype copied = 0, from = 0;
            while (true) {
                // Example: "a<style>x</style>b": open=1, close=9, "a" is kept, copied=17, and the
                // tail adds "b", giving "ab". A "<style>" without a later "</style>" stays.
                const qsizetype open = findNoCase(s, u"<style>", from);
                if (open < 0)
                    break;
                const qsizetype close = findNoCase(s, u"</style>", open + 1);
                if (close < 0)
                    break;
                kept.append(s.sliced(copied, open - copied));
                // 8 is the length of "</style>".
                copied = from = close + 8;
            }
            // copied stays 0 when no block was cut, and the text is then left as it was.
            if (copied > 0) {
                kept.append(s.sliced(copied));
                work = std::move(kept);
            }
        });
        Trap("StripHtml", kModule, [&] {
            QString stripped = work;
            library_.cStripHTML(stripped);
            work = std::move(stripped);
        });
    }
    cutAtNul(work);
    StringToAlter = std::move(work);
}

void cSharedHTML::ReplaceWith(QString& WorkingString, QStringView LookFor, QStringView Replacement) const
{
    // The working string is both the source and the target, which replaceAll allows. Matching
    // ignores case; ReplaceWith_NC below is the case-sensitive form.
    Trap("ReplaceWith", kModule,
         [&] { replaceAll(WorkingString, LookFor, Replacement, Qt::CaseInsensitive, WorkingString); });
}

void cSharedHTML::ReplaceWith_NC(QString& WorkingString, QStringView LookFor, QStringView Replacement) const
{
    Trap("ReplaceWith_NC", kModule,
         [&] { replaceAll(WorkingString, LookFor, Replacement, Qt::CaseSensitive, WorkingString); });
}

void cSharedHTML::HtmlToChar(QString& StringToStrip) const
{
    if (isBlankOnly(StringToStrip))
        return;
    Trap("HtmlToChar", kModule, [&] { StringToStrip = library_.cHtmlToChar(StringToStrip); });
}

void cSharedHTML::CharToHtml(QString& StringToStrip) const
{
    if (isBlankOnly(StringToStrip))
        return;
    Trap("CharToHtml", kModule, [&] {
        const QStringView s(StringToStrip);
        QString out;
        qsizetype copied = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char* name = entityFor(s[i].unicode());
            if (!name)
                continue;
            // out stays null until the first entity is met, so text with none is left alone and
            // never copied. The reserve allows one character in four to grow.
            if (out.isNull())
                out.reserve(s.size() + s.size() / 4 + 8);
            // Example: "a<b" copies "a", writes "&lt;", sets copied to 2, and the tail adds "b".
            out.append(s.sliced(copied, i - copied));
            out.append(u'&');
            out.append(QLatin1StringView(name));
            out.append(u';');
            copied = i + 1;
        }
        if (out.isNull())
            return;
        out.append(s.sliced(copied));
        StringToStrip = std::move(out);
    });
}

void cSharedHTML::HTMLConstToChar(QString& StringToStrip) const
{
    if (isBlankOnly(StringToStrip))
        return;
    // Numeric entities that name typographic characters beyond the code page.
    struct Fixed
    {
        // The decimal digits exactly as they appear between "&#" and ";"; no leading zeros or "x"
        // form match a row.
        const char16_t* digits;
        const char16_t* text;
    };
    static constexpr Fixed kFixed[] = {
        {u"8230", u"..."}, {u"8220", u"\""},     {u"8221", u"\""},     {u"8216", u"'"},
        {u"8217", u"'"},   {u"8212", u"-"},      {u"8211", u"-"},      {u"8243", u"\""},
        {u"8242", u"'"},   {u"8364", u"\u20AC"}, {u"8226", u"\u2022"},
    };
    Trap("HTMLConstToChar", kModule, [&] {
        const QStringView s(StringToStrip);
        if (!s.contains(u'&'))
            return;
        const qsizetype n = s.size();
        QString out;
        out.reserve(n);
        qsizetype copied = 0, i = 0;
        while (true) {
            const qsizetype amp = s.indexOf(u'&', i);
            if (amp < 0)
                break;
            const QStringView at = s.sliced(amp);
            QStringView replacement;
            QChar code;
            qsizetype length = 0;
            // Sets both replacement and length on a match; length stays 0 when nothing is
            // recognised.
            const auto named = [&](QStringView entity, Qt::CaseSensitivity cs, QStringView text) {
                if (!at.startsWith(entity, cs))
                    return false;
                replacement = text;
                length = entity.size();
                return true;
            };
            // hellip and bull match in any case; prime and Prime differ only in case, so they are
            // matched exactly.
            const bool isNamed = named(u"&hellip;", Qt::CaseInsensitive, u"...") ||
                                 named(u"&bull;", Qt::CaseInsensitive, u"\u2022") ||
                                 named(u"&prime;", Qt::CaseSensitive, u"'") ||
                                 named(u"&Prime;", Qt::CaseSensitive, u"\"");
            if (!isNamed && at.startsWith(u"&#")) {
                // The search starts after "&#", so the digits may be empty; empty digits match no
                // row and go to Val.
                const qsizetype semi = s.indexOf(u';', amp + 2);
                if (semi < 0)
                    break; // a "&#" without a later ";" stays, with everything after it
                const QStringView digits = s.sliced(amp + 2, semi - amp - 2);
                // length is set even when no replacement is found, so the whole entity is removed
                // in that case.
                length = semi + 1 - amp;
                const auto fixed = std::find_if(std::begin(kFixed), std::end(kFixed), [&](const Fixed& f) {
                    return digits == QStringView(f.digits);
                });
                if (fixed != std::end(kFixed)) {
                    replacement = fixed->text;
                } else {
                    // Codes 1 to 254 of the code page; every other value is dropped.
                    const double v = Val(digits.toString());
                    if (v > 0 && v < 255) {
                        code = Cp1252::ToUnicode(static_cast<unsigned char>(RoundHalfEven(v)));
                        // code lives for the whole loop body, so this one-character view stays
                        // valid until it is appended.
                        replacement = QStringView(&code, 1);
                    }
                }
            }
            // An '&' that starts no known entity is left in place, and the scan resumes just after
            // it.
            if (length == 0) {
                i = amp + 1;
                continue;
            }
            out.append(s.sliced(copied, amp - copied));
            out.append(replacement);
            // The scan resumes after the entity, so the text put in is never read again; for
            // example "&#38;" gives "&", which is not decoded a second time.
            copied = i = amp + length;
        }
        // Nothing was replaced, so the string is left untouched.
        if (copied == 0)
            return;
        out.append(s.sliced(copied));
        StringToStrip = std::move(out);
    });
}

void cSharedHTML::MyReplaceNoCaps(QString& StringToAlter, QStringView LookFor, QStringView ReplaceWith) const
{
    // Passes MatchCase as true, so this replacement is case-sensitive.
    MyReplace(StringToAlter, LookFor, ReplaceWith, true);
}

void cSharedHTML::RemoveChar(QString& Sentence, QStringView CharToRemove) const
{
    if (CharToRemove.isEmpty())
        return;
    // Only the first character of CharToRemove is used; a surrogate pair at its start is joined
    // into one code point so that a character outside the BMP can be removed.
    char32_t ch = CharToRemove[0].unicode();
    if (CharToRemove.size() > 1 && CharToRemove[0].isHighSurrogate() && CharToRemove[1].isLowSurrogate())
        ch = QChar::surrogateToUcs4(CharToRemove[0], CharToRemove[1]);
    Trap("RemoveChar", kModule, [&] {
        QString work = Sentence;
        library_.cRemoveChar(work, ch);
        cutAtNul(work);
        Sentence = std::move(work);
    });
}

void cSharedHTML::CutOffNull(QString& StringToCut) const
{
    Trap("CutOffNull", kModule, [&] { cutAtNul(StringToCut); });
}

void cSharedHTML::MyReplace(QString& StringToAlter, QStringView LookFor, QStringView ReplaceWith,
                            bool MatchCase) const
{
    Trap("MyReplace", kModule, [&] {
        // MatchCase true gives an exact match; false folds case, with the ASCII path for an ASCII
        // pattern.
        replaceAll(StringToAlter, LookFor, ReplaceWith, MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive,
                   StringToAlter);
    });
}

void cSharedHTML::TrimHeadTags(QString& LoadedString) const
{
    // Removes everything up to and including the first "</head>" (7 characters), in any case; text
    // without it is unchanged.
    const qsizetype at = findNoCase(LoadedString, u"</head>", 0);
    if (at >= 0)
        LoadedString.remove(0, at + 7);
}

void cSharedHTML::ConvertToQVOLFormatting(QString& LoadedString) const
{
    if (isBlankOnly(LoadedString))
        return;
    // The replacement is written in small letters, so "[PB]" becomes "\r\n[pb]"; each marker ends
    // up at the start of a line.
    Trap("ConvertToQVOLFormatting", kModule,
         [&] { replaceAll(LoadedString, u"[pb]", u"\r\n[pb]", Qt::CaseInsensitive, LoadedString); });
    Trap("ConvertToQVOLFormatting", kModule, [&] {
        QString out = library_.cConvertKnownFormatting(LoadedString);
        cutAtNul(out);
        // Nothing but blanks means the routine produced nothing; the marked text stands.
        if (!trimBlanks(out).isEmpty())
            LoadedString = std::move(out);
    });
}

void cSharedHTML::ConvertBR(QString& LoadedString) const
{
    // Only the exact form "<br>", in any case, is matched; "<br/>" and "<br />" are not.
    MyReplace(LoadedString, u"<BR>", u"\r\n", false);
}

QString cSharedHTML::CleanWord(QStringView Word) const
{
    if (Word.isEmpty())
        return {};
    QString word = Word.toString();
    // These are removed before the replacements below, so "1." becomes "i".
    for (const char16_t* c : {u".", u":", u"^", u"'", u","})
        RemoveChar(word, c);
    MyReplace(word, u"@", u"a", false);
    MyReplace(word, u"1", u"i", false);
    // Must run before '(' and ')' are removed below, or "()" would vanish instead of becoming 'o'.
    // Example: "c()()l-1t." becomes "c()()l-1t", then "c()()l-it", then "cool-it", then "coolit".
    MyReplace(word, u"()", u"o", false);
    MyReplace(word, u"0", u"o", false);
    MyReplace(word, u"_", u" ", false);
    for (const char16_t* c : {u"-", u"~", u"(", u")", u"{", u"}"})
        RemoveChar(word, c);
    QString result;
    Trap("CleanWord", kModule, [&] { result = trimBlanks(word).toString(); });
    return result;
}

void cSharedHTML::RemoveExtraSpaces(QString& StringToClean) const
{
    Trap("RemoveExtraSpaces", kModule, [&] {
        QString out = library_.cRemoveExtraSpaces(StringToClean);
        cutAtNul(out);
        StringToClean = std::move(out);
    });
}

QString cSharedHTML::ByteArrayToString(const QByteArray& ByteArray) const
{
    QString result;
    Trap("ByteArrayToString", kModule, [&] {
        // Bytes from the first NUL on are ignored; the rest is decoded as code page 1252 and
        // trimmed of blanks.
        const qsizetype nul = ByteArray.indexOf('\0');
        const QString text = Cp1252::Decode(ByteArray.constData(), nul < 0 ? ByteArray.size() : nul);
        result = trimBlanks(text).toString();
    });
    return result;
}

qsizetype cSharedHTML::cInstr(QStringView SearchIn, QStringView LookFor) const
{
    // The result is 1-based: 0 for an empty text or a pattern not found (-1 + 1). Example: "abc",
    // "B" gives 2; an empty pattern in a non-empty text gives 1.
    if (SearchIn.isEmpty())
        return 0;
    return findNoCase(SearchIn, LookFor, 0) + 1;
}

// The two plain-text pipelines differ only in keeping bold, italic and underline marks.
void cSharedHTML::toText(QString& StringToConvert, bool keepFormatting) const
{
    if (isBlankOnly(StringToConvert))
        return;
    // The order matters: the head goes first so its contents never reach the text, and <br>
    // becomes a line break before StripHtml removes the remaining tags.
    TrimHeadTags(StringToConvert);
    ConvertBR(StringToConvert);
    HtmlToChar(StringToConvert);
    HTMLConstToChar(StringToConvert);
    if (keepFormatting)
        ConvertToQVOLFormatting(StringToConvert);
    StripHtml(StringToConvert);
    // Each pass is single and never overlapping, so "\r\r\r" becomes "\r\n\r".
    MyReplaceNoCaps(StringToConvert, u"\r\r", u"\r\n");
    MyReplaceNoCaps(StringToConvert, u"\n\n", u"\r\n");
}

void cSharedHTML::HtmlToQVOLText(QString& StringToConvert) const
{
    toText(StringToConvert, true);
}

void cSharedHTML::HtmlToPlainText(QString& StringToConvert) const
{
    toText(StringToConvert, false);
}

QString cSharedHTML::ReplaceUsingC(QStringView MainString, QStringView LookFor, QStringView ReplaceWith) const
{
    if (MainString.isEmpty())
        return {};
    QString text = MainString.toString();
    // Texts of different lengths are replaced as text, ignoring case. Equal lengths are read as
    // numbers naming single code-page characters: "65" and "97" replace 'A' with 'a'.
    if (LookFor.size() != ReplaceWith.size()) {
        MyReplace(text, LookFor, ReplaceWith, false);
    } else {
        const int find = byteCode(LookFor);
        const int put = byteCode(ReplaceWith);
        library_.cReplace(text, Cp1252::ToUnicode(uchar(find)), Cp1252::ToUnicode(uchar(put)));
    }
    return Text().cTrim(text);
}

void cSharedHTML::ExtractXMLArray(QStringView XMLData, QStringView XMLOpenTag, QStringView XMLCloseTag,
                                  QStringView ElementCloseTag, QStringList& DataArray) const
{
    // The block keeps its tags. DataArray is cleared first, so a missing block gives an empty
    // list.
    const QString block = ExtractWithTags(XMLData, XMLOpenTag, XMLCloseTag);
    DataArray.clear();
    if (block.isEmpty())
        return;
    if (ElementCloseTag.isEmpty()) {
        DataArray.append(block);
        return;
    }
    const QStringView s(block);
    qsizetype from = 0;
    // Each piece ends just before a closing tag, in any case. Example: "<L><i>a</i><i>b</i></L>"
    // split at "</i>" gives "<L><i>a", "<i>b" and then the tail "</L>".
    for (qsizetype at; (at = findNoCase(s, ElementCloseTag, from)) >= 0; from = at + ElementCloseTag.size())
        DataArray.append(s.sliced(from, at - from).toString());
    DataArray.append(s.sliced(from).toString());
}

qsizetype cSharedHTML::FindTag(QByteArrayView bytes, QByteArrayView tag, qsizetype from) const
{
    const qsizetype n = bytes.size(), m = tag.size();
    from = std::max<qsizetype>(from, 0);
    if (m == 0)
        return from <= n ? from : -1;
    if (from + m > n)
        return -1;
    // Every byte is folded ASCII-only, so bytes of 0x80 and above must match exactly; there is no
    // Unicode fallback here.
    QVarLengthArray<char, 64> pat(m);
    for (qsizetype i = 0; i < m; ++i)
        pat[i] = foldAscii(tag[i]);
    return findFoldedAscii(bytes.data(), n, pat.data(), m, from);
}

QString cSharedHTML::ExtractBetweenTags(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    return ExtractCore(strData, StartTag, EndTag, false);
}

double cSharedHTML::ExtractFloat(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    // Missing tags give an empty text, and Val reads whatever number that text holds.
    return Val(ExtractBetweenTags(strData, StartTag, EndTag));
}

int32_t cSharedHTML::ExtractInt(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    const double v = RoundHalfEven(Val(ExtractBetweenTags(strData, StartTag, EndTag)));
    // Written as a negation so that a NaN, which fails both comparisons, also raises Overflow.
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()))
        throw RuntimeError(rterr::Overflow);
    return int32_t(v);
}

bool cSharedHTML::ExtractBool(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    // Only exactly "-1", as EncloseBool writes it, is true; "1", "true" or " -1" are false.
    return ExtractBetweenTags(strData, StartTag, EndTag) == u"-1";
}

OleDate cSharedHTML::ExtractDate(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    const QString value = ExtractBetweenTags(strData, StartTag, EndTag);
    const QStringView text = trimBlanks(value);
    if (text.isEmpty())
        return OleDate();
    // The fixed ISO form is tried first, and the system locale's short date form only when that
    // fails; a blank value or a year OleDate rejects gives a default OleDate.
    QDate date = isoDate(text);
    if (!date.isValid())
        date = QLocale::system().toDate(text.toString(), QLocale::ShortFormat);
    if (!date.isValid() || !OleDate::IsValidYear(date.year()))
        return OleDate();
    return OleDate::FromQDate(date);
}

QString cSharedHTML::ExtractString(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    // Decodes the percent codes that EncloseString's HtmlEncode wrote.
    return HtmlDecode(ExtractBetweenTags(strData, StartTag, EndTag));
}

QString cSharedHTML::ExtractWithTags(QStringView strData, QStringView StartTag, QStringView EndTag) const
{
    return ExtractCore(strData, StartTag, EndTag, true);
}

QString cSharedHTML::EncloseInt(int32_t nNumber, QStringView StartTag, QStringView EndTag) const
{
    // QString::number ignores the locale, so there are no group separators.
    return enclose(StartTag, QString::number(nNumber), EndTag);
}

QString cSharedHTML::EncloseFloat(double nNumber, QStringView StartTag, QStringView EndTag) const
{
    // Written with "." directly, so that a decimal comma never reaches the file and commas in
    // the tags stay as they are.
    return enclose(StartTag, NumberText(nNumber, false, QLatin1Char('.')), EndTag);
}

QString cSharedHTML::EncloseString(QStringView sText, QStringView StartTag, QStringView EndTag) const
{
    return enclose(StartTag, HtmlEncode(sText), EndTag);
}

QString cSharedHTML::EncloseDate(OleDate dDate, QStringView StartTag, QStringView EndTag) const
{
    // The time of day is dropped, and the zero-padded year-month-day is a form isoDate reads back.
    const QDate d = dDate.DateOnly().ToQDate();
    return enclose(StartTag, QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()), EndTag);
}

QString cSharedHTML::EncloseBool(bool bBool, QStringView StartTag, QStringView EndTag) const
{
    // -1 and 0, the forms ExtractBool reads.
    return enclose(StartTag, bBool ? u"-1" : u"0", EndTag);
}

QString cSharedHTML::HtmlEncode(QStringView StringToEncode) const
{
    // Each UTF-16 unit gives at most three bytes ("%XX"), and a surrogate pair gives three for
    // two, so 3 * size is always enough. The output is ASCII, so Latin-1 decoding keeps it as
    // written.
    QByteArray out(StringToEncode.size() * 3, Qt::Uninitialized);
    out.truncate(HtmlEncodeInto(StringToEncode, out.data()));
    return QString::fromLatin1(out);
}

// out must have room for 3 * size bytes. Example: "a b" gives "a%20b"; a character missing from
// the code page gives "%3F".
qsizetype cSharedHTML::HtmlEncodeInto(QStringView StringToEncode, char* out) const
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QStringView s = StringToEncode;
    const qsizetype n = s.size();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (isKeptByPercentEncoding(c)) {
            out[written++] = char(c);
            continue;
        }
        int code;
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            code = '?'; // one character outside the code page, stored in two code units
            ++i;
        } else {
            code = Cp1252::FromUnicode(c);
            if (code < 0)
                code = '?';
        }
        out[written++] = '%';
        out[written++] = kHex[code >> 4];
        out[written++] = kHex[code & 15];
    }
    return written;
}

QString cSharedHTML::HtmlDecode(const QString& StringToDecode) const
{
    const QStringView s(StringToDecode);
    // Text without '%' is returned as it is, with no copy.
    if (!s.contains(u'%'))
        return StringToDecode;
    const qsizetype n = s.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0, i = 0;
    // A "%" among the last two characters has no code after it and is copied as it stands.
    while ((i = s.indexOf(u'%', i)) >= 0 && i < n - 2) {
        // Example: "%41%4" gives 'A', copied=3; the next '%' is at 3, which is not below n-2 = 3,
        // so "%4" is copied as it stands.
        out.append(s.sliced(copied, i - copied));
        out.append(Cp1252::ToUnicode(uchar(percentCode(s[i + 1], s[i + 2]))));
        copied = i = i + 3;
    }
    out.append(s.sliced(copied));
    return out;
}

QString cSharedHTML::HtmlDecodeBytes(QByteArrayView cp1252) const
{
    // Each byte yields at most one unit (three for "%41" yield one), so a buffer the size of the
    // input is enough; it is then cut to the count written.
    QString out(cp1252.size(), Qt::Uninitialized);
    out.resize(HtmlDecodeBytesInto(cp1252, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

qsizetype cSharedHTML::HtmlDecodeBytesInto(QByteArrayView cp1252, char16_t* out) const
{
    return HtmlDecodeBytesInto(cp1252, out, out + cp1252.size());
}

qsizetype cSharedHTML::HtmlDecodeBytesInto(QByteArrayView cp1252, char16_t* out, const char16_t* outEnd) const
{
    // Percent codes are ASCII, so reading them from the bytes reads them as from the text.
    return Cp1252::DecodePercentEncoded(cp1252.data(), cp1252.size(), out, outEnd, [](char a, char b) {
        return percentCode(QChar(uchar(a)), QChar(uchar(b)));
    });
}

int32_t cSharedHTML::CalcWordCount(QStringView TextString) const
{
    // An empty text gives 0 without calling the library.
    if (TextString.isEmpty())
        return 0;
    return library_.cWordCount(TextString);
}

QString cSharedHTML::ReplaceBetweenTags(QStringView TextString, QStringView OpenTag, QStringView CloseTag,
                                        QStringView ReplaceBetweenWith) const
{
    // With either tag empty the text is returned unchanged.
    if (OpenTag.isEmpty() || CloseTag.isEmpty())
        return TextString.toString();
    QString out;
    qsizetype copied = 0, from = 0;
    while (true) {
        // The tags are kept and only what lies between them is replaced. Example:
        // "<b>x</b><b>y</b>" with "Z" gives "<b>Z</b><b>Z</b>".
        const qsizetype open = findNoCase(TextString, OpenTag, from);
        if (open < 0)
            break;
        const qsizetype close = findNoCase(TextString, CloseTag, open);
        if (close < 0)
            break;
        const qsizetype valueStart = open + OpenTag.size();
        // A closing tag that overlaps the opening tag is copied again, as a plain splice would.
        out.append(TextString.sliced(copied, valueStart - copied));
        out.append(ReplaceBetweenWith);
        copied = close;
        // Taking open+1 as the minimum keeps the loop moving when the closing tag is found at the
        // opening tag's own position.
        from = std::max(close, open + 1);
    }
    out.append(TextString.sliced(copied));
    return out;
}

void cSharedHTML::Initialise()
{
    // The flag is set before the trial, so the trial runs once even if it fails.
    if (initialised_)
        return;
    initialised_ = true;
    // The routines are compiled in, so this trial can only fail for want of memory.
    QString sample = QStringLiteral("Sample text");
    MyReplace(sample, u"SAMPLE", u"Trial", false);
}

QString cSharedHTML::ExtractCore(QStringView strData, QStringView StartTag, QStringView EndTag,
                                 bool WithTags) const
{
    // An empty StartTag is found at 0, so the piece then starts at the beginning of the text.
    const qsizetype p1 = findNoCase(strData, StartTag, 0);
    if (p1 < 0)
        return {};
    // The closing tag is searched from the start tag's position, not from its end. A missing
    // closing tag makes the piece run to the end of the text.
    const qsizetype p2 = findNoCase(strData, EndTag, p1);
    if (WithTags)
        return (p2 < 0 ? strData.sliced(p1) : strData.sliced(p1, p2 + EndTag.size() - p1)).toString();
    // Example: "<a>5</a>" gives the piece "<a>5" here, and "5" below; with tags, the result is
    // "<a>5</a>".
    const QStringView piece = p2 < 0 ? strData.sliced(p1) : strData.sliced(p1, p2 - p1);

    if (StartTag.isEmpty())
        return piece.toString();
    // The piece begins with the opening tag and holds no closing tag (the search from p1 found
    // none before p2). A well-formed element has no further opening tag, so its value is the
    // rest; otherwise removing those tags can join text into a closing tag that must go too.
    if (findNoCase(piece, StartTag, StartTag.size()) < 0)
        return piece.sliced(StartTag.size()).toString();
    // Example: "<a>1</<a>a>" holds no "</a>" at first. Removing "<a>" leaves "1</a>", and removing
    // "</a>" then leaves "1".
    QString withoutStart;
    replaceAll(piece, StartTag, {}, Qt::CaseInsensitive, withoutStart);
    QString withoutEnd;
    if (replaceAll(withoutStart, EndTag, {}, Qt::CaseInsensitive, withoutEnd))
        return withoutEnd;
    return withoutStart;
}

cSharedHTML& Html()
{
    // One instance for the program, made on the first call.
    static cSharedHTML instance;
    return instance;
}
