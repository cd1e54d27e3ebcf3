#pragma once
#include "TransferLimits.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class SecretStore;
class cSHAREDSettings;
class fSHAREDInternet;

// The transfer wrapper the update check uses: owns one transfer form, passes its events on and
// offers fetching a text and downloading a file with a wait that lets events run.
class cSHAREDInternet : public QObject
{
    Q_OBJECT
public:
    explicit cSHAREDInternet(cSHAREDSettings& settings, SecretStore& secrets, QObject* parent = nullptr);
    explicit cSHAREDInternet(cSHAREDSettings& settings, QObject* parent = nullptr);
    ~cSHAREDInternet() override;

    void setSuppressAllButDLAndErrors(bool NewVal);
    void setSuppressAllButErrors(bool NewVal);
    void ApplyProxy();
    void Cancel();
    // Downloads strUrl into Filename and returns when the transfer has ended: true when the
    // file is complete. A failed, cancelled or superseded download leaves an earlier file of
    // that name as it was. Without limits, those of an update package. A transfer started while
    // this one waits (a download or a text) takes over, and this one ends as superseded.
    bool GetFile(const QString& strUrl, const QString& Filename, bool GetSize, bool SuppressAllButDLAndErrors,
                 bool SuppressAllButErrors, bool WithProgressForm,
                 std::optional<TransferLimits> limits = std::nullopt);
    qint64 ExpectedFilesize() const;
    QString OpenURL(const QString& Url, bool ShowStatus,
                    const TransferLimits& limits = TransferLimits::Text());
    // How the transfer of the last OpenURL or GetFile to return ended (an HTTP status, a
    // certificate, a cap, a deadline, another transfer taking over).
    const TransferOutcome& LastOutcome() const { return outcome_; }
    bool Connected();

    // The transfer form, for its timer and labels.
    fSHAREDInternet& Form() { return *fInet; }

Q_SIGNALS:
    void Status(const QString& Message);
    void DownloadFinished();
    void DownloadError();
    void UploadError();
    void Progress(float Progresspercent, const QString& Message);
    void NoInternet();
    void Receiving();
    void DownloadCancelled();
    // Private to the wait of GetFile: one of its flags changed.
    void flagsChanged();

private:
    void fInet_DownloadError(const QString& Message);
    void fInet_DownloadFinished();
    void fInet_DownloadCancelled();
    void hideForm();
    // The outcome of the transfer with this ticket, as its call returns.
    void noteOutcome(quint64 ticket, const TransferLimits& limits);

    std::unique_ptr<fSHAREDInternet> fInet;
    bool Cancelled = false;
    bool Finished = false;
    bool Failed = false;
    // Each OpenURL and GetFile takes a ticket; a wait whose ticket is no longer the newest ends
    // as superseded.
    quint64 ticket_ = 0;
    TransferOutcome outcome_;
};
