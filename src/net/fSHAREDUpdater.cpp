/*
 * Runs update checks and package downloads in a dialog that can also work unseen. CheckForUpdate
 * wraps runCheck in a BusyScope. runCheck fetches through check_, which talks to the server
 * through cInternet. check_'s status, progress and failure signals draw on the status strip. The
 * busy_ flag makes buttons and calls that would start a second transfer wait or refuse.
 * CloseUpdater and StopAll only hide the window and set unloaded_, so the next check first resets
 * the window to its starting state. Errors inside steps are caught and logged instead of escaping.
 */
#include "fSHAREDUpdater.h"

#include "StatusStrip.h"
#include "cSHAREDInternet.h"
#include "fSHAREDProxy.h"
#include "foundation/OleColor.h"
#include "foundation/PictureBox.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedProgress.h"
#include "platform/Prompter.h"
#include "platform/SecretStore.h"
#include "runtime/Value.h"
#include "ui_services/cSharedLang.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The module name under which failures here are logged.
const char* kModule = "fSharedUpdater";
// The status strip is drawn in the window's own colours (system colours by index).
constexpr quint32 kWindowText = 0x80000012;
constexpr quint32 kWindowBack = 0x8000000F;
// Room left and right of a status line, in pixels.
constexpr int kStatusMargin = 8;

template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Creates a named push button. The tool tip is set only when one is given.
QPushButton* button(const char* caption, const char* name, QWidget* parent, const char* toolTip = nullptr)
{
    auto* b = named(new QPushButton(QString::fromLatin1(caption), parent), name);
    if (toolTip)
        b->setToolTip(QString::fromLatin1(toolTip));
    return b;
}

// These procedures log a failure as its number, "-" and its description, then go on.
template <typename Step> bool trapNumbered(const char* procedure, Step&& step)
{
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception& e) {
        const RuntimeError err = AsRuntimeError(e);
        Log().AddAction(QString::number(err.Number()) + QLatin1Char('-') + err.Description(),
                        QString::fromLatin1(procedure), QString::fromLatin1(kModule));
    }
    return false;
}

// Converts the OLE colour from the check's result into a QColor and uses it for the label's text.
void setColour(QLabel* label, uint32_t oleColour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, OleColorToQColor(oleColour));
    label->setPalette(p);
}
} // namespace

fSHAREDUpdater::fSHAREDUpdater(cSHAREDSettings& settings, QString programFolder, QWidget* parent)
    : fSHAREDUpdater(settings, SecretStore::Instance(), std::move(programFolder), parent)
{
}

// check_ is built from *cInternet, so cInternet must already be constructed. Members are
// initialised in the order the class declares them.
fSHAREDUpdater::fSHAREDUpdater(cSHAREDSettings& settings, SecretStore& secrets, QString programFolder,
                               QWidget* parent)
    : QDialog(parent), settings_(settings), secrets_(secrets), programFolder_(std::move(programFolder)),
      cInternet(std::make_unique<cSHAREDInternet>(settings, secrets)),
      check_(std::make_unique<UpdateCheck>(settings, *cInternet, programFolder_))
{
    setObjectName(QStringLiteral("fSHAREDUpdater"));
    Label2 = named(new QLabel(QStringLiteral("Privacy Guarantee: No information is sent from your computer "
                                             "when you check for updates."),
                              this),
                   "Label2");
    Label2->setWordWrap(true);
    Frame1 = named(new QFrame(this), "Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    Label1 = named(new QLabel(QStringLiteral("You have:"), Frame1), "Label1");
    lblProgram = named(new QLabel(Frame1), "lblProgram");
    Label3 = named(new QLabel(QStringLiteral("Status:"), Frame1), "Label3");
    lblUpdate = named(new QLabel(Frame1), "lblUpdate");
    // Texts from the server and the status are shown as typed.
    lblProgram->setTextFormat(Qt::PlainText);
    lblUpdate->setTextFormat(Qt::PlainText);
    QFont bold = lblUpdate->font();
    bold.setBold(true);
    lblUpdate->setFont(bold);
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblProgram, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(lblUpdate, 1, 1);
    grid->setColumnStretch(1, 1);

    picStatus = named(new PictureBox(this), "picStatus");
    picStatus->setFixedHeight(22);
    picStatus->setMinimumWidth(380);
    txtDetails = named(new QPlainTextEdit(this), "txtDetails");
    txtDetails->setReadOnly(true);
    txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetails->setMinimumHeight(140);
    txtDetails->setVisible(false);

    cmdCheckAgain = button("Check Again", "cmdCheckAgain", this);
    cmdCheckAgain->setEnabled(false);
    cmdShowDetail = button("Show Version Details", "cmdShowDetail", this,
                           "Reads details of the latest version from the server");
    cmdShowDetail->setEnabled(false);
    chkDisableAutoUpdate =
        named(new QCheckBox(QStringLiteral("Disable automatic checking"), this), "chkDisableAutoUpdate");
    chkDisableAutoUpdate->setToolTip(QStringLiteral("If you tick this box, the program will NOT check for "
                                                    "updated versions. Recommended setting: not ticked"));
    cmdProxy = button("Proxy Setup", "cmdProxy", this);
    cmdDownload = button("Download Only", "cmdDownload", this,
                         "This will download the update package without installing it.");
    cmdDownloadInstall = button("Download and Install", "cmdDownloadInstall", this,
                                "This will download the update package and update your copy of the program");
    cmdExit = button("Exit", "cmdExit", this);

    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(cmdCheckAgain);
    checkRow->addWidget(cmdShowDetail);
    checkRow->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdProxy);
    bottom->addStretch();
    bottom->addWidget(cmdDownload);
    bottom->addWidget(cmdDownloadInstall);
    bottom->addWidget(cmdExit);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Label2);
    column->addWidget(Frame1);
    column->addWidget(picStatus);
    column->addWidget(txtDetails, 1);
    column->addLayout(checkRow);
    column->addWidget(chkDisableAutoUpdate);
    column->addLayout(bottom);
    // With SetMinimumSize the window grows when the details box is shown, instead of squeezing the
    // other rows.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    connect(cmdCheckAgain, &QPushButton::clicked, this, &fSHAREDUpdater::cmdCheckAgain_Click);
    connect(cmdShowDetail, &QPushButton::clicked, this, &fSHAREDUpdater::cmdShowDetail_Click);
    connect(cmdProxy, &QPushButton::clicked, this, &fSHAREDUpdater::cmdProxy_Click);
    connect(cmdDownload, &QPushButton::clicked, this, &fSHAREDUpdater::cmdDownload_Click);
    connect(cmdDownloadInstall, &QPushButton::clicked, this, &fSHAREDUpdater::cmdDownloadInstall_Click);
    connect(cmdExit, &QPushButton::clicked, this, &fSHAREDUpdater::cmdExit_Click);
    connect(check_.get(), &UpdateCheck::StatusLine, this, &fSHAREDUpdater::ShowStatus);
    // The progress lines are drawn straight onto the status strip as a percentage of 100.
    connect(check_.get(), &UpdateCheck::ProgressBar, this, [this](double percent, const QString& text) {
        Progress().ShowProgressString(picStatus, percent, 100, text, 0, 0);
    });
    connect(check_.get(), &UpdateCheck::Downloaded, this, &fSHAREDUpdater::drawStatus);
    connect(check_.get(), &UpdateCheck::FailureLine, this, &fSHAREDUpdater::ShowFailure);
    Form_Load();
}

fSHAREDUpdater::~fSHAREDUpdater()
{
    // The rules object listens to the transfer; it goes first.
    check_.reset();
}

// A failure while setting the labels or reading the setting is logged, and the window stays open.
void fSHAREDUpdater::Form_Load()
{
    trapNumbered("Form_Load", [&] {
        lblProgram->setText(AppTitle() + QStringLiteral(" version ") + cSHAREDSubs().AppVersion());
        setWindowTitle(AppTitle() + QStringLiteral(" Updater"));
        chkDisableAutoUpdate->setChecked(
            CBool(settings_.sGet(QStringLiteral("DisableAutoUpdateCheck"), true)));
    });
}

// Marks the window busy with a transfer while it lives, so the buttons that would start another wait.
class fSHAREDUpdater::BusyScope
{
public:
    // The flag and the button states change together. Because the destructor clears both, an
    // exception inside the scope still re-enables the buttons.
    explicit BusyScope(fSHAREDUpdater& window) : window_(window)
    {
        window_.busy_ = true;
        window_.updateButtons();
    }
    ~BusyScope()
    {
        window_.busy_ = false;
        window_.updateButtons();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    fSHAREDUpdater& window_;
};

// Returns the window to its starting state after it was closed or stopped. checked_ is cleared, so
// Check Again and Show Version Details stay disabled until a check completes again.
void fSHAREDUpdater::ReloadDesignState()
{
    unloaded_ = false;
    checked_ = false;
    lblUpdate->clear();
    lblUpdate->setToolTip({});
    picStatus->setToolTip({});
    txtDetails->clear();
    txtDetails->setVisible(false);
    picStatus->Cls();
    updateButtons();
}

// Check Again and Show Version Details need an earlier check, because they reuse its addresses and
// its result. All four buttons wait while busy_ is set.
void fSHAREDUpdater::updateButtons()
{
    cmdCheckAgain->setEnabled(!busy_ && checked_);
    cmdShowDetail->setEnabled(!busy_ && checked_);
    cmdDownload->setEnabled(!busy_);
    cmdDownloadInstall->setEnabled(!busy_);
}

// Returns false, and shows nothing, while a different modal window is active.
bool fSHAREDUpdater::showWindow()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this)
        return false;
    show();
    raise();
    return true;
}

bool fSHAREDUpdater::CheckForUpdate(bool SuppressForm, const QString& UpdateURL, const QString& DetailsURL,
                                    const QString& UpdateFilename, const QString& CurrentVersion)
{
    // The waits for the server let the menu, the timer and this window's buttons run; a check
    // asked for meanwhile would cancel the transfer under way.
    if (busy_) {
        if (!SuppressForm)
            showWindow();
        return false;
    }
    // The scope closes before the closing message and the question, so the buttons are enabled
    // again by then.
    UpdateCheck::Result outcome;
    {
        const BusyScope busy(*this);
        trapNumbered("CheckForUpdate", [&] {
            outcome = runCheck(SuppressForm, UpdateURL, DetailsURL, UpdateFilename, CurrentVersion);
        });
    }
    // checked_ is set even after a failed check, so Check Again becomes available.
    checked_ = true;
    updateButtons();
    // The check itself is done: while the user reads the question or the window, the window's
    // buttons start checks and downloads of their own.
    if (outcome.Newer && SuppressForm)
        trapNumbered("CheckForUpdate", [&] { offerNews(); });
    trapNumbered("CheckForUpdate", [&] {
        if (outcome.Failed)
            ShowFailure(outcome.ClosingMessage);
        else
            ShowStatus(outcome.ClosingMessage);
        Log().AddDebug(outcome.ClosingMessage);
    });
    // Finished is emitted only after the closing message is shown and logged.
    Q_EMIT Finished();
    return outcome.Newer;
}

// SuppressForm is taken by reference because this step can turn it on when the window cannot be
// shown.
UpdateCheck::Result fSHAREDUpdater::runCheck(bool& SuppressForm, const QString& UpdateURL,
                                             const QString& DetailsURL, const QString& UpdateFilename,
                                             const QString& CurrentVersion)
{
    // A window that was closed or stopped is rebuilt to its starting state before it checks again.
    if (unloaded_) {
        ReloadDesignState();
        Form_Load();
    }
    QString current = CurrentVersion;
    // An empty version means the running program's own version, and the label set by Form_Load
    // stays. A version given by the caller replaces the label text.
    if (current.isEmpty())
        current = cSHAREDSubs().AppVersion();
    else
        lblProgram->setText(QStringLiteral("Version ") + current);
    UpdateVersion running;
    UpdateVersionText::ExtractVersionFromAppVer(current, running);
    // A window cannot show beside a modal one; the check then runs unseen.
    if (!SuppressForm) {
        SuppressForm = !showWindow();
        if (!SuppressForm)
            QCoreApplication::processEvents();
    }
    // The checkbox is read again from the settings on every check, so a change saved elsewhere
    // shows here.
    chkDisableAutoUpdate->setChecked(CBool(settings_.sGet(QStringLiteral("DisableAutoUpdateCheck"), true)));
    const UpdateCheck::Result outcome = check_->Fetch(UpdateURL, DetailsURL, UpdateFilename, running);
    setColour(lblUpdate, outcome.LabelColour);
    showResult(outcome.Label);
    return outcome;
}

void fSHAREDUpdater::offerNews()
{
    if (Prompter::Instance().MsgBox(Lang().GetTranslation(QStringLiteral(
                                        "An update is available. Would you like to view the details now?")),
                                    Prompter::Buttons::YesNo, Prompter::Icon::None,
                                    AppTitle()) != Prompter::Result::Yes)
        return;
    // Modal to the main window only, so reminder pop-ups stay usable.
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // exec blocks until the window is hidden. Resetting the modality afterwards means a later
    // show() is not modal.
    exec();
    setWindowModality(Qt::NonModal);
}

void fSHAREDUpdater::ShowandCheck(const QString& UpdateURL, const QString& DetailsURL,
                                  const QString& DownloadedFilename, const QString& CurrentVersion)
{
    trapNumbered("ShowandCheck", [&] {
        // The addresses are kept on check_, so Check Again and the download buttons can reuse them
        // later.
        check_->UpdateURL = UpdateURL;
        check_->DetailsURL = DetailsURL;
        check_->UpdateFile = DownloadedFilename;
        if (!CheckForUpdate(false, UpdateURL, DetailsURL, DownloadedFilename, CurrentVersion))
            // The window is already showing and cannot also be shown modally.
            throw RuntimeError(400, QStringLiteral("Form already displayed; can't show modally"));
    });
}

// The window is marked unloaded even when cancelling or hiding throws, because Trap catches it.
void fSHAREDUpdater::StopAll()
{
    Trap("StopAll", kModule, [&] {
        cInternet->Cancel();
        hide();
        QCoreApplication::processEvents();
    });
    // Unloaded: the next check starts the window as designed.
    unloaded_ = true;
}

// This and the next two methods pass straight through to the schedule kept by check_.
bool fSHAREDUpdater::NoAutoCheck()
{
    return check_->Schedule().NoAutoCheck();
}

bool fSHAREDUpdater::DoCheckNow()
{
    return check_->Schedule().DoCheckNow();
}

void fSHAREDUpdater::SaveLastCheckDate()
{
    check_->Schedule().SaveLastCheckDate();
}

bool fSHAREDUpdater::drawStatus(const QString& line)
{
    // The strip keeps its width: a line that does not fit is cut, and the whole of it is in the
    // tool tip and the log.
    layout()->activate();
    // The window may not be laid out yet, so activating the layout and using at least the minimum
    // width gives a real width. Example: a width of 380 with margins of 8 leaves 380 − 16 = 364
    // pixels for the text.
    const double room = std::max(picStatus->width(), picStatus->minimumWidth()) - 2 * kStatusMargin;
    const QString shown = StatusStrip::Fit(line, QFontMetricsF(picStatus->font()), room);
    picStatus->setToolTip(StatusStrip::ToolTip(line));
    if (shown != line)
        Log().LogEvent(line);
    Progress().PrintCentered(picStatus, shown, true, kWindowText, kWindowBack);
    // Returns true only when the whole line fit. ShowFailure uses this to decide whether a message
    // box is needed.
    return shown == line;
}

void fSHAREDUpdater::showResult(const QString& label)
{
    // The label names the site's version, which can be any length: it is cut as the strip is.
    const double room = std::max(picStatus->width(), picStatus->minimumWidth()) - lblUpdate->x();
    lblUpdate->setText(StatusStrip::Fit(label, QFontMetricsF(lblUpdate->font()), std::max(room, 100.0)));
    lblUpdate->setToolTip(StatusStrip::ToolTip(label));
}

void fSHAREDUpdater::ShowStatus(const QString& Message)
{
    drawStatus(Message);
    Q_EMIT Status(Message);
}

void fSHAREDUpdater::ShowFailure(const QString& Message)
{
    const bool whole = drawStatus(Message);
    Q_EMIT Status(Message);
    // What the user needs, the reason and where to turn, often comes last, past the strip's end.
    // A box holds as much as a tool tip does.
    if (!whole && isVisible())
        Prompter::Instance().MsgBox(StatusStrip::ToolTip(Message), Prompter::Buttons::OK,
                                    Prompter::Icon::Exclamation, AppTitle());
}

// An empty version makes runCheck use the program's own version.
void fSHAREDUpdater::cmdCheckAgain_Click()
{
    const UpdateCheck& c = *check_;
    CheckForUpdate(false, c.UpdateURL, c.DetailsURL, c.UpdateFile, QString());
}

void fSHAREDUpdater::cmdShowDetail_Click()
{
    // Return at once, without a message, while a transfer is running.
    if (busy_)
        return;
    const BusyScope busy(*this);
    // NormalMouse is called outside the trapped step, so the cursor is restored even when the
    // fetch fails.
    cSHAREDSubs subs;
    trapNumbered("cmdShowDetail_Click", [&] {
        subs.BusyMouse();
        txtDetails->setVisible(true);
        txtDetails->setPlainText(QStringLiteral("Retrieving info..."));
        // Lets the placeholder text paint before Details blocks while the details are fetched.
        QCoreApplication::processEvents();
        QString text = check_->Details();
        // The box breaks lines at LF; CR LF is how the text was meant.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        txtDetails->setPlainText(text);
    });
    subs.NormalMouse();
}

void fSHAREDUpdater::cmdProxy_Click()
{
    // The dialog lives only for this call and is translated before it opens. It stores the proxy
    // values itself through its own setup object.
    fSHAREDProxy proxy(settings_, secrets_, this);
    Lang().TranslateForm(&proxy);
    proxy.exec();
}

bool fSHAREDUpdater::downloadPackage()
{
    // The buttons wait while a transfer runs; a call that comes anyway is told so, for a second
    // download would cancel the first.
    if (busy_) {
        Prompter::Instance().MsgBox(
            Lang().GetTranslation(
                QStringLiteral("Please wait until the update check or download under way has finished.")),
            Prompter::Buttons::OK, Prompter::Icon::Information, AppTitle());
        return false;
    }
    UpdateCheck& c = *check_;
    // Without a download address, a silent check runs first to get one. That check has its own
    // busy scope, which ends before the download's scope starts.
    if (c.DownloadURL.isEmpty())
        CheckForUpdate(true, c.UpdateURL, c.DetailsURL, c.UpdateFile, QString());
    bool ok = false;
    bool verified = false;
    {
        const BusyScope busy(*this);
        trapNumbered("DownloadFile", [&] {
            ok =
                c.DownloadFile(Files().AddSlashIfMissing(programFolder_), c.UpdateFile, c.DownloadURL, false);
        });
        // Nothing is kept or offered unless the maker's signature vouches for it.
        verified = ok && c.VerifyPackage(c.DownloadURL);
    }
    if (ok && !verified)
        Prompter::Instance().MsgBox(
            Lang().GetTranslation(QStringLiteral("The downloaded update could not be verified as the maker's "
                                                 "package and will not be installed. It has been erased.")),
            Prompter::Buttons::OK, Prompter::Icon::Exclamation, AppTitle());
    // Only a package that downloaded and passed verification counts as success for the two
    // download buttons.
    return verified;
}

void fSHAREDUpdater::cmdDownload_Click()
{
    Trap("cmdDownload_Click", kModule, [&] {
        if (downloadPackage())
            Prompter::Instance().MsgBox(QStringLiteral("File saved to ") + check_->PackagePath(),
                                        Prompter::Buttons::OK, Prompter::Icon::None, AppTitle());
    });
}

void fSHAREDUpdater::cmdDownloadInstall_Click()
{
    Trap("cmdDownloadInstall_Click", kModule, [&] {
        if (!downloadPackage())
            return;
        const auto answer = Prompter::Instance().MsgBox(
            Lang().GetTranslation(
                QStringLiteral("The update has been downloaded. Do you want to install it now?")),
            Prompter::Buttons::YesNo, Prompter::Icon::None, AppTitle());
        // Declining to install leaves the verified package in place and tells the user where it
        // is.
        if (answer != Prompter::Result::Yes) {
            Prompter::Instance().MsgBox(QStringLiteral("File saved to ") + check_->PackagePath(),
                                        Prompter::Buttons::OK, Prompter::Icon::None, AppTitle());
            return;
        }
        // The window is hidden and its events are run before InstallFile is emitted. CloseUpdater
        // then saves the checkbox and marks the window unloaded.
        hide();
        QCoreApplication::processEvents();
        Q_EMIT InstallFile();
        CloseUpdater();
    });
}

void fSHAREDUpdater::DownloadAndInstall(const QString& DownloadURL)
{
    // Returns without a message while another transfer is running. The download and the
    // verification both happen inside the busy scope.
    if (busy_)
        return;
    const BusyScope busy(*this);
    Trap("DownloadAndInstall", kModule, [&] {
        UpdateCheck& c = *check_;
        if (c.DownloadFile(Files().AddSlashIfMissing(programFolder_), c.UpdateFile, DownloadURL, false))
            c.VerifyPackage(DownloadURL);
    });
}

void fSHAREDUpdater::CloseUpdater()
{
    // Saving the setting and emitting FormClosed are guarded, so the window is hidden and marked
    // unloaded even if either one throws.
    try {
        settings_.sSet(QStringLiteral("DisableAutoUpdateCheck"), chkDisableAutoUpdate->isChecked());
        Q_EMIT FormClosed();
    } catch (...) {
    }
    hide();
    unloaded_ = true;
}

void fSHAREDUpdater::closeEvent(QCloseEvent* event)
{
    // The close is refused so the dialog object survives. CloseUpdater hides it instead, and the
    // next check resets it.
    event->ignore();
    CloseUpdater();
}
