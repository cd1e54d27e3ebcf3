#include "cSharedLang.h"

#include "foundation/PictureBox.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Trap.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <set>

namespace {
const char* kModule = "mLang";
const QString kEnglish = QStringLiteral("English");

// Controls are the widgets and actions the form's developer named; Qt's own parts of a
// control ("qt_spinbox_lineedit" and the like) are not.
bool isControl(const QObject* object)
{
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) &&
           !name.startsWith(QLatin1String("_q_"));
}

// Visits the named widgets and actions below parent, parents before children, in the order they
// were added. Another window owned by the form is a form of its own; a menu is not.
void visitControls(QObject* parent, const std::function<void(QObject*)>& visit)
{
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            continue;
        if ((widget || qobject_cast<QAction*>(child)) && isControl(child))
            visit(child);
        visitControls(child, visit);
    }
}

// What QAction shows as its tool tip when none was set: its text without "&" and "...".
QString implicitToolTip(const QAction* action)
{
    QString s = action->text();
    s.remove(QStringLiteral("..."));
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s.at(i) == QLatin1Char('&'))
            s.remove(i, 1);
    return s.trimmed();
}

// Gathers a form's texts, each (object, slot) once, however many ways the walk reaches it: an
// action may sit in a menu and in a toolbar.
class TextCollector
{
public:
    enum Slot { Text = 0, ToolTip = 1, Header = 1000, Tab = 2000 };

    std::vector<cSharedLang::FormText> texts;

    void add(const QObject* owner, int slot, const QString& text, std::function<void(const QString&)> set)
    {
        if (seen_.insert({owner, slot}).second)
            texts.push_back({text, std::move(set)});
    }
    void toolTip(QWidget* w)
    {
        add(w, ToolTip, w->toolTip(), [w](const QString& s) { w->setToolTip(s); });
    }
    // An action that opens a menu shares its text with that menu's title: one text.
    void actionText(QAction* a)
    {
        const QObject* owner =
            a->menu() && a->menu()->menuAction() == a ? static_cast<QObject*>(a->menu()) : a;
        add(owner, Text, a->text(), [a](const QString& s) { a->setText(s); });
    }
    // A tool tip that only mirrors the text follows the text by itself.
    void actionToolTip(QAction* a)
    {
        if (a->toolTip() != implicitToolTip(a))
            add(a, ToolTip, a->toolTip(), [a](const QString& s) { a->setToolTip(s); });
    }
    void headers(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (model == nullptr)
            return;
        for (int i = 0; i < model->columnCount(); ++i)
            add(view, Header + i, model->headerData(i, Qt::Horizontal).toString(),
                [model, i](const QString& s) { model->setHeaderData(i, Qt::Horizontal, s); });
    }
    void tabs(QTabBar* bar)
    {
        for (int i = 0; i < bar->count(); ++i)
            add(bar, Tab + i, bar->tabText(i), [bar, i](const QString& s) { bar->setTabText(i, s); });
    }
    void tabs(QTabWidget* tabs)
    {
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs, Tab + i, tabs->tabText(i), [tabs, i](const QString& s) { tabs->setTabText(i, s); });
    }

private:
    std::set<std::pair<const QObject*, int>> seen_;
};

void collectTexts(QObject* object, TextCollector& c)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        c.actionText(action);
        return;
    }
    auto* w = static_cast<QWidget*>(object);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // A tool button that shows an action takes its texts from that action.
        auto* toolButton = qobject_cast<QToolButton*>(w);
        if (toolButton && toolButton->defaultAction())
            return;
        c.add(button, TextCollector::Text, button->text(),
              [button](const QString& s) { button->setText(s); });
        c.toolTip(w);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        c.add(label, TextCollector::Text, label->text(), [label](const QString& s) { label->setText(s); });
        c.toolTip(w);
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        c.add(frame, TextCollector::Text, frame->title(), [frame](const QString& s) { frame->setTitle(s); });
        c.toolTip(w);
    } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
               qobject_cast<QPlainTextEdit*>(w)) {
        // What a text box holds is the user's (or a password), never a text of the program.
        c.toolTip(w);
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        c.add(menu, TextCollector::Text, menu->title(), [menu](const QString& s) { menu->setTitle(s); });
    } else if (qobject_cast<QTreeView*>(w) || qobject_cast<QTableView*>(w)) {
        c.headers(static_cast<QAbstractItemView*>(w));
        c.toolTip(w);
    } else if (auto* toolbar = qobject_cast<QToolBar*>(w)) {
        for (QAction* a : toolbar->actions()) {
            if (a->isSeparator())
                continue;
            c.actionText(a);
            c.actionToolTip(a);
            if (QMenu* dropDown = a->menu())
                for (QAction* item : dropDown->actions())
                    if (!item->isSeparator())
                        c.actionText(item);
        }
    } else if (qobject_cast<QComboBox*>(w) || qobject_cast<PictureBox*>(w) ||
               qobject_cast<QProgressBar*>(w)) {
        c.toolTip(w);
    } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
        c.tabs(bar);
    } else if (auto* tabWidget = qobject_cast<QTabWidget*>(w)) {
        c.tabs(tabWidget);
    }
}

} // namespace

// ---- the table and the language files

QString cSharedLang::TrimBlanks(const QString& s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && s.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(start, end - start);
}

QString cSharedLang::BeforeBreak(const QString& s)
{
    const qsizetype p = s.indexOf(QLatin1String("||"));
    return p < 0 ? QString() : TrimBlanks(s.left(p));
}

QString cSharedLang::AfterBreak(const QString& s)
{
    const qsizetype p = s.indexOf(QLatin1String("||"));
    return p < 0 ? QString() : TrimBlanks(s.mid(p + 2));
}

QStringList cSharedLang::SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

cSharedLang::LanguageText cSharedLang::ParseLanguage(const QString& text, bool titleOnly)
{
    LanguageText result;
    for (const QString& raw : SplitLines(text)) {
        QString line = TrimBlanks(raw);
        line.remove(QLatin1Char('\t'));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (!result.hasTitle) {
            result.hasTitle = true;
            result.title = line;
            if (titleOnly)
                break;
            continue;
        }
        // A line that is no pair, or has no English part, would only make "" translate.
        const QString english = BeforeBreak(line);
        if (!english.isEmpty())
            result.pairs.emplace_back(english, AfterBreak(line));
    }
    return result;
}

bool cSharedLang::ReadLanguageFile(const QString& fileName, QString& text, const char* procedure) const
{
    const QString path = languagesFolder() + QLatin1Char('/') + fileName;
    if (!Files().FileExists(path)) {
        AddTrailEntry(RuntimeError(rterr::FileNotFound), procedure, kModule,
                      QStringLiteral(" reading ") + path);
        return false;
    }
    // LoadTextFile notes its own failure in the trail.
    return Files().LoadTextFile(path, text);
}

void cSharedLang::InitLang()
{
    if (Initialised)
        return;
    Initialised = true;
    BasePath = ProgramFolder::Resources();
    LanguageFiles.clear();
    LanguageTitles.clear();
}

QString cSharedLang::LanguageBasePath()
{
    InitLang();
    return BasePath;
}

QString cSharedLang::languagesFolder() const
{
    return BasePath + QStringLiteral("/Languages");
}

void cSharedLang::OverrideLanguagePath(const QString& NewPath)
{
    InitLang();
    if (Files().FolderExists(NewPath))
        BasePath = Files().RemoveSlashFromEnd(NewPath);
}

int cSharedLang::LanguageCount()
{
    InitLang();
    return int(LanguageTitles.size());
}

QString cSharedLang::LanguageTitle(int Index)
{
    InitLang();
    if (Index < 1 || Index > LanguageTitles.size())
        throw RuntimeError(rterr::SubscriptOutOfRange);
    return LanguageTitles.at(Index - 1);
}

void cSharedLang::LoadAllLanguages()
{
    InitLang();
    LanguageFiles.clear();
    LanguageTitles.clear();
    Trap("LoadAllLanguages", kModule, [&] {
        QFileInfoList entries = QDir(languagesFolder()).entryInfoList(QDir::Files, QDir::Unsorted);
        std::sort(entries.begin(), entries.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
        for (const QFileInfo& info : entries) {
            const QString name = info.fileName();
            if (info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0 ||
                Text().StringsEqual(name, QStringLiteral("template.txt")))
                continue;
            // A file that cannot be read is left out of the list, with its trail entry.
            QString text;
            if (!ReadLanguageFile(name, text, "LoadAllLanguages"))
                continue;
            const LanguageText language = ParseLanguage(text, true);
            LanguageFiles.append(name);
            LanguageTitles.append(language.hasTitle
                                      ? language.title
                                      : QStringLiteral("Language ") + QString::number(LanguageFiles.size()));
        }
    });
}

void cSharedLang::LoadLanguage(int LanguageNum)
{
    InitLang();
    if (LanguageNum <= 0) {
        RevertToEnglish();
        return;
    }
    Trap("LoadLanguage", kModule, [&] {
        if (LanguageNum > LanguageFiles.size())
            throw RuntimeError(rterr::SubscriptOutOfRange);
        const QString file = LanguageFiles.at(LanguageNum - 1);
        const QString path = languagesFolder() + QLatin1Char('/') + file;
        if (path == loadedFile_)
            return;
        // The file is read whole before anything changes, so a failed read keeps the table.
        QString text;
        if (!ReadLanguageFile(file, text, "LoadLanguage"))
            return;
        LanguageText language = ParseLanguage(text, false);
        Translations = std::move(language.pairs);
        SortCollection();
        CurrentLanguage_ = language.hasTitle ? language.title : LanguageTitles.at(LanguageNum - 1);
        loadedFile_ = path;
    });
}

void cSharedLang::RevertToEnglish()
{
    InitLang();
    if (CurrentLanguage_ == kEnglish)
        return;
    CurrentLanguage_ = kEnglish;
    loadedFile_.clear();
    Trap("RevertToEnglish", kModule, [&] {
        for (Pair& entry : Translations)
            std::swap(entry.first, entry.second);
        SortCollection();
    });
}

void cSharedLang::SortCollection()
{
    // Stable, like the exchange sort it replaces: entries with equal English parts keep their order.
    std::stable_sort(Translations.begin(), Translations.end(),
                     [](const Pair& a, const Pair& b) { return a.first < b.first; });
}

qsizetype cSharedLang::FindTranslation(const QString& text) const
{
    if (Translations.empty())
        return -1;
    if (Text().StringsEqual(Translations.front().first, text))
        return 0;
    const qsizetype last = qsizetype(Translations.size()) - 1;
    if (Text().StringsEqual(Translations.back().first, text))
        return last;
    qsizetype low = 0;
    qsizetype high = last;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        const int order = Translations[mid].first.compare(text);
        if (order == 0)
            return mid;
        if (order > 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

QString cSharedLang::GetTranslation(const QString& aWord)
{
    InitLang();
    QString result = aWord;
    Trap("GetTranslation", kModule, [&] {
        // The file's lines are trimmed, so a text that begins or ends with blanks ("Repeat every ")
        // is found without them and gets them back around its translation.
        const QString core = TrimBlanks(aWord);
        const qsizetype at = core.isEmpty() ? -1 : FindTranslation(core);
        if (at < 0)
            return;
        const qsizetype lead = aWord.indexOf(core);
        result = aWord.left(lead) + Translations[at].second + aWord.mid(lead + core.size());
    });
    return result;
}

// ---- lists

void cSharedLang::FillLanguageList(QListWidget* aList)
{
    InitLang();
    Trap("FillLanguageList", kModule, [&] {
        aList->clear();
        aList->addItem(kEnglish);
        LoadAllLanguages();
        aList->addItems(LanguageTitles);
    });
}

void cSharedLang::SetListToSelected(const QString& LanguageID, QListWidget* lstLanguages)
{
    for (int i = 0; i < lstLanguages->count(); ++i)
        if (lstLanguages->item(i)->text() == LanguageID)
            lstLanguages->setCurrentRow(i);
    if (lstLanguages->selectedItems().isEmpty() && lstLanguages->count() > 0)
        lstLanguages->setCurrentRow(0);
}

// ---- forms

std::vector<cSharedLang::FormText> cSharedLang::FormTexts(QWidget* aForm)
{
    TextCollector c;
    if (aForm == nullptr)
        return {};
    c.add(aForm, TextCollector::Text, aForm->windowTitle(),
          [aForm](const QString& s) { aForm->setWindowTitle(s); });
    visitControls(aForm, [&c](QObject* control) { collectTexts(control, c); });
    return std::move(c.texts);
}

void cSharedLang::Localise(QWidget* MainForm, int LanguageIndex)
{
    InitLang();
    Trap("Localise", kModule, [&] {
        LoadLanguage(0);
        TranslateForm(MainForm);
        LoadLanguage(LanguageIndex);
        TranslateForm(MainForm);
    });
}

void cSharedLang::TranslateForm(QWidget* aForm)
{
    InitLang();
    if (aForm == nullptr)
        return;
    ChangeFont(aForm);
    Trap("TranslateForm", kModule, [&] {
        // A text is put back only when it changes: assigning a label its own empty text would
        // drop its picture, and a text box would lose its cursor.
        for (const FormText& t : FormTexts(aForm)) {
            const QString translated = GetTranslation(t.text);
            if (translated != t.text)
                t.set(translated);
        }
    });
}

bool cSharedLang::FontPresent(const QString& name)
{
    for (const QString& known : FontCache)
        if (Text().StringsEqual(known, name))
            return true;
    for (const QString& family : QFontDatabase::families()) {
        if (Text().StringsEqual(family, name)) {
            FontCache.append(family);
            return true;
        }
    }
    return false;
}

void cSharedLang::ChangeFont(QWidget* aForm)
{
    Trap("ChangeFont", kModule, [&] {
        const QString name = TrimBlanks(FormFontName);
        if (name.isEmpty())
            return;
        if (!FontPresent(name)) {
            Log().LogEvent(QStringLiteral("Cannot set font to ") + name + QStringLiteral(". Not present."));
            FormFontName.clear();
            return;
        }
        auto withFamily = [](QFont font, const QStringList& families) {
            font.setFamilies(families);
            return font;
        };
        visitControls(aForm, [&](QObject* control) {
            if (auto* action = qobject_cast<QAction*>(control)) {
                action->setFont(withFamily(action->font(), {name}));
                return;
            }
            auto* w = static_cast<QWidget*>(control);
            // A picture box keeps its font, and a button that draws its symbols with Webdings
            // keeps them. Their family is pinned, since the form's new font would pass to them.
            const bool keeps = qobject_cast<PictureBox*>(w) ||
                               (qobject_cast<QPushButton*>(w) &&
                                Text().StringsEqual(w->font().family(), QStringLiteral("Webdings")));
            w->setFont(withFamily(w->font(), keeps ? w->font().families() : QStringList{name}));
        });
        aForm->setFont(withFamily(aForm->font(), {name}));
    });
}

cSharedLang& Lang()
{
    static cSharedLang instance;
    return instance;
}
