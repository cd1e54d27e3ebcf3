#include "TempProgramFolder.h"
#include "foundation/ProgramFolder.h"
#include "foundation/ReportWindow.h"
#include "foundation/UpdateSite.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDShowError.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedOSInfo.h"
#include "foundation/fSHAREDErrorRpt.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "runtime/Clock.h"
#include "runtime/RuntimeError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString bodyOf(const QString& link)
{
    const qsizetype from = link.indexOf(QLatin1String("&body=")) + 6;
    return link.mid(from, link.lastIndexOf(QLatin1String("&attachment=")) - from);
}

QString subject()
{
    return QStringLiteral("Bug%20Report%20(Zov2%20-%20") + cSHAREDSubs().AppVersion() + QLatin1Char(')');
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void clickInto(QPlainTextEdit* box)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &press);
}

// Runs everything already queued, so a window that would close by itself has done so.
void pumpPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct Visit
{
    bool shown = false;
    bool modal = false;
    bool released = false;
};

bool anyReportWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<fSHAREDErrorRpt*>(w))
            return true;
    return false;
}

// Runs `show` (a ShowErr call) and, once the report window is up, `act` on it; a window that
// act leaves open is left with "Exit".
Visit whileShown(const std::function<void()>& show, const std::function<void(fSHAREDErrorRpt&)>& act)
{
    Visit visit;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<fSHAREDErrorRpt*>(w);
            if (!window || !window->isVisible())
                continue;
            poll.stop();
            visit.shown = true;
            visit.modal = window->isModal();
            QPointer<fSHAREDErrorRpt> guard(window);
            act(*window);
            if (guard && !guard->Closed())
                guard->cmdExit->click();
            return;
        }
    });
    poll.start();
    show();
    visit.released = !anyReportWindow();
    return visit;
}

class ErrorReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DateSubs().TrueStr(); // the locale probe logs once; keep that out of this log
        SetProgramLog(&log);
        log.LogEvent(QStringLiteral("Zov Startup"), true);
        log.LogEvent(QStringLiteral("Loading settings"));
        cSHAREDShowError::SetInstance(&report); // the program's own, as the start-up gives it
        previousFolder = ProgramFolder::Path();
        ProgramFolder::Set(folder.path());
        Clock::SetFakeNow(kNow);
    }
    void TearDown() override
    {
        Clock::Reset();
        ProgramFolder::Set(previousFolder);
        cSHAREDShowError::SetInstance(nullptr);
        Settings().DeleteSettingByName(QStringLiteral("BugReportAddress"));
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }
    // The log as the window shows it and the report carries it.
    QString logText() const { return QString::fromLatin1(folder.read("log.txt")); }

    // The report file a window writes at the clock's time.
    QString reportAt(const QDateTime& time) const
    {
        return folder.file("FullLog-" + time.toString("yyyy-MM-dd_HH-mm-ss") + ".txt");
    }
    QStringList reportsKept() const
    {
        return QDir(folder.path()).entryList({"FullLog-*.txt"}, QDir::Files, QDir::Name);
    }

    const QDateTime kNow{QDate(2026, 12, 15), QTime(13, 34, 31)};
    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    ScopedShell shell;
    ScopedPrompter prompts;
    ReportWindow report;
    QString previousFolder;
};

TEST(ErrorReport, MailEscapesSpecialCharactersAndEachLineEnd)
{
    const struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"50% done? A & B #1", "50%25 done%3F A %26 B %231"},
        {"one\r\ntwo\r\n", "one%0D%0Atwo%0D%0A"},
        {"one\ntwo\rthree", "one%0D%0Atwo%0D%0Athree"},
        {"one\r\n\r\ntwo", "one%0D%0A%0D%0Atwo"},
        {"%0D", "%250D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReport::EscapeForMail(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped))
            << c.text;
}

TEST(ErrorReport, PasswordsInAddressesAreHidden)
{
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Error 12 in ftp://bob:secret@ftp.example.org/up", "Error 12 in ftp://bob:***@ftp.example.org/up"},
        {"proxy http://u:p@ss@proxy:8080 and https://a:b@c",
         "proxy http://u:***@proxy:8080 and https://a:***@c"},
        {"http://bob@example.org/ mail a:b@c", "http://bob@example.org/ mail a:b@c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReport::HideCredentials(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
            << c.text;
}

TEST_F(ErrorReportTest, MailLinkCarriesHeaderTextCommentsAndLog)
{
    const QString start =
        ErrorReport::Header() + QStringLiteral(" (Please click Attach and add the file log.txt)%0D%0A%0D%0A");
    const struct
    {
        const char* address;
        std::optional<QString> comments;
        QString to;
        QString textPart;
    } cases[] = {
        {"", std::nullopt, "", "Disk full (61)"},
        {"bugs@example.org", QStringLiteral("It broke"), "bugs@example.org",
         "User: It broke%0D%0ADisk full (61)"},
        {"", QString(), "", "User: %0D%0ADisk full (61)"},
        // An address cannot add fields of its own to the link.
        {"me here?cc=x@y", std::nullopt, "me%20here%3Fcc=x@y", "Disk full (61)"},
    };
    for (const auto& c : cases) {
        const QString link = ErrorReport::MailLink(QStringLiteral("Disk full (61)"), c.comments,
                                                   QStringLiteral("1 10:00:00, A\r\n1 10:00:01, B\r\n"),
                                                   QStringLiteral("log.txt"), QString::fromUtf8(c.address));
        EXPECT_EQ(link, QStringLiteral("mailto:") + c.to + QStringLiteral("?subject=") + subject() +
                            QStringLiteral("&body=") + start + c.textPart +
                            QStringLiteral("%0D%0A%0D%0A1 10:00:00, A%0D%0A1 10:00:01, B%0D%0A") +
                            QStringLiteral("&attachment=\"\""))
            << c.address;
    }
}

TEST_F(ErrorReportTest, BodyIsCutTo400CharactersNeverInsideAnEscape)
{
    auto body = [](const QString& logText) {
        return bodyOf(
            ErrorReport::MailLink(QStringLiteral("Boom"), std::nullopt, logText, "log.txt", QString()));
    };
    const qsizetype lead = body(QString()).size();
    // `at` is where the escape of the log's line end or "%" begins in the body.
    const struct
    {
        int at;
        const char* separator;
        qsizetype length;
    } cases[] = {
        {400, "\r\n", 400}, {399, "\r\n", 399}, {398, "\r\n", 398}, {397, "\r\n", 397}, {396, "\r\n", 396},
        {395, "\r\n", 395}, {394, "\r\n", 400}, {399, "%", 399},    {398, "%", 398},    {397, "%", 400},
    };
    for (const auto& c : cases) {
        const QString log = QString(c.at - lead, QLatin1Char('x')) + QString::fromLatin1(c.separator) +
                            QString(500, QLatin1Char('y'));
        const QString cut = body(log);
        EXPECT_EQ(cut.size(), c.length) << c.at << " " << c.separator;
        EXPECT_TRUE(body(log + QStringLiteral("z")).startsWith(cut));
    }
}

TEST_F(ErrorReportTest, ShowErrShowsTheFilledWindowModallyAndReleasesIt)
{
    QString errorText, helpTopic, logBox, logCaption;
    bool framesHiddenAtFirst = false, framesShownOnClick = false, buttonsDisabled = false;
    const Visit visit = whileShown(
        [] {
            cSHAREDShowError::Instance().ShowErrObj(
                RuntimeError(53, QStringLiteral("File not found")), QStringLiteral("LoadSettings"),
                QStringLiteral("cSettings"), QStringLiteral("settings.htm"));
        },
        [&](fSHAREDErrorRpt& w) {
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Error Reporter"));
            EXPECT_EQ(w.lblErrorOccurred->text(), QStringLiteral("An error has ocurred:"));
            errorText = w.txtError->toPlainText();
            helpTopic = w.HelpTopic();
            logBox = w.txtLog->toPlainText();
            logCaption = w.fraLog->title();
            framesHiddenAtFirst = !w.fraLog->isVisible() && !w.fraComments->isVisible();
            w.cmdViewLog->click();
            w.cmdEnterComments->click();
            framesShownOnClick = w.fraLog->isVisible() && w.fraComments->isVisible();
            buttonsDisabled = !w.cmdViewLog->isEnabled() && !w.cmdEnterComments->isEnabled();
            EXPECT_FALSE(w.CommentsEntered());
            w.cmdHelp->click();
        });
    EXPECT_TRUE(visit.shown);
    EXPECT_TRUE(visit.modal);
    EXPECT_TRUE(visit.released);
    EXPECT_EQ(errorText, QStringLiteral("Error 53 - File not found in LoadSettings of cSettings"));
    EXPECT_EQ(helpTopic, QStringLiteral("settings.htm"));
    EXPECT_EQ(logBox, QString(logText()).replace(kCrLf, QStringLiteral("\n")));
    EXPECT_EQ(logCaption, log.CurrentLogFilename());
    EXPECT_TRUE(framesHiddenAtFirst);
    EXPECT_TRUE(framesShownOnClick);
    EXPECT_TRUE(buttonsDisabled);
    // Help opens the program's help, here missing.
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].prompt, "Cannot find help file " + folder.file("Help/Index.htm"));
    EXPECT_EQ(log.PendingActions(), 0);
}

TEST_F(ErrorReportTest, WithNobodyToAnswerTheReportOpensNoWindowAndIsLogged)
{
    QStringList recorded;
    Prompter::SetUnattended(true, [&](const QString& line) { recorded.append(line); });
    const Visit visit =
        whileShown([] { cSHAREDShowError::Instance().ShowErr(QStringLiteral("Error 61 - Disk full")); },
                   [](fSHAREDErrorRpt&) {});
    Prompter::SetUnattended(false);
    EXPECT_FALSE(visit.shown);
    EXPECT_EQ(recorded, QStringList{QStringLiteral(
                            "Error Reporter: Error 61 - Disk full [nobody to answer; answered OK]")});
    EXPECT_TRUE(logText().contains(QStringLiteral("Error 61 - Disk full")));
    EXPECT_TRUE(prompts->Requests().empty());
}

TEST_F(ErrorReportTest, SubmitOpensTheMailLinkWithTheTypedComments)
{
    Settings().sSet(QStringLiteral("BugReportAddress"), QStringLiteral("bugs@example.org"));
    log.LogEvent(QStringLiteral("Fetching ftp://bob:secret@ftp.example.org/x"));
    QString logBox;
    whileShown([] { cSHAREDShowError::Instance().ShowErr(QStringLiteral("Disk full (61)")); },
               [&](fSHAREDErrorRpt& w) {
                   logBox = w.txtLog->toPlainText();
                   w.cmdEnterComments->click();
                   w.txtComments->setPlainText(QStringLiteral("Saving failed\nafter sleep"));
                   w.cmdEmail->click();
               });
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].target,
              ErrorReport::MailLink(QStringLiteral("Disk full (61)"),
                                    QStringLiteral("Saving failed\r\nafter sleep"),
                                    ErrorReport::HideCredentials(logText()), QStringLiteral("log.txt"),
                                    QStringLiteral("bugs@example.org")));
    EXPECT_TRUE(shell->Calls()[0].target.startsWith("mailto:bugs@example.org?subject="));
    // The log box, and so the mail and the report, never carries a password.
    EXPECT_TRUE(logBox.contains("ftp://bob:***@ftp.example.org/x"));
    EXPECT_FALSE(logBox.contains("secret"));
}

// The report is kept in the program folder, which outlives the run: after a start that failed
// and ended with "Exit" the user still has it. Each window writes a file of its own, named by
// its time; a second click in the same window writes that file again.
TEST_F(ErrorReportTest, ViewErrorReportKeepsAPrivateFileInTheProgramFolderAndOpensIt)
{
    const QString rule(75, QLatin1Char('-'));
    auto expected = [&](const QString& whereTo, const std::optional<QString>& comments) {
        return rule + kCrLf + whereTo + kCrLf + kCrLf +
               "Submitting a bug report helps improve the software." + kCrLf + rule + kCrLf + kCrLf +
               ErrorReport::Header() + kCrLf + kCrLf + "Disk full (61)" +
               (comments ? kCrLf + kCrLf + *comments : QString()) + kCrLf + kCrLf + logText();
    };
    const QString toTheSite = "No address for bug reports is set. Please send this file to the maker" +
                              kCrLf + "through their web site: " + UpdateSite::DefaultAddress();
    const struct
    {
        const char* name;
        QString address;
        std::function<void(fSHAREDErrorRpt&)> comment;
        std::optional<QString> comments;
        QString whereTo;
    } cases[] = {
        {"no comments, no address", QString(), [](fSHAREDErrorRpt&) {}, std::nullopt, toTheSite},
        {"typed comments", "bugs@example.org",
         [](fSHAREDErrorRpt& w) {
             w.txtComments->setPlainText(QStringLiteral("Saving failed\nafter sleep"));
         },
         QStringLiteral("Saving failed\r\nafter sleep"),
         "If the 'submit report' button doesn't work on your system, open an email" + kCrLf +
             "to 'bugs@example.org' and paste the following text into it."},
        {"clicked into the empty box", QString(),
         [](fSHAREDErrorRpt& w) {
             w.txtComments->clear();
             w.MakeClean();
             clickInto(w.txtComments);
         },
         QString(), toTheSite},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QDateTime time = kNow.addSecs(n++);
        Clock::SetFakeNow(time);
        const QString path = reportAt(time);
        shell->Clear();
        Settings().sSet(QStringLiteral("BugReportAddress"), c.address);
        QByteArray first, second;
        QString kept, told;
        whileShown([] { cSHAREDShowError::Instance().ShowErr(QStringLiteral("Disk full (61)")); },
                   [&](fSHAREDErrorRpt& w) {
                       w.txtComments->setPlainText(QStringLiteral("an older draft"));
                       w.MakeClean();
                       w.cmdViewReport->click();
                       first = readFile(path);
                       Clock::SetFakeNow(time.addSecs(30)); // the same window keeps its file
                       c.comment(w);
                       w.cmdViewReport->click();
                       kept = w.ReportPath();
                       told = w.lblReportFile->isVisible() ? w.lblReportFile->text() : QString();
                   });
        EXPECT_EQ(kept, path) << c.name;
        EXPECT_EQ(first, expected(c.whereTo, std::nullopt).toLatin1()) << c.name;
        // The second report replaces the first.
        EXPECT_EQ(readFile(path), expected(c.whereTo, c.comments).toLatin1()) << c.name;
        EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << c.name;
        // The window says where the file is, and without an address where it goes.
        EXPECT_TRUE(told.startsWith("Your report is kept as " + path)) << told.toStdString();
        EXPECT_EQ(told.contains(UpdateSite::DefaultAddress()), c.address.isEmpty()) << c.name;
        ASSERT_EQ(shell->Calls().size(), 2u) << c.name;
        for (const auto& call : shell->Calls())
            EXPECT_EQ(call.target, path) << c.name;
    }
    EXPECT_EQ(log.PendingActions(), 0);
}

// Only the newest few reports stay; other files of the program folder are never touched.
TEST_F(ErrorReportTest, OnlyTheNewestReportsAreKept)
{
    folder.write("FullLog.txt", "an older program's report");
    folder.write("FullLog-notes.md", "not a report");
    QStringList written;
    for (int i = 0; i < ErrorReport::ReportsKept + 3; ++i) {
        Clock::SetFakeNow(kNow.addDays(i));
        const QString path = ErrorReport::NewReportPath(folder.path());
        ErrorReport::WriteFullReport(path, QStringLiteral("report %1").arg(i));
        written << QFileInfo(path).fileName();
    }
    // Two reports in the same second get names of their own.
    const QString same = ErrorReport::NewReportPath(folder.path());
    EXPECT_EQ(same, reportAt(kNow.addDays(ErrorReport::ReportsKept + 2)).replace(".txt", "-2.txt"));
    EXPECT_EQ(reportsKept(), written.mid(3));
    EXPECT_EQ(folder.read("FullLog.txt"), "an older program's report");
    EXPECT_EQ(folder.read("FullLog-notes.md"), "not a report");
}

// Without an address the mail would go to nobody: "Submit Error Report" keeps the report as a
// file and says where to send it.
TEST_F(ErrorReportTest, SubmitWithoutAnAddressKeepsTheReportAndSaysWhereToSendIt)
{
    whileShown([] { cSHAREDShowError::Instance().ShowErr(QStringLiteral("Disk full (61)")); },
               [&](fSHAREDErrorRpt& w) { w.cmdEmail->click(); });
    EXPECT_TRUE(shell->Calls().empty()) << "no empty mail";
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].prompt,
              "No address for bug reports is set, so no mail was made. Your report is kept as\r\n" +
                  reportAt(kNow) + "\r\nPlease send that file to the maker through their web site:\r\n" +
                  UpdateSite::DefaultAddress());
    EXPECT_TRUE(readFile(reportAt(kNow)).contains("Disk full (61)"));
}

TEST_F(ErrorReportTest, MissingLogReadsNoLogFileInTheBoxReportAndMail)
{
    cSharedLogging unwritten{folder.path()};
    SetProgramLog(&unwritten);
    QString box, report, link;
    whileShown([] { cSHAREDShowError::Instance().ShowErr(QStringLiteral("Boom")); },
               [&](fSHAREDErrorRpt& w) {
                   box = w.txtLog->toPlainText();
                   report = w.FullReportText();
                   link = w.MailLink();
               });
    DateSubs().TrueStr();
    SetProgramLog(&log);
    EXPECT_EQ(box, QStringLiteral("No log file"));
    EXPECT_TRUE(report.endsWith(QStringLiteral("Boom\r\n\r\nNo log file")));
    EXPECT_TRUE(bodyOf(link).endsWith(QStringLiteral("Boom%0D%0A%0D%0ANo log file")));
}

// A window whose modal showing the platform refuses.
class RefusingWindow : public fSHAREDErrorRpt
{
public:
    explicit RefusingWindow(int number) : number_(number) {}

protected:
    void ShowModal() override { throw RuntimeError(number_); }

private:
    int number_;
};

class RefusingReport : public ReportWindow
{
public:
    explicit RefusingReport(int number) : number_(number) {}

protected:
    std::unique_ptr<fSHAREDErrorRpt> CreateReportWindow() override
    {
        return std::make_unique<RefusingWindow>(number_);
    }

private:
    int number_;
};

TEST_F(ErrorReportTest, RefusedModalShowingWaitsForTheUserWithoutATrailEntry)
{
    const struct
    {
        int number;
        bool closeBox;
    } cases[] = {{401, false}, {402, true}};
    for (const auto& c : cases) {
        RefusingReport report(c.number);
        bool stillUp = false;
        const Visit visit = whileShown([&] { report.ShowErr(QStringLiteral("Boom")); },
                                       [&](fSHAREDErrorRpt& w) {
                                           pumpPending();
                                           stillUp = w.isVisible() && !w.Closed();
                                           if (c.closeBox)
                                               w.close();
                                           else
                                               w.cmdExit->click();
                                       });
        EXPECT_TRUE(visit.shown) << c.number;
        EXPECT_FALSE(visit.modal) << c.number;
        EXPECT_TRUE(stillUp) << c.number;
        EXPECT_TRUE(visit.released) << c.number;
    }
    EXPECT_EQ(log.PendingActions(), 0);

    // Any other failure of the showing is the procedure's own, with its trail entry.
    RefusingReport broken(5);
    const Visit visit = whileShown([&] { broken.ShowErr(QStringLiteral("Boom")); }, [](fSHAREDErrorRpt&) {});
    EXPECT_FALSE(visit.shown);
    EXPECT_EQ(log.CurrentAction(),
              RuntimeError(5).Description() + " (5) in ShowError of module fSHAREDErrorRpt");
}

} // namespace

namespace {
TEST_F(ErrorReportTest, TheOlderMailCarriesTitleVersionSystemErrorAndComments)
{
    const QString version = cSHAREDSubs().AppVersion();
    const QString start = "mailto:?subject=Bug%20Report%20(ZovConvert%20-%20" + QString(version).remove('.') +
                          ")&body=" +
                          ErrorReport::EscapeForMail("Error Report: ZovConvert " + version + ", " +
                                                     cSharedOSInfo().fOSName() + ", ") +
                          "%0D%0A%0D%0ADisk full (61) %26 more";
    const struct
    {
        std::optional<QString> comments;
        QString end;
    } cases[] = {
        {std::nullopt, ""},
        {QStringLiteral("Enter any comments here\r\nIt broke"),
         "%0D%0AEnter any comments here%0D%0AIt broke"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorReport::OlderMailLink("ZovConvert", "Disk full (61) & more", c.comments),
                  start + c.end);

    const QString longLink = ErrorReport::OlderMailLink("ZovConvert", QString(1000, 'x'), std::nullopt);
    EXPECT_EQ(bodyOf(longLink + "&attachment=").size(), ErrorReport::MaxBodyLength);
}

TEST_F(ErrorReportTest, TheConvertersOlderWindowShowsItsTextsAndItsHelpDoesNothing)
{
    Settings().sSet(QStringLiteral("BugReportAddress"), QStringLiteral("bugs@example.org"));
    ReportWindow older(ErrorReport::Form::Converter);
    QString caption, heading, error, comments;
    std::vector<bool> shown;
    QString mailed;
    QStringList messages;
    const Visit visit = whileShown([&] { older.ShowErr("75 - Path/File access error in SaveSettings"); },
                                   [&](fSHAREDErrorRpt& w) {
                                       caption = w.windowTitle();
                                       heading = w.lblErrorOccurred->text();
                                       error = w.lblError->text();
                                       comments = w.txtComments->toPlainText();
                                       for (QWidget* c : std::initializer_list<QWidget*>{
                                                w.lblError, w.txtComments, w.cmdHelp, w.cmdEmail, w.cmdExit,
                                                w.fraErrorDetails, w.txtLog, w.cmdViewLog, w.cmdViewReport,
                                                w.cmdEnterComments})
                                           shown.push_back(c->isVisible());
                                       w.cmdHelp->click();
                                       EXPECT_TRUE(shell->Calls().empty()) << "Help does nothing";
                                       w.cmdEmail->click();
                                       if (!shell->Calls().empty())
                                           mailed = shell->Calls().back().target;
                                       shell->QueueResult(false);
                                       w.cmdEmail->click();
                                       messages = prompts->MessageTexts();
                                   });
    EXPECT_TRUE(visit.shown && visit.modal && visit.released);
    EXPECT_EQ(caption, "Error Reporter");
    EXPECT_EQ(heading, "An error has ocurred:");
    EXPECT_EQ(error, "75 - Path/File access error in SaveSettings");
    EXPECT_EQ(comments, "Enter any comments here\n");
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, false, false, false, false, false}));
    EXPECT_EQ(mailed, ErrorReport::OlderMailLink(QCoreApplication::applicationName(),
                                                 "75 - Path/File access error in SaveSettings", std::nullopt,
                                                 "bugs@example.org"));
    EXPECT_TRUE(mailed.startsWith("mailto:bugs@example.org?subject="));
    EXPECT_EQ(messages, QStringList({"There was an ERROR?"}));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].caption, "Open URL Error");
}
TEST_F(ErrorReportTest, TheConvertersOlderWindowWithoutAnAddressKeepsTheReportInsteadOfAnEmptyMail)
{
    ReportWindow older(ErrorReport::Form::Converter);
    whileShown([&] { older.ShowErr("75 - Path/File access error in SaveSettings"); },
               [&](fSHAREDErrorRpt& w) { w.cmdEmail->click(); });
    EXPECT_TRUE(shell->Calls().empty()) << "no mail to nobody";
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].prompt.startsWith(
        "No address for bug reports is set, so no mail was made. Your report is kept as\r\n" +
        reportAt(kNow)));
    EXPECT_TRUE(readFile(reportAt(kNow)).contains("75 - Path/File access error in SaveSettings"));
}

// A picture of the converter's error report for the documentation: ZOV_SCREENSHOT_DIR=docs/images.
TEST_F(ErrorReportTest, ConverterScreenshot)
{
    const QString dir = qEnvironmentVariable("ZOV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZOV_SCREENSHOT_DIR to write the picture";
    fSHAREDErrorRpt w(nullptr, ErrorReport::Form::Converter);
    w.lblError->setText("75 - Path/File access error in SaveSettings");
    w.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().save(QDir(dir).filePath("converter-error-report.png")));
}
} // namespace
