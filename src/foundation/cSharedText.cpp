/*
 * String helpers in the run time's manner: case changes and quoting, trimming at a NUL and at
 * blanks, and case-insensitive searches. Positions count from 1, and 0 means not found. It also
 * compares texts after lower-casing and cleans up line breaks, punctuation and spaces in place.
 * Most trimming cuts QStringView slices of the argument and writes them back through keepSlice.
 * form_ decides whether StringsEqual cuts at a NUL first. Text() gives one shared instance.
 */
#include "cSharedText.h"

#include "runtime/Blanks.h"

#include "Trap.h"
#include "runtime/RuntimeError.h"

#include <algorithm>

namespace {

constexpr QChar Nul(u'\0');
constexpr QChar Blank(u' ');
constexpr QChar DblQuote(u'"');

QStringView cutAtNul(QStringView s)
{
    const qsizetype nul = s.indexOf(Nul);
    return nul < 0 ? s : s.first(nul);
}

QStringView chopTrailingBlanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == Blank)
        --n;
    return s.first(n);
}

QStringView trimBlanks(QStringView s)
{
    return TrimBlanks(s);
}

// Replaces the text by a slice of itself; a slice that is the whole text costs nothing.
void keepSlice(QString& s, QStringView slice)
{
    // The slice must be a view into s, so equal size means nothing was cut away.
    if (slice.size() == s.size())
        return;
    // toString copies before the assignment, which matters because the slice points into the
    // buffer being replaced.
    s = slice.toString();
}

// Compares two texts as the run time does after lower-casing both. Texts of ASCII letters,
// the common case for IDs, are compared without building the lower-cased copies.
int compareLowered(QStringView a, QStringView b)
{
    // "abc" against "ABD" compares 'c' with 'd' and gives -1. "ab" against "abc" runs out of
    // characters and gives -1 by length.
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            break;
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i == n)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // From the first non-ASCII unit onward, both remainders are lowered and compared by code unit.
    const int c = QString::compare(a.sliced(i).toString().toLower(), b.sliced(i).toString().toLower(),
                                   Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Upper-cases the character at i in place, keeping the length; a surrogate pair is
// treated as the one character it encodes.
void upperAt(QString& s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        const char32_t u = QChar::toUpper(QChar::surrogateToUcs4(c, s.at(i + 1)));
        // When the upper case fits in one unit, writing it would shorten the text, so the pair is
        // left unchanged.
        if (QChar::requiresSurrogates(u)) {
            s[i] = QChar(QChar::highSurrogate(u));
            s[i + 1] = QChar(QChar::lowSurrogate(u));
        }
        return;
    }
    s[i] = c.toUpper();
}

qsizetype firstCharLength(const QString& s)
{
    return s.size() >= 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate() ? 2 : 1;
}

bool isEndCrap(QChar c)
{
    return c == u'\r' || c == u'\n' || c == Blank || c == u'-';
}

bool isAsciiAlnumOrBlank(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ';
}

// With NChar 3, upper case turns "hello" into "HELlo", while NChar 0 or 10 changes all of it.
// strSrc is changed in place as well as returned.
QString changeCase(QString& strSrc, qsizetype NChar, bool upper)
{
    // Past the end of the text, or below 0, the count means the whole text.
    const qsizetype n = (NChar <= 0 || NChar >= strSrc.size()) ? strSrc.size() : NChar;
    if (n == strSrc.size()) {
        strSrc = upper ? std::move(strSrc).toUpper() : std::move(strSrc).toLower();
    } else {
        QString changed = upper ? strSrc.first(n).toUpper() : strSrc.first(n).toLower();
        changed.append(QStringView(strSrc).sliced(n));
        strSrc = std::move(changed);
    }
    return strSrc;
}

} // namespace

QString cSharedText::JoinStrings(const QString& str1, const QString& str2) const
{
    return str1 + str2;
}

QString cSharedText::ToUpper(QString& strSrc, qsizetype NChar) const
{
    return changeCase(strSrc, NChar, true);
}

QString cSharedText::ToLower(QString& strSrc, qsizetype NChar) const
{
    return changeCase(strSrc, NChar, false);
}

void cSharedText::CopyString(const QString& strSrc, QString& strDest, qsizetype NChar) const
{
    if (NChar < 0)
        throw RuntimeError(rterr::InvalidCall);
    if (NChar == 0) {
        strDest = strSrc;
        return;
    }
    // The shape of a fixed buffer filled by a C-style copy: the text, then NUL padding.
    QString dest = strSrc.left(NChar - 1);
    dest.resize(NChar, Nul);
    strDest = std::move(dest);
}

QString cSharedText::AddQuotes(const QString& BareString) const
{
    return DblQuote + BareString + DblQuote;
}

QString cSharedText::AddDblQuotes(const QString& BareString) const
{
    return AddQuotes(BareString);
}

QString cSharedText::AddDoubleQuotes(const QString& BareString) const
{
    return AddQuotes(BareString);
}

QString cSharedText::RemoveQuotes(const QString& StringWithQuotes) const
{
    // Every double quote goes, including those inside the text. StripDblQuotes takes at most one
    // from each end.
    return QString(StringWithQuotes).remove(DblQuote);
}

QString cSharedText::AddSingleQuotes(const QString& BareString) const
{
    return QLatin1Char('\'') + BareString + QLatin1Char('\'');
}

bool cSharedText::StringsEqual(const QString& First, const QString& Second) const
{
    // The converter form keeps what follows a NUL, so "abc", NUL, "x" equals "ABC" only in the
    // current form.
    if (form_ == Form::Converter)
        return StringsMatch(trimBlanks(First), trimBlanks(Second), false);
    return StringsMatch(trimBlanks(cutAtNul(First)), trimBlanks(cutAtNul(Second)), false);
}

bool cSharedText::StringLower(const QString& First, const QString& Second) const
{
    return compareLowered(trimBlanks(First), trimBlanks(Second)) < 0;
}

bool cSharedText::StringContains(const QString& Parent, const QString& Child) const
{
    // An empty parent contains nothing, not even an empty child. An empty child is found in any
    // other parent.
    if (Parent.isEmpty())
        return false;
    return Child.isEmpty() || Parent.contains(Child, Qt::CaseInsensitive);
}

qsizetype cSharedText::MyInstr(const QString& Parent, const QString& Child) const
{
    return SubstringLocation(Parent, Child, 1);
}

qsizetype cSharedText::SubstringLocation(const QString& Parent, const QString& Child,
                                         qsizetype StartPos) const
{
    // Position 0 counts as 1. Searching "Hello" for "L" from 1 gives 3, and from 4 gives 4. A miss
    // turns indexOf's -1 into 0.
    if (StartPos < 0)
        throw RuntimeError(rterr::InvalidCall);
    if (Parent.isEmpty())
        return 0;
    const qsizetype from = std::max<qsizetype>(StartPos, 1) - 1;
    // from may equal the size, where only an empty child matches, giving size + 1.
    if (from > Parent.size())
        return 0;
    return Parent.indexOf(Child, from, Qt::CaseInsensitive) + 1;
}

qsizetype cSharedText::SubstringLocationRev(const QString& Parent, const QString& Child,
                                            qsizetype StartPos) const
{
    if (Parent.isEmpty())
        return 0;
    // The limit is the last position a match may end on. For "abcabc", "bc" and 4, the limit is 4,
    // lastStart is 2 and the result is 2. A start below 1 or past the end means the whole text.
    const qsizetype limit = (StartPos < 1 || StartPos > Parent.size()) ? Parent.size() : StartPos;
    if (Child.isEmpty())
        return limit;
    const qsizetype lastStart = limit - Child.size();
    if (lastStart < 0)
        return 0;
    return Parent.lastIndexOf(Child, lastStart, Qt::CaseInsensitive) + 1;
}

bool cSharedText::StringHigher(const QString& First, const QString& Second) const
{
    return compareLowered(trimBlanks(First), trimBlanks(Second)) > 0;
}

QString cSharedText::SentenceCase(const QString& TextString) const
{
    QString result;
    Trap("SentenceCase", "cText", [&] {
        if (TextString.size() <= 1) {
            result = TextString.toUpper();
            return;
        }
        const qsizetype first = firstCharLength(TextString);
        result = TextString.first(first).toUpper() + TextString.sliced(first).toLower();
        // "hello wORLD-foo" becomes "Hello World-Foo". A separator at the very end has nothing
        // after it and ends the search.
        for (const QChar separator : {Blank, QChar(u'-')}) {
            for (qsizetype i = result.indexOf(separator); i >= 0 && i + 1 < result.size();
                 i = result.indexOf(separator, i + 1))
                upperAt(result, i + 1);
        }
    });
    return result;
}

QString cSharedText::FirstLetterUpperCase(const QString& TextString) const
{
    if (TextString.size() <= 1)
        return TextString.toUpper();
    const qsizetype first = firstCharLength(TextString);
    return TextString.first(first).toUpper() + TextString.sliced(first).toLower();
}

void cSharedText::EatCrapFromEnd(QString& Content) const
{
    Trap("EatCrapFromEnd", "cText", [&] {
        QStringView kept(Content);
        // Each pass drops one CR, LF, blank or hyphen, so "abc -" followed by CR LF ends as "abc".
        while (!kept.isEmpty() && isEndCrap(kept.back()))
            kept = chopTrailingBlanks(kept.chopped(1));
        keepSlice(Content, kept);
    });
}

void cSharedText::EatCrapFromStart(QString& Content) const
{
    Trap("EatCrapFromStart", "cText", [&] {
        qsizetype n = 0;
        while (n < Content.size() && isEndCrap(Content.at(n)))
            ++n;
        Content.remove(0, n);
    });
}

bool cSharedText::Contains(const QString& StringToSearch, const QString& StringToLookFor) const
{
    return StringContains(StringToSearch, StringToLookFor);
}

QString cSharedText::TrimNull(const QString& sStringToTrim) const
{
    QString result = sStringToTrim;
    // Cuts at the first NUL, then removes only trailing blanks: " ab " followed by a NUL and "x"
    // gives " ab".
    keepSlice(result, chopTrailingBlanks(cutAtNul(sStringToTrim)));
    return result;
}

QString cSharedText::cTrim(const QString& StringToTrim) const
{
    return TrimNull(StringToTrim);
}

QString cSharedText::TrimcTrim(const QString& StringToTrim) const
{
    QString result = StringToTrim;
    keepSlice(result, trimBlanks(cutAtNul(StringToTrim)));
    return result;
}

void cSharedText::RemoveCRLFFromEnd(QString& BodyText) const
{
    Trap("RemoveCRLFFromEnd", "cText", [&] {
        QStringView kept(BodyText);
        // Only whole CR LF pairs are removed: two pairs after "ab" leave "ab", but a lone LF
        // stays.
        while (kept.size() >= 2 && kept.endsWith(u"\r\n"))
            kept.chop(2);
        keepSlice(BodyText, kept);
    });
}

qsizetype cSharedText::TextInstr(const QString& MainString, const QString& LookFor) const
{
    return MyInstr(MainString, LookFor);
}

void cSharedText::RemoveNonAlphaNumeric(QString& StringToClean) const
{
    Trap("RemoveNonAlphaNumeric", "cText", [&] {
        QString kept;
        kept.reserve(StringToClean.size());
        // Only ASCII letters, digits and blanks stay, so "café 1!" gives "caf 1".
        for (const QChar c : std::as_const(StringToClean))
            if (isAsciiAlnumOrBlank(c))
                kept.append(c);
        StringToClean = trimBlanks(kept).toString();
    });
}

void cSharedText::RemoveDoubleSpaces(QString& StringToAlter) const
{
    if (!StringToAlter.contains(u"  "))
        return;
    QString result;
    result.reserve(StringToAlter.size());
    // A blank is kept only when the kept text does not already end in one, so "  a   b" gives " a
    // b".
    for (const QChar c : std::as_const(StringToAlter))
        if (c != Blank || result.isEmpty() || result.back() != Blank)
            result.append(c);
    StringToAlter = std::move(result);
}

void cSharedText::CRLFToSpaces(QString& StringToAlter) const
{
    // Each CR and each LF becomes its own blank, so a CR LF pair gives two blanks, whereas
    // CleanCRLF turns the pair into one.
    StringToAlter.replace(u'\n', Blank).replace(u'\r', Blank);
}

QString cSharedText::StripDblQuotes(const QString& StringToStrip) const
{
    QStringView kept(StringToStrip);
    // At most one quote comes off each end, and a lone quote gives an empty text.
    if (kept.startsWith(DblQuote))
        kept = kept.sliced(1);
    if (kept.endsWith(DblQuote))
        kept.chop(1);
    QString result = StringToStrip;
    keepSlice(result, kept);
    return result;
}

void cSharedText::RemovePunctuation(QString& StringToClean) const
{
    Trap("RemovePunctuation", "cText", [&] {
        StringToClean.removeIf([](QChar c) {
            return c == u',' || c == u'!' || c == u':' || c == u'.' || c == u'?' || c == u'-' || c == u'\'';
        });
        keepSlice(StringToClean, trimBlanks(StringToClean));
        StringToClean.remove(DblQuote);
        // The second trim catches blanks uncovered by the quote removal, so a quoted " hi " ends
        // as "hi".
        keepSlice(StringToClean, trimBlanks(StringToClean));
    });
}

void cSharedText::CleanCRLF(QString& StringToClean) const
{
    StringToClean.replace(QLatin1StringView("\r\n"), QLatin1StringView(" "))
        .replace(u'\r', Blank)
        .replace(u'\n', Blank);
}

qsizetype cSharedText::CountStringInString(const QString& BigString, const QString& ToFind) const
{
    if (ToFind.isEmpty())
        return 0;
    qsizetype count = 0;
    // Each search starts one past the last match, so overlapping matches count: "aaa" holds "aa"
    // twice.
    for (qsizetype at = BigString.indexOf(ToFind, 0, Qt::CaseInsensitive); at >= 0;
         at = BigString.indexOf(ToFind, at + 1, Qt::CaseInsensitive))
        ++count;
    return count;
}

bool cSharedText::StringsMatch(QStringView str1, QStringView str2, bool CaseSensitive) const
{
    // No trimming or NUL cutting happens here, unlike in StringsEqual.
    return str1.compare(str2, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

cSharedText& Text()
{
    static cSharedText instance;
    return instance;
}
