#pragma once
#include <QString>
#include <QStringView>

// The text-processing routines behind cSharedHTML: entity decoding, markup stripping and
// clean-up, compiled into the program and working on Unicode text of any length. Every routine
// that changes its text in place either finishes or leaves the text as it was.
namespace qHtml {

// Removes markup: every tag ("<" followed by a letter, "/", "!" or "?", through the next ">")
// and every comment ("<!--" through "-->"). A "<" that starts no tag, and a tag or comment that
// is never closed, stay as text.
void cStripHTML(QString& text);

// Replaces the named entities that CharToHtml writes ("&amp;", "&quot;", "&lt;", "&gt;",
// "&ndash;", "&mdash;" and the HTML 4 names of the Latin-1 characters) by their characters,
// "&nbsp;" by an ordinary blank. Names match exactly; anything else, numeric entities
// included, is copied as it stands. The result is never rescanned, so "&amp;lt;" gives "&lt;".
QString cHtmlToChar(QStringView text);

// Removes every copy of one character (a character outside the Basic Multilingual Plane is
// matched as the surrogate pair that holds it).
void cRemoveChar(QString& text, char32_t ch);

// Collapses every run of blanks (code 32) to one blank and drops the blanks at the start and
// end of the text and of each line; tabs and other spaces stay.
QString cRemoveExtraSpaces(QStringView text);

// Replaces every copy of one character by another.
void cReplace(QString& text, QChar find, QChar put);

// Turns the markup that has a plain-text form into it: line breaks, ends of paragraphs,
// headings, list items, table rows and block divisions become line ends, and bold, italic and
// underline become the bracket codes [b] [/b], [i] [/i] and [u] [/u]. Tag names match without
// regard to case and may carry attributes; other markup is copied for StripHtml to remove.
QString cConvertKnownFormatting(QStringView text);

// The number of words: runs of characters that are not white space.
qint32 cWordCount(QStringView text);

// The routines as one set, so that a cSharedHTML can be given another set (tests use one that
// fails, to check what the wrappers do then).
struct Functions
{
    void (*cStripHTML)(QString&);
    QString (*cHtmlToChar)(QStringView);
    void (*cRemoveChar)(QString&, char32_t);
    QString (*cRemoveExtraSpaces)(QStringView);
    void (*cReplace)(QString&, QChar, QChar);
    QString (*cConvertKnownFormatting)(QStringView);
    qint32 (*cWordCount)(QStringView);
};
const Functions& BuiltIn();

// The HTML 4 name of the Latin-1 character of this code (160 to 255), or nullptr.
const char* Latin1EntityName(int code);

} // namespace qHtml
