/*
 * Drives the download wrapper cSHAREDInternet against Python servers on loopback ports, and checks
 * what it writes to disk, what it returns and every report it sends. Each test gets a fresh
 * TransferTest fixture: the program folder, log, settings and keyring from NetTestBase, an HTTP
 * server recording its requests to a temporary file, the wrapper, and a Recorder that captures its
 * signals. Tests fetch with GetFile or OpenURL, calling ApplyProxy first so the current proxy
 * settings apply. They then compare the file, LastOutcome, ExpectedFilesize, the log and the
 * recorded requests. Fake Clock times steer the timed checks, and DiskSync watchers see when file
 * and folder reach the disk.
 */
#include "platform/InternetTransfer.h"
#include "LoopbackServer.h"
#include "NetTestBase.h"
#include "SyncWatch.h"
#include "net/cSHAREDInternet.h"
#include "net/fSHAREDInternet.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <semaphore>

namespace {
// The bytes the HTTP server sends for /body/N and /chunked/N.
QByteArray pattern(int n)
{
    // Every byte lands in 1..251, so a zero byte never appears; i = 0 gives 14 and i = 1 gives 21,
    // so a shifted or truncated body differs from the pattern.
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + 13) % 251 + 1);
    return bytes;
}

// Everything the wrapper and its form report, in order.
struct Recorder
{
    // Connects at construction, so only reports sent after the Recorder exists are captured.
    explicit Recorder(cSHAREDInternet& net)
    {
        QObject::connect(&net, &cSHAREDInternet::Status, [this](const QString& m) { statuses << m; });
        QObject::connect(&net, &cSHAREDInternet::Progress, [this](float p, const QString& m) {
            // Each progress report becomes "percent|message", for example "49|1 kb of 2 kb (49%)".
            progress << QStringLiteral("%1|%2").arg(double(p)).arg(m);
        });
        QObject::connect(&net, &cSHAREDInternet::NoInternet, [this] { ++noInternet; });
        QObject::connect(&net, &cSHAREDInternet::DownloadCancelled, [this] { ++cancelled; });
        // Errors are taken from the wrapper's form, not from the wrapper itself.
        QObject::connect(&net.Form(), &fSHAREDInternet::DownloadError,
                         [this](const QString& m) { errors << m; });
    }
    QStringList statuses;
    QStringList progress;
    QStringList errors;
    // Counts of NoInternet and DownloadCancelled emissions.
    int noInternet = 0;
    int cancelled = 0;
};

// Members are built in declaration order: records before httpRecord, which the HTTP server
// receives along with the program folder, and the wrapper before the Recorder that listens to it.
class TransferTest : public NetTestBase
{
protected:
    // ProxyType 1 sends requests direct, as DirectIgnoresTheSystemsProxy shows, so a proxy named
    // in the environment cannot come between the wrapper and the loopback server.
    TransferTest() { settings.sSet(QStringLiteral("ProxyType"), Value(int32_t(1))); }

    QString target(const QString& name = QStringLiteral("download.bin")) const { return folder.file(name); }
    // Files in the program folder other than the log: a download leaves only its target.
    QStringList leftovers() const
    {
        // log.txt is present because NetTestBase opens the log in this folder.
        QStringList names = QDir(folder.path()).entryList(QDir::Files);
        names.removeAll(QStringLiteral("log.txt"));
        return names;
    }
    bool get(const QString& url, const QString& file)
    {
        // ApplyProxy comes first so settings changed since the last request take effect. With the
        // last three flags off, every report is sent and the progress window is not shown.
        net.ApplyProxy();
        return net.GetFile(url, file, true, false, false, false);
    }

    // Holds the servers' request records and goes with the fixture.
    QTemporaryDir records;
    QString httpRecord = records.filePath(QStringLiteral("http.txt"));
    LoopbackServer http{QStringLiteral("http_server.py"), {httpRecord, folder.path()}};
    cSHAREDInternet net{settings, keyring};
    Recorder events{net};
};

// One body size: the server path, the bytes expected on disk, the last status and the first
// progress report as Recorder writes it.
struct BodyCase
{
    const char* path;
    int size;
    const char* completion;
    const char* firstReport;
};

class BodyTest : public TransferTest, public ::testing::WithParamInterface<BodyCase>
{
};

// Bodies are counted in whole 1024-byte chunks: 2,100 bytes are three chunks, 1,025 bytes two.
TEST_P(BodyTest, ArrivesWholeWithItsReports)
{
    const BodyCase c = GetParam();
    ASSERT_TRUE(get(http.Address(QString::fromLatin1(c.path)), target()));
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pattern(c.size));
    EXPECT_EQ(events.statuses.last(), QString::fromLatin1(c.completion));
    ASSERT_FALSE(events.progress.isEmpty());
    EXPECT_EQ(events.progress.first(), QString::fromLatin1(c.firstReport));
    // No temporary or partial file stays beside the target.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("download.bin")});
}

// The percent is the first 1024 bytes against the Content-Length, rounded: 1024 of 2100 gives 49,
// of 2048 gives 50, and of 1025 gives 100. Sizes round too, so 2100 bytes show as 2 kb. Chunked
// replies send no length, so their first report is a running total at 100.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BodyTest,
    ::testing::Values(BodyCase{"/body/2100", 2100, "Downloaded 3 kb (100%)", "49|1 kb of 2 kb (49%)"},
                      BodyCase{"/body/2048", 2048, "Downloaded 2 kb (100%)", "50|1 kb of 2 kb (50%)"},
                      BodyCase{"/body/1025", 1025, "Downloaded 2 kb (100%)", "100|1 kb of 1 kb (100%)"},
                      BodyCase{"/chunked/2100", 2100, "Downloaded 3 kb (100%)", "100|Downloaded 1kb"},
                      BodyCase{"/chunked/1025", 1025, "Downloaded 2 kb (100%)", "100|Downloaded 1kb"}));

TEST_F(TransferTest, SizeIsTheContentLengthOrMinusOneWithoutIt)
{
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/2100")), target()));
    // ExpectedFilesize holds the value of the last request: 2100 from the header, then -1 for the
    // chunked reply that sends none.
    EXPECT_EQ(net.ExpectedFilesize(), 2100);
    ASSERT_TRUE(get(http.Address(QStringLiteral("/chunked/2100")), target()));
    EXPECT_EQ(net.ExpectedFilesize(), -1);
}

TEST_F(TransferTest, ConnectionStatesAreReportedUnlessSuppressed)
{
    // Status names each connection stage during a normal download.
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/10")), target()));
    const QStringList shown = {QStringLiteral("Resolving host"), QStringLiteral("Resolved host"),
                               QStringLiteral("Connecting"), QStringLiteral("Connected"),
                               QStringLiteral("Downloading")};
    for (const QString& s : shown)
        EXPECT_TRUE(events.statuses.contains(s)) << s.toStdString();

    events.statuses.clear();
    events.progress.clear();
    // In this call the connection stages and progress reports are not sent; only the completion
    // status is, and the result is the body text.
    EXPECT_EQ(net.OpenURL(http.Address(QStringLiteral("/text/two_words")), false),
              QStringLiteral("two words"));
    EXPECT_EQ(events.statuses, QStringList{QStringLiteral("Downloaded 1 kb (100%)")});
    EXPECT_TRUE(events.progress.isEmpty());
}

TEST_F(TransferTest, SuppressionFlagsOfADownload)
{
    net.ApplyProxy();
    // Only the chunk reports go.
    ASSERT_TRUE(net.GetFile(http.Address(QStringLiteral("/body/2100")), target(), true, true, false, false));
    EXPECT_TRUE(events.statuses.contains(QStringLiteral("Downloading")));
    EXPECT_TRUE(events.progress.isEmpty());
    // The completion status is sent whatever the suppression flags.
    EXPECT_EQ(events.statuses.last(), QStringLiteral("Downloaded 3 kb (100%)"));
    // Everything but the completion goes.
    events.statuses.clear();
    ASSERT_TRUE(net.GetFile(http.Address(QStringLiteral("/body/2100")), target(), true, false, true, false));
    EXPECT_EQ(events.statuses, QStringList{QStringLiteral("Downloaded 3 kb (100%)")});
    EXPECT_TRUE(events.progress.isEmpty());
}

TEST_F(TransferTest, TheProgressWindowShowsWhileTheDownloadRuns)
{
    // Visibility is sampled inside the Downloading status, while the transfer runs. Afterwards the
    // form must be hidden again, with the target path left in its file label.
    bool shownMeanwhile = false;
    QObject::connect(&net, &cSHAREDInternet::Status, [&](const QString& m) {
        if (m == QLatin1String("Downloading"))
            shownMeanwhile = net.Form().isVisible();
    });
    net.ApplyProxy();
    // With the last flag true, the progress window is shown.
    ASSERT_TRUE(net.GetFile(http.Address(QStringLiteral("/body/2100")), target(), true, false, false, true));
    EXPECT_TRUE(shownMeanwhile);
    EXPECT_FALSE(net.Form().isVisible());
    EXPECT_EQ(net.Form().lblFile->text(), target());
}

TEST_F(TransferTest, TextStopsAtAZeroByteOfEachChunkAndLosesItsBlanks)
{
    net.ApplyProxy();
    // The server sends "  before\0after  ", 16 bytes; the text stops at the zero byte and loses
    // the blanks around it, which leaves "before".
    EXPECT_EQ(net.OpenURL(http.Address(QStringLiteral("/zero")), false), QStringLiteral("before"));
    // The file keeps every byte.
    ASSERT_TRUE(get(http.Address(QStringLiteral("/zero")), target()));
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("  before\0after  ", 16));
}

TEST_F(TransferTest, ReportsAreThrottled)
{
    // With the clock standing still only the first chunk report gets through.
    Clock::SetFakeMonotonic(1000);
    // 5,000 bytes are five chunks. Only the first, 1024 of 5000 or 20%, is reported, and the size
    // rounds to 5 kb. The completion status is not throttled.
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/5000")), target()));
    EXPECT_EQ(events.progress, QStringList{QStringLiteral("20|1 kb of 5 kb (20%)")});
    EXPECT_EQ(events.statuses.last(), QStringLiteral("Downloaded 5 kb (100%)"));
}

TEST_F(TransferTest, AnErrorPageFailsAndTheEarlierFileSurvives)
{
    // The earlier file must outlive a failed download, because the 404 page is never written over
    // it.
    folder.write(QStringLiteral("download.bin"), "earlier");
    net.ApplyProxy();
    EXPECT_EQ(net.OpenURL(http.Address(QStringLiteral("/missing")), false), QString());
    EXPECT_FALSE(get(http.Address(QStringLiteral("/missing")), target()));
    // One error for each failed call, OpenURL's and GetFile's, and each is the server's status
    // line.
    EXPECT_EQ(events.errors, (QStringList{QStringLiteral("404 Not Found"), QStringLiteral("404 Not Found")}));
    EXPECT_EQ(folder.read(QStringLiteral("download.bin")), QByteArray("earlier"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("download.bin")});
}

// A download replacing an earlier file, or a first one, reaches the disk before it takes its name.
TEST_F(TransferTest, ADownloadIsSyncedBeforeItTakesItsNameAndItsFolderAfter)
{
    // Each pass removes the target first, so the first case starts with no file at all.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "replacing an earlier file" : "a first file");
        QFile::remove(target());
        if (earlier)
            folder.write(QStringLiteral("download.bin"), "earlier");
        // SyncWatch follows the disk syncs of this target, which should end holding the 1025-byte
        // body; Steps() gives the order it saw.
        SyncWatch watch(target(), pattern(1025));
        ASSERT_TRUE(get(http.Address(QStringLiteral("/body/1025")), target()));
        EXPECT_EQ(watch.Steps(), "file:old folder:new");
    }
}

TEST_F(TransferTest, ATargetThatCannotBeWrittenFailsAtOnce)
{
    // There is no folder "none" under the program folder, so the target cannot be created.
    EXPECT_FALSE(get(http.Address(QStringLiteral("/body/10")), folder.file(QStringLiteral("none/x.bin"))));
    ASSERT_EQ(events.errors.size(), 1);
    EXPECT_FALSE(events.errors.first().isEmpty());
    // An empty request record shows the call failed before any request reached the server.
    EXPECT_TRUE(RecordedRequests(httpRecord).isEmpty());
}

TEST_F(TransferTest, ARedirectIsFollowed)
{
    ASSERT_TRUE(get(http.Address(QStringLiteral("/redirect/body/1025")), target()));
    EXPECT_EQ(folder.read(QStringLiteral("download.bin")), pattern(1025));
    // ExpectedFilesize gives 1025, the length of the body that was finally fetched.
    EXPECT_EQ(net.ExpectedFilesize(), 1025);
}

TEST_F(TransferTest, OnlyHttpHttpsAndFtpAreFetched)
{
    net.ApplyProxy();
    EXPECT_EQ(net.OpenURL(QStringLiteral("file:///etc/hostname"), false), QString());
    EXPECT_FALSE(get(QStringLiteral("file:///etc/hostname"), target()));
    EXPECT_FALSE(get(http.Address(QStringLiteral("/to-file")), target()));
    ASSERT_EQ(events.errors.size(), 3);
    for (const QString& e : std::as_const(events.errors))
        EXPECT_TRUE(e.contains(QLatin1String("file"), Qt::CaseInsensitive)) << e.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(TransferTest, SilenceEndsTheTransfer)
{
    folder.write(QStringLiteral("download.bin"), "earlier");
    // Timer1 ticks every 5 ms, so the idle check runs soon after the fake clock jumps.
    net.Form().Timer1->setInterval(5);
    Clock::SetFakeMonotonic(0);
    // Data keeps it alive; once the server falls silent, a minute without news ends it.
    QObject::connect(&net, &cSHAREDInternet::Status, [](const QString& m) {
        if (m == QLatin1String("Downloading"))
            QTimer::singleShot(50, [] { Clock::Advance(fSHAREDInternet::IdleLimitMs + 1); });
    });
    EXPECT_FALSE(get(http.Address(QStringLiteral("/stall")), target()));
    EXPECT_EQ(events.errors, QStringList{QStringLiteral("Transfer timed out")});
    // The idle timer is stopped once the transfer ends.
    EXPECT_FALSE(net.Form().Timer1->isActive());
    EXPECT_EQ(folder.read(QStringLiteral("download.bin")), QByteArray("earlier"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("download.bin")});
}

// Each request takes what its purpose allows; past the cap it stops, keeps nothing and says why.
TEST_F(TransferTest, EachRequestStopsAtItsCap)
{
    // Packages pass no limits and take their cap from this setting, 2 MB here.
    settings.sSet(QStringLiteral("UpdatePackageLimitMB"), Value(int32_t(2)));
    const struct
    {
        const char* what;
        const char* path;
        std::optional<TransferLimits> limits; // none: a package's
        bool ok;
        const char* why;
    } cases[] = {
        {"a signature within its cap", "/body/4096", TransferLimits::Signature(), true, ""},
        {"a signature past its cap", "/body/4097", TransferLimits::Signature(), false,
         "The site sent more than the 4 KB allowed."},
        {"an endless text", "/endless", TransferLimits::Text(), false,
         "The site sent more than the 1 MB allowed."},
        {"an endless package", "/endless", std::nullopt, false, "The site sent more than the 2 MB allowed."},
        {"a package within the setting", "/body/2000000", std::nullopt, true, ""},
    };
    net.ApplyProxy();
    // Before each case the target holds "earlier". A success replaces it and a failure leaves it,
    // so either way it is the only file. The signature cap sits exactly at 4096 bytes: 4096 passes
    // and 4097 fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.errors.clear();
        folder.write(QStringLiteral("download.bin"), "earlier");
        EXPECT_EQ(net.GetFile(http.Address(QString::fromLatin1(c.path)), target(), true, false, false, false,
                              c.limits),
                  c.ok);
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("download.bin")});
        if (c.ok)
            continue;
        // On each failure the form's error, the outcome's Why() and the TooLarge end all agree.
        EXPECT_EQ(events.errors, QStringList{QString::fromLatin1(c.why)});
        EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::TooLarge);
        EXPECT_EQ(net.LastOutcome().Why(), QString::fromLatin1(c.why));
        EXPECT_EQ(folder.read(QStringLiteral("download.bin")), QByteArray("earlier"));
    }
    // A text past its cap gives nothing of what arrived.
    EXPECT_EQ(net.OpenURL(http.Address(QStringLiteral("/endless")), false), QString());
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::TooLarge);
}

// The idle limit restarts with every byte; the deadline does not.
TEST_F(TransferTest, ASiteThatTricklesMeetsTheDeadline)
{
    // With Timer1 at 5 ms, the deadline check follows the fake clock closely.
    net.Form().Timer1->setInterval(5);
    Clock::SetFakeMonotonic(0);
    // A quarter second of the settable clock passes every few milliseconds while bytes keep
    // coming; a transfer still running at ten times its deadline is stopped by the test.
    QTimer ticker;
    // Each 5 ms tick adds 250 fake ms, so the two-minute deadline named in the message passes
    // after about 480 ticks. Cancel at ten times the text deadline stops a transfer that would
    // ignore it.
    QObject::connect(&ticker, &QTimer::timeout, [this] {
        Clock::Advance(250);
        if (Clock::MonotonicMs() > 10 * TransferLimits::Text().deadlineMs)
            net.Cancel();
    });
    ticker.start(5);
    net.ApplyProxy();
    EXPECT_EQ(net.OpenURL(http.Address(QStringLiteral("/trickle")), false), QString());
    ticker.stop();
    EXPECT_EQ(events.errors, QStringList{QStringLiteral("Transfer timed out")});
    // The end is PastDeadline and not the idle timeout, because each trickled byte restarts the
    // idle limit.
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::PastDeadline);
    EXPECT_EQ(net.LastOutcome().Why(), QStringLiteral("The site did not finish within 2 minutes."));
    // The log line pairs the reason with the address.
    EXPECT_TRUE(LogText().contains(QStringLiteral("The site did not finish within 2 minutes. ") +
                                   http.Address(QStringLiteral("/trickle"))));
}

// Callers learn how a failed request ended: the server's status, or a certificate refused.
TEST_F(TransferTest, TheOutcomeNamesWhatFailed)
{
    // A second server with the tls argument, sharing the record file and folder with the first.
    LoopbackServer https{QStringLiteral("http_server.py"),
                         {httpRecord, folder.path(), QStringLiteral("tls")}};
    net.ApplyProxy();
    EXPECT_EQ(net.OpenURL(http.Address(QStringLiteral("/missing")), false), QString());
    // A 404 gives HttpError, keeps the status and makes NotFound() true.
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::HttpError);
    EXPECT_EQ(net.LastOutcome().httpStatus, 404);
    EXPECT_TRUE(net.LastOutcome().NotFound());

    // The https address reaches the TLS server by its port. Its certificate is refused for both
    // OpenURL and GetFile.
    const QString secure = QStringLiteral("https://127.0.0.1:%1/body/10").arg(https.Port());
    EXPECT_EQ(net.OpenURL(secure, false), QString());
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::Certificate);
    EXPECT_EQ(net.LastOutcome().Why(), QStringLiteral("The site's certificate could not be verified."));
    EXPECT_FALSE(get(secure, target()));
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::Certificate);

    // A later success replaces the outcome: Completed with status 200.
    EXPECT_FALSE(net.OpenURL(http.Address(QStringLiteral("/text/fine")), false).isEmpty());
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::Completed);
    EXPECT_EQ(net.LastOutcome().httpStatus, 200);
}

TEST_F(TransferTest, CancelDuringADownload)
{
    // Cancel is called from inside the Downloading status, while the stalled transfer waits.
    QObject::connect(&net, &cSHAREDInternet::Status, [this](const QString& m) {
        if (m == QLatin1String("Downloading"))
            net.Cancel();
    });
    EXPECT_FALSE(get(http.Address(QStringLiteral("/stall")), target()));
    // A cancel is reported through progress and DownloadCancelled, not as an error. It leaves no
    // file, since none existed before.
    EXPECT_EQ(events.progress.last(), QStringLiteral("0|Download cancelled"));
    EXPECT_EQ(events.cancelled, 1);
    EXPECT_TRUE(events.errors.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(TransferTest, ANewDownloadTakesOverFromOneStillRunning)
{
    bool started = false;
    bool second = false;
    // The second GetFile runs inside the first one's status handler. started keeps the handler
    // from starting a third when the second reports Downloading.
    QObject::connect(&net, &cSHAREDInternet::Status, [&](const QString& m) {
        if (m == QLatin1String("Downloading") && !started) {
            started = true;
            second = net.GetFile(http.Address(QStringLiteral("/body/1025")),
                                 target(QStringLiteral("second.bin")), true, false, false, false);
        }
    });
    EXPECT_FALSE(get(http.Address(QStringLiteral("/stall")), target()));
    EXPECT_TRUE(second);
    // The outer call ends last, so LastOutcome is its Superseded, and only the second download's
    // file remains.
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::Superseded);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("second.bin")});
}

// A text fetched while a download waits takes the form over: the download ends as superseded
// instead of taking the text's end for its own.
TEST_F(TransferTest, ATextFetchedMeanwhileEndsAWaitingDownload)
{
    QString text;
    // The isEmpty check makes the text fetch happen only once.
    QObject::connect(&net, &cSHAREDInternet::Status, [&](const QString& m) {
        if (m == QLatin1String("Downloading") && text.isEmpty())
            text = net.OpenURL(http.Address(QStringLiteral("/text/fine")), false);
    });
    EXPECT_FALSE(get(http.Address(QStringLiteral("/stall")), target()));
    EXPECT_EQ(text, QStringLiteral("fine"));
    EXPECT_EQ(net.LastOutcome().end, TransferOutcome::End::Superseded);
    // The superseded download leaves no file behind.
    EXPECT_TRUE(leftovers().isEmpty());
}

// A finished download is synced to the disk off the window's thread, which answers meanwhile.
TEST_F(TransferTest, TheFinishedFileIsSyncedOffTheWindowsThread)
{
    // The watcher runs on whichever thread syncs the file, so the window's thread is recorded here
    // to compare against.
    QThread* const windowThread = QThread::currentThread();
    std::atomic<bool> offThread = false;
    bool windowAnswered = false;
    std::binary_semaphore answered(0);
    const QString file = target();
    // Only the File step for this target counts.
    DiskSync::SetWatcher([&](DiskSync::Step step, const QString& path) {
        if (step != DiskSync::Step::File || path != file)
            return;
        offThread = QThread::currentThread() != windowThread;
        // On the window's thread a wait here could never end.
        if (!offThread)
            return;
        // The queued lambda runs only if the window's thread keeps handling events. Getting its
        // release within 30 s shows that thread was free during the sync.
        QMetaObject::invokeMethod(
            &net, [&] { answered.release(); }, Qt::QueuedConnection);
        windowAnswered = answered.try_acquire_for(std::chrono::seconds(30));
    });
    const bool ok = get(http.Address(QStringLiteral("/body/1025")), target());
    // Cleared so later tests see no watcher, since this one refers to locals of this test.
    DiskSync::SetWatcher({});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(windowAnswered);
    EXPECT_EQ(folder.read(QStringLiteral("download.bin")), pattern(1025));
}

// Cancelled while its file is being synced, a download replaces nothing and leaves nothing.
TEST_F(TransferTest, CancelledWhileWrittenOutTheTargetStaysAsItWas)
{
    folder.write(QStringLiteral("download.bin"), "earlier");
    QThread* const windowThread = QThread::currentThread();
    bool cancelled = false;
    std::binary_semaphore done(0);
    const QString file = target();
    {
        // A wrapper of its own: going, it waits for its writers, so the watcher is done with.
        cSHAREDInternet own(settings, keyring);
        Recorder seen(own);
        // Off the window's thread, during the File sync, the watcher queues a Cancel on the
        // window's thread and waits for it, so the cancel lands while the file is being synced.
        DiskSync::SetWatcher([&](DiskSync::Step step, const QString& path) {
            if (step != DiskSync::Step::File || path != file || QThread::currentThread() == windowThread)
                return;
            QMetaObject::invokeMethod(
                &own,
                [&] {
                    own.Cancel();
                    cancelled = true;
                    done.release();
                },
                Qt::QueuedConnection);
            (void)done.try_acquire_for(std::chrono::seconds(30));
        });
        own.ApplyProxy();
        EXPECT_FALSE(
            own.GetFile(http.Address(QStringLiteral("/body/30000")), file, true, false, false, false));
        EXPECT_TRUE(cancelled);
        // DownloadCancelled is emitted exactly once.
        EXPECT_EQ(seen.cancelled, 1);
    }
    // Cleared only after own is gone, because the watcher refers to it.
    DiskSync::SetWatcher({});
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("download.bin")});
    EXPECT_EQ(folder.read(QStringLiteral("download.bin")), QByteArray("earlier"));
}

// Sizes past 2 GB and 4 GB are kept and reported as they are, not as an overflow.
TEST_F(TransferTest, SizesPastTwoAndFourGigabytesAreKept)
{
    // 2^31 and 2^32 bytes, just past the signed and unsigned 32-bit ranges. In kilobytes they are
    // 2097152 and 4194304, and 1024 bytes of either rounds to 0%.
    const struct
    {
        qint64 size;
        const char* firstReport;
    } cases[] = {{qint64(1) << 31, "0|1 kb of 2097152 kb (0%)"},
                 {qint64(1) << 32, "0|1 kb of 4194304 kb (0%)"}};
    Clock::SetFakeMonotonic(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Past the throttle of the previous case's reports.
        Clock::Advance(1000);
        events.progress.clear();
        // The server names the size and ends after 2 KB: the transfer fails, knowing the size.
        EXPECT_FALSE(get(http.Address(QStringLiteral("/claim/%1").arg(c.size)), target()));
        EXPECT_EQ(net.ExpectedFilesize(), c.size);
        ASSERT_FALSE(events.progress.isEmpty());
        EXPECT_EQ(events.progress.first(), QString::fromLatin1(c.firstReport));
    }
    // Neither size leaves an overflow in the log.
    EXPECT_FALSE(LogText().contains(QLatin1String("Overflow")));
}

TEST_F(TransferTest, AMissingComponentMeansNoInternet)
{
    // A maker that returns nullptr leaves the wrapper with no transfer component. It is set before
    // the wrapper is made and reset at the end of the test.
    InternetTransfer::SetMaker([] { return nullptr; });
    cSHAREDInternet missing(settings, keyring);
    Recorder seen(missing);
    missing.ApplyProxy();
    EXPECT_EQ(missing.OpenURL(http.Address(QStringLiteral("/body/10")), false), QString());
    // Each failed call emits NoInternet once: one after OpenURL, two after GetFile.
    EXPECT_EQ(seen.noInternet, 1);
    EXPECT_FALSE(
        missing.GetFile(http.Address(QStringLiteral("/body/10")), target(), true, false, false, false));
    EXPECT_EQ(seen.noInternet, 2);
    InternetTransfer::SetMaker(nullptr);
    // The log names ApplyProxy of fSHAREDInternet as the place the failure was noticed.
    EXPECT_TRUE(LogText().contains(QLatin1String("(339) in ApplyProxy of module fSHAREDInternet")));
    EXPECT_TRUE(leftovers().isEmpty());
}

class FtpTest : public TransferTest
{
protected:
    // Members are built before this body runs, so the file is written after the FTP server starts
    // but before any test requests it.
    FtpTest()
    {
        QDir(ftpRoot.path()).mkpath(QStringLiteral("pub"));
        QFile file(ftpRoot.filePath(QStringLiteral("pub/x.bin")));
        file.open(QIODevice::WriteOnly);
        file.write(pattern(3000));
    }
    QTemporaryDir ftpRoot;
    LoopbackServer ftp{QStringLiteral("ftp_server.py"), {ftpRoot.path()}};
};

// Both address forms reach the same file; the download ends only when every byte is there.
TEST_F(FtpTest, BothAddressFormsDownloadTheWholeFile)
{
    // Three forms: a plain ftp URL, a bare host beginning with "FTP." and no scheme, and a
    // mixed-case scheme with backslashes as separators.
    const QStringList addresses = {QStringLiteral("ftp://127.0.0.1:%1/pub/x.bin").arg(ftp.Port()),
                                   QStringLiteral("FTP.localhost:%1/pub/x.bin").arg(ftp.Port()),
                                   QStringLiteral("fTp://127.0.0.1:%1\\pub\\x.bin").arg(ftp.Port())};
    for (const QString& address : addresses) {
        // Removed each time, so a file left by the previous address cannot pass the check.
        QFile::remove(target());
        ASSERT_TRUE(get(address, target())) << address.toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("download.bin")), pattern(3000));
        // 3,000 bytes are three 1024-byte chunks, hence 3 kb.
        EXPECT_EQ(events.statuses.last(), QStringLiteral("Downloaded 3 kb (100%)"));
    }
}

TEST_F(FtpTest, AMissingFileFailsWithTheServersReason)
{
    folder.write(QStringLiteral("download.bin"), "earlier");
    EXPECT_FALSE(get(QStringLiteral("ftp://127.0.0.1:%1/pub/none.bin").arg(ftp.Port()), target()));
    ASSERT_EQ(events.errors.size(), 1);
    // The error begins with 550, the FTP server's reply code for the missing file.
    EXPECT_TRUE(events.errors.first().startsWith(QLatin1String("550")))
        << events.errors.first().toStdString();
    EXPECT_EQ(folder.read(QStringLiteral("download.bin")), QByteArray("earlier"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("download.bin")});
}

TEST_F(FtpTest, AnAddressWithoutAPathNamesNothing)
{
    // Neither form names a path, and each gives the same error.
    EXPECT_FALSE(get(QStringLiteral("FTP.localhost"), target()));
    EXPECT_FALSE(get(QStringLiteral("ftp://127.0.0.1"), target()));
    EXPECT_EQ(events.errors,
              (QStringList{QStringLiteral("No address specified"), QStringLiteral("No address specified")}));
}

// The three proxy types, seen from a recording proxy and from the origin server.
class ProxyTest : public TransferTest
{
protected:
    // http_proxy points at the recording proxy, so proxy type 0, the system's settings, reaches
    // it. It is removed again when the fixture goes.
    ProxyTest() { qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1()); }
    ~ProxyTest() override { qunsetenv("http_proxy"); }

    void useProxyType(int type)
    {
        // Type 2 reads server, port and user from the settings and the password from the keyring.
        // The password holds a blank and angle brackets, which must reach the Basic header
        // unchanged.
        settings.sSet(QStringLiteral("ProxyType"), Value(int32_t(type)));
        settings.sSet(QStringLiteral("ProxyServer"), Value(QStringLiteral("127.0.0.1")));
        settings.sSet(QStringLiteral("ProxyPort"), Value(QString::number(proxy.Port())));
        settings.sSet(QStringLiteral("ProxyUser"), Value(QStringLiteral("proxyuser")));
        keyring.Secrets.insert(QStringLiteral("ProxyPwd"), QStringLiteral("pa ss<word>"));
    }

    QString proxyRecord = records.filePath(QStringLiteral("proxy.txt"));
    LoopbackServer proxy{QStringLiteral("proxy.py"), {proxyRecord}};
};

TEST_F(ProxyTest, ANamedProxyGetsTheCredentialsAndTheOriginNever)
{
    useProxyType(2);
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/1025")), target()));
    const QStringList viaProxy = RecordedRequests(proxyRecord);
    ASSERT_EQ(viaProxy.size(), 1);
    // The proxy sees the full origin address as the request target, followed by a tab and the
    // headers.
    EXPECT_TRUE(viaProxy.first().startsWith(http.Address(QStringLiteral("/body/1025")) + QLatin1Char('\t')));
    // Basic credentials are the base64 of user:password, taken as Latin-1 bytes.
    const QString expected = QStringLiteral("Proxy-Authorization: Basic ") +
                             QString::fromLatin1(QByteArray("proxyuser:pa ss<word>").toBase64());
    EXPECT_TRUE(viaProxy.first().contains(expected)) << viaProxy.first().toStdString();
    const QStringList atOrigin = RecordedRequests(httpRecord);
    ASSERT_EQ(atOrigin.size(), 1);
    // The origin gets the forwarded request without any Authorization header.
    EXPECT_FALSE(atOrigin.first().contains(QLatin1String("Authorization"), Qt::CaseInsensitive));
    const QString logged = LogText();
    // The log names the type and server:port and notes that credentials were set, but never holds
    // the password.
    EXPECT_TRUE(logged.contains(QStringLiteral("Proxy set to: 2 127.0.0.1:%1").arg(proxy.Port())));
    EXPECT_TRUE(logged.contains(QLatin1String("DBG: Proxy username/password set")));
    EXPECT_FALSE(logged.contains(QLatin1String("pa ss<word>")));
}

TEST_F(ProxyTest, DirectIgnoresTheSystemsProxy)
{
    // Type 1 goes direct even with http_proxy set.
    useProxyType(1);
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/10")), target()));
    EXPECT_TRUE(RecordedRequests(proxyRecord).isEmpty());
    EXPECT_EQ(RecordedRequests(httpRecord).size(), 1);
}

TEST_F(ProxyTest, TheSystemsSettingsComeFromTheEnvironmentWithoutOurCredentials)
{
    // Type 0 takes the proxy from the environment and sends none of the stored credentials.
    useProxyType(0);
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/10")), target()));
    const QStringList viaProxy = RecordedRequests(proxyRecord);
    ASSERT_EQ(viaProxy.size(), 1);
    EXPECT_FALSE(viaProxy.first().contains(QLatin1String("Authorization"), Qt::CaseInsensitive));
}

TEST_F(ProxyTest, ANamedProxyWithoutAPortMeansNoProxy)
{
    useProxyType(2);
    // An empty port turns the proxy off; the log shows type 2 with nothing after it.
    settings.sSet(QStringLiteral("ProxyPort"), Value(QString()));
    ASSERT_TRUE(get(http.Address(QStringLiteral("/body/10")), target()));
    EXPECT_TRUE(RecordedRequests(proxyRecord).isEmpty());
    EXPECT_TRUE(LogText().contains(QLatin1String("Proxy set to: 2 \r\n")));
}
} // namespace
