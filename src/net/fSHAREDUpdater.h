#pragma once
#include "UpdateCheck.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SecretStore;
class PictureBox;
class cSHAREDInternet;
class cSHAREDSettings;

// The update checker window: shows the result of a check of the maker's version file, the
// release details, and offers the package download and the proxy dialog. It only shows and
// forwards; UpdateCheck holds the rules.
class fSHAREDUpdater : public QDialog
{
    Q_OBJECT
public:
    fSHAREDUpdater(cSHAREDSettings& settings, SecretStore& secrets, QString programFolder,
                   QWidget* parent = nullptr);
    fSHAREDUpdater(cSHAREDSettings& settings, QString programFolder, QWidget* parent = nullptr);
    ~fSHAREDUpdater() override;

    QLabel* Label2 = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblProgram = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblUpdate = nullptr;
    PictureBox* picStatus = nullptr;
    QPlainTextEdit* txtDetails = nullptr;
    QPushButton* cmdCheckAgain = nullptr;
    QPushButton* cmdShowDetail = nullptr;
    QCheckBox* chkDisableAutoUpdate = nullptr;
    QPushButton* cmdProxy = nullptr;
    QPushButton* cmdDownload = nullptr;
    QPushButton* cmdDownloadInstall = nullptr;
    QPushButton* cmdExit = nullptr;

    // The rules and fields of the checker (UpdateURL, DownloadURL, InternetMissing, ...).
    UpdateCheck& Check() { return *check_; }
    cSHAREDInternet& Internet() { return *cInternet; }

    void StopAll();
    // One check; true when a newer version is available. A check asked for while a check, the
    // details or a download is being fetched is refused (false): it cancels nothing, and unless
    // silent it shows the window, where what runs is shown.
    bool CheckForUpdate(bool SuppressForm, const QString& UpdateURL, const QString& DetailsURL,
                        const QString& UpdateFilename, const QString& CurrentVersion);
    void ShowandCheck(const QString& UpdateURL, const QString& DetailsURL, const QString& DownloadedFilename,
                      const QString& CurrentVersion);
    void DownloadAndInstall(const QString& DownloadURL);
    bool NoAutoCheck();
    bool DoCheckNow();
    void SaveLastCheckDate();

    // The application title: the window caption, the program label and message boxes use it.
    static QString AppTitle() { return QStringLiteral("Zov2"); }

public Q_SLOTS:
    void cmdCheckAgain_Click();
    void cmdShowDetail_Click();
    void cmdProxy_Click();
    void cmdDownload_Click();
    void cmdDownloadInstall_Click();
    void cmdExit_Click() { CloseUpdater(); }

Q_SIGNALS:
    void Status(const QString& Message);
    void Finished();
    void InstallFile();
    void FormClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as the close box does.
    void reject() override { CloseUpdater(); }

private:
    void Form_Load();
    // A window closed and shown again starts as designed, as a form loaded afresh does.
    void ReloadDesignState();
    void ShowStatus(const QString& Message);
    // A status line that says why something failed: said in a message box too when the strip
    // cannot hold all of it and the user is looking at the window.
    void ShowFailure(const QString& Message);
    // Draws one line in the status strip, cut to its width; true when it is shown whole.
    bool drawStatus(const QString& line);
    // Shows the result label, cut to the window's width.
    void showResult(const QString& label);
    void CloseUpdater();
    // The steps of a check up to its result label, with the window shown unless SuppressForm (which
    // becomes true when the window cannot be shown).
    UpdateCheck::Result runCheck(bool& SuppressForm, const QString& UpdateURL, const QString& DetailsURL,
                                 const QString& UpdateFilename, const QString& CurrentVersion);
    // Asks whether to see a newer version found unseen, and shows the window modally on Yes.
    void offerNews();
    // Shows the window unless another modal window is open; true when it shows.
    bool showWindow();
    // The download both buttons start; true when the package is in the program folder and passed
    // its signature check.
    bool downloadPackage();
    // The buttons that start a transfer wait while one runs; the check buttons also until the
    // first check since the window loaded has ended.
    void updateButtons();
    class BusyScope;

    cSHAREDSettings& settings_;
    SecretStore& secrets_;
    QString programFolder_;
    std::unique_ptr<cSHAREDInternet> cInternet;
    std::unique_ptr<UpdateCheck> check_;
    // A check, the details or a download is being fetched: the transfer form serves one at a time.
    bool busy_ = false;
    bool checked_ = false;
    bool unloaded_ = false;
};
