/*
 * Tests how cSharedLang lists the language files under Languages, loads one into a lookup table,
 * translates single texts and whole forms, and returns to English. FillLanguageList and
 * LoadAllLanguages only list the files: index 0 stands for English and 1 upward for the files in
 * file-name order. LoadLanguage or Localise must then choose an index before GetTranslation or
 * TranslateForm change any text. Returning to English reverses the loaded table, so translated
 * texts map back to their English ones. A failed load is logged and keeps the current table, while
 * LanguageTitle throws for a bad index.
 */
#include "../events/EventsTestBase.h"
#include "foundation/PictureBox.h"
#include "ui_services/cSharedLang.h"
#include "ui_services/fSHAREDGetDate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// A German file as a translator writes it: comments and blanks before the title, a tab inside a
// word, Windows-1252 letters, a "||" inside a translation and a line that is no pair.
const QByteArray kGerman = "# Sprachdatei\r\n"
                           "\r\n"
                           "   # noch ein Kommentar\r\n"
                           "Deutsch\r\n"
                           "Cancel||Abbrechen\r\n"
                           "  OK  ||  OK  \r\n"
                           "Close||Schlie\xDF"
                           "en\r\n"
                           "File||Datei\n"
                           "Open||\xD6"
                           "ffnen\r\n"
                           "Price||Preis in \x80\r\n"
                           "Save||Spei\tchern\r\n"
                           "Name||Name\r\n"
                           "Zebra||Zebra-Streifen\r\n"
                           "Date||Datum||alt\r\n"
                           "no pair here\r\n";

class TranslationTest : public EventsTestBase
{
protected:
    // Creates Languages inside the test folder before writing, so the first file of a test needs
    // no set-up of its own.
    void writeLanguage(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder.file(QStringLiteral("Languages")));
        folder.write(QStringLiteral("Languages/") + name, bytes);
    }
    // Fills a fresh list widget and returns its rows' texts in order, so a repeated call shows
    // whether entries pile up.
    QStringList listed()
    {
        QListWidget list;
        lang.FillLanguageList(&list);
        QStringList titles;
        for (int i = 0; i < list.count(); ++i)
            titles.append(list.item(i)->text());
        return titles;
    }

    cSharedLang lang;
};

TEST_F(TranslationTest, WithoutLanguageEveryTextComesBackUnchanged)
{
    // Before any language is chosen, every text comes back as given, blanks and the empty string
    // included.
    for (const QString& text : {QStringLiteral("  Cancel "), QStringLiteral("cancel"), QString()})
        EXPECT_EQ(lang.GetTranslation(text), text);
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    lang.LoadAllLanguages(); // listing alone loads no table
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
    // CurrentLanguage stays empty, not even "English", until LoadLanguage chooses an index.
    EXPECT_EQ(lang.CurrentLanguage(), QString());
}

TEST_F(TranslationTest, LanguagesAreListedByFileNameWithTheirTitles)
{
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    // A file with nothing but comments and blanks has no title line, so it is listed as "Language"
    // followed by its index, here 1.
    writeLanguage(QStringLiteral("Alpha.txt"), "# nothing but comments\r\n\r\n#\r\n");
    // An upper-case extension still counts. Of the leading tab and blank, only the tab is dropped,
    // so the title keeps its blank.
    writeLanguage(QStringLiteral("Spanish.TXT"), "\t Espa\xF1ol\r\nCancel||Cancelar\r\n");
    // Template is left out whatever the case of its extension, and notes.md is left out for its
    // extension.
    writeLanguage(QStringLiteral("Template.TXT"), "Language name\r\nCancel||Cancel\r\n");
    writeLanguage(QStringLiteral("notes.md"), "Notes\r\n");

    // The rows follow the file names, Alpha, German and Spanish, after English.
    const QStringList expected{"English", "Language 1", "Deutsch", " Espa\u00F1ol"};
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(listed(), expected) << "a second fill lists each language once";
    // English is not counted and files are numbered from 1, so Deutsch, from the second file, has
    // index 2.
    EXPECT_EQ(lang.LanguageCount(), 3);
    EXPECT_EQ(lang.LanguageTitle(2), QStringLiteral("Deutsch"));
}

TEST_F(TranslationTest, MissingFolderListsOnlyEnglish)
{
    // With no Languages folder at all, English is still listed.
    EXPECT_EQ(listed(), QStringList{"English"});
    EXPECT_EQ(lang.LanguageCount(), 0);
}

TEST_F(TranslationTest, LookupFindsEntriesByTheTableRules)
{
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    lang.LoadAllLanguages();
    // German is the only file, so it has index 1.
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.CurrentLanguage(), QStringLiteral("Deutsch"));

    // The table runs from "Cancel" to "Zebra": those two match without regard to case, every
    // entry in between only with its exact case. Blanks around a text never count, and come back
    // around its translation.
    const std::pair<QString, QString> cases[] = {
        {"Close", "Schlie\u00DFen"},
        {"Open", "\u00D6ffnen"},
        {"Price", "Preis in \u20AC"},
        {"Save", "Speichern"},
        {"OK", "OK"},
        {"Date", "Datum||alt"},
        {"  cancel ", "  Abbrechen "},
        {"ZEBRA", "Zebra-Streifen"},
        {"Cancel", "Abbrechen"},
        {"close", "close"},
        {" Open", " \u00D6ffnen"},
        {" open", " open"},
        {"Unknown", "Unknown"},
        {"no pair here", "no pair here"},
        {"", ""},
    };
    // Sorted, the entries run Cancel, Close, Date, File, Name, OK, Open, Price, Save, Zebra; that
    // is why "close" with a small c is not found while "ZEBRA" is. The cases also show that a tab
    // inside a translation is dropped (Save), blanks on both sides of the bars are trimmed (OK),
    // everything after the first "||" belongs to the translation (Date), and a line with no bars
    // is not an entry.
    for (const auto& [english, translated] : cases)
        EXPECT_EQ(lang.GetTranslation(english), translated) << english.toStdString();
}

// The template writes a text with its blanks ("Repeat every ||Repeat every "), and a language
// file's lines are read trimmed: such a text is found without its blanks, and its translation gets
// them back, both ways.
TEST_F(TranslationTest, TextsWithBlanksAroundThemTranslateAndKeepThem)
{
    // Sorted, the table runs About, Catch me on, Event..., Open, Repeat every, Zoom. Every text
    // tested below therefore sits between the two ends and must match case exactly.
    writeLanguage(
        QStringLiteral("German.txt"),
        "Deutsch\r\n"
        "About||\xDC"
        "ber\r\n"
        "Repeat every ||Alle \r\n"
        "Catch me on ||Finde mich auf \r\n"
        "Event that repeats every x days from a starting date. ||Termin alle x Tage ab einem Datum. \r\n"
        "Open||\xD6"
        "ffnen\r\n"
        "Zoom||Zoom\r\n");
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);
    // "repeat every " differs in case and stays as it is. A text made only of blanks, like the
    // empty text, comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {"Repeat every ", "Alle "},
        {"Catch me on ", "Finde mich auf "},
        {"Event that repeats every x days from a starting date. ", "Termin alle x Tage ab einem Datum. "},
        {"  Open  ", "  \u00D6ffnen  "},
        {"Repeat every", "Alle"},
        {"repeat every ", "repeat every "},
        {"   ", "   "},
        {"", ""},
    };
    for (const auto& [english, translated] : cases) {
        SCOPED_TRACE(english.toStdString());
        EXPECT_EQ(lang.GetTranslation(english), translated);
        // The same rules must hold when the text sits on a named label and TranslateForm walks the
        // form.
        QWidget form;
        auto* label = new QLabel(english, &form);
        label->setObjectName(QStringLiteral("lblRepeat"));
        lang.TranslateForm(&form);
        EXPECT_EQ(label->text(), translated);
    }
    // Back in English the table is reversed, and the blanks around a German text come back around
    // its English text.
    lang.LoadLanguage(0);
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Alle ")), QStringLiteral("Repeat every "));
    EXPECT_EQ(lang.GetTranslation(QStringLiteral(" Finde mich auf ")), QStringLiteral(" Catch me on "));
}

TEST_F(TranslationTest, ReturnToEnglishSwapsEveryEntry)
{
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);
    lang.LoadLanguage(0);
    EXPECT_EQ(lang.CurrentLanguage(), QStringLiteral("English"));
    // After the return the German texts are the keys. Both the whole of "Datum||alt" and the other
    // translations map back, while an English text is no longer found.
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Schlie\u00DFen")), QStringLiteral("Close"));
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Datum||alt")), QStringLiteral("Date"));
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Close")), QStringLiteral("Close"));
    // A second return changes nothing; loading the language again reads it afresh.
    lang.RevertToEnglish();
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Abbrechen")), QStringLiteral("Cancel"));
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
}

TEST_F(TranslationTest, ALanguageIsKnownByItsFile)
{
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    // Both files are titled Deutsch. Loading index 2 after index 1 still reads Swiss, so the file
    // and not the title tells the languages apart.
    writeLanguage(QStringLiteral("Swiss.txt"), "Deutsch\r\nClose||Schliessen\r\n");
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);
    lang.LoadLanguage(2);
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Close")), QStringLiteral("Schliessen"));

    // Loading the file that is loaded reads nothing.
    writeLanguage(QStringLiteral("Swiss.txt"), "Deutsch\r\nClose||Zumachen\r\n");
    // Unlike the return from English in the previous test, choosing the index that is already
    // loaded skips the read, so the rewritten file is not seen.
    lang.LoadLanguage(2);
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Close")), QStringLiteral("Schliessen"));
}

TEST_F(TranslationTest, FailedLoadKeepsTheLoadedTable)
{
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    writeLanguage(QStringLiteral("Swiss.txt"), "Deutsch\r\nClose||Schliessen\r\n");
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);

    // Only two files were listed, so index 3 is out of range; the failure is logged rather than
    // thrown.
    lang.LoadLanguage(3);
    EXPECT_EQ(log.CurrentAction(),
              QStringLiteral("Subscript out of range (9) in LoadLanguage of module mLang"));
    // Swiss is deleted after the listing, so index 2 is still valid but reading its file fails.
    QFile::remove(folder.file(QStringLiteral("Languages/Swiss.txt")));
    lang.LoadLanguage(2);
    EXPECT_TRUE(log.CurrentAction().startsWith(QStringLiteral("File not found (53) reading ")));
    EXPECT_TRUE(log.CurrentAction().endsWith(QStringLiteral("Swiss.txt in LoadLanguage of module mLang")));

    // After both failures the German table loaded for index 1 is still in use.
    EXPECT_EQ(lang.GetTranslation(QStringLiteral("Close")), QStringLiteral("Schlie\u00DFen"));
    // Unlike LoadLanguage, LanguageTitle throws for an index past the list.
    EXPECT_THROW(lang.LanguageTitle(3), RuntimeError);
}

// A small form with one control of each kind the walk knows.
struct SampleForm
{
    // Most texts are German keys, so each control that is translated shows a change. Text boxes,
    // the combo item, the unnamed label and the picture label check which parts a translation walk
    // must leave alone.
    SampleForm()
    {
        form.setObjectName(QStringLiteral("frmSample"));
        form.setWindowTitle(QStringLiteral("File"));
        auto* layout = new QVBoxLayout(&form);
        auto named = [&](QWidget* w, const char* name) {
            w->setObjectName(QString::fromLatin1(name));
            layout->addWidget(w);
            return w;
        };
        named(cmdSave = new QPushButton(QStringLiteral("Save")), "cmdSave")
            ->setToolTip(QStringLiteral("Close"));
        named(lblName = new QLabel(QStringLiteral("Name")), "lblName");
        // This label holds only a pixmap; the test checks that the walk keeps the picture.
        named(picLogo = new QLabel, "picLogo");
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        picLogo->setPixmap(pixmap);
        named(chkOpen = new QCheckBox(QStringLiteral("Open")), "chkOpen");
        named(optFile = new QRadioButton(QStringLiteral("File")), "optFile");
        named(fraDate = new QGroupBox(QStringLiteral("Date")), "fraDate");
        named(txtName = new QLineEdit(QStringLiteral("Save")), "txtName")
            ->setToolTip(QStringLiteral("Price"));
        named(txtPassword = new QLineEdit(QStringLiteral("Close")), "txtPassword");
        txtPassword->setEchoMode(QLineEdit::Password);
        named(cboKind = new QComboBox, "cboKind")->setToolTip(QStringLiteral("File"));
        cboKind->addItem(QStringLiteral("Open"));
        named(lvwEvents = new QTreeWidget, "lvwEvents");
        lvwEvents->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Name")});
        named(tabMain = new QTabWidget, "tabMain");
        tabMain->addTab(new QWidget, QStringLiteral("File"));
        tabMain->addTab(new QWidget, QStringLiteral("Save"));
        // This label is added without an object name, so its Cancel must stay English.
        layout->addWidget(unnamed = new QLabel(QStringLiteral("Cancel")));

        auto* bar = new QMenuBar(&form);
        mnuFile = bar->addMenu(QStringLiteral("File"));
        mnuFile->setObjectName(QStringLiteral("mnuFile"));
        mnuOpen = mnuFile->addAction(QStringLiteral("Open"));
        mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
        tbrMain = new QToolBar(&form);
        tbrMain->setObjectName(QStringLiteral("tbrMain"));
        // The menu's Open action is placed on the toolbar too, so one action appears in two
        // places.
        tbrMain->addAction(mnuOpen);
        tbrSave = tbrMain->addAction(QStringLiteral("Save"));
        tbrSave->setToolTip(QStringLiteral("Close"));
        auto* dropDown = new QMenu(&form);
        mnuCancel = dropDown->addAction(QStringLiteral("Cancel"));
        // Cancel lives only in the drop-down menu of a toolbar action, so the walk must reach it
        // through tbrSave.
        tbrSave->setMenu(dropDown);
        layout->addWidget(tbrMain);
    }

    // Gathers every checked text in one fixed order that the expected lists follow; picLogo is
    // left out because it has no text.
    QStringList texts() const
    {
        return {form.windowTitle(),
                cmdSave->text(),
                cmdSave->toolTip(),
                lblName->text(),
                chkOpen->text(),
                optFile->text(),
                fraDate->title(),
                txtName->text(),
                txtName->toolTip(),
                txtPassword->text(),
                cboKind->toolTip(),
                cboKind->itemText(0),
                lvwEvents->headerItem()->text(0),
                lvwEvents->headerItem()->text(1),
                tabMain->tabText(0),
                tabMain->tabText(1),
                unnamed->text(),
                mnuFile->title(),
                mnuOpen->text(),
                tbrSave->text(),
                tbrSave->toolTip(),
                mnuCancel->text()};
    }

    // Declared first, so it is destroyed after the pointers below, and it deletes every control as
    // their parent.
    QWidget form;
    QPushButton* cmdSave;
    QLabel* lblName;
    QLabel* picLogo;
    QCheckBox* chkOpen;
    QRadioButton* optFile;
    QGroupBox* fraDate;
    QLineEdit* txtName;
    QLineEdit* txtPassword;
    QComboBox* cboKind;
    QTreeWidget* lvwEvents;
    QTabWidget* tabMain;
    QLabel* unnamed;
    QMenu* mnuFile;
    QAction* mnuOpen;
    QToolBar* tbrMain;
    QAction* tbrSave;
    QAction* mnuCancel;
};

TEST_F(TranslationTest, TranslateFormReplacesTheTextsOfItsControls)
{
    writeLanguage(QStringLiteral("German.txt"), kGerman);
    SampleForm sample;
    const QStringList english = sample.texts();
    // Languages have not even been listed yet, so TranslateForm changes nothing.
    lang.TranslateForm(&sample.form);
    EXPECT_EQ(sample.texts(), english) << "no language loaded";

    lang.LoadAllLanguages();
    // Localise with index 1 loads German and translates the form in one call.
    lang.Localise(&sample.form, 1);
    // Text boxes keep what they hold (user data, a password); unnamed widgets and combo box
    // items are no texts of the program.
    const QStringList german{
        "Datei",       "Speichern", "Schlie\u00DFen",  "Name",      "\u00D6ffnen", "Datei",
        "Datum||alt",  "Save",      "Preis in \u20AC", "Close",     "Datei",       "Open",
        "Datum||alt",  "Name",      "Datei",           "Speichern", "Cancel",      "Datei",
        "\u00D6ffnen", "Speichern", "Schlie\u00DFen",  "Abbrechen"};
    // Tool tips are translated even on text boxes: txtName keeps "Save" but its tip "Price" turns
    // German, and the combo's tip changes while its item does not.
    EXPECT_EQ(sample.texts(), german);
    EXPECT_FALSE(sample.picLogo->pixmap().isNull());

    // Localise with index 0 reverses the table and brings every text back to English.
    lang.Localise(&sample.form, 0);
    EXPECT_EQ(sample.texts(), english);
}

TEST_F(TranslationTest, ShippedGermanCoversTheTemplateAndTranslatesTheDateDialog)
{
    // The shipped files are copied into the test folder, so UpdateTemplates can only ever change
    // the copies.
    const QString shipped = QStringLiteral(ZOV_SOURCE_DIR "/resources/Languages");
    ASSERT_TRUE(QFileInfo::exists(shipped + "/Template.txt"));
    QDir().mkpath(folder.file(QStringLiteral("Languages")));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped + '/' + name, folder.file("Languages/" + name)));
    const QByteArray german = folder.read(QStringLiteral("Languages/German.txt"));

    // Nothing of the template is missing from the translation.
    lang.UpdateTemplates(folder.path());
    EXPECT_EQ(folder.read(QStringLiteral("Languages/German.txt")), german);

    // Template.txt is not counted as a language, so German is the only language and has index 1.
    ASSERT_EQ(lang.LanguageCount(), 1);
    ASSERT_EQ(lang.LanguageTitle(1), QStringLiteral("Deutsch"));
    fSHAREDGetDate form;
    // The real date dialog is translated, checking that the shipped German covers its caption,
    // label and buttons.
    lang.Localise(&form, 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Datum eingeben"));
    EXPECT_EQ(form.lblFormatString->text(), QStringLiteral("Tag/Monat/Jahr:"));
    EXPECT_EQ(form.cmdAbort->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form.cmdAccept->text(), QStringLiteral("OK"));
}

TEST_F(TranslationTest, MissingFontIsReportedOnceAndSwitchedOff)
{
    SampleForm sample;
    // The name has blanks around it; the log line shows it trimmed.
    lang.FormFontName = QStringLiteral("  No Such Font 4711 ");
    lang.TranslateForm(&sample.form);
    // The second call must not log again, because the first one cleared FormFontName and left no
    // font to try.
    lang.TranslateForm(&sample.form);
    EXPECT_EQ(lang.FormFontName, QString());
    EXPECT_EQ(
        folder.read(QStringLiteral("log.txt")).count("Cannot set font to No Such Font 4711. Not present."),
        1);
}

TEST_F(TranslationTest, FontGoesToControlsButNotToPicturesOrWebdingsButtons)
{
    // The last installed family is used, and it must differ from the application font so that a
    // change can be seen.
    const QString family = QFontDatabase::families().constLast();
    ASSERT_NE(family, QApplication::font().family());
    QWidget form;
    auto* label = new QLabel(QStringLiteral("Name"), &form);
    label->setObjectName(QStringLiteral("lblName"));
    auto* symbols = new QPushButton(QStringLiteral("4"), &form);
    symbols->setObjectName(QStringLiteral("cmdNext"));
    symbols->setFont(QFont(QStringLiteral("Webdings")));
    auto* picture = new PictureBox(&form);
    picture->setObjectName(QStringLiteral("picMonth"));
    // The picture's font family before the walk, to check that it is left as it was.
    const QString pictureFamily = picture->font().family();

    lang.FormFontName = family;
    lang.TranslateForm(&form);
    EXPECT_EQ(label->font().family(), family);
    EXPECT_EQ(form.font().family(), family);
    EXPECT_EQ(symbols->font().family(), QStringLiteral("Webdings"));
    EXPECT_EQ(picture->font().family(), pictureFamily);
    // An installed font stays in FormFontName, unlike the missing one in the previous test.
    EXPECT_EQ(lang.FormFontName, family);
}

TEST_F(TranslationTest, SetListToSelectedPicksTheLastMatchOrEnglish)
{
    QListWidget list;
    list.addItems({"English", "Deutsch", "Language 2", "Deutsch"});
    // Two rows read Deutsch, and the later one, row 3, is chosen.
    lang.SetListToSelected(QStringLiteral("Deutsch"), &list);
    EXPECT_EQ(list.currentRow(), 3);
    list.clearSelection();
    // Matching is case-sensitive: with no exact match, row 0, English, is selected.
    lang.SetListToSelected(QStringLiteral("deutsch"), &list);
    EXPECT_EQ(list.currentRow(), 0);
}
} // namespace
