#pragma once
#include "UpdateSchedule.h"
#include "UpdateVersion.h"

#include <QObject>
#include <QString>
#include <cstdint>

class cSHAREDInternet;
class cSHAREDSettings;

// The rules of the update checker, without its window: fetching and judging the version file,
// the release details, the package download with its plausibility checks and the signature
// check before a hand-over. Status lines and progress go out as signals for the window to draw.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // Colours of the result label, 0x00BBGGRR.
    static constexpr uint32_t DarkRed = 0x0000C0;
    static constexpr uint32_t DarkGreen = 0x008000;
    // A received package smaller than this is no package.
    static constexpr qint64 MinimumPackageSize = 25000;

    UpdateCheck(cSHAREDSettings& settings, cSHAREDInternet& internet, QString programFolder,
                QObject* parent = nullptr);

    // Stored by every check and used by the buttons of the window.
    QString UpdateURL;
    QString DetailsURL;
    QString UpdateFile;
    // The package address of the last version file that named one; empty until then.
    QString DownloadURL;
    // Set once the transfer library turned out to be unusable; never cleared.
    bool InternetMissing = false;
    // While true the transfer's progress is not drawn (the version fetch).
    bool SuppressProgress = false;

    struct Result
    {
        bool Newer = false;
        QString Label; // the result label's caption
        uint32_t LabelColour = DarkRed;
        QString ClosingMessage; // the last status line; empty leaves the strip cleared
        QString AvailableText;  // the available version as the label shows it (upper case)
        bool Failed = false;    // no version could be read: the closing message says why
    };
    // Fetches and judges the version file against the running version (steps after the window
    // is shown): stores the addresses, status lines, DownloadURL, LastUpdateCheck and the log.
    Result Fetch(const QString& updateUrl, const QString& detailsUrl, const QString& updateFilename,
                 const UpdateVersion& current);

    // The release details as the details box shows them (CR LF line ends).
    QString Details();

    // Downloads the package into the program folder under UpdateFile; true when a file of at
    // least MinimumPackageSize bytes arrived. A download that another transfer took over leaves
    // the target and the status to that transfer.
    bool DownloadFile(const QString& folder, const QString& filename, const QString& address,
                      bool progressWindow);
    // The package's place: program folder, "/", UpdateFile.
    QString PackagePath() const;

    // Fetches the package's detached signature (its address with ".sig") and checks the
    // downloaded package against the built-in key, off the window's thread. A package that fails
    // is erased and the log says why; true only for a package that passed.
    bool VerifyPackage(const QString& packageAddress);

    UpdateSchedule& Schedule() { return schedule_; }
    // The maker's site as the messages name it: the whole UpdateSite address, without a user
    // name and password.
    QString Site() const;

Q_SIGNALS:
    // One status line.
    void StatusLine(const QString& Message);
    // A progress bar at percent of 100 with its text; a finished transfer's "Downloaded ..." line.
    void ProgressBar(double percent, const QString& Message);
    void Downloaded(const QString& Message);
    // A status line that says why a download failed or was refused.
    void FailureLine(const QString& Message);

private:
    void cInternet_Progress(float Progresspercent, const QString& Message);
    void cInternet_NoInternet() { InternetMissing = true; }
    void failedFetch(Result& r);

    cSHAREDSettings& settings_;
    cSHAREDInternet& cInternet;
    QString programFolder_;
    UpdateSchedule schedule_;
};
