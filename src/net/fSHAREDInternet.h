#pragma once
#include "TransferLimits.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class InternetTransfer;
class QGroupBox;
class QLabel;
class QPushButton;
class PartFile;
class QThread;
class QTimer;
class SecretStore;
class cSHAREDSettings;

// The transfer form: a window that is normally never shown. It applies the stored proxy
// settings to the transfer component, starts requests, turns the component's notifications into
// status texts, received text, file data and events, and ends a transfer that stays silent for
// a minute, runs past its deadline or receives more than its cap. A download is written beside its target and
// takes the target's name only once it is complete and synced, the sync running off the window's thread.
class fSHAREDInternet : public QWidget
{
    Q_OBJECT
public:
    explicit fSHAREDInternet(cSHAREDSettings& settings, SecretStore& secrets, QWidget* parent = nullptr);
    ~fSHAREDInternet() override;

    // When set, the connection states, "Downloading", the chunk reports and unlisted states
    // raise nothing; errors and the completion still do.
    bool SuppressAllButErrors = false;
    // When set, the chunk reports and unlisted states raise nothing.
    bool SuppressAllButDLAndErrors = false;

    // 0 before a response, -1 after one without a usable size, else its Content-Length.
    qint64 ExpectedFilesize() const { return ExpectedBytes; }
    void Cancel();
    // Fetches the address and returns its text, letting events run meanwhile; empty when the
    // answer passes the cap.
    QString OpenURL(const QString& sUrl, bool ShowStatus,
                    const TransferLimits& limits = TransferLimits::Text());
    void CancelDownload();
    // Starts a download into Filename and returns at once; without limits, those of a package.
    void DownloadFile(const QString& sUrl, const QString& Filename, bool bGetSize,
                      std::optional<TransferLimits> limits = std::nullopt);
    // How the last transfer ended.
    const TransferOutcome& LastOutcome() const { return outcome_; }
    bool Connected();
    void ApplyProxy();
    QString ProxyUser();
    QString ProxyPassword();

    // A transfer that stays silent longer than this ends with "Transfer timed out".
    static constexpr qint64 IdleLimitMs = 60000;
    static constexpr qint64 ReportIntervalMs = 250;
    static constexpr qsizetype ChunkBytes = 1024;

    QPushButton* cmdStop = nullptr;
    // Ticks once a second while a transfer runs, to notice silence.
    QTimer* Timer1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* lblFile = nullptr;
    QLabel* lblProgress = nullptr;

Q_SIGNALS:
    void Status(const QString& Message);
    void Progress(float Progresspercent, const QString& Message);
    void DownloadFinished();
    void DownloadCancelled();
    void DownloadError(const QString& Message);
    void UploadError(const QString& Message);
    void Receiving();
    void NoInternet();
    // Private to the waits: a transfer ended or its timer stopped.
    void transferEnded();

private:
    // The component, created on first use; false (and ControlMissing) when it cannot be made.
    bool componentReady();
    void inet1_StateChanged(int State);
    void inet1_Received(const QByteArray& block);
    void Timer1_Timer();
    // The throttle of the chunk reports: at most one every ReportIntervalMs; those between are dropped.
    bool reportDue();

    void sizeStep();
    void errorStep();
    void completionStep();
    // Syncs the received file on a thread of its own; the transfer completes once it is written.
    void writeOut(quint64 transfer);
    struct WriteOut;
    void written(QThread* writer, WriteOut& job, quint64 transfer);
    void completed();
    void startReceiving();
    void takeChunk(const QByteArray& chunk);
    // Ends the transfer as failed: the partial file goes, the request is dropped.
    void fail(const QString& message, TransferOutcome::End end = TransferOutcome::End::Failed);
    // A new transfer under these limits: its clock starts and nothing is counted yet.
    void startTransfer(const TransferLimits& limits);
    void startFtp();
    void endTransfer();
    void abandonFile();
    void touch();
    void waitForEnd();

    cSHAREDSettings& settings_;
    SecretStore& secrets_;
    std::unique_ptr<InternetTransfer> Inet1;

    QString CurrentURL;
    QString LocalFilename;
    QString ReceivedText;
    qint64 ExpectedBytes = 0;
    bool TransferDone = false;
    bool SaveToFile = false;
    bool SizeWanted = false;
    bool ControlMissing = false;

    // The transfer's receive loop, spread over the blocks as they arrive.
    std::unique_ptr<PartFile> file_;
    QByteArray partChunk_;
    qint64 counted_ = 0;
    float percent_ = 0;
    bool receiving_ = false;
    // Changes whenever a transfer starts or ends, so a loop that raised an event can tell that a
    // handler ended its transfer meanwhile.
    quint64 transferId_ = 0;
    TransferOutcome outcome_;
    qint64 receivedBytes_ = 0;
    // Monotonic times: the start and the last sign of life of the transfer, the last report let
    // through.
    qint64 startedMs_ = 0;
    qint64 lastActivityMs_ = 0;
    std::optional<qint64> lastReportMs_;
    // Threads syncing received files; the form waits for them before it goes.
    std::vector<QThread*> writers_;
};
