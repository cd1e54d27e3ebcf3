#pragma once
#include "qHtml.h"
#include "runtime/OleDate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>

// The program's tagged-text format (one element per field, found by searching for its tags),
// its percent encoding, HTML entities and the plain-text clean-up built on the qHtml routines.
// Tags match without regard to case. Members that change a text in place leave it as it was
// when they fail, and add a trail entry under the module name "cHtml".
class cSharedHTML
{
public:
    explicit cSharedHTML(const qHtml::Functions& library = qHtml::BuiltIn());

    // Style blocks, then every tag, removed; the text is then cut at its first NUL.
    void StripHtml(QString& StringToAlter) const;
    void ReplaceWith(QString& WorkingString, QStringView LookFor, QStringView Replacement) const;
    void ReplaceWith_NC(QString& WorkingString, QStringView LookFor, QStringView Replacement) const;
    // Undoes CharToHtml exactly, for every text.
    void HtmlToChar(QString& StringToStrip) const;
    // "&" first, then quotes, blanks, "<", ">", the two dashes and the Latin-1 characters from
    // 161 on (but the cent sign and the sharp s) become named entities.
    void CharToHtml(QString& StringToStrip) const;
    // "&hellip;", "&bull;", "&prime;", "&Prime;" and numeric entities of Windows-1252 codes 1
    // to 254 become characters (a few typographic ones from above 255 become ASCII); other
    // numeric entities are removed.
    void HTMLConstToChar(QString& StringToStrip) const;
    // Exact replacement, despite the name.
    void MyReplaceNoCaps(QString& StringToAlter, QStringView LookFor, QStringView ReplaceWith) const;
    // Removes every copy of the first character of CharToRemove; then cuts at the first NUL.
    void RemoveChar(QString& Sentence, QStringView CharToRemove) const;
    void CutOffNull(QString& StringToCut) const;
    // Replaces every occurrence, exact when MatchCase; an empty LookFor changes nothing.
    void MyReplace(QString& StringToAlter, QStringView LookFor, QStringView ReplaceWith,
                   bool MatchCase) const;
    QString EndParaCRLF() const { return QStringLiteral("\r\n\r\n"); }
    QString EndParaCR() const { return QStringLiteral("\r\r"); }
    // Keeps what follows the first "</head>".
    void TrimHeadTags(QString& LoadedString) const;
    // "[pb]" marks get a line end before them, then known markup becomes formatting.
    void ConvertToQVOLFormatting(QString& LoadedString) const;
    // "<BR>" in any case becomes CR LF; "<br/>" is left alone.
    void ConvertBR(QString& LoadedString) const;
    // A word with look-alike characters made plain ("@" to "a", "0" to "o", ...) and
    // punctuation removed.
    QString CleanWord(QStringView Word) const;
    void RemoveExtraSpaces(QString& StringToClean) const;
    // Windows-1252 bytes up to the first NUL, trimmed of blanks.
    QString ByteArrayToString(const QByteArray& ByteArray) const;
    // 1-based position without regard to case; 0 when absent.
    qsizetype cInstr(QStringView SearchIn, QStringView LookFor) const;
    // Where an ASCII tag first stands in Windows-1252 bytes at or after `from`, without regard to
    // case; -1 when absent. Lets a large file be taken apart without decoding it whole.
    qsizetype FindTag(QByteArrayView bytes, QByteArrayView tag, qsizetype from) const;
    void HtmlToQVOLText(QString& StringToConvert) const;
    void HtmlToPlainText(QString& StringToConvert) const;
    // Texts of different lengths: replacement without regard to case. Texts of the same length
    // are byte codes (0 to 255; others raise 13 or 6) and every character of the first code
    // becomes the second. The result is cut at its first NUL and trailing blanks go.
    QString ReplaceUsingC(QStringView MainString, QStringView LookFor, QStringView ReplaceWith) const;

    // Splits the outer element at every ElementCloseTag: one part per element (the first also
    // holding the outer opening tag), then what follows the last element. No outer element
    // gives no parts.
    void ExtractXMLArray(QStringView XMLData, QStringView XMLOpenTag, QStringView XMLCloseTag,
                         QStringView ElementCloseTag, QStringList& DataArray) const;
    // The value of the first element; without its closing tag, the rest of the text with every
    // copy of both tags removed; "" when the opening tag is absent.
    QString ExtractBetweenTags(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    double ExtractFloat(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    // Rounds halves to even; a value beyond 32 bits raises 6.
    int32_t ExtractInt(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    // True only for the exact value "-1".
    bool ExtractBool(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    // The date part of a "YYYY-MM-DD" value (a time after it is allowed) or of a short date of
    // the locale; day 0 for anything else.
    OleDate ExtractDate(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    QString ExtractString(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    QString ExtractWithTags(QStringView strData, QStringView StartTag, QStringView EndTag) const;
    QString EncloseInt(int32_t nNumber, QStringView StartTag, QStringView EndTag) const;
    // The number always with "." as its decimal point, whatever the locale.
    QString EncloseFloat(double nNumber, QStringView StartTag, QStringView EndTag) const;
    QString EncloseString(QStringView sText, QStringView StartTag, QStringView EndTag) const;
    QString EncloseDate(OleDate dDate, QStringView StartTag, QStringView EndTag) const;
    QString EncloseBool(bool bBool, QStringView StartTag, QStringView EndTag) const;
    // Letters, digits and ":.,?" stay; every other character becomes "%" and its Windows-1252
    // code in two upper-case hex digits ("%3F" for a character the code page lacks).
    QString HtmlEncode(QStringView StringToEncode) const;
    // The same as ASCII bytes written at `out`, which has room for three bytes per code unit;
    // gives the number written.
    qsizetype HtmlEncodeInto(QStringView StringToEncode, char* out) const;
    QString HtmlDecode(const QString& StringToDecode) const;
    // HtmlDecode of a text stored as Windows-1252 bytes, decoded in one pass into one string.
    QString HtmlDecodeBytes(QByteArrayView cp1252) const;
    // The same into `out`, which has room for as many characters as there are bytes; gives the
    // characters written.
    qsizetype HtmlDecodeBytesInto(QByteArrayView cp1252, char16_t* out) const;
    // The same into room that ends at `outEnd` and holds Cp1252::PercentDecodedLength characters.
    qsizetype HtmlDecodeBytesInto(QByteArrayView cp1252, char16_t* out, const char16_t* outEnd) const;
    // 0 for an empty text; failures of the library pass to the caller.
    int32_t CalcWordCount(QStringView TextString) const;
    // Every element's value replaced, tags kept. The replacement is never searched again, and
    // an opening tag without a closing tag after it ends the work.
    QString ReplaceBetweenTags(QStringView TextString, QStringView OpenTag, QStringView CloseTag,
                               QStringView ReplaceBetweenWith) const;

private:
    void Initialise();
    void toText(QString& StringToConvert, bool keepFormatting) const;
    QString ExtractCore(QStringView strData, QStringView StartTag, QStringView EndTag, bool WithTags) const;

    qHtml::Functions library_;
    bool initialised_ = false;
};

// The program-wide instance, created on first use.
cSharedHTML& Html();
