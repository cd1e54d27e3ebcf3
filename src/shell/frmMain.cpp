#include "frmMain.h"

#include "EventListView.h"
#include "WindowPlacement.h"
#include "events/AppContext.h"
#include "events/PendingSave.h"
#include "events/ReminderNotices.h"
#include "events/SharedUserList.h"
#include "events/UnsavedChanges.h"
#include "events/clsDbXml.h"
#include "events/clsLayers.h"
#include "events/clsReminder.h"
#include "events/frmReminder.h"
#include "events/modZovSubs.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSHAREDShowError.h"
#include "foundation/cSharedLogging.h"
#include "frmRunner.h"
#include "modZov.h"
#include "platform/DesktopNotifications.h"
#include "platform/HeldReports.h"
#include "platform/InstanceChannel.h"
#include "platform/Prompter.h"
#include "platform/TrayHostWatch.h"
#include "platform/Twips.h"
#include "runtime/Clock.h"
#include "runtime/HeapRoom.h"
#include "ui_services/CommonControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
const char* kModule = "frmMain";
constexpr int kMinWidthTwips = 7896;
constexpr int kMinHeightTwips = 5172;

// The sizes the window saves are the primary screen's twips.
double screenDpi()
{
    return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() : 96;
}
} // namespace

int frmMain::ToTwips(int pixels)
{
    return Twips::FromPixels(pixels, screenDpi());
}

int frmMain::FromTwips(int twips)
{
    return Twips::ToPixels(twips, screenDpi());
}

frmMain::frmMain(AppContext& context, InstanceChannel* channel, QWidget* parent)
    : QMainWindow(parent), ctx_(context), channel_(channel)
{
    setObjectName(QStringLiteral("frmMain"));
    Toolbar1 = new cToolbar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(FromTwips(100), FromTwips(25), FromTwips(100), FromTwips(100));
    ListEvents = new EventListView(central);
    ListEvents->setObjectName(QStringLiteral("ListEvents"));
    column->addWidget(ListEvents, 1);

    Frame1 = new QFrame(central);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* row = new QHBoxLayout(Frame1);
    row->setContentsMargins(0, 0, 0, 0);
    lbl_layers = new QLabel(QStringLiteral("Show:"), Frame1);
    lbl_layers->setObjectName(QStringLiteral("lbl_layers"));
    cmbCategories = new QComboBox(Frame1);
    cmbCategories->setObjectName(QStringLiteral("cmbCategories"));
    cmbCategories->setMinimumWidth(FromTwips(2600));
    chkExpired = new QCheckBox(QStringLiteral("Show Expired"), Frame1);
    chkExpired->setObjectName(QStringLiteral("chkExpired"));
    row->addWidget(lbl_layers);
    row->addWidget(cmbCategories);
    row->addSpacing(FromTwips(240));
    row->addWidget(chkExpired);
    column->addWidget(Frame1, 0, Qt::AlignHCenter);
    setCentralWidget(central);
    setupEventList();

    TimerRefresh = new QTimer(this);
    TimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
    TimerRefresh->setInterval(30000);
    connect(TimerRefresh, &QTimer::timeout, this, &frmMain::TimerRefresh_Timer);
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdate->setInterval(5000);
    TimerUpdate->setSingleShot(true);
    connect(TimerUpdate, &QTimer::timeout, this, &frmMain::TimerUpdate_Timer);
    TimerTray = new QTimer(this);
    TimerTray->setObjectName(QStringLiteral("TimerTray"));
    TimerTray->setInterval(3000);
    connect(TimerTray, &QTimer::timeout, this, &frmMain::TimerTray_Timer);
    // The watch talks to the session bus, which starts a thread of its own: only once a tray is
    // wanted, so a window that never asks for one starts none.
    TrayAvailable = [this] {
        if (!TrayHost) {
            TrayHost = new TrayHostWatch(this);
            connect(TrayHost, &TrayHostWatch::HostAppeared, this, &frmMain::TrayHost_HostAppeared);
        }
        return TrayHost->Available();
    };

    mnuMain = new QMenu(QStringLiteral("Main"), this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    mnuShow = mnuMain->addAction(QStringLiteral("Show"));
    mnuShow->setObjectName(QStringLiteral("mnuShow"));
    mnuExit = mnuMain->addAction(QStringLiteral("Quit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuShow, &QAction::triggered, this, &frmMain::mnuShow_Click);
    connect(mnuExit, &QAction::triggered, this, [this] { modZov::ShutDown(ctx_); });

    setMinimumSize(FromTwips(kMinWidthTwips), FromTwips(kMinHeightTwips));
    resize(FromTwips(9600), FromTwips(6600));
    // A shared folder that answered too late for a refresh: what it gave shows at once.
    ctx_.SharedEventsLoadedLate = [this] { FillEvents(cmbCategories->currentIndex()); };
}

frmMain::~frmMain()
{
    ctx_.SharedEventsLoadedLate = nullptr;
}

void frmMain::Form_Load()
{
    try {
        setWindowTitle(QStringLiteral("Brevant 2 - Kestrelon Software"));
        // The first tick checks the alarms from here on, however late it comes.
        FiredAlarms().Start(Clock::NowDate());
        CreateUpdater();
        TimerUpdate->start();
        Runner = new frmRunner(channel_, this);
        Runner->setWindowFlags(Qt::Window);
        connect(Runner, &frmRunner::ShowWindow, this, &frmMain::Runner_ShowWindow);
        if (channel_)
            channel_->Listen();
        SetupToolbar();
        Log().LogEvent(QStringLiteral("Copying layer names into main form"));
        LayersToForm();
        Log().LogEvent(QStringLiteral("Displaying Reminders"));
        // The pass's save goes on while the window comes up, and is finished only once it is shown.
        ctx_.Saving().Hold();
        runReminderPass(true);
        // The pass has let go of its buffers: their pages go back before the list takes its rows.
        ReturnFreedMemory();
        LastReminderDate = Clock::Today();
        Log().LogEvent(QStringLiteral("Filling events"));
        FillEvents(20);
        ShowProgramInTray();
        Log().LogEvent(QStringLiteral("Setting main window width and height"));
        const QRect screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect(0, 0, 1024, 768);
        const int savedW = CLng(ctx_.settings().sGet(QStringLiteral("MainWindowWidth"), int32_t(0)));
        const int savedH = CLng(ctx_.settings().sGet(QStringLiteral("MainWindowHeight"), int32_t(0)));
        if (savedW > 0.9 * ToTwips(screen.width()) && savedH > 0.9 * ToTwips(screen.height())) {
            setWindowState(Qt::WindowMaximized);
        } else {
            // A size saved on a larger screen is brought within this one.
            const int w = savedW > 0 ? std::min(FromTwips(savedW), screen.width()) : width();
            const int h = savedH > 0 ? std::min(FromTwips(savedH), screen.height()) : height();
            resize(std::max(w, minimumWidth()), std::max(h, minimumHeight()));
            // Placed by the program, not left to the window manager, so that it opens whole.
            keepOnScreen(true);
        }
        TimerRefresh->start();
        if (!ctx_.SilentStart()) {
            show();
            keepOnScreenWhenFramed();
        }
        QTimer::singleShot(0, this, [this] { ctx_.Saving().LetGo(); });
    } catch (const std::exception& e) {
        const RuntimeError err = AsRuntimeError(e);
        cSHAREDShowError::Instance().ShowErr(QString::number(err.Number()) + QStringLiteral(" - ") +
                                                 err.Description() + QStringLiteral(", ") + err.Source(),
                                             QStringLiteral("0"));
        std::exit(1);
    }
}

void frmMain::runReminderPass(bool atStart)
{
    modShared::ShowReminders(ctx_, atStart);
}

void frmMain::Form_Unload()
{
    Trap("Form_Unload", kModule, [&] { ctx_.CategoryTable.reset(); });
    Trap("Form_Unload", kModule, [&] {
        if (windowState() & Qt::WindowMinimized)
            return;
        ctx_.settings().sSet(QStringLiteral("MainWindowWidth"), int32_t(ToTwips(width())));
        ctx_.settings().sSet(QStringLiteral("MainWindowHeight"), int32_t(ToTwips(height())));
    });
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The close box only hides the window: the program lives on in the tray. Without an icon
    // there hiding would leave no way back but a second copy, so the window is minimised.
    if (!unloading_) {
        Trap("Form_QueryUnload", kModule, [&] {
            if (iconInTray()) {
                hide();
            } else {
                tellRunningWithoutTray();
                showMinimized();
            }
            QCoreApplication::processEvents();
        });
        event->ignore();
        return;
    }
    event->accept();
}

void frmMain::HoldNewDay()
{
    ++newDayHolds_;
}

void frmMain::ReleaseNewDay()
{
    if (newDayHolds_ > 0)
        --newDayHolds_;
}

void frmMain::TimerRefresh_Timer()
{
    // Only the tick's own work holds the timer, so the next tick comes 30 seconds after it ends.
    const bool running = TimerRefresh->isActive();
    TimerRefresh->stop();
    {
        // What the work has to report waits for nobody: the tick runs on.
        const HeldReports reports;
        // The alarms that came due while the day turned fire before anything reads the shared
        // folder again or the new day's pass moves their events on or away.
        const bool newDay = Clock::Today() != LastReminderDate && newDayHolds_ == 0;
        if (newDay)
            CheckAlarms();
        // A save that failed is tried again, before anything else changes the stores.
        Trap("TimerRefresh_Timer", kModule, [&] { UnsavedChanges::RetryFailedSaves(ctx_); });
        const bool networked = ctx_.Flag(QStringLiteral("Networked"), false) && ctx_.SharedEvents;
        // The user's shared changes that waited for the shared folder go out as it returns.
        bool shareWritten = false;
        Trap("TimerRefresh_Timer", kModule,
             [&] { shareWritten = networked && modZovSubs::WriteWaitingShared(ctx_); });
        // The user's change to the user list waits for its folder, whatever the mode: the settings
        // promised it at every refresh.
        Trap("TimerRefresh_Timer", kModule, [&] { modZovSubs::WriteWaitingUserList(ctx_); });
        Trap("TimerRefresh_Timer", kModule, [&] {
            if (newDay) {
                LastReminderDate = Clock::Today();
                runReminderPass();
                FillEvents(cmbCategories->currentIndex());
            } else if (shareWritten || (networked && ctx_.SharedEvents->DatabaseChanged())) {
                FillEvents(cmbCategories->currentIndex());
            }
        });
        if (!newDay)
            CheckAlarms();
    }
    if (running)
        TimerRefresh->start();
}

void frmMain::CheckAlarms()
{
    // The user's and the peers' alarms of a minute share one pop-up.
    Trap("CheckAlarms", kModule, [&] {
        std::vector<clsDbXml*> stores{ctx_.LocalEvents.get()};
        if (ctx_.Flag(QStringLiteral("Networked"), false))
            stores.push_back(ctx_.SharedEvents.get());
        clsReminder(ctx_, frmReminder::Factory(ctx_)).DisplayAlarms(stores);
    });
}

void frmMain::ShowProgramInTray()
{
    Trap("ShowProgramInTray", kModule, [&] {
        trayWanted_ = true;
        // Without a tray yet the program runs without an icon and watches for one to appear; a
        // second copy still brings the window up meanwhile.
        if (TrayAvailable()) {
            Log().LogEvent(QStringLiteral("Displaying system tray icon"));
            addTrayIcon();
        } else {
            Log().LogEvent(QStringLiteral("No system tray; running without an icon"));
            TimerTray->start();
        }
    });
}

void frmMain::TimerTray_Timer()
{
    Trap("TimerTray_Timer", kModule, [&] {
        if (!TrayAvailable()) {
            // The watch has had its first answer by the first tick.
            if (!isVisible())
                noticeRunningWithoutTray();
            return;
        }
        TimerTray->stop();
        Log().LogEvent(QStringLiteral("System tray found - displaying icon"));
        addTrayIcon();
    });
}

void frmMain::TrayHost_HostAppeared()
{
    Trap("TrayHost_HostAppeared", kModule, [&] {
        if (!trayWanted_)
            return;
        TimerTray->stop();
        // The tray's timer may have made the icon for this very host a moment ago.
        if (TrayIcon && TrayHost && iconAppearance_ >= TrayHost->Appearances())
            return;
        if (TrayIcon) {
            // A restarted panel has forgotten the icon; a new one registers with it.
            Log().LogEvent(QStringLiteral("System tray came back - displaying icon again"));
            TrayIcon->hide();
            TrayIcon->deleteLater();
            TrayIcon = nullptr;
        } else {
            Log().LogEvent(QStringLiteral("System tray found - displaying icon"));
        }
        addTrayIcon();
    });
}

void frmMain::addTrayIcon()
{
    if (TrayIcon)
        return;
    iconAppearance_ = TrayHost ? TrayHost->Appearances() : 0;
    TrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    // Some trays open an item on one click, others on two; either opens the window.
    TrayIcon->setToolTip(QStringLiteral("Brevant - click to open"));
    TrayIcon->setContextMenu(mnuMain);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
            Trap("TrayIcon_MouseMove", kModule, [&] { showNormalState(); });
            break;
        case QSystemTrayIcon::MiddleClick:
            Log().LogEvent(QStringLiteral("&H6900 in 'mousemove' untrapped"));
            break;
        default:
            break;
        }
    });
    TrayIcon->show();
}

namespace {
const QString kNoTrayText =
    QStringLiteral("Brevant keeps running and still shows your reminders and alarms, but this desktop "
                   "has no system tray for its icon. To open this window again, start Brevant from the "
                   "applications menu.");
} // namespace

void frmMain::tellRunningWithoutTray()
{
    if (toldNoTray_)
        return;
    toldNoTray_ = true;
    Prompter::Instance().MsgBox(kNoTrayText, Prompter::Buttons::OK, Prompter::Icon::Information);
}

void frmMain::noticeRunningWithoutTray()
{
    if (toldNoTray_)
        return;
    if (!ctx_.Flag(QStringLiteral("DesktopNotifications"), true)) {
        tellRunningWithoutTray();
        return;
    }
    toldNoTray_ = true;
    DesktopNotifications& notices = DesktopNotifications::Instance();
    const DesktopNotifications::Handle handle = notices.Notify(ReminderNotices::Running(kNoTrayText));
    if (!handle) {
        toldNoTray_ = false;
        tellRunningWithoutTray();
        return;
    }
    // Where no server shows it, the message says it.
    connect(&notices, &DesktopNotifications::Failed, this,
            [this, handle](DesktopNotifications::Handle failed) {
                if (failed != handle)
                    return;
                Trap("noticeRunningWithoutTray", kModule, [&] {
                    toldNoTray_ = false;
                    tellRunningWithoutTray();
                });
            });
}

bool frmMain::iconInTray() const
{
    return TrayIcon && TrayIcon->isVisible() && TrayAvailable();
}

void frmMain::showNormalState()
{
    show();
    setWindowState(Qt::WindowNoState);
    keepOnScreenWhenFramed();
    raise();
    activateWindow();
}

void frmMain::keepOnScreen(bool centre)
{
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frame = frameGeometry();
    // A screen that went away leaves the window on none: the primary screen takes it.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect kept = centre ? WindowPlacement::Centred(frame.size(), available)
                              : WindowPlacement::KeptWithin(frame, available);
    if (kept == frame)
        return;
    // The frame adds the window manager's border and title bar to the window's own size.
    resize(size() - (frame.size() - kept.size()));
    move(kept.topLeft());
}

void frmMain::keepOnScreenWhenFramed()
{
    keepOnScreen(false);
    if (QWindow* window = windowHandle()) {
        window->installEventFilter(this);
        placeOnExpose_ = true;
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (placeOnExpose_ && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        placeOnExpose_ = false;
        Trap("keepOnScreen", kModule, [&] { keepOnScreen(false); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::mnuShow_Click()
{
    Trap("mnuShow_Click", kModule, [&] {
        showNormalState();
        QCoreApplication::processEvents();
    });
}

void frmMain::Runner_ShowWindow()
{
    if (unloading_) {
        // The program is ending and may wait on a question: that question comes forward, never
        // the window the end closed, which would cover it and answer nothing.
        Log().AddAction(QStringLiteral("Main window closed for the end - showing its open question"));
        if (QWidget* question = QApplication::activeModalWidget()) {
            question->raise();
            question->activateWindow();
        }
        return;
    }
    if (isVisible() && !isMinimized()) {
        activateWindow();
        raise();
        Log().AddAction(QStringLiteral("Main window visible - doing nothing"));
    } else if (isVisible()) {
        // A minimised window is visible too, but the user cannot see it.
        Log().AddAction(QStringLiteral("Main window minimised - restoring it"));
        setWindowState(windowState() & ~Qt::WindowMinimized);
        keepOnScreenWhenFramed();
        raise();
        activateWindow();
    } else {
        Log().AddAction(QStringLiteral("Main window NOT visible - showing it"));
        show();
        keepOnScreenWhenFramed();
        raise();
        activateWindow();
    }
}

void ShutDownWindows(frmMain* main)
{
    if (!main)
        return;
    main->unloading_ = true;
    main->Form_Unload();
    if (main->TrayIcon)
        main->TrayIcon->hide();
    main->close();
}
