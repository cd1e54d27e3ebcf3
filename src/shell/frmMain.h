#pragma once
#include "EventListModel.h"
#include "runtime/OleDate.h"

#include <QMainWindow>
#include <functional>

class AppContext;
class InstanceChannel;
class DataFolderLock;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TrayHostWatch;
class EventListView;
class cToolbar;
class frmRunner;
class fSHAREDUpdater;

// The main window: the event list with its category filter, the toolbar, the tray icon, and the
// timers that drive the new-day reminder pass, the shared-file refresh and the alarms.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    frmMain(AppContext& context, InstanceChannel* channel, QWidget* parent = nullptr);
    ~frmMain() override;
    // The data folder's lock, which follows a data folder changed in the settings; none by default.
    void SetDataFolderLock(DataFolderLock* lock) { dataLock_ = lock; }

    cToolbar* Toolbar1 = nullptr;
    EventListView* ListEvents = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* lbl_layers = nullptr;
    QComboBox* cmbCategories = nullptr;
    QCheckBox* chkExpired = nullptr;
    QTimer* TimerRefresh = nullptr;
    QTimer* TimerUpdate = nullptr;
    // Looks for a notification area every few seconds while there is none, such as a panel that
    // starts after the program.
    QTimer* TimerTray = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    // Whether the desktop has a notification area now; tests put their own answer here. Qt's own
    // answer is never asked before there is one (it would keep a first "no" for the whole run).
    std::function<bool()> TrayAvailable;
    // Says when a StatusNotifier host comes up: a panel that starts after the program or restarts.
    TrayHostWatch* TrayHost = nullptr;
    QMenu* mnuMain = nullptr;
    QAction* mnuShow = nullptr;
    QAction* mnuExit = nullptr;
    frmRunner* Runner = nullptr;

    // The date of the last reminder pass; a new date (not only a new day of the month) runs the next.
    OleDate LastReminderDate;

    void Form_Load();
    void Form_Unload();
    void TimerRefresh_Timer();
    void TimerUpdate_Timer();
    void CheckAlarms();
    void ShowProgramInTray();
    void TimerTray_Timer();
    // A StatusNotifier host came (back): the icon is made anew so that it registers with it.
    void TrayHost_HostAppeared();
    void mnuShow_Click();
    void Runner_ShowWindow();

    // The list, the category filter and the toolbar.
    void SetupToolbar();
    void LayersToForm();
    void FillEvents(int CatNum);
    // Fills the list again for the category shown, after events were added from outside.
    void RefreshEvents();

    // --- event list members (frmMainList.cpp) ---
    // Colours the Event cell of every row by its type flag and redraws the list.
    void SetColours();
    // Shows the edited (current) event again, in its own row or by a refill, and selects its row.
    void ReselectEdited();
    // Makes the user's own row of the event current and its only selected row, if it is listed.
    void SelectListedEvent(const QString& id);
    // The list's right-click menu: 0 "Find", 1 "Find Next".
    void mnuFind_Click(int Index);
    void cmbCategories_Click();
    void chkExpired_Click();
    void ListEvents_ColumnClick(int column);

private:
    // Reads a store from the data folder the settings name now (see EditOptions).
    void followDataFolder(class clsDbXml& store, const QString& file);
    void setupEventList();
    int selectedCategory() const;
    EventListModel::FillSettings fillSettings() const;
    // How many events the stores hold that a refill may list.
    size_t eventsToList() const;
    void FillLocalEvents(int CatNum);
    // Files the category-0 events among `events` under category 1 once the save writing them is done.
    void refileAfterSave(std::vector<std::shared_ptr<class clsEvent>> events);
    // Shows an own event edited in place in its row alone; false where a refill must show it.
    bool showEditedInPlace(const QString& id, const QString& flag);
    void FillSharedEvents(int CatNum);
    void FillExpiredEvents(int CatNum);
    void AddListItem(class clsEvent& event, EventListModel::Store store);

    bool listSetUp_ = false;
    // One window lives for the whole run, so this is the program's one sort direction.
    bool sortDescending_ = false;
    QString searchText_;
    // Set while LayersToForm fills the filter, whose index changes must not refill the list.
    bool fillingLayers_ = false;

public:
    // --- end of event list members ---

    // --- command members (frmMainCommands.cpp) ---
    // The pop-up menus of the "options" and "help" buttons and of the list's right button.
    QMenu* mnuSettingMenu = nullptr;
    QAction* mnuSettings = nullptr;
    QAction* mnuBackup = nullptr;
    QAction* mnuViewBackups = nullptr;
    QAction* mnuExportICal = nullptr;
    QAction* mnuImportICal = nullptr;
    QAction* mnuCheckForUpdate = nullptr;
    QMenu* mnuHelpMenu = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* mnuRightClick = nullptr;
    QList<QAction*> mnuFind; // 0 "Find", 1 "Find Next"
    QAction* mnuShareWith = nullptr;

    // Runs the command of a toolbar button's key; an unknown key does nothing.
    void Toolbar1_ButtonClick(const QString& key);
    // The settings dialog, then the file names and the three stores again from the settings.
    void EditOptions();
    // The event dialog on the current row; true when the dialog saved the event.
    bool EditSelectedEvent(bool PickShareMode);
    void DeleteSelectedEvents();
    void PushSelected();
    void EditLayers();
    // Opens the task list, modal to this window.
    void ShowTaskList();
    void MonthView();
    void ViewLog();
    void ListEvents_dblClick();
    void ListEvents_MouseUp(int Button, int Shift, int x, int y);
    void mnuSettings_Click();
    void mnuBackup_Click();
    void mnuViewBackups_Click();
    void mnuExportICal_Click();
    void mnuImportICal_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuShareWith_Click();
    // --- end of command members ---

    // --- update members (frmMainUpdate.cpp) ---
    // The one update checker of the run, created by the window's load.
    fSHAREDUpdater* Updater = nullptr;
    // Hands a downloaded package that passed its check to the external updater and ends the program.
    void Updater_InstallFile();
    void Updater_Status(const QString& Message);
    void Updater_Finished();
    void mnuCheckForUpdate_Click();
    // --- end of update members ---

    // An open edit of an event holds the new day's expiry pass and list refill (never the tick or
    // its alarms) until it ends, so the event does not move on under the dialog; holds nest.
    void HoldNewDay();
    void ReleaseNewDay();

    // The window's size in twips, as the settings keep it.
    static int ToTwips(int pixels);
    static int FromTwips(int twips);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start-up's pass leaves the local file's save to a thread of its own.
    void runReminderPass(bool atStart = false);
    // Adds the icon to the notification area that is there now.
    void addTrayIcon();
    // Whether the icon stands in a notification area, so hiding the window leaves a way back.
    bool iconInTray() const;
    // Says, the first time in the run the window is closed without an icon, that the program
    // goes on and how to open its window again.
    void tellRunningWithoutTray();
    // The same, said as a desktop notification where a server shows it: a silent start without a
    // tray has nothing else on screen.
    void noticeRunningWithoutTray();
    bool toldNoTray_ = false;
    // The tray host's appearance the icon was made for (TrayHostWatch::Appearances).
    int iconAppearance_ = 0;
    // Shows the window in its normal state (neither minimised nor maximised).
    void showNormalState();
    // Moves (and if need be shrinks) a window in its normal state into the available area of its
    // screen; `centre` places it in the middle of the area first.
    void keepOnScreen(bool centre);
    // Keeps the shown window on the screen now, and again once the window manager has framed it:
    // only then is the size of its border and title bar known.
    void keepOnScreenWhenFramed();
    bool placeOnExpose_ = false;
    fSHAREDUpdater& CreateUpdater();
    // One update check with the maker's addresses; silent runs without the window unless a
    // newer version is found and the user asks to see it.
    void CheckForUpdate(bool silent);
    void ShowandCheck();
    AppContext& ctx_;
    InstanceChannel* channel_;
    DataFolderLock* dataLock_ = nullptr;
    int newDayHolds_ = 0;
    // Set once the start-up has asked for the icon; a host that comes earlier waits for that.
    bool trayWanted_ = false;
    bool unloading_ = false;

    friend void ShutDownWindows(frmMain*);
};
