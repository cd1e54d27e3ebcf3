/*
 * Tests cSharedSpell and cDict against word lists written in Windows-1252 with CRLF line ends into
 * the Dict subfolder of a temporary program folder. cDict loads one list file at a time, either
 * adding to its words or replacing them, and leaves one log trail line per load. cSharedSpell
 * loads the lists, optionally from a separate resources folder, checks single words, appends the
 * user's words to Custom.txt, strips non-word characters and recolours the unknown words in a
 * QTextEdit. marks reads the colours back as one mark per character, so a whole expected result
 * fits in a string.
 */
#include "../events/EventsTestBase.h"
#include "ValuePrint.h"
#include "platform/RecordingPrompter.h"
#include "runtime/Cp1252.h"
#include "ui_services/cDict.h"
#include "ui_services/cSharedSpell.h"

#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <optional>

namespace {

// The two colours passed to each check: known text is set to kText and unknown words to kWrong.
const QColor kText(Qt::black);
const QColor kWrong(Qt::red);

class SpellTest : public EventsTestBase
{
protected:
    // Writes a word list into the program's "Dict" folder as the program's files are written.
    void writeList(const QString& name, const QStringList& words)
    {
        // Creates Dict if needed, then writes each word encoded as Windows-1252 with a CRLF after
        // it, as one file.
        QDir(folder.path()).mkpath(QStringLiteral("Dict"));
        QByteArray bytes;
        for (const QString& word : words)
            bytes += Cp1252::Encode(word) + "\r\n";
        folder.write(QStringLiteral("Dict/") + name, bytes);
    }
    QString dictFile(const QString& name) const { return folder.file(QStringLiteral("Dict/") + name); }
    QByteArray readList(const QString& name) const { return folder.read(QStringLiteral("Dict/") + name); }

    void writeStandardLists()
    {
        // Provides a main list with accented words, a second list holding colour, and Custom.txt
        // holding Zov.
        writeList(QStringLiteral("2of12inf.txt"),
                  {QStringLiteral("dog"), QStringLiteral("cat"), QStringLiteral("the"),
                   QStringLiteral("caf\u00E9"), QStringLiteral("na\u00EFve"), QStringLiteral("\u00FCber")});
        writeList(QStringLiteral("3esl.txt"), {QStringLiteral("colour")});
        writeList(QStringLiteral("Custom.txt"), {QStringLiteral("Zov")});
    }

    // The most recent action in the log, which is where each dictionary load leaves its trail
    // line.
    QString lastTrail() { return log.CurrentAction(); }
};

// One mark per character of the document: "x" in the spelling colour, "." in the text colour,
// "?" in any other. Line ends count as text.
QString marks(QTextDocument* document)
{
    // characterCount includes the document's final paragraph separator, so one fewer mark is made;
    // every position starts as text, and line ends between blocks keep that mark because no
    // fragment covers them.
    QString result(document->characterCount() - 1, QLatin1Char('.'));
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor colour = fragment.charFormat().foreground().color();
            const QChar mark = colour == kWrong  ? QLatin1Char('x')
                               : colour == kText ? QLatin1Char('.')
                                                 : QLatin1Char('?');
            for (int i = 0; i < fragment.length(); ++i)
                result[fragment.position() + i] = mark;
        }
    }
    return result;
}

TEST_F(SpellTest, WordRules)
{
    writeStandardLists();
    cSharedSpell spell;
    const struct
    {
        const char* word;
        bool ok;
    } cases[] = {
        {"dog", true},        {"DOG", true},          {"Cat", true},       {"dgo", false},  {"colour", true},
        {"Zov", true},        {"zov", true},          {"caf\u00E9", true}, {"42", true},    {"-3.5", true},
        {"12/25/2001", true}, {"Dec 25, 2001", true}, {"dog's", true},     {"DOG'S", true}, {"cat's's", true},
        {"dgo's", false},     {"inf", false},         {"nan", false},      {"", false},     {"dogs", false},
    };
    // Case is ignored, numbers and dates pass, and a trailing 's is removed repeatedly, so cat's's
    // passes; inf and nan fail although they parse as numbers, the empty word fails, and dogs
    // fails because no plural is derived from dog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(spell.WordOK(QString::fromUtf8(c.word)), c.ok);
    }
}

TEST_F(SpellTest, LoadingAList)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> bytes; // nothing: no file
        qsizetype words;
        bool available;
        QString trail; // "%1" is the file's path
    };
    // A blank line is skipped, and a last line without a line end still counts; a file of blank
    // lines alone loads nothing, is unavailable and leaves no trail line.
    const Case cases[] = {
        {"missing", std::nullopt, 0, false, QStringLiteral("Could not find %1")},
        {"empty", QByteArray(), 0, false, QStringLiteral("%1 is empty")},
        {"crlf", QByteArray("dog\r\ncat\r\n\r\nbird\r\n"), 3, true,
         QStringLiteral("Loaded dictionary '%1' and total words now equal 3")},
        {"lf only", QByteArray("dog\ncat\nbird"), 3, true,
         QStringLiteral("Loaded dictionary '%1' and total words now equal 3")},
        // A repeated word is taken once and leaves no trail entry of its own.
        {"repeats", QByteArray("dog\r\nDog\r\ndog\r\n"), 1, true,
         QStringLiteral("Loaded dictionary '%1' and total words now equal 1")},
        {"blank lines", QByteArray("  \r\n\r\n"), 0, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        if (c.bytes)
            folder.write(QString::fromLatin1(c.name) + QStringLiteral(".txt"), *c.bytes);
        // Counting pending actions before the load lets each case check that the load added
        // exactly one trail line, or none.
        const qsizetype before = log.PendingActions();
        cDict dict;
        dict.LoadDict(path, true);
        EXPECT_EQ(dict.WordCount(), c.words);
        EXPECT_EQ(dict.Available, c.available);
        // The file name is kept even when the file is missing.
        EXPECT_EQ(dict.Filename(), path);
        if (c.trail.isEmpty()) {
            EXPECT_EQ(log.PendingActions(), before);
        } else {
            EXPECT_EQ(log.PendingActions(), before + 1);
            EXPECT_EQ(lastTrail(), c.trail.arg(path));
        }
    }
}

TEST_F(SpellTest, ALoadAddsToWhatIsThereUnlessCleared)
{
    folder.write(QStringLiteral("a.txt"), "dog\r\n");
    folder.write(QStringLiteral("b.txt"), "cat\r\n");
    cDict dict;
    dict.LoadDict(folder.file(QStringLiteral("a.txt")), false);
    dict.LoadDict(folder.file(QStringLiteral("b.txt")), false);
    EXPECT_TRUE(dict.WordExists(QStringLiteral("DOG")));
    EXPECT_EQ(dict.WordCount(), 2);
    dict.LoadDict(folder.file(QStringLiteral("missing.txt")), false);
    EXPECT_TRUE(dict.Available) << "a missing file leaves the words loaded before";
    // Passing true clears the earlier words first, so after b.txt is loaded only cat remains.
    dict.LoadDict(folder.file(QStringLiteral("b.txt")), true);
    EXPECT_FALSE(dict.WordExists(QStringLiteral("dog")));
}

TEST_F(SpellTest, WithoutWordListsNothingIsCheckedAndTheUserIsToldWhatToDo)
{
    // Both with no Dict folder and with only Custom.txt, checking is unavailable, so the check
    // must leave the box's HTML untouched and the instructions must be prompted once.
    for (bool customOnly : {false, true}) {
        SCOPED_TRACE(customOnly ? "only Custom.txt" : "no Dict folder");
        if (customOnly)
            writeList(QStringLiteral("Custom.txt"), {QStringLiteral("dog")});
        cSharedSpell spell;
        EXPECT_FALSE(spell.DictAvailable());

        QTextEdit box;
        box.setPlainText(QStringLiteral("wrod dog"));
        const QString before = box.toHtml();
        spell.SpellCheckRichText(&box, false, kText, kWrong);
        EXPECT_EQ(box.toHtml(), before);

        ScopedPrompter prompter;
        spell.ShowInstructions();
        ASSERT_EQ(prompter->Messages().size(), 1u);
        // Step 2 names the program folder followed by /Dict.
        EXPECT_EQ(prompter->Messages()[0].prompt,
                  QStringLiteral("To enable spell checking, follow these instructions:\n"
                                 "1) Download the latest 12dicts from ") +
                      cSharedSpell::TwelveDictsAddress() + QStringLiteral("\n2) Extract to ") +
                      folder.path() + QStringLiteral("/Dict\n3) Restart this program"));
    }
    // The log file written during the test records the initialisation.
    EXPECT_TRUE(folder.read(QStringLiteral("log.txt")).contains("Dictionaries initialised"));
}

TEST_F(SpellTest, WithAListThereAreNoInstructions)
{
    // A single list, 6of12.txt, makes checking available, so there is nothing to prompt.
    writeList(QStringLiteral("6of12.txt"), {QStringLiteral("dog")});
    cSharedSpell spell;
    ScopedPrompter prompter;
    spell.ShowInstructions();
    EXPECT_TRUE(spell.DictAvailable());
    EXPECT_TRUE(prompter->Messages().empty());
}

// Lists shipped with an installation are read among its resources; the user's own words and any
// list the user puts beside them stay in the user's folder.
TEST_F(SpellTest, ShippedListsAreReadFromTheResourcesAndTheUsersListsComeFirst)
{
    TempProgramFolder resources;
    QDir(resources.path()).mkpath(QStringLiteral("Dict"));
    resources.write(QStringLiteral("Dict/2of12inf.txt"), "dog\r\n");
    resources.write(QStringLiteral("Dict/3esl.txt"), "colour\r\n");
    resources.write(QStringLiteral("Dict/Custom.txt"), "Shipped\r\n");
    writeList(QStringLiteral("3esl.txt"), {QStringLiteral("color")});
    writeList(QStringLiteral("Custom.txt"), {QStringLiteral("Zov")});
    // With resources set, a list present in both places is read from the user's Dict: color passes
    // and the shipped colour fails, Zov passes and Shipped fails; dog comes from the shipped main
    // list because the user has none. Resources are reset at the end so later tests read only the
    // user's folder.
    ProgramFolder::SetResources(resources.path());
    cSharedSpell spell;
    const std::pair<const char*, bool> words[] = {
        {"dog", true}, {"color", true}, {"colour", false}, {"Zov", true}, {"Shipped", false}};
    for (const auto& [word, ok] : words)
        EXPECT_EQ(spell.WordOK(QString::fromLatin1(word)), ok) << word;
    // DictFolder names the user's folder even when lists come from the resources.
    EXPECT_EQ(cSharedSpell::DictFolder(), folder.file(QStringLiteral("Dict")));
    ProgramFolder::SetResources({});
}

TEST_F(SpellTest, WithTheShippedListsAloneTheFirstOwnWordMakesTheUsersList)
{
    TempProgramFolder resources;
    QDir(resources.path()).mkpath(QStringLiteral("Dict"));
    resources.write(QStringLiteral("Dict/2of12inf.txt"), "dog\r\n");
    ProgramFolder::SetResources(resources.path());
    cSharedSpell spell;
    // The user's Custom.txt is created holding only the new word, and the shipped list is not
    // written to.
    EXPECT_TRUE(spell.AddWordToCustomDict(QStringLiteral("Kestrel")));
    EXPECT_EQ(readList(QStringLiteral("Custom.txt")), QByteArray("Kestrel\r\n"));
    EXPECT_EQ(resources.read(QStringLiteral("Dict/2of12inf.txt")), QByteArray("dog\r\n"));
    ProgramFolder::SetResources({});
}

TEST_F(SpellTest, AUsersWordIsAppendedToTheCustomListOnce)
{
    writeStandardLists();
    {
        // Nothing is loaded yet: adding loads the lists first, so the word is not added twice.
        cSharedSpell spell;
        EXPECT_TRUE(spell.AddWordToCustomDict(QStringLiteral("Kestrel")));
        EXPECT_TRUE(spell.WordOK(QStringLiteral("kestrel")));
        // Matching ignores case, so KESTREL is refused as already present, and so is Zov from the
        // existing list.
        EXPECT_FALSE(spell.AddWordToCustomDict(QStringLiteral("KESTREL")));
        EXPECT_FALSE(spell.AddWordToCustomDict(QStringLiteral("Zov")));
    }
    // The new word is appended after the existing line in the same CRLF form, and a fresh instance
    // reads it back.
    EXPECT_EQ(readList(QStringLiteral("Custom.txt")), QByteArray("Zov\r\nKestrel\r\n"));
    cSharedSpell later;
    EXPECT_TRUE(later.WordOK(QStringLiteral("Kestrel")));
}

TEST_F(SpellTest, AWordThatIsNoSingleLineOfTheListIsRefused)
{
    writeStandardLists();
    cSharedSpell spell;
    // Refused are words spanning two lines, empty or blank words, a word with an embedded NUL, and
    // a word with a character outside Windows-1252.
    for (const QString& word :
         {QStringLiteral("two\r\nlines"), QStringLiteral("line\nbreak"), QString(), QStringLiteral("   "),
          QStringLiteral("nul\0x"), QStringLiteral("\u0151dd")}) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_FALSE(spell.AddWordToCustomDict(word));
    }
    // Custom.txt still holds only Zov, so no refused word was partly written.
    EXPECT_EQ(readList(QStringLiteral("Custom.txt")), QByteArray("Zov\r\n"));
}

TEST_F(SpellTest, WithoutADictFolderNoWordIsAdded)
{
    cSharedSpell spell;
    // Adding a word does not create the Dict folder when no list exists.
    EXPECT_FALSE(spell.AddWordToCustomDict(QStringLiteral("Kestrel")));
    EXPECT_FALSE(QDir(folder.file(QStringLiteral("Dict"))).exists());
}

TEST_F(SpellTest, CleanUpSceneKeepsWordCharactersOnly)
{
    // Each character that does not belong to a word becomes exactly one space, so length and
    // positions are kept: the emoji, two UTF-16 units, becomes two spaces, and tab and line feed
    // become spaces. Apostrophes, digits and every Windows-1252 letter stay; that code page's
    // signs, such as the multiplication and division signs, euro, superscript two, section sign
    // and guillemets, are replaced, and so are letters of other scripts.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("a-b, c!"), QStringLiteral("a b  c ")},
        {QString(), QString()},
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QStringLiteral("It's 5 o'clock"), QStringLiteral("It's 5 o'clock")},
        {QStringLiteral("se\u00F1or caf\u00E9 \u00E1\u00ED\u00F3\u00FA"),
         QStringLiteral("se\u00F1or caf\u00E9 \u00E1\u00ED\u00F3\u00FA")},
        // Every letter of Windows-1252 belongs to a word; its signs do not, nor do other scripts.
        {QStringLiteral("na\u00EFve \u00C9cole \u00FCber"),
         QStringLiteral("na\u00EFve \u00C9cole \u00FCber")},
        {QStringLiteral("\u0152uvre \u0161\u017E\u0178 \u00DF\u00F8\u00E5\u00FF \u00AA\u00BA\u00B5\u0192"),
         QStringLiteral("\u0152uvre \u0161\u017E\u0178 \u00DF\u00F8\u00E5\u00FF \u00AA\u00BA\u00B5\u0192")},
        {QStringLiteral("2\u00D73\u00F74 \u20AC5 \u00B2\u00A7\u00AB\u00BB"), QStringLiteral("2 3 4  5     ")},
        {QStringLiteral("\u03B1\u0101\u0416x"), QStringLiteral("   x")},
        {QStringLiteral("x\ny\tz"), QStringLiteral("x y z")},
        {QStringLiteral("a\U0001F600b"), QStringLiteral("a  b")},
    };
    cSharedSpell spell;
    for (const auto& c : cases) {
        QString text = c.in;
        spell.CleanUpScene(text);
        EXPECT_EQ(text, c.out) << c.in.toStdString();
    }
}

TEST_F(SpellTest, UnknownWordsAreColouredWhereTheyStand)
{
    writeStandardLists();
    cSharedSpell spell;
    const struct
    {
        QString text;
        QString marks;
    } cases[] = {
        {QStringLiteral("wrod dog"), QStringLiteral("xxxx....")},
        {QStringLiteral("  wrod"), QStringLiteral("..xxxx")},
        {QStringLiteral("'wrod' dog"), QStringLiteral(".xxxx.....")},
        {QStringLiteral("dog's cat xyzzy"), QStringLiteral("..........xxxxx")},
        {QStringLiteral("the dog\nsat, 42 times"), QStringLiteral("........xxx.....xxxxx")},
        {QStringLiteral("''' \u00E9t\u00E9 caf\u00E9"), QStringLiteral("....xxx.....")},
        {QStringLiteral("na\u00EFve \u00FCber caf\u00E9s"), QStringLiteral("...........xxxxx")},
    };
    // Apostrophes around a word are not coloured, 42 and dog's pass, the line end between the two
    // blocks counts as text, and été and cafés are marked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QTextEdit box;
        box.setPlainText(c.text);
        // Text coloured before is recoloured: only the unknown words stand out afterwards.
        QTextCursor all(box.document());
        all.select(QTextCursor::Document);
        QTextCharFormat blue;
        blue.setForeground(QColor(Qt::blue));
        all.mergeCharFormat(blue);

        spell.SpellCheckRichText(&box, false, kText, kWrong);
        EXPECT_EQ(marks(box.document()), c.marks);
    }
}

TEST_F(SpellTest, ACheckLeavesTheCaretAndTheModifiedFlagAlone)
{
    writeStandardLists();
    cSharedSpell spell;
    QTextEdit box;
    box.setPlainText(QStringLiteral("the wrod cat"));
    box.document()->setModified(false);
    QTextCursor caret(box.document());
    // The caret sits inside wrod, the word that gets recoloured, so the check must restore it
    // there without a selection.
    caret.setPosition(6);
    box.setTextCursor(caret);

    spell.SpellCheckRichText(&box, false, kText, kWrong);
    EXPECT_EQ(box.textCursor().position(), 6);
    EXPECT_FALSE(box.textCursor().hasSelection());
    // Recolouring must not set the document's modified flag.
    EXPECT_FALSE(box.document()->isModified());

    // A check run again from the change signal (as a caller may wire it) does not recurse.
    int checks = 0;
    // Recolouring changes the document, which emits contentsChanged again, so fewer than 10 runs
    // shows that the repeated checks stop.
    const auto connection = QObject::connect(box.document(), &QTextDocument::contentsChanged, [&] {
        ++checks;
        spell.SpellCheckRichText(&box, false, kText, kWrong);
    });
    box.setPlainText(QStringLiteral("wrod"));
    // The check run from the signal still colours the new text.
    EXPECT_EQ(marks(box.document()), QStringLiteral("xxxx"));
    EXPECT_LT(checks, 10);
    QObject::disconnect(connection);
}

} // namespace
