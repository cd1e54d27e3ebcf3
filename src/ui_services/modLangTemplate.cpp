#include "modLangTemplate.h"

#include "cSharedLang.h"
#include "foundation/ChosenFile.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <vector>

namespace {
const char* kModule = "mLang";

std::vector<QPointer<QWidget>>& forms()
{
    static std::vector<QPointer<QWidget>> list;
    return list;
}

bool isFormType(const QWidget* w)
{
    return w->windowType() == Qt::Window || w->windowType() == Qt::Dialog;
}

// Every widget announces itself with a Create event as it is constructed; the windows among
// them are the forms, in the order the program made them.
class FormWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Create && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && isFormType(w))
                OpenWindows::Add(w);
        }
        return false;
    }
};

QPointer<FormWatcher>& watcher()
{
    static QPointer<FormWatcher> instance;
    return instance;
}

// A template line: the text twice, or an empty line for a text a language file cannot hold or
// that needs no translation (nothing, a menu separator, several lines).
QString templateLine(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("-") || text.contains(QLatin1Char('\r')) ||
        text.contains(QLatin1Char('\n')))
        return QString();
    return text + QStringLiteral("||") + text;
}

// Lines as the language files hold them, each ended by a line break.
QByteArray linesText(const QStringList& lines)
{
    return Cp1252::Encode(lines.join(QStringLiteral("\r\n"))) + "\r\n";
}

// One form's texts as template lines.
QByteArray formText(QWidget* form)
{
    QStringList lines;
    for (const cSharedLang::FormText& t : cSharedLang::FormTexts(form))
        lines.append(templateLine(t.text));
    return linesText(lines);
}

// Adds `added` to the end of the file at `path`. The file may lie anywhere the user names, so it
// is written whole by the writer that never follows another account's link.
void append(const QString& path, const QByteArray& added)
{
    QFile old(ChosenFile::Target(path));
    QByteArray text;
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            throw RuntimeError(rterr::PathFileAccess);
        text = old.readAll();
    }
    ChosenFile::Write(path, text + added);
}

bool endsWithLineBreak(const QString& path)
{
    QString text;
    if (!Files().LoadTextFile(path, text) || text.isEmpty())
        return true;
    return text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}
} // namespace

namespace OpenWindows {
void Track()
{
    if (watcher() || QCoreApplication::instance() == nullptr)
        return;
    watcher() = new FormWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher());
}

void Add(QWidget* form)
{
    if (form == nullptr)
        return;
    for (const QPointer<QWidget>& known : forms())
        if (known == form)
            return;
    forms().emplace_back(form);
}

QList<QWidget*> All()
{
    auto& list = forms();
    std::erase_if(list, [](const QPointer<QWidget>& p) { return p.isNull(); });
    QList<QWidget*> result;
    for (const QPointer<QWidget>& form : list)
        if (form->isWindow() && isFormType(form))
            result.append(form.data());
    return result;
}
} // namespace OpenWindows

QString cSharedLang::FormsTextPath()
{
    // A file the program writes: among the user's files, never into an installation.
    const QString folder = ProgramFolder::Path();
    return (folder.isEmpty() ? BasePath : folder) + QStringLiteral("/FormsText.txt");
}

void cSharedLang::GenerateLanguageTemplate()
{
    InitLang();
    Trap("GenerateLanguageTemplate", kModule, [&] {
        QByteArray text;
        for (QWidget* form : OpenWindows::All())
            text += formText(form);
        ChosenFile::Write(FormsTextPath(), text);
    });
}

void cSharedLang::WriteStrings(QWidget* aForm, const QString& Filename)
{
    Trap("WriteStrings", kModule, [&] {
        InitLang();
        append(Filename.isEmpty() ? FormsTextPath() : Filename, formText(aForm));
    });
}

void cSharedLang::UpdateTemplates(const QString& LanguagePath)
{
    cSHAREDSubs subs;
    subs.BusyMouse();
    OverrideLanguagePath(LanguagePath);
    LoadAllLanguages();
    QString templateText;
    Files().ReadTextFile(LanguagePath + QStringLiteral("/Languages/Template.txt"), templateText);
    QStringList englishTexts;
    for (const QString& raw : SplitLines(templateText)) {
        const QString line = TrimBlanks(raw);
        if (line.contains(QLatin1String("||")) && !line.startsWith(QLatin1Char('#')))
            englishTexts.append(BeforeBreak(line));
    }
    for (int n = 1; n <= LanguageFiles.size(); ++n) {
        const QString path = languagesFolder() + QLatin1Char('/') + LanguageFiles.at(n - 1);
        LoadLanguage(n);
        // A file that could not be loaded is not compared with another file's table.
        if (loadedFile_ != path)
            continue;
        QStringList missing;
        QSet<QString> added;
        for (const QString& english : englishTexts)
            if (FindTranslation(english) < 0 && !added.contains(english)) {
                added.insert(english);
                missing.append(english + QStringLiteral("||") + english);
            }
        if (missing.isEmpty())
            continue;
        // The new lines start on a line of their own, without leaving blank lines behind.
        if (!endsWithLineBreak(path))
            missing.prepend(QString());
        Trap("UpdateTemplates", kModule, [&] { append(path, linesText(missing)); });
    }
    subs.NormalMouse();
}
