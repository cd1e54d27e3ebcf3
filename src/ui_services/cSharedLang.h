#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QListWidget;
class QObject;
class QWidget;

// Translates the visible texts of the program between English and one language read from the
// "Languages" folder, and back; also the tools that write and extend the translators' files.
//
// Language files are Windows-1252 text: lines starting with "#" and blank lines are ignored,
// the first other line is the language's title, and every later line is "English||Translation".
class cSharedLang
{
public:
    QString LangID;
    // The font family a translated form gets; blank leaves fonts alone. Emptied when the font
    // is not installed.
    QString FormFontName;

    // Takes the "Languages" folder from NewPath instead of the program folder, when NewPath exists.
    void OverrideLanguagePath(const QString& NewPath);
    // The languages found by LoadAllLanguages, in file-name order; titles count from 1.
    int LanguageCount();
    // Raises 9 outside 1 to LanguageCount().
    QString LanguageTitle(int Index);
    // Returns MainForm to English, then translates it into language LanguageIndex (0 English).
    void Localise(QWidget* MainForm, int LanguageIndex);
    void TranslateForm(QWidget* aForm);
    // The translation of aWord, or aWord itself when it has none or no language is loaded.
    QString GetTranslation(const QString& aWord);
    // 0 (or less) returns to English; 1 and up load that file of the list, unless it is loaded.
    void LoadLanguage(int LanguageNum);
    // "English", then the title of every language; entry k is language k.
    void FillLanguageList(QListWidget* aList);
    void LoadAllLanguages();
    // Swaps the loaded table, so translating a form takes it back to English.
    void RevertToEnglish();
    // Selects the entries that read LanguageID, or English when none does.
    void SetListToSelected(const QString& LanguageID, QListWidget* lstLanguages);

    // Writes every text of every loaded form into "FormsText.txt" as "text||text" lines, the
    // raw material of a new language file.
    void GenerateLanguageTemplate();
    // Appends the lines of one form to Filename ("FormsText.txt" when empty).
    void WriteStrings(QWidget* aForm, const QString& Filename);
    // Appends to each language file below LanguagePath the English texts of "Template.txt"
    // that it lacks, each as "text||text" for the translator to fill in.
    void UpdateTemplates(const QString& LanguagePath);

    // The title of the loaded language, "English" after a return to English, "" before either.
    const QString& CurrentLanguage() const { return CurrentLanguage_; }
    // The folder that holds "Languages" (the program folder unless overridden).
    QString LanguageBasePath();

    // One text of a form that translation replaces and the template lists: its current value
    // and how to put a new one in place.
    struct FormText
    {
        QString text;
        std::function<void(const QString&)> set;
    };
    // The caption of aForm, then the texts of its named controls in the form's order: captions
    // and tool tips of buttons, labels, check boxes, option buttons and group boxes; the tool
    // tips (never the contents) of text boxes, combo boxes, picture boxes and progress bars;
    // menus and menu items; column headers and tool tip of tree and table views; buttons, tool
    // tips and drop-down items of toolbars; tab captions of tab bars and tab widgets.
    static std::vector<FormText> FormTexts(QWidget* aForm);

private:
    using Pair = std::pair<QString, QString>;

    void InitLang();
    // The parts of an entry "English||Translation", without surrounding blanks; both "" when
    // the text holds no "||". Any further "||" belong to the translation.
    static QString BeforeBreak(const QString& s);
    static QString AfterBreak(const QString& s);
    // Blanks (code 32) removed from both ends, as the program trims.
    static QString TrimBlanks(const QString& s);
    // Lines ended by CR LF, CR or LF.
    static QStringList SplitLines(const QString& text);
    // A language file as far as it was read: its title line and its entries.
    struct LanguageText
    {
        bool hasTitle = false;
        QString title;
        std::vector<Pair> pairs;
    };
    static LanguageText ParseLanguage(const QString& text, bool titleOnly);
    // Reads a file of the "Languages" folder; false (with a trail entry) when it cannot be read.
    bool ReadLanguageFile(const QString& fileName, QString& text, const char* procedure) const;
    // The position of the entry for text, or -1. The first and the last entry match without
    // regard to case and surrounding blanks, the others only exactly.
    qsizetype FindTranslation(const QString& text) const;
    void SortCollection();
    QString FormsTextPath();
    QString languagesFolder() const;
    void ChangeFont(QWidget* aForm);
    bool FontPresent(const QString& name);

    bool Initialised = false;
    QString BasePath;
    QStringList LanguageFiles;
    QStringList LanguageTitles;
    // English and translated part of each entry, in ascending order of the English part.
    std::vector<Pair> Translations;
    QString CurrentLanguage_;
    // The path of the file whose table is loaded, so a file is not read twice; "" after a
    // return to English.
    QString loadedFile_;
    QStringList FontCache;
};

// The program-wide instance, created on first use.
cSharedLang& Lang();
