/*
 * Sends serious errors either to the installed report or to a fallback with no window that logs
 * the message and shows a box. It also builds the report texts: the header, the mailto links, the
 * full report and the report file. Instance() picks the report set by SetInstance first, then the
 * program's own from SetProgramReport, then a function-local default. Both mail links escape each
 * text with EscapeForMail before joining the parts with escaped line ends. They then shorten the
 * body with cutBody, which keeps it within MaxBodyLength without splitting an escape, a CR LF or a
 * surrogate pair. NewReportPath and WriteFullReport share the FullLog-<date and time>.txt naming,
 * which lets WriteFullReport drop older reports in name order.
 */
#include "cSHAREDShowError.h"

#include "runtime/Blanks.h"

#include "Trap.h"
#include "UpdateSite.h"
#include "cSHAREDSettings.h"
#include "cSHAREDSubs.h"
#include "cSharedFileSubs.h"
#include "cSharedLogging.h"
#include "cSharedOSInfo.h"
#include "platform/Prompter.h"
#include "runtime/Clock.h"
#include "runtime/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Module name handed to Trap together with each sub name.
const char* kModule = "cShowError";
const QString kCrLf = QStringLiteral("\r\n");
// A CR LF already escaped for a mailto body; EscapeForMail turns each line end into this.
const QString kMailLineEnd = QStringLiteral("%0D%0A");

// Set by SetInstance; while non-null it takes priority over programReport in Instance().
cSHAREDShowError* installed = nullptr;
cSHAREDShowError* programReport = nullptr;

QString trimBlanks(const QString& s)
{
    return TrimBlanks(s).toString();
}

// Cuts the body to its limit. An escape cut in the middle, or a line end cut between its CR and
// its LF, would reach the mail program as a stray "%" or a lone CR, so the cut goes before it.
// The address is the user's setting; escaped, it cannot add fields of its own to the link.
QString mailAddress(const QString& address)
{
    // Percent-encodes every character except the unreserved ones, '@' and the listed
    // sub-delimiters, so '?', '&' and '#' become escapes. For example, 'a?b@x' becomes 'a%3Fb@x'
    // and cannot start the query part of the link.
    return QString::fromLatin1(QUrl::toPercentEncoding(address, "@!$'()*+,;="));
}

QString cutBody(const QString& body)
{
    if (body.size() <= ErrorReport::MaxBodyLength)
        return body;
    QString cut = body.left(ErrorReport::MaxBodyLength);
    // Any '%' among the last two characters begins an escape whose digits were cut off. With a
    // 400-character cut, a '%' at index 398 or 399 is dropped along with what follows it. A '%' at
    // index 397 starts a whole three-character escape and stays.
    const qsizetype percent = cut.lastIndexOf(QLatin1Char('%'));
    if (percent >= 0 && percent > cut.size() - 3)
        cut.truncate(percent);
    // If the cut ends in '%0D' and the matching '%0A' lies just past it, a lone CR would be left,
    // so the '%0D' goes too.
    if (cut.endsWith(QLatin1String("%0D")) &&
        QStringView(body).mid(cut.size()).startsWith(QLatin1String("%0A")))
        cut.chop(3);
    // A high surrogate at the very end has lost its low half to the cut, so it is dropped as well.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}
} // namespace

void cSHAREDShowError::ShowErr(const QString& errorMessage, const QString& helpPage)
{
    // The work runs inside Trap, so a failure while logging or showing the box is handled there
    // instead of leaving ShowErr.
    Trap("ShowErr", kModule, [&] { LogAndTell(errorMessage); });
}

void cSHAREDShowError::LogAndTell(const QString& errorMessage)
{
    // The message is logged before the box appears, so it is on record while the box waits for the
    // user.
    Log().LogEvent(errorMessage);
    Prompter::Instance().MsgBox(errorMessage, Prompter::Buttons::OK, Prompter::Icon::Critical,
                                QStringLiteral("Error Reporter"));
}

void cSHAREDShowError::ShowErrObj(const RuntimeError& error, const QString& subName,
                                  const QString& moduleName, const QString& helpPage)
{
    // Formats the error as one line and passes it to the virtual ShowErr, so an installed subclass
    // shows it in its own way.
    Trap("showerrobj", kModule, [&] {
        ShowErr(QStringLiteral("Error ") + QString::number(error.Number()) + QStringLiteral(" - ") +
                    error.Description() + QStringLiteral(" in ") + subName + QStringLiteral(" of ") +
                    moduleName,
                helpPage);
    });
}

cSHAREDShowError& cSHAREDShowError::Instance()
{
    // Created on the first call; it is used only while neither pointer is set.
    static cSHAREDShowError withoutWindow;
    if (installed)
        return *installed;
    return programReport ? *programReport : withoutWindow;
}

void cSHAREDShowError::SetInstance(cSHAREDShowError* report)
{
    installed = report;
}

void cSHAREDShowError::SetProgramReport(cSHAREDShowError* report)
{
    programReport = report;
}

namespace ErrorReport {

QString Header()
{
    // Creates a fresh cSHAREDSubs and cSharedOSInfo on each call to get the version and the system
    // name.
    return QStringLiteral("Error Report: Zov2 ") + cSHAREDSubs().AppVersion() + QStringLiteral(", ") +
           cSharedOSInfo().fOSName();
}

QString BugReportAddress()
{
    // An unknown setting reads as an empty text, and trimming blanks turns a setting made only of
    // blanks into an empty address as well.
    return trimBlanks(CStr(Settings().sGet(QStringLiteral("BugReportAddress"), QString())));
}

QString HideCredentials(const QString& text)
{
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://[^\\s/?#@:]*):[^\\s/?#]*@"));
    QString hidden = text;
    hidden.replace(userInfo, QStringLiteral("\\1:***@"));
    return hidden;
}

QString EscapeForMail(const QString& text)
{
    QString escaped = text;
    // '%' must be escaped first; done later, it would also escape the '%' of the escapes added
    // below.
    escaped.replace(QLatin1String("%"), QLatin1String("%25"));
    escaped.replace(QLatin1String("?"), QLatin1String("%3F"));
    escaped.replace(QLatin1String("&"), QLatin1String("%26"));
    escaped.replace(QLatin1String("#"), QLatin1String("%23"));
    // Line ends are made uniform in three steps: each LF becomes CR, CR CR (left from CR LF)
    // collapses to one CR, then each CR becomes '%0D%0A'. For example, 'a' CR LF 'b' LF 'c' gives
    // 'a%0D%0Ab%0D%0Ac'.
    escaped.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    escaped.replace(QLatin1String("\r\r"), QLatin1String("\r"));
    escaped.replace(QLatin1String("\r"), kMailLineEnd);
    return escaped;
}

QString MailLink(const QString& errorText, const std::optional<QString>& comments, const QString& logText,
                 const QString& logFileName, const QString& address)
{
    // The header and the file name are escaped as well: a "&" or "#" in them would end the body.
    QString body = EscapeForMail(Header() + QStringLiteral(" (Please click Attach and add the file ") +
                                 logFileName + QLatin1Char(')')) +
                   kMailLineEnd + kMailLineEnd;
    // When there are comments, they come first after 'User: ', separated from the error by a plain
    // CR LF that EscapeForMail then escapes.
    const QString textPart = comments ? QStringLiteral("User: ") + *comments + kCrLf + errorText : errorText;
    body += EscapeForMail(textPart) + kMailLineEnd + kMailLineEnd;
    body += EscapeForMail(logText);
    // The cut comes after escaping, so the limit counts escaped characters, and the log text at
    // the end is shortened first.
    body = cutBody(body);

    QString subject = QStringLiteral("Bug Report (Zov2 - ") + cSHAREDSubs().AppVersion() + QLatin1Char(')');
    // Only spaces are escaped here; this subject does not go through EscapeForMail.
    subject.replace(QLatin1String(" "), QLatin1String("%20"));

    // The empty attachment field is added after the cut, so it is not counted in MaxBodyLength.
    return QStringLiteral("mailto:") + mailAddress(address) + QStringLiteral("?subject=") + subject +
           QStringLiteral("&body=") + body + QStringLiteral("&attachment=\"\"");
}

QString OlderMailLink(const QString& title, const QString& errorText, const std::optional<QString>& comments,
                      const QString& address)
{
    const QString version = cSHAREDSubs().AppVersion();
    QString body = EscapeForMail(QStringLiteral("Error Report: ") + title + QLatin1Char(' ') + version +
                                 QStringLiteral(", ") + cSharedOSInfo().fOSName() + QStringLiteral(", ")) +
                   kMailLineEnd + kMailLineEnd + EscapeForMail(errorText);
    if (comments)
        body += kMailLineEnd + EscapeForMail(*comments);
    QString subject = QStringLiteral("Bug Report (") + title + QStringLiteral(" - ") +
                      QString(version).remove(QLatin1Char('.')) + QLatin1Char(')');
    // Unlike MailLink's subject, this one is also escaped, because the title comes from the
    // caller. For example, title 'Conv' with version '2.1.7' gives
    // 'Bug%20Report%20(Conv%20-%20217)'.
    subject = EscapeForMail(subject).replace(QLatin1String(" "), QLatin1String("%20"));
    return QStringLiteral("mailto:") + mailAddress(address) + QStringLiteral("?subject=") + subject +
           QStringLiteral("&body=") + cutBody(body);
}

QString MakersSite()
{
    return UpdateSite::Address(Settings());
}

QString FullReport(const QString& errorText, const std::optional<QString>& comments, const QString& logText,
                   const QString& address)
{
    // A line of 75 dashes frames the instructions at the head of the file.
    const QString rule = QString(75, QLatin1Char('-'));
    // Without an address there is nobody to mail: the file itself goes to the maker.
    const QString whereTo =
        address.isEmpty()
            ? QStringLiteral("No address for bug reports is set. Please send this file to the maker") +
                  kCrLf + QStringLiteral("through their web site: ") + MakersSite()
            : QStringLiteral("If the 'submit report' button doesn't work on your system, open an email") +
                  kCrLf + QStringLiteral("to '") + address +
                  QStringLiteral("' and paste the following text into it.");
    QString text = rule + kCrLf + whereTo + kCrLf + kCrLf +
                   QStringLiteral("Submitting a bug report helps improve the software.") + kCrLf + rule +
                   kCrLf + kCrLf;
    text += Header() + kCrLf + kCrLf + errorText;
    if (comments)
        text += kCrLf + kCrLf + *comments;
    text += kCrLf + kCrLf + logText;
    return text;
}

QString NewReportPath(const QString& folder)
{
    // An empty folder is raised as PathNotFound instead of building a path in the current folder.
    if (folder.isEmpty())
        throw RuntimeError(rterr::PathNotFound);
    const QString stem = Files().AddSlashIfMissing(folder) + QStringLiteral("FullLog-") +
                         Clock::Now().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString path = stem + QStringLiteral(".txt");
    // If the name is taken within the same second, a number is added: '-2.txt', then '-3.txt'. A
    // dangling symbolic link also counts as taken, because QFileInfo::exists follows links and
    // would report it absent.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = stem + QStringLiteral("-%1.txt").arg(n);
    return path;
}

void WriteFullReport(const QString& path, const QString& text)
{
    // The report carries the whole log: it is the user's alone.
    WriteWholeFile(path, Cp1252::Encode(text));
    // The names sort by their date and time; only plain files of that name are the program's.
    QDir folder(Files().ExtractPath(path));
    // Collects the other reports, oldest first by name, leaving out symbolic links and the file
    // just written.
    QStringList reports;
    for (const QFileInfo& f :
         folder.entryInfoList({QStringLiteral("FullLog-*.txt")}, QDir::Files, QDir::Name))
        if (!f.isSymLink() && f.absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            reports << f.absoluteFilePath();
    // Keeps ReportsKept - 1 others, so together with the new file there are ReportsKept. With 5, a
    // folder holding 6 older reports loses its 2 oldest.
    while (reports.size() > ReportsKept - 1)
        QFile::remove(reports.takeFirst());
}

} // namespace ErrorReport
