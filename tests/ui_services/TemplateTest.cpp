/*
 * Checks how cSharedLang writes language templates and keeps translators' files up to date.
 * WriteStrings turns one form into a block of lines, each a "text||text" pair or a bare CRLF, and
 * appends it to a named file or to FormsText.txt. GenerateLanguageTemplate writes such a block for
 * each live tracked form, in the order the forms were created. UpdateTemplates compares
 * Languages/Template.txt under a base folder with each other file in that folder and appends the
 * pairs a file lacks. makeOptionsForm builds the sample form and optionsLines gives the exact
 * bytes expected for it, so whole files are compared byte for byte.
 */
#include "../events/EventsTestBase.h"
#include "ui_services/cSharedLang.h"
#include "ui_services/modLangTemplate.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <unistd.h>

namespace {
// Each test gets a fresh cSharedLang; folder, which every path here goes through, comes from
// EventsTestBase.
class TemplateTest : public EventsTestBase
{
protected:
    cSharedLang lang;
};

// A form holding a bit of everything a template lists or leaves out.
std::unique_ptr<QDialog> makeOptionsForm(const QString& caption)
{
    // Widgets added to the layout are reparented to the dialog, and the menu bar is its child, so
    // resetting the unique_ptr destroys the whole form; the creation-order test relies on this to
    // make one form vanish.
    auto form = std::make_unique<QDialog>();
    form->setObjectName(QStringLiteral("frmOptions"));
    form->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(form.get());
    auto* menu = (new QMenuBar(form.get()))->addMenu(QStringLiteral("&File"));
    menu->setObjectName(QStringLiteral("mnuFile"));
    // A real separator and an item captioned "-" each come out as one empty line, with no tool-tip
    // line after them.
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QStringLiteral("mnuSep1"));
    QAction* dash = menu->addAction(QStringLiteral("-"));
    dash->setObjectName(QStringLiteral("mnuSep2"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("cmdSave"));
    layout->addWidget(save);
    // The file holds this caption with one byte for each non-ASCII letter, which is why
    // optionsLines spells it with escaped bytes.
    auto* label = new QLabel(QStringLiteral("Gr\u00F6\u00DFe:"));
    label->setObjectName(QStringLiteral("lblSize"));
    label->setToolTip(QStringLiteral("Size of the text"));
    layout->addWidget(label);
    // Neither this box's contents nor the password's reach the file; each text box gives only its
    // tool-tip line.
    auto* text = new QLineEdit(QStringLiteral("my own notes"));
    text->setObjectName(QStringLiteral("txtNotes"));
    text->setToolTip(QStringLiteral("Type here"));
    layout->addWidget(text);
    auto* password = new QLineEdit(QStringLiteral("hunter2"));
    password->setObjectName(QStringLiteral("txtPassword"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    auto* list = new QTreeWidget;
    list->setObjectName(QStringLiteral("lvwEvents"));
    list->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Text")});
    layout->addWidget(list);
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(QStringLiteral("tbrMain"));
    // The toolbar adds its action's text and tool tip only, with no tool-tip line for the toolbar
    // widget itself.
    toolbar->addAction(QStringLiteral("Print"))->setToolTip(QStringLiteral("Print the month"));
    layout->addWidget(toolbar);
    auto* multiLine = new QLabel(QStringLiteral("first\nsecond"));
    multiLine->setObjectName(QStringLiteral("lblHelp"));
    layout->addWidget(multiLine);
    return form;
}

// Reading the bytes: the caption gives one line; the menu title and each menu item give one line
// with no tool tip; other controls give their texts followed by one tool-tip line, which is empty
// when there is no tip. Every line ends in CRLF.
QByteArray optionsLines(const QByteArray& caption)
{
    return caption + "||" + caption +
           "\r\n"
           "&File||&File\r\n"
           "\r\n" // the separator
           "\r\n" // the item captioned "-"
           "Save||Save\r\n"
           "\r\n" // its empty tool tip
           "Gr\xF6\xDF"
           "e:||Gr\xF6\xDF"
           "e:\r\n"
           "Size of the text||Size of the text\r\n"
           "Type here||Type here\r\n" // the tool tip only: what a text box holds is the user's
           "\r\n"                     // the password field's empty tool tip
           "Date||Date\r\n"
           "Text||Text\r\n"
           "\r\n" // the list's empty tool tip
           "Print||Print\r\n"
           "Print the month||Print the month\r\n"
           "\r\n"  // a text of several lines cannot be a language line
           "\r\n"; // and its empty tool tip
}

TEST_F(TemplateTest, WriteStringsAppendsOneLinePerText)
{
    auto form = makeOptionsForm(QStringLiteral("Options"));
    const QString path = folder.file(QStringLiteral("strings.txt"));
    lang.WriteStrings(form.get(), path);
    EXPECT_EQ(folder.read(QStringLiteral("strings.txt")), optionsLines("Options"));
    // Calling again on the same path adds a second copy rather than replacing the file, so
    // WriteStrings only appends.
    lang.WriteStrings(form.get(), path);
    EXPECT_EQ(folder.read(QStringLiteral("strings.txt")), optionsLines("Options") + optionsLines("Options"));
    // No file name means "FormsText.txt" beside the program.
    lang.WriteStrings(form.get(), QString());
    // Only one copy is expected here, so the two earlier calls never wrote to FormsText.txt.
    EXPECT_EQ(folder.read(QStringLiteral("FormsText.txt")), optionsLines("Options"));
}

// The template may be written anywhere the user names; a link another account put at that name
// must not carry the lines into one of the user's files.
TEST_F(TemplateTest, WriteStringsNeverWritesThroughAnotherAccountsLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can give a link to another account";
    auto form = makeOptionsForm(QStringLiteral("Options"));
    folder.write(QStringLiteral("profile"), "the user's own\r\n");
    const QByteArray link = QFile::encodeName(folder.file(QStringLiteral("strings.txt")));
    // The link target is relative, so it resolves to profile in the same folder as the link.
    ASSERT_EQ(::symlink("profile", link.constData()), 0);
    // lchown changes the owner of the link itself rather than of profile; gid_t(-1) leaves the
    // group as it was.
    ASSERT_EQ(::lchown(link.constData(), 65534, gid_t(-1)), 0);
    lang.WriteStrings(form.get(), folder.file(QStringLiteral("strings.txt")));
    // profile is untouched, and the link must still exist, because the next step changes its owner
    // again.
    EXPECT_EQ(folder.read(QStringLiteral("profile")), "the user's own\r\n");

    // Once the link belongs to the running account, the write follows it: the lines are appended
    // to profile and the name stays a link.
    ASSERT_EQ(::lchown(link.constData(), ::geteuid(), gid_t(-1)), 0);
    lang.WriteStrings(form.get(), folder.file(QStringLiteral("strings.txt")));
    EXPECT_EQ(folder.read(QStringLiteral("profile")), "the user's own\r\n" + optionsLines("Options"));
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("strings.txt"))).isSymLink());
}

TEST_F(TemplateTest, GenerateLanguageTemplateWritesEveryLiveFormInCreationOrder)
{
    OpenWindows::Track();
    // The forms are created in the order Second, Gone, First, the reverse of their captions'
    // alphabetical order, so the file shows creation order and not a sort. Gone is destroyed
    // before the template is made, so a dead form must not appear.
    auto second = makeOptionsForm(QStringLiteral("Second"));
    auto gone = makeOptionsForm(QStringLiteral("Gone"));
    auto first = makeOptionsForm(QStringLiteral("First"));
    gone.reset();
    // A label added to Second after it was built is written inside Second's block, as its last
    // text plus an empty tool-tip line, not as a form of its own.
    auto* child = new QLabel(QStringLiteral("not a form"), second.get());
    child->setObjectName(QStringLiteral("lblChild"));

    QList<QWidget*> live = OpenWindows::All();
    // Windows made by other code may still be tracked, so only these two are kept before the order
    // is compared.
    live.removeIf([&](QWidget* w) { return w != second.get() && w != first.get(); });
    EXPECT_EQ(live, (QList<QWidget*>{second.get(), first.get()}));

    // Other tests' windows are gone by now, so the file holds exactly these two forms.
    const QByteArray expected =
        optionsLines("Second") + "not a form||not a form\r\n\r\n" + optionsLines("First");
    // Called twice, yet the file holds one copy of each form: unlike WriteStrings, the template is
    // written afresh each time.
    lang.GenerateLanguageTemplate();
    lang.GenerateLanguageTemplate();
    const QByteArray written = folder.read(QStringLiteral("FormsText.txt"));
    EXPECT_EQ(written, expected);
}

TEST_F(TemplateTest, UpdateTemplatesAppendsWhatEachLanguageLacks)
{
    // UpdateTemplates is given the folder above Languages; the template and the language files all
    // live in Languages.
    const QString base = folder.file(QStringLiteral("translators"));
    QDir().mkpath(base + QStringLiteral("/Languages"));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        folder.write(QStringLiteral("translators/Languages/") + name, bytes);
    };
    // The lines cover each kind: both "#" lines are comments even when they start with blanks;
    // "Language name" is the title; "no bar on this line" is no pair; "   OK || OK" is trimmed to
    // OK; "New text" appears twice but must be appended once.
    const QByteArray templateText = "# Template||for translators\r\n"
                                    "Language name\r\n"
                                    "cancel||Cancel\r\n"
                                    "   OK || OK\r\n"
                                    "New text||New text\r\n"
                                    "New text||New text\r\n"
                                    "no bar on this line\r\n"
                                    "  #Hidden||Hidden\r\n"
                                    "close||close\r\n"
                                    "Gr\xF6\xDF"
                                    "e||Gr\xF6\xDF"
                                    "e";
    write(QStringLiteral("Template.txt"), templateText);
    // No line end at the end of the file.
    const QByteArray german = "Deutsch\r\nCancel||Abbrechen\r\nClose||Schlie\xDF"
                              "en\r\nOK||OK";
    // German's entries sort as Cancel, Close, OK, so Close is an inner entry and OK has no line
    // end.
    write(QStringLiteral("German.txt"), german);
    // Same title, its own file, nothing missing.
    const QByteArray swiss = "Deutsch\r\nCancel||Abbrechen\r\nNew text||Neu\r\nOK||OK\r\nclose||zu\r\n"
                             "Gr\xF6\xDF"
                             "e||Gr\xF6sse\r\n";
    // Swiss has every pair already, with its own translations and "close" in lower case, so it
    // must stay byte for byte.
    write(QStringLiteral("Swiss.txt"), swiss);

    lang.UpdateTemplates(base);
    // "cancel" finds the first entry without regard to case; "close" is an inner entry, so only
    // its exact text counts.
    const QByteArray updated = german + "\r\nNew text||New text\r\nclose||close\r\nGr\xF6\xDF"
                                        "e||Gr\xF6\xDF"
                                        "e\r\n";
    // A CRLF is added first to end German's last line; each missing pair is then copied as the
    // template has it, and the template file itself is never changed.
    EXPECT_EQ(folder.read(QStringLiteral("translators/Languages/German.txt")), updated);
    EXPECT_EQ(folder.read(QStringLiteral("translators/Languages/Swiss.txt")), swiss);
    EXPECT_EQ(folder.read(QStringLiteral("translators/Languages/Template.txt")), templateText);

    lang.UpdateTemplates(base);
    // A second run finds nothing missing and leaves German exactly as the first run left it.
    EXPECT_EQ(folder.read(QStringLiteral("translators/Languages/German.txt")), updated);
}

TEST_F(TemplateTest, UpdateTemplatesWithoutTemplateChangesNothing)
{
    const QString base = folder.file(QStringLiteral("translators"));
    QDir().mkpath(base + QStringLiteral("/Languages"));
    folder.write(QStringLiteral("translators/Languages/German.txt"), "Deutsch\r\nCancel||Abbrechen\r\n");
    // With no Template.txt there is nothing to compare against, so the language file is left as it
    // was.
    lang.UpdateTemplates(base);
    EXPECT_EQ(folder.read(QStringLiteral("translators/Languages/German.txt")),
              "Deutsch\r\nCancel||Abbrechen\r\n");
}
} // namespace
