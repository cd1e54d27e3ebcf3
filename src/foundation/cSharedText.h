#pragma once
#include <QString>
#include <QStringView>

class QWidget;

// The library's string helpers, among them the program's rule for comparing names
// (StringsEqual). The class keeps no state: every instance behaves alike.
class cSharedText
{
public:
    // The converter's older StringsEqual does not cut its texts at a NUL.
    enum class Form { Current, Converter };
    explicit cSharedText(Form form = Form::Current) : form_(form) {}

    QString JoinStrings(const QString& str1, const QString& str2) const;
    // Upper-/lower-cases the first NChar characters of strSrc in place (all of it for 0; a
    // count beyond the text, or a negative one, means the whole text) and returns the result.
    QString ToUpper(QString& strSrc, qsizetype NChar = 0) const;
    QString ToLower(QString& strSrc, qsizetype NChar = 0) const;
    // NChar 0 copies the text; otherwise strDest gets exactly NChar characters: the first
    // NChar - 1 of strSrc, padded with NUL. A negative NChar raises 5.
    void CopyString(const QString& strSrc, QString& strDest, qsizetype NChar = 0) const;
    QString AddQuotes(const QString& BareString) const;
    QString AddDblQuotes(const QString& BareString) const;
    QString AddDoubleQuotes(const QString& BareString) const;
    QString RemoveQuotes(const QString& StringWithQuotes) const;
    QString AddSingleQuotes(const QString& BareString) const;
    // Selects the whole text of a QLineEdit, QTextEdit or QPlainTextEdit, then lets pending
    // events run once.
    void HighlightText(QWidget* TextControl) const;

    // Names are equal when, cut at their first NUL (not in the converter's form) and trimmed of
    // blanks, they match without regard to case.
    bool StringsEqual(const QString& First, const QString& Second) const;
    // The ordering of sorted record files: lower-cased, trimmed, compared code unit by unit.
    bool StringLower(const QString& First, const QString& Second) const;
    bool StringContains(const QString& Parent, const QString& Child) const;
    // Positions count from 1; 0 means not found. Searches ignore case.
    qsizetype MyInstr(const QString& Parent, const QString& Child) const;
    // StartPos 0 means 1; a negative StartPos raises 5.
    qsizetype SubstringLocation(const QString& Parent, const QString& Child, qsizetype StartPos) const;
    // The last match lying wholly within the first StartPos characters; StartPos below 1 (or
    // beyond the text) means the whole text.
    qsizetype SubstringLocationRev(const QString& Parent, const QString& Child, qsizetype StartPos) const;
    bool StringHigher(const QString& First, const QString& Second) const;
    // Capitalises every word (after blanks and hyphens), lower-cases the rest.
    QString SentenceCase(const QString& TextString) const;
    QString FirstLetterUpperCase(const QString& TextString) const;
    void EatCrapFromEnd(QString& Content) const;
    void EatCrapFromStart(QString& Content) const;
    bool Contains(const QString& StringToSearch, const QString& StringToLookFor) const;
    // Cut at the first NUL, trailing blanks removed; leading blanks stay.
    QString TrimNull(const QString& sStringToTrim) const;
    QString cTrim(const QString& StringToTrim) const;
    // TrimNull, then leading blanks removed as well.
    QString TrimcTrim(const QString& StringToTrim) const;
    void RemoveCRLFFromEnd(QString& BodyText) const;
    qsizetype TextInstr(const QString& MainString, const QString& LookFor) const;
    // Keeps ASCII letters, digits and blanks; trims both ends.
    void RemoveNonAlphaNumeric(QString& StringToClean) const;
    void RemoveDoubleSpaces(QString& StringToAlter) const;
    void CRLFToSpaces(QString& StringToAlter) const;
    QString StripDblQuotes(const QString& StringToStrip) const;
    void RemovePunctuation(QString& StringToClean) const;
    void CleanCRLF(QString& StringToClean) const;
    // Overlapping occurrences count; an empty ToFind is found nowhere.
    qsizetype CountStringInString(const QString& BigString, const QString& ToFind) const;

private:
    bool StringsMatch(QStringView str1, QStringView str2, bool CaseSensitive) const;

    Form form_;
};

// The program-wide instance, created on first use.
cSharedText& Text();
