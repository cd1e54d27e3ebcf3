#include "UpdateCheck.h"

#include "PackageSignature.h"
#include "TransferTexts.h"
#include "cSHAREDInternet.h"
#include "foundation/UpdateSite.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "runtime/Blanks.h"
#include "ui_services/cSharedLang.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString tr_(const char* text)
{
    return Lang().GetTranslation(QString::fromLatin1(text));
}
} // namespace

UpdateCheck::UpdateCheck(cSHAREDSettings& settings, cSHAREDInternet& internet, QString programFolder,
                         QObject* parent)
    : QObject(parent), settings_(settings), cInternet(internet), programFolder_(std::move(programFolder)),
      schedule_(settings)
{
    connect(&cInternet, &cSHAREDInternet::Progress, this, &UpdateCheck::cInternet_Progress);
    connect(&cInternet, &cSHAREDInternet::NoInternet, this, &UpdateCheck::cInternet_NoInternet);
}

QString UpdateCheck::Site() const
{
    return RedactAddress(UpdateSite::Address(settings_));
}

UpdateCheck::Result UpdateCheck::Fetch(const QString& updateUrl, const QString& detailsUrl,
                                       const QString& updateFilename, const UpdateVersion& current)
{
    Result r;
    r.Failed = true;
    // The cancel's own report would flash over the strip that the next line writes anyway.
    SuppressProgress = true;
    cInternet.Cancel();
    UpdateURL = updateUrl;
    DetailsURL = detailsUrl;
    UpdateFile = updateFilename;
    Q_EMIT StatusLine(tr_("Checking for update"));
    cInternet.ApplyProxy();
    SuppressProgress = true;
    const QString data = cInternet.OpenURL(UpdateURL, false);
    // What a site sent before it fell silent is no version file, whatever it looks like.
    if (cInternet.LastOutcome().end != TransferOutcome::End::Completed || TrimBlanks(data).isEmpty() ||
        data.contains(QLatin1String("<HTML"), Qt::CaseInsensitive)) {
        failedFetch(r);
        return r;
    }
    Q_EMIT StatusLine(tr_("Data retrieved"));
    VersionFile file;
    UpdateVersionText::ExtractVersionFromWebFile(data, file);
    if (file.ProgURL.isEmpty()) {
        r.Label = QStringLiteral("Could not read update status from file");
        r.ClosingMessage = QStringLiteral("Update check failed, could not read download filename");
        return r;
    }
    r.Failed = false;
    r.AvailableText = file.Version.Text().toUpper();
    r.Newer = file.Version.IsNewerThan(current);
    DownloadURL = file.ProgURL;
    if (r.Newer) {
        schedule_.SaveNewerFoundDate();
        r.LabelColour = DarkGreen;
        r.Label = QStringLiteral("Version ") + r.AvailableText + QStringLiteral(" is available!");
    } else {
        schedule_.SaveLastCheckDate();
        Log().LogEvent(QStringLiteral("Already up to date (Available version is ") + r.AvailableText +
                       QLatin1Char(')'));
        r.Label = tr_("You're up to date!");
        r.ClosingMessage = tr_("Latest available version is") + QLatin1Char(' ') + r.AvailableText;
    }
    return r;
}

void UpdateCheck::failedFetch(Result& r)
{
    // The whole address, scheme and port included, so the user can open it as it stands.
    const QString host = Site();
    Log().AddAction(QStringLiteral("Could not retrieve information from the update server."));
    if (InternetMissing) {
        // The transfer library is what this system lacks, not a Windows component.
        Log().AddAction(
            QStringLiteral("The internet transfer library (libcurl) is missing or cannot be used"));
        r.ClosingMessage =
            QStringLiteral("The internet transfer library (libcurl) is missing or cannot be used "
                           "on this system. Install it, or visit ") +
            host + QStringLiteral(" to update this program manually.");
    } else {
        Log().AddAction(QStringLiteral("Please visit ") + host +
                        QStringLiteral(" to see if an update is available."));
        const QString why = cInternet.LastOutcome().Why();
        if (why.isEmpty())
            r.ClosingMessage = Lang().GetTranslation(QStringLiteral("Update check failed. Visit ") + host +
                                                     QStringLiteral(" to update this program manually."));
        else
            r.ClosingMessage = QStringLiteral("Update check failed. ") + why + QStringLiteral(" Visit ") +
                               host + QStringLiteral(" to update this program manually.");
    }
    r.Label = tr_("Could not retrieve update status");
}

QString UpdateCheck::Details()
{
    const QString t = cInternet.OpenURL(DetailsURL, false);
    const TransferOutcome& outcome = cInternet.LastOutcome();
    // The server's error page never reaches the text: its status says what happened.
    if (outcome.end == TransferOutcome::End::HttpError ||
        (t.contains(QLatin1String("html"), Qt::CaseInsensitive) && t.contains(QLatin1String("404"))))
        return tr_("Unable to read data from server. Please check your internet settings and try again.");
    if (!outcome.Why().isEmpty())
        return outcome.Why();
    QString shown = t;
    shown.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return shown;
}

void UpdateCheck::cInternet_Progress(float Progresspercent, const QString& Message)
{
    if (SuppressProgress)
        return;
    if (Progresspercent == 100.0f)
        Q_EMIT Downloaded(QStringLiteral("Downloaded ") + Message);
    else
        Q_EMIT ProgressBar(double(Progresspercent), Message);
}

QString UpdateCheck::PackagePath() const
{
    return Files().AddSlashIfMissing(programFolder_) + UpdateFile;
}

bool UpdateCheck::DownloadFile(const QString& folder, const QString& filename, const QString& address,
                               bool progressWindow)
{
    SuppressProgress = false;
    cInternet.ApplyProxy();
    cSHAREDSubs subs;
    subs.BusyMouse();
    Log().LogEvent(QStringLiteral("Trying to download ") + RedactAddress(address));
    const QString target = folder + filename;
    if (!cInternet.GetFile(address, target, true, false, false, progressWindow,
                           TransferLimits::Package(settings_))) {
        const TransferOutcome& outcome = cInternet.LastOutcome();
        // The transfer that took over owns the target now, whatever it holds.
        if (outcome.end != TransferOutcome::End::Superseded) {
            if (outcome.NotFound())
                Q_EMIT FailureLine(QStringLiteral("Error - File not found on server."));
            else if (outcome.Why().isEmpty())
                Q_EMIT FailureLine(QStringLiteral("Error - Download failed."));
            else
                Q_EMIT FailureLine(QStringLiteral("Error - Download failed. ") + outcome.Why());
            Files().EraseFile(target);
        }
        subs.NormalMouse();
        return false;
    }
    Q_EMIT ProgressBar(100.0, QString());
    bool ok = false;
    if (Files().FileExists(target)) {
        if (QFileInfo(target).size() >= MinimumPackageSize) {
            ok = true;
        } else {
            // A short answer is a server's page when it holds an HTML tag; anything else stays.
            QString text;
            Files().LoadTextFile(target, text);
            if (text.contains(QLatin1String("<HTML>"), Qt::CaseInsensitive)) {
                Files().EraseFile(target);
                Q_EMIT FailureLine(QStringLiteral("Error - File not found on server."));
            }
        }
    }
    subs.NormalMouse();
    return ok;
}

bool UpdateCheck::VerifyPackage(const QString& packageAddress)
{
    const QString package = PackagePath();
    const QString signatureFile = package + QStringLiteral(".sig");
    const QString signatureUrl = packageAddress + QStringLiteral(".sig");
    QString why;
    bool fetched = false;
    {
        SuppressProgress = true;
        fetched = cInternet.GetFile(signatureUrl, signatureFile, true, false, false, false,
                                    TransferLimits::Signature());
        SuppressProgress = false;
    }
    QByteArray signature;
    if (fetched) {
        QFile file(signatureFile);
        if (file.open(QIODevice::ReadOnly))
            signature = file.read(4096);
    }
    Files().EraseFile(signatureFile);
    bool valid = false;
    if (!fetched)
        why = QStringLiteral("no signature could be fetched from ") + RedactAddress(signatureUrl);
    else
        valid = PackageSignature::VerifyAside(package, signature, &why) == PackageSignature::Result::Valid;
    if (valid) {
        Log().LogEvent(QStringLiteral("Update package verified: ") + why);
        return true;
    }
    Log().LogEvent(QStringLiteral("Update package not installed: ") + why);
    Files().EraseFile(package);
    // The strip no longer shows the finished download as if all were well.
    Q_EMIT FailureLine(QStringLiteral("Error - The package could not be verified."));
    return false;
}
