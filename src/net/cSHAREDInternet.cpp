/*
 * Wraps one transfer form, owned through fInet, and turns its signal-driven transfers into calls
 * that return once the transfer has ended. The form's progress signals are passed straight on. Its
 * end signals go to handlers that hide the form, set Failed, Finished or Cancelled, and emit
 * flagsChanged. GetFile waits on those flags in its own event loop, while OpenURL relies on the
 * form's wait. Each call takes a ticket, and noteOutcome gives a call whose ticket is no longer
 * the newest a Superseded outcome instead of the form's.
 */
#include "cSHAREDInternet.h"

#include "fSHAREDInternet.h"
#include "foundation/Trap.h"
#include "platform/SecretStore.h"

#include <QEventLoop>

cSHAREDInternet::cSHAREDInternet(cSHAREDSettings& settings, QObject* parent)
    : cSHAREDInternet(settings, SecretStore::Instance(), parent)
{
}

cSHAREDInternet::cSHAREDInternet(cSHAREDSettings& settings, SecretStore& secrets, QObject* parent)
    : QObject(parent), fInet(std::make_unique<fSHAREDInternet>(settings, secrets))
{
    fSHAREDInternet* form = fInet.get();
    connect(form, &fSHAREDInternet::DownloadError, this, &cSHAREDInternet::fInet_DownloadError);
    // An upload error goes to the same handler, so it also sets Failed.
    connect(form, &fSHAREDInternet::UploadError, this, &cSHAREDInternet::fInet_DownloadError);
    connect(form, &fSHAREDInternet::DownloadFinished, this, &cSHAREDInternet::fInet_DownloadFinished);
    connect(form, &fSHAREDInternet::DownloadCancelled, this, &cSHAREDInternet::fInet_DownloadCancelled);
    connect(form, &fSHAREDInternet::Status, this, &cSHAREDInternet::Status);
    connect(form, &fSHAREDInternet::Progress, this, &cSHAREDInternet::Progress);
    connect(form, &fSHAREDInternet::Receiving, this, &cSHAREDInternet::Receiving);
    connect(form, &fSHAREDInternet::NoInternet, this, &cSHAREDInternet::NoInternet);
}

cSHAREDInternet::~cSHAREDInternet()
{
    if (!fInet)
        return;
    // Disconnected before the cancel, so the form's cancel signals do not reach this object while
    // it is being destroyed.
    fInet->disconnect(this);
    fInet->Cancel();
}

void cSHAREDInternet::setSuppressAllButDLAndErrors(bool NewVal)
{
    fInet->SuppressAllButDLAndErrors = NewVal;
}

void cSHAREDInternet::setSuppressAllButErrors(bool NewVal)
{
    fInet->SuppressAllButErrors = NewVal;
}

void cSHAREDInternet::ApplyProxy()
{
    fInet->ApplyProxy();
}

void cSHAREDInternet::Cancel()
{
    fInet->Cancel();
    // Set here as well, with flagsChanged emitted, so a GetFile wait sees the cancel and returns
    // false.
    Cancelled = true;
    Q_EMIT flagsChanged();
}

qint64 cSHAREDInternet::ExpectedFilesize() const
{
    return fInet->ExpectedFilesize();
}

QString cSHAREDInternet::OpenURL(const QString& Url, bool ShowStatus, const TransferLimits& limits)
{
    Cancelled = false;
    const quint64 ticket = ++ticket_;
    // A download waiting meanwhile has lost the form to this text.
    Q_EMIT flagsChanged();
    QString text = fInet->OpenURL(Url, ShowStatus, limits);
    noteOutcome(ticket, limits);
    // Another call may take a ticket while the form waits. An OpenURL with ticket 5 that a GetFile
    // with ticket 6 interrupts returns an empty text and a Superseded outcome.
    return ticket == ticket_ ? text : QString();
}

void cSHAREDInternet::noteOutcome(quint64 ticket, const TransferLimits& limits)
{
    if (ticket == ticket_)
        outcome_ = fInet->LastOutcome();
    else
        outcome_ = {TransferOutcome::End::Superseded, 0, limits};
}

bool cSHAREDInternet::Connected()
{
    return fInet->Connected();
}

bool cSHAREDInternet::GetFile(const QString& strUrl, const QString& Filename, bool GetSize,
                              bool SuppressAllButDLAndErrors, bool SuppressAllButErrors,
                              bool WithProgressForm, std::optional<TransferLimits> limits)
{
    const quint64 ticket = ++ticket_;
    bool ok = false;
    TransferLimits chosen = limits.value_or(TransferLimits());
    Trap("GetFile", "cSHAREDInternet", [&] {
        fInet->SuppressAllButDLAndErrors = SuppressAllButDLAndErrors;
        fInet->SuppressAllButErrors = SuppressAllButErrors;
        // Cancelling a running transfer makes the form emit DownloadCancelled, which sets
        // Cancelled; the flags are cleared only afterwards.
        if (fInet->Connected())
            fInet->Cancel();
        // The end of the transfer cancelled just now does not count against this one; a wait
        // of an earlier call ends, superseded.
        Cancelled = Failed = Finished = false;
        Q_EMIT flagsChanged();
        fInet->DownloadFile(strUrl, Filename, GetSize, limits);
        // The limits the form actually chose, which are those of an update package when none were
        // given.
        chosen = fInet->LastOutcome().limits;
        if (WithProgressForm) {
            fInet->setWindowModality(Qt::ApplicationModal);
            fInet->showNormal();
        }
        auto ended = [this, ticket] { return Failed || Finished || Cancelled || ticket != ticket_; };
        // DownloadFile can end before it returns, as with a missing component, so the flags are
        // checked before waiting.
        if (!ended()) {
            QEventLoop loop;
            connect(this, &cSHAREDInternet::flagsChanged, &loop, [&] {
                if (ended())
                    loop.quit();
            });
            loop.exec();
        }
        ok = ticket == ticket_ && Finished && !Failed && !Cancelled;
    });
    noteOutcome(ticket, chosen);
    return ok;
}

void cSHAREDInternet::fInet_DownloadError(const QString&)
{
    hideForm();
    Failed = true;
    Q_EMIT flagsChanged();
}

void cSHAREDInternet::fInet_DownloadFinished()
{
    hideForm();
    Finished = true;
    Q_EMIT flagsChanged();
}

void cSHAREDInternet::fInet_DownloadCancelled()
{
    Cancelled = true;
    Q_EMIT DownloadCancelled();
    hideForm();
    Q_EMIT flagsChanged();
}

void cSHAREDInternet::hideForm()
{
    fInet->hide();
}
