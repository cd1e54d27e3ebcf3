#include "cSharedSpell.h"

#include "runtime/Blanks.h"

#include "foundation/ProgramFolder.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDDelay.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/Prompter.h"
#include "runtime/Cp1252.h"
#include "runtime/Value.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTime>

namespace {
const char* kModule = "cSpell";

bool hasDigit(const QString& text)
{
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    return false;
}

// A number as the run time reads one ("42", "-3.5", "1,000", "&H1F"); every number has a digit,
// which keeps words such as "inf" and "nan" out.
bool readsAsNumber(const QString& text)
{
    if (!hasDigit(text))
        return false;
    try {
        CDbl(Value(text));
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// A date or a time in one of the forms people type: 12/25/2001, 25.12.2001, 2001-12-25,
// Dec 25, 2001, 25 December 2001, 10:30.
bool readsAsDate(const QString& text)
{
    const QString s = TrimBlanks(text).toString();
    // Every form below has a digit; the check keeps the parsing away from ordinary words.
    if (!hasDigit(s))
        return false;
    static const char* const dateFormats[] = {
        "M/d/yyyy",    "M/d/yy",       "d/M/yyyy",   "M/d",      "yyyy/M/d",   "M-d-yyyy",
        "d-M-yyyy",    "yyyy-M-d",     "d.M.yyyy",   "d.M.yy",   "d MMM yyyy", "d MMMM yyyy",
        "MMM d",       "MMMM d",       "d MMM",      "d MMMM",   "MMM d yyyy", "MMMM d yyyy",
        "MMM d, yyyy", "MMMM d, yyyy", "d-MMM-yyyy", "d-MMM-yy", "MMMM yyyy"};
    const QLocale c = QLocale::c();
    for (const char* format : dateFormats)
        if (c.toDate(s, QString::fromLatin1(format)).isValid())
            return true;
    static const char* const timeFormats[] = {"h:mm", "h:mm:ss", "h:mm AP", "h:mm:ss AP", "h AP"};
    for (const char* format : timeFormats)
        if (c.toTime(s, QString::fromLatin1(format)).isValid())
            return true;
    const QLocale sys = QLocale::system();
    return sys.toDate(s, QLocale::ShortFormat).isValid() || sys.toDate(s, QLocale::LongFormat).isValid();
}

// Words are made of the letters the program's files can hold, so "naïve" and "über" are one word
// each, and of digits and apostrophes.
bool keptByCleanUp(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || u == u' ' || u == u'\'')
        return true;
    return c.isLetter() && Cp1252::FromUnicode(u) >= 0;
}

// Sets a flag for the length of a scope, so a check cannot start inside itself.
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};
} // namespace

const std::array<const char*, cSharedSpell::ListCount> cSharedSpell::ListFiles = {
    "Custom.txt", "2of12inf.txt", "5desk.txt", "2of4brif.txt", "2of12.txt", "6of12.txt", "3esl.txt"};

QString cSharedSpell::DictFolder()
{
    // Never the current folder: without a program folder the lists lie beside the executable.
    QString folder = ProgramFolder::Path();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    return Files().AddSlashIfMissing(folder) + QStringLiteral("Dict");
}

QString cSharedSpell::TwelveDictsAddress()
{
    return QStringLiteral("http://wordlist.aspell.net/12dicts/");
}

bool cSharedSpell::DictAvailable()
{
    if (!initialised_)
        InitDict();
    return available_;
}

bool cSharedSpell::InitDict()
{
    // Handlers run while the lists load; one of them asking again gets what is loaded so far.
    if (loading_)
        return available_;
    FlagScope loading(loading_);
    initialised_ = true;
    available_ = false;
    dicts_ = {};

    const QString folder = DictFolder();
    // The user's own words and any lists the user put beside them come first; lists shipped with
    // an installation lie among its resources.
    const QString shipped = Files().AddSlashIfMissing(ProgramFolder::Resources()) + QStringLiteral("Dict");
    if (Files().FolderExists(folder) || Files().FolderExists(shipped)) {
        cSHAREDDelay delay;
        for (int i = 0; i < ListCount; ++i) {
            const QString name = QLatin1Char('/') + QString::fromLatin1(ListFiles[i]);
            const bool own = i == 0 || Files().FileExists(folder + name);
            dicts_[i].LoadDict((own ? folder : shipped) + name, false);
            delay.RegularDoEvents();
        }
    }
    for (int i = 1; i < ListCount; ++i) {
        if (dicts_[i].Available) {
            available_ = true;
            break;
        }
    }
    Log().LogEvent(QStringLiteral("Dictionaries initialised"));
    return available_;
}

bool cSharedSpell::lookUp(const QString& word) const
{
    for (const cDict& dict : dicts_)
        if (dict.WordExists(word))
            return true;
    return false;
}

bool cSharedSpell::WordOK(const QString& Word)
{
    bool ok = false;
    Trap("WordOK", kModule, [&] {
        if (!initialised_)
            InitDict();
        if (lookUp(Word) || readsAsNumber(Word) || readsAsDate(Word)) {
            ok = true;
            return;
        }
        // Possessives are rarely listed: "dog's" is right when "dog" is.
        if (Word.contains(QLatin1String("'s"), Qt::CaseInsensitive)) {
            QString rest = Word;
            rest.remove(QLatin1String("'s"), Qt::CaseInsensitive);
            ok = lookUp(rest);
        }
    });
    return ok;
}

bool cSharedSpell::AddWordToCustomDict(const QString& Word)
{
    if (!initialised_)
        InitDict();
    // With the installation's lists alone the user has no folder of words yet; it is made for
    // the first word of theirs.
    if (available_ && !Files().FolderExists(DictFolder()))
        QDir().mkpath(DictFolder());
    return dicts_[0].AddNewWord(Word);
}

void cSharedSpell::CleanUpScene(QString& StringToClean) const
{
    Trap("CleanUpScene", kModule, [&] {
        for (QChar& c : StringToClean)
            if (!keptByCleanUp(c))
                c = QLatin1Char(' ');
    });
}

void cSharedSpell::SpellCheckRichText(QTextEdit* txtMain, bool, const QColor& FGColour,
                                      const QColor& Spellingcolour)
{
    // Colouring changes the document, so a caller that checks on every change would come back
    // here from inside the check.
    if (!txtMain || checking_)
        return;
    if (!DictAvailable())
        return;
    FlagScope checking(checking_);

    QTextDocument* document = txtMain->document();
    const bool wasModified = document->isModified();
    const int selStart = txtMain->textCursor().selectionStart();
    const bool wasUpdating = txtMain->updatesEnabled();
    txtMain->setUpdatesEnabled(false);

    QTextCursor cursor(document);
    // One undo step for the whole check, and the colours are no edit of the user's.
    cursor.beginEditBlock();
    Trap("SpellCheck", kModule, [&] {
        QTextCharFormat plain;
        plain.setForeground(FGColour);
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(plain);

        // The plain text has one character for every position of the document, so the positions
        // of the cleaned text are the positions to colour.
        QString text = document->toPlainText();
        CleanUpScene(text);
        QTextCharFormat marked;
        marked.setForeground(Spellingcolour);
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            if (text[i] == QLatin1Char(' ')) {
                ++i;
                continue;
            }
            qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(' '))
                ++i;
            qsizetype end = i;
            while (start < end && text[start] == QLatin1Char('\''))
                ++start;
            while (end > start && text[end - 1] == QLatin1Char('\''))
                --end;
            if (end > start && !WordOK(text.mid(start, end - start))) {
                cursor.setPosition(int(start));
                cursor.setPosition(int(end), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(marked);
            }
        }
    });
    cursor.endEditBlock();

    QTextCursor restored(document);
    restored.setPosition(qBound(0, selStart, document->characterCount() - 1));
    txtMain->setTextCursor(restored);
    txtMain->setFocus();
    document->setModified(wasModified);
    txtMain->setUpdatesEnabled(wasUpdating);
}

void cSharedSpell::ShowInstructions()
{
    if (DictAvailable())
        return;
    const QString lines = QStringLiteral("To enable spell checking, follow these instructions:") +
                          QLatin1Char('\n') + QStringLiteral("1) Download the latest 12dicts from ") +
                          TwelveDictsAddress() + QLatin1Char('\n') + QStringLiteral("2) Extract to ") +
                          DictFolder() + QLatin1Char('\n') + QStringLiteral("3) Restart this program");
    Prompter::Instance().MsgBox(lines);
}
