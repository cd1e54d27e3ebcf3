#include "UpdaterTestBase.h"

#include "net/cSHAREDInternet.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <semaphore>
#include <sys/stat.h>

namespace {
class UpdateDownloadTest : public UpdaterTestBase
{
protected:
    UpdateDownloadTest() { prompter->QueueAnswer(Prompter::Result::No); }

    // A version file naming /Zov2_Upd.exe, checked, so the window knows the package address.
    void knowPackage()
    {
        publish("/versions/Zov2_current.txt", "2.2.34\n" + server.Address("/Zov2_Upd.exe").toLatin1());
        ASSERT_TRUE(check(false));
        prompter->Clear();
    }
    void publishPackage(const QByteArray& bytes, const QByteArray& signature)
    {
        publish("/Zov2_Upd.exe", bytes);
        if (!signature.isNull())
            publish("/Zov2_Upd.exe.sig", signature);
    }
    QString package() const { return folder.file("Zov2_Upd.exe"); }
    QString savedMessage() const { return "File saved to " + package(); }
    static QByteArray bytes(int n) { return QByteArray(n, 'z'); }
};

TEST_F(UpdateDownloadTest, PackageSizesAroundTheMinimum)
{
    knowPackage();
    publishPackage(bytes(24999), QByteArray());
    updater.cmdDownload->click();
    // One byte short: no package, no text, but the file stays.
    EXPECT_TRUE(prompter->Messages().empty());
    EXPECT_EQ(QFile(package()).size(), 24999);
    EXPECT_FALSE(statuses.contains("Error - File not found on server."));

    publishPackage(bytes(25000), key.Sign(bytes(25000)));
    updater.cmdDownload->click();
    EXPECT_EQ(prompter->MessageTexts(), QStringList{savedMessage()});
    EXPECT_EQ(prompter->Messages()[0].caption, QStringLiteral("Zov2"));
    EXPECT_EQ(QFile(package()).size(), 25000);
    EXPECT_TRUE(LogText().contains("Trying to download " + server.Address("/Zov2_Upd.exe")));
    // The package lies in the user's folder, the user's alone.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(package()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UpdateDownloadTest, TheStripShowsTheDownloadsProgressOnly)
{
    QStringList drawn;
    QObject::connect(&updater.Check(), &UpdateCheck::ProgressBar, [&](double percent, const QString& text) {
        drawn << QString::number(percent) + "|" + text;
    });
    QObject::connect(&updater.Check(), &UpdateCheck::Downloaded, [&](const QString& text) { drawn << text; });
    knowPackage();
    // The version fetch draws nothing.
    EXPECT_TRUE(drawn.isEmpty()) << drawn.join(", ").toStdString();
    publishPackage(bytes(60000), QByteArray());
    updater.cmdDownload->click();
    ASSERT_FALSE(drawn.isEmpty());
    // The full bar after a finished transfer.
    EXPECT_EQ(drawn.last(), QStringLiteral("100|"));
}

TEST_F(UpdateDownloadTest, AShortHtmlPageIsErased)
{
    knowPackage();
    publishPackage("<html><head><title>Gone</title></head><body>not here</body></html>", QByteArray());
    updater.cmdDownload->click();
    EXPECT_TRUE(prompter->Messages().empty());
    EXPECT_FALSE(QFile::exists(package()));
    EXPECT_EQ(statuses.last(), QStringLiteral("Error - File not found on server."));
}

// A server that has no such file is told apart from a transfer that failed.
TEST_F(UpdateDownloadTest, AFailedTransferSaysWhatFailed)
{
    knowPackage();
    const struct
    {
        QString address;
        const char* status;
        // A line too long for the status strip is told whole in a box as well.
        bool toldInABox;
    } cases[] = {
        {"http://127.0.0.1:1/Zov2_Upd.exe",
         "Error - Download failed. The site could not be reached: check the address and the connection.",
         true},
        {server.Address("/absent.exe"), "Error - File not found on server.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        prompter->Clear();
        updater.Check().DownloadURL = c.address;
        updater.cmdDownloadInstall->click();
        EXPECT_EQ(statuses.last(), QString::fromLatin1(c.status));
        EXPECT_EQ(prompter->MessageTexts(),
                  c.toldInABox ? QStringList{QString::fromLatin1(c.status)} : QStringList());
        EXPECT_FALSE(QFile::exists(package()));
        EXPECT_EQ(installs, 0);
    }
}

TEST_F(UpdateDownloadTest, AddressesAreLoggedWithoutCredentials)
{
    knowPackage();
    publishPackage(bytes(25000), key.Sign(bytes(25000)));
    updater.Check().DownloadURL = server.Address("/Zov2_Upd.exe").replace("http://", "http://user:secret@");
    updater.cmdDownload->click();
    EXPECT_EQ(prompter->MessageTexts(), QStringList{savedMessage()});
    EXPECT_TRUE(LogText().contains("Trying to download " + server.Address("/Zov2_Upd.exe")));
    EXPECT_FALSE(LogText().contains("secret"));
}

TEST_F(UpdateDownloadTest, ASignedPackageIsHandedOver)
{
    knowPackage();
    const QByteArray pkg = bytes(40000);
    publishPackage(pkg, key.Sign(pkg));
    prompter->QueueAnswer(Prompter::Result::Yes);
    int closed = 0;
    QObject::connect(&updater, &fSHAREDUpdater::FormClosed, [&] { ++closed; });
    updater.cmdDownloadInstall->click();
    EXPECT_EQ(prompter->MessageTexts(),
              QStringList{"The update has been downloaded. Do you want to install it now?"});
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(updater.isVisible());
    EXPECT_EQ(QFile(package()).size(), 40000);
    EXPECT_FALSE(QFile::exists(package() + ".sig"));
    EXPECT_TRUE(RecordedRequests(folder.file("requests.txt")).join("\n").contains("/Zov2_Upd.exe.sig"));
}

TEST_F(UpdateDownloadTest, PackagesThatFailTheSignatureAreNotHandedOver)
{
    const SigningKey stranger;
    QByteArray page = "<HTML><BODY>" + QByteArray(30000, ' ') + "</BODY></HTML>";
    const QByteArray pkg = bytes(30000);
    QByteArray flipped = key.Sign(pkg);
    flipped[10] = char(flipped[10] ^ 0x40);
    const struct
    {
        const char* what;
        QByteArray package;
        QByteArray signature; // null: none on the site
        const char* why;
    } cases[] = {
        {"a long HTML page", page, key.Sign(pkg), "the signature does not match the package"},
        {"a bad signature", pkg, flipped, "the signature does not match the package"},
        {"another key's signature", pkg, stranger.Sign(pkg), "the signature does not match the package"},
        {"no signature", pkg, QByteArray(), "no signature could be fetched from "},
    };
    knowPackage();
    // What the status strip draws, bars and lines in turn.
    QStringList strip;
    QObject::connect(&updater.Check(), &UpdateCheck::ProgressBar,
                     [&](double percent, const QString&) { strip << "bar " + QString::number(percent); });
    QObject::connect(&updater, &fSHAREDUpdater::Status, [&](const QString& m) { strip << m; });
    // The check comes as soon as the download ends: neither button keeps or offers such a package.
    for (QPushButton* button : {updater.cmdDownloadInstall, updater.cmdDownload})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what + (" with " + button->text()).toStdString());
            QFile::remove(site.path() + "/Zov2_Upd.exe.sig");
            publishPackage(c.package, c.signature);
            prompter->Clear();
            strip.clear();
            button->click();
            // The full bar of the finished transfer gives way to the refusal.
            ASSERT_FALSE(strip.isEmpty());
            EXPECT_EQ(strip.last(), QStringLiteral("Error - The package could not be verified."));
            EXPECT_EQ(installs, 0);
            EXPECT_EQ(
                prompter->MessageTexts(),
                QStringList{"The downloaded update could not be verified as the maker's package and will "
                            "not be installed. It has been erased."});
            EXPECT_FALSE(QFile::exists(package()));
            EXPECT_FALSE(QFile::exists(package() + ".sig"));
            EXPECT_TRUE(LogText().contains(QStringLiteral("Update package not installed: ") + c.why));
        }
}

// The package is checked on a thread of its own while the window's thread answers.
TEST_F(UpdateDownloadTest, ThePackageIsCheckedOffTheWindowsThread)
{
    knowPackage();
    const QByteArray pkg = bytes(30000);
    publishPackage(pkg, key.Sign(pkg));
    std::binary_semaphore answered(0);
    bool offThread = false;
    bool windowAnswered = false;
    QThread* const windowThread = QThread::currentThread();
    PackageSignature::SetAsideObserverForTests([&] {
        offThread = QThread::currentThread() != windowThread;
        // The window's thread must run its events while the check waits here.
        QMetaObject::invokeMethod(
            &updater, [&] { answered.release(); }, Qt::QueuedConnection);
        windowAnswered = answered.try_acquire_for(std::chrono::seconds(30));
    });
    updater.cmdDownload->click();
    PackageSignature::SetAsideObserverForTests({});
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(windowAnswered);
    EXPECT_EQ(prompter->MessageTexts(), QStringList{savedMessage()});
}

// One download at a time: the buttons wait while a download runs, and a press that comes anyway,
// during the transfer or during the signature check, is told to wait and cancels nothing.
TEST_F(UpdateDownloadTest, APressWhileADownloadRunsIsToldToWait)
{
    knowPackage();
    const QByteArray pkg = bytes(300000);
    publishPackage(pkg, key.Sign(pkg));
    QStringList enabledMeanwhile;
    bool pressedInTransfer = false;
    QObject::connect(&updater.Internet(), &cSHAREDInternet::Status, [&](const QString& m) {
        if (m != QLatin1String("Downloading") || pressedInTransfer)
            return;
        pressedInTransfer = true;
        for (QPushButton* b :
             {updater.cmdDownload, updater.cmdDownloadInstall, updater.cmdCheckAgain, updater.cmdShowDetail})
            if (b->isEnabled())
                enabledMeanwhile << b->objectName();
        updater.cmdDownload_Click();
    });
    std::atomic<bool> pressedInCheck = false;
    bool pressAnswered = false;
    PackageSignature::SetAsideObserverForTests([&] {
        if (pressedInCheck.exchange(true))
            return;
        std::binary_semaphore done(0);
        QMetaObject::invokeMethod(
            &updater,
            [&] {
                updater.cmdDownloadInstall_Click();
                done.release();
            },
            Qt::QueuedConnection);
        pressAnswered = done.try_acquire_for(std::chrono::seconds(30));
    });
    updater.cmdDownload->click();
    PackageSignature::SetAsideObserverForTests({});
    EXPECT_TRUE(pressedInTransfer);
    EXPECT_TRUE(pressAnswered);
    EXPECT_TRUE(enabledMeanwhile.isEmpty()) << enabledMeanwhile.join(", ").toStdString();
    const QString wait = "Please wait until the update check or download under way has finished.";
    EXPECT_EQ(prompter->MessageTexts(), (QStringList{wait, wait, savedMessage()}));
    EXPECT_EQ(QFile(package()).size(), pkg.size());
    EXPECT_NE(statuses.last(), QStringLiteral("Error - Download failed."));
    const QStringList requests = RecordedRequests(folder.file("requests.txt"));
    EXPECT_EQ(requests.filter(QRegularExpression("^/Zov2_Upd\\.exe\\t")).size(), 1);
    EXPECT_TRUE(updater.cmdDownload->isEnabled());
    EXPECT_TRUE(updater.cmdCheckAgain->isEnabled());
}

// A download that another took over leaves the target, and the strip, to the newer one.
TEST_F(UpdateDownloadTest, ADownloadTakenOverLeavesTheFileToTheNewerOne)
{
    knowPackage();
    publish("/first.exe", bytes(60000));
    publish("/second.exe", QByteArray(30000, 'y'));
    UpdateCheck& c = updater.Check();
    const QString into = folder.path() + "/";
    bool started = false;
    bool second = false;
    QObject::connect(&updater.Internet(), &cSHAREDInternet::Status, [&](const QString& m) {
        if (m == QLatin1String("Downloading") && !started) {
            started = true;
            second = c.DownloadFile(into, "Zov2_Upd.exe", server.Address("/second.exe"), false);
        }
    });
    EXPECT_FALSE(c.DownloadFile(into, "Zov2_Upd.exe", server.Address("/first.exe"), false));
    EXPECT_TRUE(second);
    EXPECT_EQ(folder.read("Zov2_Upd.exe"), QByteArray(30000, 'y'));
    EXPECT_FALSE(statuses.contains("Error - Download failed."));
}

TEST_F(UpdateDownloadTest, NoKeepsThePackage)
{
    knowPackage();
    const QByteArray pkg = bytes(26000);
    publishPackage(pkg, key.Sign(pkg));
    prompter->QueueAnswer(Prompter::Result::No);
    updater.cmdDownloadInstall->click();
    EXPECT_EQ(
        prompter->MessageTexts(),
        (QStringList{"The update has been downloaded. Do you want to install it now?", savedMessage()}));
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(QFile(package()).size(), 26000);
}

TEST_F(UpdateDownloadTest, WithoutAKnownAddressASilentCheckComesFirst)
{
    // The window was never checked: the button runs a silent check with the stored (empty)
    // addresses, which finds no package address, so the download fails as a transfer.
    EXPECT_TRUE(updater.Check().DownloadURL.isEmpty());
    updater.cmdDownload->click();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(statuses.last(), QStringLiteral("Error - Download failed."));
    EXPECT_FALSE(QFile::exists(package()));

    // With the addresses stored by an earlier check, the silent check finds the package.
    publish("/versions/Zov2_current.txt", "99.0.0\n" + server.Address("/Zov2_Upd.exe").toLatin1());
    updater.Check().UpdateURL = server.Address("/versions/Zov2_current.txt");
    updater.Check().UpdateFile = "Zov2_Upd.exe";
    publishPackage(bytes(25000), key.Sign(bytes(25000)));
    prompter->Clear();
    prompter->QueueAnswer(Prompter::Result::No); // the silent check's question
    updater.cmdDownload->click();
    EXPECT_EQ(
        prompter->MessageTexts(),
        (QStringList{"An update is available. Would you like to view the details now?", savedMessage()}));
}
// The members nothing in the program calls behave as their names say.
TEST_F(UpdateDownloadTest, TheUncalledMembers)
{
    prompter->Clear();
    publish("/elsewhere.exe", bytes(25000));
    publish("/elsewhere.exe.sig", key.Sign(bytes(25000)));
    updater.Check().UpdateFile = "Zov2_Upd.exe";
    updater.DownloadAndInstall(server.Address("/elsewhere.exe"));
    EXPECT_EQ(QFile(package()).size(), 25000);
    EXPECT_TRUE(prompter->Messages().empty());
    EXPECT_EQ(installs, 0);

    publish("/versions/Zov2_current.txt", "0.0.1\n" + server.Address("/Zov2_Upd.exe").toLatin1());
    updater.ShowandCheck(server.Address("/versions/Zov2_current.txt"), QString(), "Zov2_Upd.exe", QString());
    EXPECT_TRUE(updater.isVisible());
    EXPECT_TRUE(LogText().contains("400-Form already displayed; can't show modally"))
        << LogText().toStdString();
    updater.cmdShowDetail->click();
    updater.StopAll();
    EXPECT_FALSE(updater.isVisible());
    // Stopped, the window is unloaded: the next check shows it as designed.
    updater.ShowandCheck(server.Address("/versions/Zov2_current.txt"), QString(), "Zov2_Upd.exe", QString());
    EXPECT_TRUE(updater.txtDetails->isHidden());
}
} // namespace
