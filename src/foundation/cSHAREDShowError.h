#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

class RuntimeError;

namespace ErrorReport {
// The converter carries an older, smaller report window: the error in a label, the comments box
// open from the start, no log and no report file, a Help button that does nothing and a shorter
// mail.
enum class Form { Current, Converter };
} // namespace ErrorReport

// The error report: shows a failure serious enough for the user to see. The program's own shows
// the window "Error Reporter" with the log and a way to send a bug report (ReportWindow.h);
// without it the message is logged and shown in a message box.
class cSHAREDShowError
{
public:
    virtual ~cSHAREDShowError() = default;

    // Returns when the user has seen the message.
    virtual void ShowErr(const QString& errorMessage, const QString& helpPage = {});
    // "Error <number> - <description> in <sub> of <module>".
    void ShowErrObj(const RuntimeError& error, const QString& subName, const QString& moduleName,
                    const QString& helpPage = {});

    // nullptr restores the program's own.
    static cSHAREDShowError& Instance();
    static void SetInstance(cSHAREDShowError* report);
    // The program's own, given by the start-up (UseReportWindow).
    static void SetProgramReport(cSHAREDShowError* report);

protected:
    // The report without a window: the log and a message box.
    static void LogAndTell(const QString& errorMessage);
};

// The texts of the error report, built without the window.
namespace ErrorReport {
// The mail body handed to the mail program is cut to this many characters.
constexpr qsizetype MaxBodyLength = 400;

// "Error Report: Zov2 <version>, <system>".
QString Header();
// The setting BugReportAddress; empty unless the user gave one.
QString BugReportAddress();
// Where the user sends a report when no address is set: the maker's site (setting UpdateSite).
QString MakersSite();
// The text with the password of every "scheme://user:password@" address replaced by "***": the
// report is shown and mailed, and no credential may leave that way.
QString HideCredentials(const QString& text);
// "%", "?", "&" and "#" as escapes, and each line end (CR LF, CR or LF) as one "%0D%0A".
QString EscapeForMail(const QString& text);
// The mailto: link of "Submit Error Report". comments is empty unless the user touched the
// comments box; logFileName is the log's name without its folder.
QString MailLink(const QString& errorText, const std::optional<QString>& comments, const QString& logText,
                 const QString& logFileName, const QString& address);
// The text of "View Error Report", with CR LF line ends. Without an address its head says to send
// the file through the maker's site.
QString FullReport(const QString& errorText, const std::optional<QString>& comments, const QString& logText,
                   const QString& address);
// The mailto: link of the converter's older window: the header with the program's title, version
// and system, the error text and the comments (when the user touched them), cut to 400
// characters; the subject names the version without its dots. Texts are escaped as in MailLink.
QString OlderMailLink(const QString& title, const QString& errorText, const std::optional<QString>& comments,
                      const QString& address = QString());
// Reports kept in the program folder; the oldest beyond these go when a new one is written.
constexpr int ReportsKept = 5;
// The path for a new report in `folder`, named by the clock's date and time
// ("FullLog-2026-12-15_13-34-31.txt"), never one that is there already.
QString NewReportPath(const QString& folder);
// Writes the report to `path`, readable by the user alone, replacing a file of that name, then
// removes the oldest reports of its folder beyond ReportsKept. Raises RuntimeError when it was not
// written. The report outlives the program: the user may read or send it after a start that failed.
void WriteFullReport(const QString& path, const QString& text);
} // namespace ErrorReport
