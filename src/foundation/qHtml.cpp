/*
 * Turns markup text into plain text with a set of routines that scan their input and report their
 * result. The entity table is built on the first call and then shared. The known-tag table is read
 * by a linear search. Each scanner copies untouched spans in one piece and allocates output only
 * once something changes, so unchanged text costs no new string. BuiltIn gathers the public
 * routines into one Functions set, in field order.
 */
#include "qHtml.h"

#include <QHash>
#include <limits>

namespace {

// HTML 4 names of the Latin-1 characters 160 to 255, in code order.
constexpr const char* kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// The longest entity name the decoder knows ("plusmn", "frac14").
constexpr qsizetype kLongestName = 6;

const QHash<QString, char16_t>& entityTable()
{
    // A function-local static is initialised once, on the first call, and that initialisation is
    // thread-safe, so every caller shares one table.
    static const QHash<QString, char16_t> table = [] {
        QHash<QString, char16_t> t;
        // Fills the 96 Latin-1 names; the later "nbsp" insert replaces the entry for 160 here,
        // because QHash::insert overwrites an existing key.
        for (int code = 160; code <= 255; ++code)
            t.insert(QString::fromLatin1(kLatin1Names[code - 160]), char16_t(code));
        // CharToHtml writes every blank as "&nbsp;", so it must come back as a plain blank.
        t.insert(QStringLiteral("nbsp"), u' ');
        t.insert(QStringLiteral("amp"), u'&');
        t.insert(QStringLiteral("quot"), u'"');
        t.insert(QStringLiteral("lt"), u'<');
        t.insert(QStringLiteral("gt"), u'>');
        t.insert(QStringLiteral("ndash"), u'\u2013');
        t.insert(QStringLiteral("mdash"), u'\u2014');
        return t;
    }();
    return table;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// What a known tag becomes; an empty replacement drops the tag.
struct KnownTag
{
    const char* name;
    bool closing;
    const char* replacement;
};

constexpr KnownTag kKnownTags[] = {
    {"br", false, "\r\n"},    {"br", true, "\r\n"},     {"p", false, ""},         {"p", true, "\r\n\r\n"},
    {"h1", true, "\r\n\r\n"}, {"h2", true, "\r\n\r\n"}, {"h3", true, "\r\n\r\n"}, {"h4", true, "\r\n\r\n"},
    {"h5", true, "\r\n\r\n"}, {"h6", true, "\r\n\r\n"}, {"div", true, "\r\n"},    {"li", true, "\r\n"},
    {"tr", true, "\r\n"},     {"title", true, "\r\n"},  {"b", false, "[b]"},      {"b", true, "[/b]"},
    {"strong", false, "[b]"}, {"strong", true, "[/b]"}, {"i", false, "[i]"},      {"i", true, "[/i]"},
    {"em", false, "[i]"},     {"em", true, "[/i]"},     {"u", false, "[u]"},      {"u", true, "[/u]"},
};

const KnownTag* knownTag(QStringView name, bool closing)
{
    // Each name and closing pair appears at most once in kKnownTags, so the first match is the
    // only one; opening h1 to h6, div, li, tr and title are absent, so those tags are not
    // converted.
    for (const KnownTag& t : kKnownTags)
        if (t.closing == closing && name.compare(QLatin1StringView(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

namespace qHtml {

const char* Latin1EntityName(int code)
{
    // 160 maps to index 0 ("nbsp") and 255 to index 95; any code outside that range gives nullptr.
    return code >= 160 && code <= 255 ? kLatin1Names[code - 160] : nullptr;
}

void cStripHTML(QString& text)
{
    // The view reads text, which stays unchanged until the final move, so the view stays valid
    // throughout the scan.
    const QStringView s(text);
    const qsizetype n = s.size();
    QString out;
    qsizetype copied = 0, i = 0;
    while (true) {
        const qsizetype lt = s.indexOf(u'<', i);
        // A "<" as the last character cannot open a tag, so scanning stops and the rest is kept.
        if (lt < 0 || lt + 1 >= n)
            break;
        qsizetype resume = -1;
        // Comments are tested before the "!" tag case; an unclosed "<!--" leaves resume at -1, so
        // only that "<" is stepped past and later tags are still removed.
        if (s.sliced(lt).startsWith(u"<!--")) {
            const qsizetype end = s.indexOf(u"-->", lt + 4);
            if (end >= 0)
                resume = end + 3;
        } else {
            const char16_t next = s[lt + 1].unicode();
            if (isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?') {
                const qsizetype gt = s.indexOf(u'>', lt + 1);
                if (gt < 0)
                    break; // an unclosed tag, and everything after it, stays
                resume = gt + 1;
            }
        }
        if (resume < 0) {
            i = lt + 1;
            continue;
        }
        // out stays null until the first removal, so text without markup is returned untouched at
        // the isNull check below.
        if (out.isNull())
            out.reserve(n);
        // For example "a<b>c": the tag runs from 1 to 3, so "a" is copied, copied becomes 4, and
        // the tail "c" gives "ac".
        out.append(s.sliced(copied, lt - copied));
        copied = i = resume;
    }
    if (out.isNull())
        return;
    out.append(s.sliced(copied));
    text = std::move(out);
}

QString cHtmlToChar(QStringView text)
{
    const auto& table = entityTable();
    const qsizetype n = text.size();
    QString out;
    qsizetype copied = 0, i = 0;
    while (true) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            break;
        qsizetype j = amp + 1;
        // Takes at most kLongestName characters: "&plusmn;" stops with j at amp+7, on the ";"; a
        // longer name stops on a letter instead and fails the ";" test.
        while (j < n && j - amp <= kLongestName && isAsciiAlnum(text[j].unicode()))
            ++j;
        // Resuming right after the "&" lets "&&amp;" still decode its second entity.
        i = amp + 1;
        if (j >= n || text[j] != u';' || j == amp + 1)
            continue;
        const QStringView name = text.sliced(amp + 1, j - amp - 1);
        // fromRawData wraps the view's characters for the lookup without copying them.
        const auto it = table.constFind(QString::fromRawData(name.data(), name.size()));
        if (it == table.cend())
            continue;
        if (out.isNull())
            out.reserve(n);
        out.append(text.sliced(copied, amp - copied));
        out.append(QChar(it.value()));
        // Scanning resumes after the ";", so a decoded "&" never starts a new entity.
        copied = i = j + 1;
    }
    if (out.isNull())
        return text.toString();
    out.append(text.sliced(copied));
    return out;
}

void cRemoveChar(QString& text, char32_t ch)
{
    if (QChar::requiresSurrogates(ch)) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(ch)), QChar(QChar::lowSurrogate(ch))};
        const QStringView needle(pair, 2);
        // Testing first avoids touching the string when there is nothing to remove.
        if (text.contains(needle))
            text.remove(needle.toString());
    } else if (ch <= 0xFFFF && text.contains(QChar(char16_t(ch)))) {
        text.remove(QChar(char16_t(ch)));
    }
}

QString cRemoveExtraSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // A blank is only remembered; it is written when a later character of the same line arrives.
    // For example "  a  b \r\n c " gives "a b\r\nc", and a trailing blank is never flushed.
    bool pendingBlank = false;
    for (const QChar c : text) {
        if (c == u' ') {
            pendingBlank = true;
            continue;
        }
        // A blank is written only between two characters of the same line.
        if (pendingBlank && !isLineEnd(c) && !out.isEmpty() && !isLineEnd(out.back()))
            out.append(u' ');
        pendingBlank = false;
        out.append(c);
    }
    return out;
}

void cReplace(QString& text, QChar find, QChar put)
{
    // Skipping the replace when nothing would change leaves the string untouched.
    if (find != put && text.contains(find))
        text.replace(find, put);
}

QString cConvertKnownFormatting(QStringView text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0, i = 0;
    while (true) {
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0)
            break;
        i = lt + 1;
        qsizetype j = lt + 1;
        // Closing is decided before the name, so "</b>" and "<b>" pick different entries.
        const bool closing = j < n && text[j] == u'/';
        if (closing)
            ++j;
        const qsizetype nameStart = j;
        if (j >= n || !isAsciiLetter(text[j].unicode()))
            continue;
        while (j < n && isAsciiAlnum(text[j].unicode()))
            ++j;
        // The name must end at ">", "/" or white space, so "<bx>" is not read as "b", and "<br/>"
        // and "<B class=x>" still match.
        if (j >= n || !(text[j] == u'>' || text[j] == u'/' || text[j].isSpace()))
            continue;
        const qsizetype gt = text.indexOf(u'>', j);
        // An unclosed tag ends the conversion; the rest is copied as it stands.
        if (gt < 0)
            break;
        const KnownTag* tag = knownTag(text.sliced(nameStart, j - nameStart), closing);
        if (!tag)
            continue;
        out.append(text.sliced(copied, lt - copied));
        out.append(QLatin1StringView(tag->replacement));
        copied = i = gt + 1;
    }
    out.append(text.sliced(copied));
    return out;
}

qint32 cWordCount(QStringView text)
{
    // Counted in 64 bits and clamped, as text may hold more words than qint32 holds. For example "
    // ab c " gives 2.
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return qint32(std::min<qint64>(words, std::numeric_limits<qint32>::max()));
}

const Functions& BuiltIn()
{
    // Aggregate initialisation is positional, so this order must follow the fields of Functions.
    static const Functions functions{cStripHTML,         cHtmlToChar, cRemoveChar,
                                     cRemoveExtraSpaces, cReplace,    cConvertKnownFormatting,
                                     cWordCount};
    return functions;
}

} // namespace qHtml
