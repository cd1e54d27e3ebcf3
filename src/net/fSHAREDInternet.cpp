/*
 * Runs one internet transfer at a time behind a small window with a file label, a progress label
 * and a Stop button. OpenURL fetches a text and waits in a nested event loop until the transfer
 * ends. DownloadFile starts a download and returns; its end comes later as DownloadFinished,
 * DownloadError or DownloadCancelled. The InternetTransfer object is created on first use and
 * reports through inet1_StateChanged and inet1_Received. Bytes go into a PartFile and are counted
 * in 1024-byte chunks; on completion the file is synced on a worker thread and committed. Cancel
 * and the paths through endTransfer set outcome_ and raise transferId_, so work of an older
 * transfer that checks the id stops.
 */
#include "fSHAREDInternet.h"

#include "PartFile.h"
#include "ProxySettings.h"
#include "TransferTexts.h"
#include "foundation/Trap.h"
#include "foundation/cSharedHTML.h"
#include "foundation/cSharedLogging.h"
#include "platform/InternetTransfer.h"
#include "runtime/Blanks.h"
#include "runtime/Clock.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace {
constexpr const char* kModule = "fSHAREDInternet";

QString trimmed(const QString& text)
{
    return TrimBlanks(text).toString();
}
} // namespace

fSHAREDInternet::fSHAREDInternet(cSHAREDSettings& settings, SecretStore& secrets, QWidget* parent)
    : QWidget(parent), settings_(settings), secrets_(secrets)
{
    setObjectName(QStringLiteral("fSHAREDInternet"));
    setWindowTitle(QStringLiteral("Internet"));
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lblFile = new QLabel(Frame1);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setTextFormat(Qt::PlainText);
    auto* frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(lblFile);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setTextFormat(Qt::PlainText);
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(lblProgress);
    layout->addWidget(cmdStop, 0, Qt::AlignHCenter);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 ticks once a second to check the idle limit and the deadline of the running transfer.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &fSHAREDInternet::Timer1_Timer);
    connect(cmdStop, &QPushButton::clicked, this, &fSHAREDInternet::Cancel);
    // The form starts minimised; GetFile shows it with showNormal when a progress window is asked
    // for.
    setWindowState(Qt::WindowMinimized);
}

// A received file and what syncing it met, handed between the window's thread and the writer.
struct fSHAREDInternet::WriteOut
{
    std::unique_ptr<PartFile> file;
    std::optional<RuntimeError> error;
};

fSHAREDInternet::~fSHAREDInternet()
{
    // Each writer still syncing is waited for, so no thread outlives the form; destruction can
    // block until a large file is synced.
    for (QThread* writer : writers_) {
        writer->wait();
        delete writer;
    }
}

bool fSHAREDInternet::componentReady()
{
    // Creation is tried once: success sets Inet1 and failure sets ControlMissing, and either one
    // returns here on later calls.
    if (Inet1 || ControlMissing)
        return Inet1 != nullptr;
    try {
        Inet1 = InternetTransfer::Create();
        connect(Inet1.get(), &InternetTransfer::StateChanged, this, &fSHAREDInternet::inet1_StateChanged);
        connect(Inet1.get(), &InternetTransfer::Received, this, &fSHAREDInternet::inet1_Received);
        return true;
    } catch (const RuntimeError& e) {
        ControlMissing = true;
        AddTrailEntry(e, "Form_Load", kModule);
        return false;
    }
}

void fSHAREDInternet::ApplyProxy()
{
    try {
        if (!componentReady())
            throw RuntimeError(InternetTransfer::ComponentMissing,
                               QStringLiteral("Component not correctly registered"));
        const ProxySettings proxy(settings_, secrets_);
        const int16_t type = proxy.ProxyType();
        Inet1->setAccessType(type);
        // Credentials are cleared first, so only a named proxy ends up with a user and password.
        Inet1->setUserName({});
        Inet1->setPassword({});
        if (type == InternetTransfer::NamedProxy) {
            const QString server = proxy.Server();
            const QString port = proxy.Port();
            // A named proxy with either server or port missing gets an empty proxy address. Access
            // types other than named proxy and Direct keep the address they had.
            Inet1->setProxy(!server.isEmpty() && !port.isEmpty() ? server + QLatin1Char(':') + port
                                                                 : QString());
        } else if (type == InternetTransfer::Direct) {
            Inet1->setProxy({});
        }
        // The address passes through RedactAddress. User and password are set only after this
        // line, and only a note that they were set is logged.
        Log().AddAction(QStringLiteral("Proxy set to: ") + QString::number(Inet1->AccessType()) +
                        QLatin1Char(' ') + RedactAddress(Inet1->Proxy()));
        if (type == InternetTransfer::NamedProxy) {
            Inet1->setUserName(ProxyUser());
            Inet1->setPassword(ProxyPassword());
            Log().AddDebug(QStringLiteral("Proxy username/password set"));
        }
    } catch (const RuntimeError& e) {
        // A component reported missing here also stops later creation attempts in componentReady.
        if (e.Number() == InternetTransfer::ComponentMissing)
            ControlMissing = true;
        AddTrailEntry(e, "ApplyProxy", kModule);
    }
}

QString fSHAREDInternet::ProxyUser()
{
    QString user;
    Trap("ProxyUser", kModule, [&] { user = ProxySettings(settings_, secrets_).User(); });
    return user;
}

QString fSHAREDInternet::ProxyPassword()
{
    QString password;
    Trap("ProxyPassword", kModule, [&] { password = ProxySettings(settings_, secrets_).Password(); });
    return password;
}

QString fSHAREDInternet::OpenURL(const QString& sUrl, bool ShowStatus, const TransferLimits& limits)
{
    CurrentURL = sUrl;
    // Set before the component check, so an early return reports a failure with the given limits.
    outcome_ = {TransferOutcome::End::Failed, 0, limits};
    if (!componentReady()) {
        TransferDone = true;
        Q_EMIT NoInternet();
        return {};
    }
    // The suppression stays set after the call and also affects later transfers until it is
    // changed.
    SuppressAllButErrors = !ShowStatus;
    startTransfer(limits);
    ExpectedBytes = 0;
    ReceivedText.clear();
    // Cleared after startTransfer, which has already started Timer1. waitForEnd then runs until an
    // end sets TransferDone or stops the timer.
    TransferDone = SaveToFile = SizeWanted = false;
    // Drops any file writer left from a download, so the body of this fetch only builds
    // ReceivedText.
    abandonFile();
    Trap("OpenURL", kModule, [&] { Inet1->Execute(trimmed(CurrentURL)); });
    waitForEnd();
    // ReceivedText is built chunk by chunk in takeChunk, and it is empty after an answer over its
    // cap.
    return ReceivedText;
}

void fSHAREDInternet::DownloadFile(const QString& sUrl, const QString& Filename, bool bGetSize,
                                   std::optional<TransferLimits> limits)
{
    CurrentURL = sUrl;
    SizeWanted = bGetSize;
    const TransferLimits chosen = limits.value_or(TransferLimits::Package(settings_));
    outcome_ = {TransferOutcome::End::Failed, 0, chosen};
    if (!componentReady()) {
        TransferDone = true;
        Q_EMIT NoInternet();
        // Nothing was fetched, so the download has failed, whatever else the caller learns.
        Q_EMIT DownloadError(QStringLiteral("The internet transfer component is missing"));
        return;
    }
    lblFile->setText(Filename);
    ExpectedBytes = 0;
    SaveToFile = true;
    LocalFilename = Filename;
    abandonFile();
    // Any request still running is dropped before the new one starts.
    Inet1->Cancel();
    Inet1->setRequestTimeout(60);
    startTransfer(chosen);
    try {
        // An earlier file of the same name stays until the new one is complete.
        file_ = std::make_unique<PartFile>(LocalFilename);
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "DownloadFile", kModule);
        // fail emits DownloadError and ends the transfer, so the caller's wait ends there.
        fail(e.Description());
        return;
    }
    // Any address whose first three characters are FTP, in any case, goes through startFtp.
    if (CurrentURL.left(3).compare(QLatin1String("FTP"), Qt::CaseInsensitive) == 0)
        startFtp();
    else
        Trap("DownloadFile", kModule, [&] { Inet1->Execute(trimmed(CurrentURL)); });
}

void fSHAREDInternet::startFtp()
{
    const FtpAddress address = FtpAddress::Parse(CurrentURL);
    // Without a host or a file name the download fails at once, with an invalid-call trail entry.
    if (address.host.isEmpty() || address.name.isEmpty()) {
        AddTrailEntry(RuntimeError(rterr::InvalidCall), "DownloadFile", kModule);
        fail(QStringLiteral("No address specified"));
        return;
    }
    Trap("DownloadFile", kModule, [&] { Inet1->Execute(address.Url()); });
}

bool fSHAREDInternet::Connected()
{
    bool running = false;
    // False while no component exists.
    Trap("Connected", kModule, [&] { running = Inet1 && Inet1->StillExecuting(); });
    return running;
}

void fSHAREDInternet::Cancel()
{
    Trap("Cancel", kModule, [&] {
        if (Inet1)
            Inet1->Cancel();
    });
    TransferDone = true;
    Timer1->stop();
    abandonFile();
    // The new id makes a write still syncing on a worker thread end without being committed.
    ++transferId_;
    outcome_.end = TransferOutcome::End::Cancelled;
    Q_EMIT Progress(0, QStringLiteral("Download cancelled"));
    Q_EMIT DownloadCancelled();
    Q_EMIT transferEnded();
}

void fSHAREDInternet::CancelDownload()
{
    // Unlike Cancel, this reports the stop as a DownloadError and leaves TransferDone, transferId_
    // and outcome_ unchanged.
    Timer1->stop();
    Trap("CancelDownload", kModule, [&] {
        if (Inet1)
            Inet1->Cancel();
    });
    abandonFile();
    Q_EMIT DownloadError(QStringLiteral("Download cancelled"));
    Q_EMIT transferEnded();
}

void fSHAREDInternet::inet1_StateChanged(int State)
{
    // The label text of each state, and the status raised for it unless suppressed.
    struct StateText
    {
        const char* label;
        const char* status;
    };
    // The table is indexed by the state value itself, so the labels line up only while
    // ResolvingHost through ResponseCompleted are 1 to 12 in this order. Index 0 serves every
    // other value.
    static constexpr StateText texts[] = {
        {"Other response", nullptr},        {"Resolving Host", "Resolving host"},
        {"Host Resolved", "Resolved host"}, {"Connecting", "Connecting"},
        {"Connected", "Connected"},         {"Requesting", nullptr},
        {"Request Sent", nullptr},          {"Receiving Response", nullptr},
        {"Response Received", nullptr},     {"Disconnecting", nullptr},
        {"Disconnected", nullptr},          {"Error", nullptr},
        {"Response Completed", nullptr}};
    // Any state change counts as activity for the idle limit.
    touch();
    Trap("inet1_StateChanged", kModule, [&] {
        const bool listed =
            State >= InternetTransfer::ResolvingHost && State <= InternetTransfer::ResponseCompleted;
        const StateText& text = texts[listed ? State : 0];
        lblProgress->setText(QString::fromLatin1(text.label));
        if (text.status && !SuppressAllButErrors)
            Q_EMIT Status(QString::fromLatin1(text.status));
        switch (State) {
        case InternetTransfer::ReceivingResponse:
            Q_EMIT Receiving();
            break;
        case InternetTransfer::ResponseReceived:
            sizeStep();
            break;
        case InternetTransfer::Error:
            errorStep();
            break;
        case InternetTransfer::ResponseCompleted:
            completionStep();
            break;
        default:
            // Only an unlisted state reaches this report, and only when neither suppression is
            // set.
            if (!listed && !SuppressAllButErrors && !SuppressAllButDLAndErrors)
                Q_EMIT Status(TransferTexts::OtherState(ExpectedBytes));
            break;
        }
    });
}

void fSHAREDInternet::sizeStep()
{
    // Only the first ResponseReceived of a transfer sets the size; OpenURL and DownloadFile reset
    // ExpectedBytes to 0.
    if (ExpectedBytes != 0)
        return;
    // -1 marks an unknown size. It stays when the size was not asked for or the header is missing,
    // and percentages need at least 1.
    ExpectedBytes = -1;
    if (SizeWanted) {
        const QString length = Inet1->GetHeader(QStringLiteral("Content-Length"));
        if (!length.isEmpty())
            ExpectedBytes = TransferTexts::ContentLength(length);
    }
    lblProgress->setText(QStringLiteral("File size: ") + QString::number(ExpectedBytes));
}

void fSHAREDInternet::errorStep()
{
    TransferDone = true;
    const QString message = Inet1->ResponseInfo();
    outcome_.httpStatus = Inet1->StatusCode();
    // The first matching cause wins, in this order. An error matching none keeps the Failed end
    // set at the start, with the status code recorded.
    if (Inet1->CertificateRejected())
        outcome_.end = TransferOutcome::End::Certificate;
    else if (Inet1->TooManyRedirects())
        outcome_.end = TransferOutcome::End::Redirects;
    else if (Inet1->Unreachable())
        outcome_.end = TransferOutcome::End::Unreachable;
    else if (outcome_.httpStatus >= 400)
        outcome_.end = TransferOutcome::End::HttpError;
    abandonFile();
    Q_EMIT Status(message);
    Q_EMIT DownloadError(message);
    endTransfer();
}

void fSHAREDInternet::startReceiving()
{
    // Runs at the first data or at completion and resets the counts of the body.
    receiving_ = true;
    counted_ = 0;
    percent_ = 0;
    partChunk_.clear();
    if (!SuppressAllButErrors)
        Q_EMIT Status(QStringLiteral("Downloading"));
}

// The body is counted and reported in chunks of 1024 bytes as it arrives, so the figures are
// those of reading the whole body in such chunks at its end, while the window stays live.
void fSHAREDInternet::inet1_Received(const QByteArray& block)
{
    touch();
    // Signals emitted below may end this transfer from a connected slot; the id taken here shows
    // whether that happened.
    const quint64 transfer = transferId_;
    receivedBytes_ += block.size();
    // The cap counts every block so far: with maxBytes at 1000, blocks of 600 and 600 fail on the
    // second.
    if (receivedBytes_ > outcome_.limits.maxBytes) {
        // Nothing of an answer past its cap is kept, not even its text.
        ReceivedText.clear();
        outcome_.end = TransferOutcome::End::TooLarge;
        fail(outcome_.Why(), outcome_.end);
        return;
    }
    if (!receiving_)
        startReceiving();
    if (transfer != transferId_)
        return;
    if (file_) {
        try {
            // The file gets the whole block at once; only the counting below goes by chunks.
            file_->Write(block.constData(), block.size());
        } catch (const RuntimeError& e) {
            AddTrailEntry(e, "inet1_StateChanged", kModule);
            fail(e.Description());
            return;
        }
    }
    qsizetype at = 0;
    // With 1000 bytes held and a block of 3000, the first 24 bytes complete a chunk. The loop then
    // takes two more at 24 and 1048, and the last 928 are held.
    if (!partChunk_.isEmpty()) {
        at = std::min(ChunkBytes - partChunk_.size(), block.size());
        partChunk_.append(block.constData(), at);
        if (partChunk_.size() < ChunkBytes)
            return;
        // partChunk_ is emptied before takeChunk emits anything.
        const QByteArray chunk = std::exchange(partChunk_, {});
        takeChunk(chunk);
    }
    for (; block.size() - at >= ChunkBytes && transfer == transferId_; at += ChunkBytes)
        takeChunk(QByteArray::fromRawData(block.constData() + at, ChunkBytes));
    if (transfer == transferId_)
        partChunk_.append(block.constData() + at, block.size() - at);
}

void fSHAREDInternet::takeChunk(const QByteArray& chunk)
{
    // A short last chunk still counts as 1024, so a body of 2500 bytes ends with counted_ at 3072.
    counted_ += ChunkBytes;
    // A download's text is never read; only whether there is any counts, so it stops growing.
    if (!SaveToFile || ReceivedText.isEmpty())
        ReceivedText += Html().ByteArrayToString(chunk);
    // percent_ keeps its last value while the size is unknown or no text has arrived yet.
    if (ExpectedBytes >= 1 && !ReceivedText.isEmpty())
        percent_ = TransferTexts::Percent(counted_, ExpectedBytes);
    // The texts are made only for the reports the throttle lets through.
    if (!SuppressAllButErrors && !SuppressAllButDLAndErrors && reportDue()) {
        const auto report = TransferTexts::ChunkReport(counted_, ExpectedBytes, SizeWanted, percent_);
        Q_EMIT Status(report.message);
        Q_EMIT Progress(report.percent, report.message);
    }
}

void fSHAREDInternet::completionStep()
{
    const quint64 transfer = transferId_;
    // A body with no data still passes through startReceiving, so its counters start from zero.
    if (!receiving_)
        startReceiving();
    // The held remainder is counted as the last chunk.
    if (!partChunk_.isEmpty() && transfer == transferId_)
        takeChunk(std::exchange(partChunk_, {}));
    // Signals from takeChunk may have ended this transfer.
    if (transfer != transferId_)
        return;
    // Every byte is in: neither silence nor the deadline counts while the file is written out.
    Timer1->stop();
    outcome_.httpStatus = Inet1->StatusCode();
    // A download finishes only after its file is synced and committed; a text completes at once.
    if (file_)
        writeOut(transfer);
    else
        completed();
}

// Syncing a large package takes seconds; the window answers meanwhile. The file takes its name
// only if the transfer still stands when the sync is done, so a cancelled transfer replaces nothing.
void fSHAREDInternet::writeOut(quint64 transfer)
{
    auto job = std::make_shared<WriteOut>();
    // The job takes the file, so an abandonFile in the meantime leaves it alone; whether it is
    // committed is decided in written.
    job->file = std::move(file_);
    // The worker thread only syncs; an error is kept in the job for the window's thread.
    QThread* writer = QThread::create([job] {
        try {
            job->file->Sync();
        } catch (const RuntimeError& e) {
            job->error = e;
        }
    });
    writers_.push_back(writer);
    connect(
        writer, &QThread::finished, this, [this, writer, job, transfer] { written(writer, *job, transfer); },
        Qt::QueuedConnection);
    writer->start();
}

void fSHAREDInternet::written(QThread* writer, WriteOut& job, quint64 transfer)
{
    // The thread has signalled finished; waiting makes sure it has fully stopped before
    // deleteLater.
    writer->wait();
    std::erase(writers_, writer);
    writer->deleteLater();
    // Dropped uncommitted, the synced file goes and the target stays as it was.
    const std::unique_ptr<PartFile> file = std::move(job.file);
    // A cancel, timeout or new transfer during the sync has changed transferId_, and the file is
    // then dropped uncommitted.
    if (transfer != transferId_)
        return;
    try {
        // A sync error takes the same failure path as a failed commit.
        if (job.error)
            throw *job.error;
        file->Commit();
    } catch (const RuntimeError& e) {
        AddTrailEntry(e, "inet1_StateChanged", kModule);
        fail(e.Description());
        return;
    }
    completed();
}

void fSHAREDInternet::completed()
{
    TransferDone = true;
    outcome_.end = TransferOutcome::End::Completed;
    Q_EMIT Status(TransferTexts::Completed(counted_));
    Q_EMIT DownloadFinished();
    endTransfer();
}

void fSHAREDInternet::fail(const QString& message, TransferOutcome::End end)
{
    // The request is dropped and the partial file removed before the error is reported.
    if (Inet1)
        Inet1->Cancel();
    abandonFile();
    TransferDone = true;
    outcome_.end = end;
    Q_EMIT DownloadError(message);
    endTransfer();
}

void fSHAREDInternet::Timer1_Timer()
{
    // The idle limit restarts with every byte; the deadline does not, so a site that trickles
    // cannot hold the transfer either.
    const qint64 now = Clock::MonotonicMs();
    // With a deadline of 30000 ms, a tick 30001 ms after the start ends the transfer however
    // recently bytes arrived.
    const bool pastDeadline = now - startedMs_ > outcome_.limits.deadlineMs;
    if (!pastDeadline && now - lastActivityMs_ <= IdleLimitMs)
        return;
    // The request is dropped too: a late answer must not complete a download already reported
    // as failed.
    if (Inet1)
        Inet1->Cancel();
    abandonFile();
    // When both limits are passed, the deadline is reported.
    outcome_.end = pastDeadline ? TransferOutcome::End::PastDeadline : TransferOutcome::End::Idle;
    if (pastDeadline)
        Log().AddAction(outcome_.Why() + QLatin1Char(' ') + RedactAddress(CurrentURL),
                        QStringLiteral("Timer1_Timer"), QString::fromLatin1(kModule));
    Q_EMIT DownloadError(QStringLiteral("Transfer timed out"));
    TransferDone = true;
    endTransfer();
}

bool fSHAREDInternet::reportDue()
{
    const qint64 now = Clock::MonotonicMs();
    // The first report always passes. After that at most one passes per ReportIntervalMs, and a
    // report exactly at the interval's end is still held back.
    if (lastReportMs_ && now <= *lastReportMs_ + ReportIntervalMs)
        return false;
    lastReportMs_ = now;
    return true;
}

void fSHAREDInternet::endTransfer()
{
    // The new id makes code still running for the ended transfer, such as a sync in a worker
    // thread, end without effect.
    ++transferId_;
    Timer1->stop();
    receiving_ = false;
    // transferEnded ends the wait in waitForEnd.
    Q_EMIT transferEnded();
}

void fSHAREDInternet::abandonFile()
{
    // Dropping the writer uncommitted removes the partial file and leaves the target as it was.
    file_.reset();
    partChunk_.clear();
    // receiving_ is cleared, so the next data restarts the counters.
    receiving_ = false;
}

void fSHAREDInternet::startTransfer(const TransferLimits& limits)
{
    ++transferId_;
    // Until an end step decides otherwise, the transfer counts as failed.
    outcome_ = {TransferOutcome::End::Failed, 0, limits};
    receivedBytes_ = 0;
    touch();
    // The deadline and the idle limit start from the same moment.
    startedMs_ = lastActivityMs_;
    Timer1->start();
}

void fSHAREDInternet::touch()
{
    lastActivityMs_ = Clock::MonotonicMs();
}

void fSHAREDInternet::waitForEnd()
{
    // Returns at once when the transfer has already ended during Execute or its timer is not
    // running.
    if (TransferDone || !Timer1->isActive())
        return;
    QEventLoop loop;
    connect(this, &fSHAREDInternet::transferEnded, &loop, [this, &loop] {
        // Each transferEnded is tested again, so only an end that left TransferDone set or the
        // timer stopped quits the loop.
        if (TransferDone || !Timer1->isActive())
            loop.quit();
    });
    loop.exec();
}
