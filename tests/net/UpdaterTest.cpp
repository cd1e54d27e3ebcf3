/*
 * Drives the updater window against a loopback web server, with the clock fixed on the morning of
 * 14 December 2026. Each test publishes a version file, runs a check through the base class, and
 * then reads the label, its colour, the status lines, the stored settings and the prompter's
 * messages. The tests cover failed and unreadable answers, overlong text, silent checks that ask
 * before showing, refusal of a nested check, and checks beside a modal window or during a close.
 * They also cover storing the checkbox, the details pane and the proxy dialog.
 */
#include "UpdaterTestBase.h"
#include "WindowDriver.h"
#include "foundation/PictureBox.h"
#include "net/cSHAREDInternet.h"
#include "net/fSHAREDInternet.h"
#include "net/fSHAREDProxy.h"
#include "platform/InternetTransfer.h"
#include "runtime/Clock.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

namespace {
class UpdaterTest : public UpdaterTestBase
{
protected:
    // 09:30 is before noon, so the rounded current day number is today(), which an up-to-date
    // check stores.
    UpdaterTest() { Clock::SetFakeNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30))); }
    static long today() { return OleDate::FromQDate(QDate(2026, 12, 14)).DayNumber(); }
};

// Before any check, only the design-time state of the window is checked.
TEST_F(UpdaterTest, TheWindowAsDesigned)
{
    EXPECT_EQ(updater.windowTitle(), QStringLiteral("Zov2 Updater"));
    EXPECT_TRUE(updater.lblProgram->text().startsWith("Zov2 version "));
    EXPECT_FALSE(updater.cmdCheckAgain->isEnabled());
    EXPECT_FALSE(updater.cmdShowDetail->isEnabled());
    EXPECT_TRUE(updater.txtDetails->isHidden());
    EXPECT_TRUE(updater.chkDisableAutoUpdate->isChecked());
    const struct
    {
        const char* name;
        const char* caption;
        const char* toolTip;
    } controls[] = {
        {"Label2", "Privacy Guarantee: No information is sent from your computer when you check for updates.",
         ""},
        {"Label1", "You have:", ""},
        {"Label3", "Status:", ""},
        {"cmdCheckAgain", "Check Again", ""},
        {"cmdShowDetail", "Show Version Details", "Reads details of the latest version from the server"},
        {"chkDisableAutoUpdate", "Disable automatic checking",
         "If you tick this box, the program will NOT check for updated versions. Recommended setting: not "
         "ticked"},
        {"cmdProxy", "Proxy Setup", ""},
        {"cmdDownload", "Download Only", "This will download the update package without installing it."},
        {"cmdDownloadInstall", "Download and Install",
         "This will download the update package and update your copy of the program"},
        {"cmdExit", "Exit", ""},
    };
    // Each control is found by object name, and its caption is read from a label or a button; any
    // other widget leaves the caption empty.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* w = updater.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(w))
            caption = label->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            caption = b->text();
        EXPECT_EQ(caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(w->toolTip(), QString::fromLatin1(c.toolTip));
    }
}

// One row: the version file served (each "@" is replaced by the package address), the expected
// result of the check, the label text and whether it is green, and the last status line.
struct VersionCase
{
    const char* file;
    bool newer;
    const char* label;
    bool green;
    const char* lastStatus;
};

TEST_F(UpdaterTest, ChecksAgainstRunning2_2_33)
{
    // A two-piece version still reads as a file, so it shows as up to date with version 0.0.0,
    // while a file with no second line is unreadable.
    const VersionCase cases[] = {
        {"2.2.34\n@", true, "Version 2.2.34 is available!", true, ""},
        {"2.2.33b\n@", true, "Version 2.2.33B is available!", true, ""},
        {"2.02.0033\n@", true, "Version 2.2.3333 is available!", true, ""},
        {"3.0.0\n@", true, "Version 3.0.0 is available!", true, ""},
        {"2.2.34\r\n@\r\n", true, "Version 2.2.34 is available!", true, ""},
        {"2.2.33\n@", false, "You're up to date!", false, "Latest available version is 2.2.33"},
        {"2.1.99\n@", false, "You're up to date!", false, "Latest available version is 2.1.99"},
        {"2.2\n@", false, "You're up to date!", false, "Latest available version is 0.0.0"},
        {"2.2.34", false, "Could not read update status from file", false,
         "Update check failed, could not read download filename"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.file);
        // The record is deleted each round, so what is stored afterwards comes from this round
        // alone.
        settings.DeleteSettingByName("LastUpdateCheck");
        statuses.clear();
        publish("/versions/Zov2_current.txt",
                QByteArray(c.file).replace("@", server.Address("/Zov2_Upd.exe").toLatin1()));
        EXPECT_EQ(check(false), c.newer);
        EXPECT_TRUE(updater.isVisible());
        EXPECT_EQ(updater.lblUpdate->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(labelColour(), c.green ? QColor(0, 128, 0) : QColor(192, 0, 0));
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.first(), QStringLiteral("Checking for update"));
        EXPECT_EQ(statuses.last(), QString::fromLatin1(c.lastStatus));
        EXPECT_TRUE(updater.cmdCheckAgain->isEnabled());
        EXPECT_TRUE(updater.cmdShowDetail->isEnabled());
        // A newer version stores a date text with the system locale's short month name, an
        // up-to-date answer stores today's day number, and an unreadable file stores nothing.
        const Value last = settings.sGet("LastUpdateCheck");
        if (c.newer)
            EXPECT_EQ(CStr(last), QStringLiteral("14/") +
                                      QLocale::system().standaloneMonthName(12, QLocale::ShortFormat) +
                                      QStringLiteral("/2026"));
        else if (QString::fromLatin1(c.label).startsWith("You"))
            EXPECT_EQ(last, Value(int32_t(today())));
        else
            EXPECT_TRUE(last.isEmpty());
    }
    // finished rises once per completed check, including failed ones.
    EXPECT_EQ(finished, int(std::size(cases)));
    EXPECT_TRUE(LogText().contains("Already up to date (Available version is 2.2.33)"));
}

TEST_F(UpdaterTest, ThePackageAddressTakesTheVersion)
{
    publishVersion("2.2.35b", QStringLiteral("/pkg@@@.exe"));
    EXPECT_TRUE(check(false));
    // "@@@" in the address is replaced by the version without dots: 2.2.35b gives /pkg2235b.exe.
    EXPECT_EQ(updater.Check().DownloadURL, server.Address("/pkg2235b.exe"));
    publishVersion("2.2.33", QStringLiteral("/pkg@@@.exe"));
    EXPECT_FALSE(check(false));
    // Every fetch with an address replaces it, newer or not.
    EXPECT_EQ(updater.Check().DownloadURL, server.Address("/pkg2233.exe"));
}

TEST_F(UpdaterTest, AnswersThatAreNoVersionFileFail)
{
    // An HTML page, a bare HTML header, an empty answer and blanks; each must fail the same way as
    // an unreachable file.
    const QByteArray answers[] = {"<html><body>Moved</body></html>\n2.2.34\nx", "<HTML>\n", "", "     "};
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.constData());
        statuses.clear();
        publish("/versions/Zov2_current.txt", answer);
        EXPECT_FALSE(check(false));
        EXPECT_EQ(updater.lblUpdate->text(), QStringLiteral("Could not retrieve update status"));
        EXPECT_EQ(labelColour(), QColor(192, 0, 0));
        EXPECT_EQ(statuses.last(), QStringLiteral("Update check failed. Visit ") + siteAddress() +
                                       " to update this program manually.");
        EXPECT_TRUE(updater.cmdCheckAgain->isEnabled());
        EXPECT_TRUE(settings.sGet("LastUpdateCheck").isEmpty());
    }
    // A missing file is the server's 404 page.
    QFile::remove(site.path() + "/versions/Zov2_current.txt");
    EXPECT_FALSE(check(false));
    EXPECT_EQ(updater.lblUpdate->text(), QStringLiteral("Could not retrieve update status"));
    // Four answers plus the 404 make five completed checks.
    EXPECT_EQ(finished, 5);
    EXPECT_TRUE(LogText().contains("Please visit " + siteAddress() + " to see if an update is available."));
}

// A check that failed for a reason worth naming says it, and names the site as it can be opened;
// the strip cannot hold all of that, so a message box says it whole.
TEST_F(UpdaterTest, AFailedCheckSaysWhy)
{
    // Two more loopback servers, each driven by its own file in the test folder; the first is
    // given the extra "tls" argument and is reached over https.
    LoopbackServer https{"http_server.py", {folder.file("tls.txt"), folder.path(), "tls"}};
    LoopbackServer http{"http_server.py", {folder.file("http.txt"), folder.path()}};
    const QString secureSite = QStringLiteral("https://127.0.0.1:%1").arg(https.Port());
    // Nothing listens on port 1 of the loopback: the connection is refused at once.
    const QString closedSite = QStringLiteral("http://127.0.0.1:1");
    // Each case sets the site named in the message, the address of the version file, the reason
    // that must appear, and whether the answer stalls.
    const struct
    {
        QString site;
        QString versionFile;
        const char* why;
        bool stalls = false;
    } cases[] = {
        {secureSite, secureSite + "/text/2.2.34", "The site's certificate could not be verified."},
        {siteAddress(), http.Address("/endless"), "The site sent more than the 1 MB allowed."},
        {siteAddress(), server.Address("/versions/absent.txt"),
         "The file was not found on the site (error 404)."},
        {siteAddress(), http.Address("/redirect/redirect/redirect/redirect/redirect/redirect/text/2.2.34"),
         "The site redirected the request too many times."},
        {siteAddress(), http.Address("/stall"), "The site did not answer for a minute.", true},
        {closedSite, closedSite + "/versions/Zov2_current.txt",
         "The site could not be reached: check the address and the connection."},
    };
    // A stalled site meets the idle limit: while it stalls, every tick is a second of the settable clock.
    Clock::SetFakeMonotonic(0);
    // The internet form's Timer1 is made to tick every 5 ms; while a case stalls, each tick adds
    // 1000 ms to the fake clock, so the minute's idle limit passes after about 60 ticks instead of
    // a real minute.
    QTimer* ticks = updater.Internet().Form().Timer1;
    ticks->setInterval(5);
    bool stalling = false;
    QObject::connect(ticks, &QTimer::timeout, [&] {
        if (stalling)
            Clock::Advance(1000);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        stalling = c.stalls;
        prompter->Clear();
        settings.sSet("UpdateSite", c.site);
        // Not silent, the version file comes from the case, and the running version is 2.2.33, so
        // any answer would be a newer version.
        EXPECT_FALSE(updater.CheckForUpdate(false, c.versionFile, QString(), "Zov2_Upd.exe", "2.2.33"));
        const QString whole = "Update check failed. " + QString::fromLatin1(c.why) + " Visit " + c.site +
                              " to update this program manually.";
        EXPECT_EQ(updater.lblUpdate->text(), QStringLiteral("Could not retrieve update status"));
        EXPECT_EQ(statuses.last(), whole);
        // The whole sentence goes to the message box once, since the strip may show it cut.
        EXPECT_EQ(prompter->MessageTexts(), QStringList{whole});
    }
    // Unseen, a silent check says nothing.
    stalling = false;
    // Exit hides the window, so the following silent check runs unseen.
    updater.cmdExit->click();
    prompter->Clear();
    EXPECT_FALSE(updater.CheckForUpdate(true, cases[0].versionFile, QString(), "Zov2_Upd.exe", "2.2.33"));
    EXPECT_TRUE(prompter->Messages().empty());
}

TEST_F(UpdaterTest, TheSiteIsNamedWithoutCredentials)
{
    // The site setting carries a user name and password; the status line must name the plain
    // address and the log must not contain the password.
    settings.sSet("UpdateSite", siteAddress().replace("http://", "http://user:secret@"));
    publish("/versions/Zov2_current.txt", "<HTML>\n");
    EXPECT_FALSE(check(false));
    EXPECT_EQ(statuses.last(),
              "Update check failed. Visit " + siteAddress() + " to update this program manually.");
    EXPECT_FALSE(LogText().contains("secret"));
}

TEST_F(UpdaterTest, WithoutTheTransferLibraryTheMessageSaysWhatIsMissing)
{
    // A maker that returns nullptr leaves the updater built next with no transfer object.
    InternetTransfer::SetMaker([] { return nullptr; });
    fSHAREDUpdater bare(settings, keyring, folder.path());
    QStringList lines;
    QObject::connect(&bare, &fSHAREDUpdater::Status, [&](const QString& m) { lines << m; });
    publishVersion("2.2.34");
    EXPECT_FALSE(bare.CheckForUpdate(true, server.Address("/versions/Zov2_current.txt"), QString(),
                                     "Zov2_Upd.exe", "2.2.33"));
    // The maker is cleared before the assertions, once the check has run.
    InternetTransfer::SetMaker(nullptr);
    // The status names the missing library and the site, not the other library's name.
    EXPECT_TRUE(bare.Check().InternetMissing);
    EXPECT_EQ(bare.lblUpdate->text(), QStringLiteral("Could not retrieve update status"));
    EXPECT_TRUE(lines.last().contains("libcurl")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(siteAddress()));
    EXPECT_FALSE(lines.last().contains("MSINET"));
}

// The columns of the status strip that hold any text, as the first and the last.
std::pair<int, int> InkedColumns(const PictureBox& box)
{
    // The top-left pixel is taken as the background; a column counts as inked when any of its
    // pixels differs, and both results stay -1 if none does.
    const QImage canvas = box.Canvas();
    const QRgb back = canvas.pixel(0, 0);
    int first = -1;
    int last = -1;
    for (int x = 0; x < canvas.width(); ++x)
        for (int y = 0; y < canvas.height(); ++y)
            if (canvas.pixel(x, y) != back) {
                if (first < 0)
                    first = x;
                last = x;
                // One differing pixel is enough to ink a column, so the rest of it is skipped.
                break;
            }
    return {first, last};
}

// A line wider than the strip is cut with "…" and never widens the strip or the window; the
// whole line is in the log and, as far as a tool tip can hold it, in the tool tip.
TEST_F(UpdaterTest, ALineLongerThanTheStripIsCutAndKeptWhole)
{
    publishVersion("2.2.33");
    check(false);
    // The strip's width after an ordinary check is the reference that no long line may change.
    const int stripWidth = updater.picStatus->width();
    const int screenWidth = updater.screen()->availableGeometry().width();
    // One million 'x' characters, used as a version line or a revision.
    const QByteArray huge(1000000, 'x');
    const struct
    {
        const char* what;
        QString site;
        QByteArray versionFile;
        const char* lineStart; // the status line, or with an empty one the result label
    } cases[] = {
        {"a long site address", "https://updates." + QString(300, 'a') + ".example", "<HTML>\n",
         "Update check failed. Visit https://updates.aaa"},
        {"a megabyte version line", QString(), "0.0.0" + huge + "\n" + server.Address("/p.exe").toLatin1(),
         "Latest available version is 0.0.0XXX"},
        {"a megabyte revision", QString(), "2.2.34" + huge + "\n" + server.Address("/p.exe").toLatin1(),
         "Version 2.2.34XXX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings.sSet(QStringLiteral("UpdateSite"), c.site.isEmpty() ? siteAddress() : c.site);
        publish("/versions/Zov2_current.txt", c.versionFile);
        statuses.clear();
        check(false);
        // An empty last status means the outcome is in the label, which is the newer-version case.
        const bool label = statuses.last().isEmpty();
        // The label shows the revision upper-cased, so the expected whole text is built the same
        // way.
        const QString whole =
            label ? "Version 2.2.34" + QString(huge).toUpper() + " is available!" : statuses.last();
        ASSERT_TRUE(whole.startsWith(QLatin1String(c.lineStart))) << whole.left(80).toStdString();
        const QWidget* shown = label ? static_cast<QWidget*>(updater.lblUpdate) : updater.picStatus;
        // Tool tips hold at most 1024 characters: a longer text keeps its first 1023 characters
        // plus an ellipsis, 1024 in all.
        EXPECT_EQ(shown->toolTip(), whole.size() <= 1024 ? whole : whole.left(1023) + QChar(0x2026));
        if (label) {
            EXPECT_TRUE(updater.lblUpdate->text().endsWith(QChar(0x2026)));
        } else {
            const QString logged = LogText();
            // The log is searched by the line's first 60 characters, and the whole length from
            // there must match, so the log keeps the line uncut.
            const qsizetype at = logged.indexOf(whole.left(60));
            ASSERT_GE(at, 0);
            EXPECT_EQ(QStringView(logged).mid(at, whole.size()), whole);
            // Ink must start after column 0 and end before the last column, so the cut text leaves
            // a margin on both sides instead of running off the strip.
            const auto [first, last] = InkedColumns(*updater.picStatus);
            EXPECT_GT(first, 0);
            EXPECT_LT(last, updater.picStatus->width() - 1);
        }
        EXPECT_EQ(updater.picStatus->width(), stripWidth);
        EXPECT_LE(updater.width(), screenWidth);
    }
}

TEST_F(UpdaterTest, ASilentCheckAsksBeforeShowingANewVersion)
{
    publishVersion("2.2.34");
    // The answer No keeps the window hidden, yet the check still returns true and stores its
    // record.
    prompter->QueueAnswer(Prompter::Result::No);
    EXPECT_TRUE(check(true));
    EXPECT_FALSE(updater.isVisible());
    ASSERT_EQ(prompter->MessageTexts(),
              QStringList{"An update is available. Would you like to view the details now?"});
    EXPECT_EQ(prompter->Messages()[0].caption, QStringLiteral("Zov2"));
    EXPECT_FALSE(settings.sGet("LastUpdateCheck").isEmpty());

    // Yes shows the window modally; the check returns once the user closes it.
    prompter->Clear();
    prompter->QueueAnswer(Prompter::Result::Yes);
    bool wasModal = false;
    // Runs once the window appears; Exit closes it so the modal check can return.
    whenShown<fSHAREDUpdater>([&](fSHAREDUpdater& window) {
        wasModal = window.isModal() || window.windowModality() != Qt::NonModal;
        EXPECT_EQ(window.lblUpdate->text(), QStringLiteral("Version 2.2.34 is available!"));
        window.cmdExit->click();
    });
    EXPECT_TRUE(check(true));
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(updater.isVisible());
}

// The window that a silent check's question opened checks again: the check that opened it is done.
TEST_F(UpdaterTest, CheckAgainWorksInTheWindowTheQuestionOpened)
{
    publishVersion("2.3.1");
    prompter->QueueAnswer(Prompter::Result::Yes);
    QString before;
    QString after;
    QColor colour;
    whenShown<fSHAREDUpdater>([&](fSHAREDUpdater& window) {
        before = window.lblUpdate->text();
        // The site is down.
        QFile::remove(site.path() + "/versions/Zov2_current.txt");
        window.cmdCheckAgain->click();
        after = window.lblUpdate->text();
        colour = labelColour();
        window.cmdExit->click();
    });
    EXPECT_TRUE(check(true));
    EXPECT_EQ(before, QStringLiteral("Version 2.3.1 is available!"));
    // Two requests reach the server: the silent check's and the Check Again click.
    EXPECT_EQ(RecordedRequests(folder.file("requests.txt")).size(), 2);
    EXPECT_EQ(after, QStringLiteral("Could not retrieve update status"));
    EXPECT_EQ(colour, QColor(192, 0, 0));
    // The silent check and the Check Again click each finish once.
    EXPECT_EQ(finished, 2);
}

TEST_F(UpdaterTest, ASilentCheckWithoutNewsShowsNothing)
{
    publishVersion("2.2.33");
    EXPECT_FALSE(check(true));
    EXPECT_FALSE(updater.isVisible());
    EXPECT_TRUE(prompter->Messages().empty());
    EXPECT_EQ(settings.sGet("LastUpdateCheck"), Value(int32_t(today())));
}

TEST_F(UpdaterTest, ASecondCheckWhileOneRunsIsRefused)
{
    publishVersion("2.2.34");
    int nested = -1;
    // A second check is started from inside the first one's opening status, before its request is
    // sent; it must return false.
    QObject::connect(&updater, &fSHAREDUpdater::Status, [&](const QString& m) {
        if (m == QLatin1String("Checking for update") && nested < 0)
            nested = check(false) ? 1 : 0;
    });
    EXPECT_TRUE(check(false));
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(finished, 1);
    // Only the outer check finishes and reaches the server.
    EXPECT_EQ(RecordedRequests(folder.file("requests.txt")).size(), 1);
}

TEST_F(UpdaterTest, BesideAModalWindowTheCheckRunsUnseen)
{
    publishVersion("2.2.34");
    QDialog blocker;
    blocker.setModal(true);
    bool result = false;
    bool shown = true;
    // The check runs inside the modal dialog's event loop, and reject() then ends exec() so the
    // test can go on.
    QTimer::singleShot(0, &blocker, [&] {
        prompter->QueueAnswer(Prompter::Result::No);
        result = check(false);
        shown = updater.isVisible();
        blocker.reject();
    });
    blocker.exec();
    EXPECT_TRUE(result);
    EXPECT_FALSE(shown);
    // Unseen, a newer version is asked about as in a silent check.
    EXPECT_EQ(prompter->MessageTexts(),
              QStringList{"An update is available. Would you like to view the details now?"});
}

TEST_F(UpdaterTest, ClosedDuringTheCheckTheCheckStillFinishes)
{
    publishVersion("2.2.33");
    int closed = 0;
    QObject::connect(&updater, &fSHAREDUpdater::FormClosed, [&] { ++closed; });
    // The window is closed as soon as the check starts, yet the check still finishes, sets the
    // label and stores today.
    QObject::connect(&updater, &fSHAREDUpdater::Status, [&](const QString& m) {
        if (m == QLatin1String("Checking for update"))
            updater.close();
    });
    EXPECT_FALSE(check(false));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(updater.isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(updater.lblUpdate->text(), QStringLiteral("You're up to date!"));
    EXPECT_EQ(settings.sGet("LastUpdateCheck"), Value(int32_t(today())));
}

TEST_F(UpdaterTest, TheCheckBoxIsStoredWhenTheWindowCloses)
{
    publishVersion("2.2.33");
    check(false);
    // The box starts ticked because automatic checks are off until switched on.
    EXPECT_TRUE(updater.chkDisableAutoUpdate->isChecked());
    int closed = 0;
    QObject::connect(&updater, &fSHAREDUpdater::FormClosed, [&] { ++closed; });
    updater.chkDisableAutoUpdate->setChecked(false);
    // Exit stores the unticked box, and close() below stores it the same way.
    updater.cmdExit->click();
    EXPECT_FALSE(updater.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(CBool(settings.sGet("DisableAutoUpdateCheck")));
    // The next check reads it back.
    check(false);
    EXPECT_FALSE(updater.chkDisableAutoUpdate->isChecked());
    updater.chkDisableAutoUpdate->setChecked(true);
    updater.close();
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(CBool(settings.sGet("DisableAutoUpdateCheck")));
}

TEST_F(UpdaterTest, ReleaseDetailsAreShownAsPlainText)
{
    publishVersion("2.2.34");
    check(false);
    const struct
    {
        QByteArray page;
        QString shown;
    } cases[] = {
        {"New: <b>bold</b> alarms\nFixed: sleep", "New: <b>bold</b> alarms\nFixed: sleep"},
        {"Error 404 somewhere", "Error 404 somewhere"},
        {"<html><body>404 Not Found</body></html>",
         "Unable to read data from server. Please check your internet settings and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page.constData());
        publish("/versions/Zov2_details.txt", c.page);
        updater.cmdShowDetail->click();
        EXPECT_TRUE(updater.txtDetails->isVisible());
        EXPECT_EQ(updater.txtDetails->toPlainText(), c.shown);
    }
    // The last case is a single line, so the pane holds one block.
    EXPECT_EQ(updater.txtDetails->document()->blockCount(), 1);
    // No details on the site: the server's 404.
    QFile::remove(site.path() + "/versions/Zov2_details.txt");
    updater.cmdShowDetail->click();
    EXPECT_EQ(updater.txtDetails->toPlainText(),
              QStringLiteral(
                  "Unable to read data from server. Please check your internet settings and try again."));
    publish("/versions/Zov2_details.txt", "one\ntwo");
    // Details() turns LF line ends into CRLF, and the pane shows the two lines as two blocks.
    EXPECT_EQ(updater.Check().Details(), QStringLiteral("one\r\ntwo"));
    updater.cmdShowDetail->click();
    EXPECT_EQ(updater.txtDetails->document()->blockCount(), 2);

    // Closed and checked again, the window starts as designed.
    updater.cmdExit->click();
    // A new check resets the details pane to hidden and empty.
    check(false);
    EXPECT_TRUE(updater.txtDetails->isHidden());
    EXPECT_TRUE(updater.txtDetails->toPlainText().isEmpty());
}

TEST_F(UpdaterTest, ProxySetupOpensTheProxyDialog)
{
    bool shown = false;
    // Runs once the proxy dialog appears, fills a named proxy and confirms it, after which the
    // server name must be in the settings.
    whenShown<fSHAREDProxy>([&](fSHAREDProxy& proxy) {
        shown = true;
        proxy.optNamed->setChecked(true);
        proxy.txtServer->setText("proxy.example");
        proxy.txtPort->setText("3128");
        proxy.cmdOK->click();
    });
    updater.cmdProxy->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(CStr(settings.sGet("ProxyServer")), QStringLiteral("proxy.example"));
}
} // namespace
