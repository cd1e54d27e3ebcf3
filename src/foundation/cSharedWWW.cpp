#include "cSharedWWW.h"

#include "runtime/Blanks.h"

#include "Trap.h"
#include "cSHAREDShowError.h"
#include "cSHAREDSubs.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {
const char* kModule = "cWWW";

QString collapseBlanks(QString text)
{
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

bool hasDigit(const QString& word)
{
    for (QChar c : word)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    return false;
}

// Everything but letters, digits and "-._~" is escaped, so a search text cannot add parameters
// of its own ("&tag=...") to the address; blanks are left for the caller.
QString escapeQueryPart(const QString& text, const QByteArray& keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}
} // namespace

cSharedWWW& WWW()
{
    static cSharedWWW instance;
    return instance;
}

void cSharedWWW::WebSiteVisit(QWidget*, const QString& Url)
{
    // The owner window has no part in opening a document here.
    cSHAREDSubs subs;
    bool opened = false;
    Trap("WebSiteVisit", kModule, [&] { subs.BusyBGmouse(); });
    Trap("WebSiteVisit", kModule, [&] { opened = Shell::Instance().OpenDocument(Url); });
    Trap("WebSiteVisit", kModule, [&] { subs.NormalMouse(); });
    // Without a desktop opener nothing would happen at all.
    if (!opened)
        CouldNotOpen(Url);
}

void cSharedWWW::OpenOrTell(const QString& path, const QString& folder)
{
    // The opener may only find out after it started that no program takes the file or folder.
    const auto done = [path](bool opened) {
        if (!opened)
            Trap("OpenOrTell", kModule, [&] { CouldNotOpen(path); });
    };
    bool handedOver = false;
    Trap("OpenOrTell", kModule, [&] { handedOver = Shell::Instance().OpenDocumentThen(path, folder, done); });
    if (!handedOver)
        CouldNotOpen(path);
}

namespace {
bool isAddress(const QString& target)
{
    return target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:"));
}
} // namespace

QString cSharedWWW::ReadableTarget(const QString& target)
{
    constexpr qsizetype kLongest = 80;
    if (!isAddress(target) || target.size() <= kLongest)
        return target;
    // An address's scheme and the part before its query say what it was: a mail link carries its
    // whole report there.
    qsizetype end = target.size();
    for (QChar c : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = target.indexOf(c); at >= 0)
            end = std::min(end, at);
    return target.left(std::min(end, kLongest)) + QStringLiteral("...");
}

void cSharedWWW::CouldNotOpen(const QString& target)
{
    const QString why = !isAddress(target) && !QFileInfo::exists(target)
                            ? QStringLiteral(": it does not exist.")
                            : QStringLiteral(". No program to open it could be started.");
    const QString shown = ErrorReport::HideCredentials(target);
    Log().LogEvent(QStringLiteral("Unable to open ") + shown + why);
    // A shortened address ends in "...", which ends the sentence as well.
    const QString readable = ReadableTarget(shown);
    Prompter::Instance().MsgBox(QStringLiteral("Unable to open ") + readable +
                                (readable == shown ? why : why.mid(1)));
}

QString cSharedWWW::AmazonSearchUrl(const QString& SearchString, bool IsNotISBN, const QString& AssociatesID)
{
    QString keywords = SearchString;
    for (const char* unwanted : {"[", "]", "-", ",", "\"", "by"})
        keywords.replace(QLatin1String(unwanted), QLatin1String(" "));
    keywords = trimBlanks(collapseBlanks(keywords));

    if (IsNotISBN) {
        // Short words and words with digits say little about a title; their blanks stay.
        QStringList words = keywords.split(QLatin1Char(' '));
        for (QString& word : words)
            if (word.size() < 4 || hasDigit(word))
                word.clear();
        keywords = words.join(QLatin1Char(' '));
    }

    keywords = escapeQueryPart(collapseBlanks(keywords), " ");
    keywords.replace(QLatin1String(" "), QLatin1String("%20"));
    return QStringLiteral("https://www.amazon.com/gp/search?ie=UTF8&keywords=") + keywords +
           QStringLiteral("&tag=") + escapeQueryPart(AssociatesID) +
           QStringLiteral("&index=books&linkCode=ur2&camp=1789&creative=9325");
}

void cSharedWWW::SeekOnAmazon(const QString& SearchString, bool IsNotISBN, const QString& AssociatesID)
{
    QString url;
    Trap("SeekOnAmazon", kModule, [&] { url = AmazonSearchUrl(SearchString, IsNotISBN, AssociatesID); });
    Trap("SeekOnAmazon", kModule, [&] { WebSiteVisit(nullptr, url); });
}
