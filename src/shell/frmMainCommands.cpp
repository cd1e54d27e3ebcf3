#include "frmMain.h"

#include "EventListView.h"
#include "editor/frmMonthView.h"
#include "editor/modEventCommands.h"
#include "events/AppContext.h"
#include "events/UnsavedChanges.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "events/frmEditLayers.h"
#include "events/modEventCommands.h"
#include "foundation/Trap.h"
#include "foundation/UpdateSite.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedHelp.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedWWW.h"
#include "frmOptions.h"
#include "frmTasks.h"
#include "ical/ICalendarFiles.h"
#include "modBackupZov.h"
#include "modInstance.h"
#include "modZov.h"
#include "platform/Prompter.h"
#include "platform/RunModal.h"
#include "runtime/Clock.h"
#include "ui_services/CommonControls.h"
#include "ui_services/cSHAREDcDlg.h"
#include "ui_services/fSHAREDAbout.h"

#include <QCursor>
#include <QMenu>
#include <QSet>
#include <optional>
#include <vector>

// The pictures live in the shell library, which a static build must register by hand.
static void initToolbarResources()
{
    Q_INIT_RESOURCE(toolbar);
}

namespace {

const char* kModule = "frmMain";

struct ButtonDef
{
    const char* key;
    const char* toolTip;
    bool groupStart;
};

// Left to right.
const ButtonDef kButtons[] = {
    {"exit", "End the program", false},
    {"addevent", "Add a new event", true},
    {"editevent", "Edit selected event", false},
    {"pushevent", "Change due date to NEXT occurrence", false},
    {"deleteevent", "Delete selected event(s)", false},
    {"tasklist", "Show task list", true},
    {"monthview", "Monthly Calendar", false},
    {"editlayers", "Edit category names", false},
    {"options", "Settings", true},
    {"refresh", "Refresh event list", false},
    {"log", "View program log", false},
    {"help", "Show help", false},
};

clsDbXml& storeOf(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return *store;
}

// What a command needs of a row, taken before anything can pump messages and refill the list.
struct RowFacts
{
    QString id;
    QString flag;
};

// Column 7 of a row: "" own, "*" own shared, "S" another user's, "E" expired.
RowFacts factsOf(const EventListView& list, int position)
{
    return {list.Tag(position), list.Text(position, EventListModel::TypeColumn)};
}

// Whether a row's ID holds anything once cut at a NUL and freed of blanks.
bool hasID(const QString& tag)
{
    for (const QChar c : tag) {
        if (c == QChar(0))
            return false;
        if (c != QLatin1Char(' '))
            return true;
    }
    return false;
}

// Holds the new day's pass for one scope, however the scope ends.
class NewDayHold
{
public:
    explicit NewDayHold(frmMain& window) : window_(window) { window_.HoldNewDay(); }
    ~NewDayHold() { window_.ReleaseNewDay(); }
    NewDayHold(const NewDayHold&) = delete;
    NewDayHold& operator=(const NewDayHold&) = delete;

private:
    frmMain& window_;
};

QAction* addMenuItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* item = menu->addAction(QString::fromLatin1(caption));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

void frmMain::SetupToolbar()
{
    Trap("SetupToolbar", kModule, [&] {
        // Form_Load runs this once; a second call must not add a second set of buttons.
        if (mnuSettingMenu)
            return;
        initToolbarResources();
        for (const ButtonDef& b : kButtons) {
            const QString key = QString::fromLatin1(b.key);
            Toolbar1->ImageList.insert(key,
                                       QIcon(QStringLiteral(":/toolbar/") + key + QStringLiteral(".png")));
        }
        for (const ButtonDef& b : kButtons) {
            const QString key = QString::fromLatin1(b.key);
            if (b.groupStart)
                Toolbar1->addSeparator();
            Toolbar1->AddButton(key, QString(), key, QString::fromLatin1(b.toolTip));
        }
        Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

        mnuSettingMenu = new QMenu(QStringLiteral("SettingMenu"), this);
        mnuSettingMenu->setObjectName(QStringLiteral("mnuSettingMenu"));
        mnuSettings = addMenuItem(mnuSettingMenu, "mnuSettings", "Settings");
        mnuBackup = addMenuItem(mnuSettingMenu, "mnuBackup", "Backup");
        mnuSettingMenu->addSeparator();
        mnuViewBackups = addMenuItem(mnuSettingMenu, "mnuViewBackups", "View backups");
        mnuExportICal = addMenuItem(mnuSettingMenu, "mnuExportICal", "Export to iCalendar...");
        mnuImportICal = addMenuItem(mnuSettingMenu, "mnuImportICal", "Import from iCalendar...");
        mnuSettingMenu->addSeparator();
        mnuCheckForUpdate = addMenuItem(mnuSettingMenu, "mnuCheckForUpdate", "Check for Update");

        mnuHelpMenu = new QMenu(QStringLiteral("HelpMenu"), this);
        mnuHelpMenu->setObjectName(QStringLiteral("mnuHelpMenu"));
        mnuHelp = addMenuItem(mnuHelpMenu, "mnuHelp", "Help");
        mnuAbout = addMenuItem(mnuHelpMenu, "mnuAbout", "About Zov");

        mnuRightClick = new QMenu(QStringLiteral("mnuRightClick"), this);
        mnuRightClick->setObjectName(QStringLiteral("mnuRightClick"));
        mnuFind = {addMenuItem(mnuRightClick, "mnuFind(0)", "Find"),
                   addMenuItem(mnuRightClick, "mnuFind(1)", "Find Next")};
        mnuRightClick->addSeparator();
        mnuShareWith = addMenuItem(mnuRightClick, "mnuShareWith", "Share with ...");

        connect(Toolbar1, &cToolbar::ButtonClick, this, &frmMain::Toolbar1_ButtonClick);
        connect(ListEvents, &EventListView::DblClick, this, &frmMain::ListEvents_dblClick);
        connect(ListEvents, &EventListView::MouseUp, this, &frmMain::ListEvents_MouseUp);
        connect(mnuSettings, &QAction::triggered, this, &frmMain::mnuSettings_Click);
        connect(mnuBackup, &QAction::triggered, this, &frmMain::mnuBackup_Click);
        connect(mnuViewBackups, &QAction::triggered, this, &frmMain::mnuViewBackups_Click);
        connect(mnuExportICal, &QAction::triggered, this, &frmMain::mnuExportICal_Click);
        connect(mnuImportICal, &QAction::triggered, this, &frmMain::mnuImportICal_Click);
        connect(mnuCheckForUpdate, &QAction::triggered, this, &frmMain::mnuCheckForUpdate_Click);
        connect(mnuHelp, &QAction::triggered, this, &frmMain::mnuHelp_Click);
        connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
        connect(mnuFind[0], &QAction::triggered, this, [this] { mnuFind_Click(0); });
        connect(mnuFind[1], &QAction::triggered, this, [this] { mnuFind_Click(1); });
        connect(mnuShareWith, &QAction::triggered, this, &frmMain::mnuShareWith_Click);
    });
}

void frmMain::Toolbar1_ButtonClick(const QString& key)
{
    Trap("Toolbar1_ButtonClick", kModule, [&] {
        // Keys compare exactly.
        if (key == QLatin1String("exit")) {
            modZov::ShutDown(ctx_);
        } else if (key == QLatin1String("tasklist")) {
            ShowTaskList();
        } else if (key == QLatin1String("monthview")) {
            MonthView();
        } else if (key == QLatin1String("editlayers")) {
            EditLayers();
        } else if (key == QLatin1String("options")) {
            mnuSettingMenu->popup(QCursor::pos());
        } else if (key == QLatin1String("refresh")) {
            FillEvents(selectedCategory());
        } else if (key == QLatin1String("pushevent")) {
            PushSelected();
        } else if (key == QLatin1String("deleteevent")) {
            if (Prompter::Instance().MsgBox(
                    QStringLiteral("Are you sure you want to delete the selected event(s)?"),
                    Prompter::Buttons::YesNo) == Prompter::Result::Yes)
                DeleteSelectedEvents();
        } else if (key == QLatin1String("editevent")) {
            if (EditSelectedEvent(false))
                ReselectEdited();
        } else if (key == QLatin1String("addevent")) {
            const bool saved = modZovSubs::AddEvent(ctx_, this);
            FillEvents(selectedCategory());
            // The store keeps a newly stored event last; the selection moves to it.
            if (saved && ctx_.LocalEvents && ctx_.LocalEvents->AllEvents.Count() > 0)
                SelectListedEvent(
                    ctx_.LocalEvents->AllEvents.Item(ctx_.LocalEvents->AllEvents.Count())->IDCode);
        } else if (key == QLatin1String("help")) {
            mnuHelpMenu->popup(QCursor::pos());
        } else if (key == QLatin1String("log")) {
            ViewLog();
        }
    });
}

bool frmMain::EditSelectedEvent(bool PickShareMode)
{
    bool saved = false;
    Trap("EditSelectedEvent", kModule, [&] {
        const int row = ListEvents->CurrentRow();
        if (!row)
            return;
        const RowFacts facts = factsOf(*ListEvents, row);
        // An edit runs for minutes: the ticks go on and sound the alarms, but the event must not
        // expire under the dialog.
        const NewDayHold hold(*this);
        if (facts.flag == QLatin1String("S"))
            Prompter::Instance().MsgBox(
                QStringLiteral("You can't edit a shared item belonging to someone else"));
        else if (hasID(facts.id))
            saved =
                modZovSubs::EditEvent(ctx_, facts.id, facts.flag == QLatin1String("E"), PickShareMode, this);
    });
    return saved;
}

void frmMain::ListEvents_dblClick()
{
    Trap("ListEvents_dblClick", kModule, [&] {
        if (EditSelectedEvent(false))
            ReselectEdited();
    });
}

void frmMain::DeleteSelectedEvents()
{
    try {
        // Each deletion may show a message, and a message lets a refresh rebuild the rows.
        std::vector<RowFacts> rows;
        for (const int row : ListEvents->SelectedRows())
            rows.push_back(factsOf(*ListEvents, row));
        bool refused = false;
        for (const RowFacts& row : rows) {
            if (row.flag == QLatin1String("S"))
                refused = true;
            else if (row.flag == QLatin1String("E"))
                modZovSubs::DeleteExpiredEvent(ctx_, row.id);
            else
                modZovSubs::DeleteEvent(ctx_, row.id);
        }
        if (refused)
            Prompter::Instance().MsgBox(QStringLiteral("You can't delete events belonging to another user"));
        FillEvents(selectedCategory());
    } catch (const std::exception& e) {
        const RuntimeError error = AsRuntimeError(e);
        throw RuntimeError(error.Number(), error.Description(), QStringLiteral("DeleteSelectedEvents"));
    }
}

void frmMain::PushSelected()
{
    if (const int row = ListEvents->CurrentRow()) {
        const RowFacts facts = factsOf(*ListEvents, row);
        if (facts.flag == QLatin1String("S")) {
            Prompter::Instance().MsgBox(
                QStringLiteral("You can't push a shared item belonging to someone else"));
            return;
        }
        modZovSubs::PushEvent(ctx_, facts.id, facts.flag == QLatin1String("E"));
    }
    FillEvents(selectedCategory());
}

void frmMain::mnuShareWith_Click()
{
    Trap("mnuShareWith_Click", kModule, [&] {
        const int current = ListEvents->CurrentRow();
        if (!current)
            return;
        const RowFacts source = factsOf(*ListEvents, current);
        std::vector<RowFacts> others;
        for (const int row : ListEvents->SelectedRows())
            if (ListEvents->Tag(row) != source.id)
                others.push_back(factsOf(*ListEvents, row));
        clsDbXml& local = storeOf(ctx_.LocalEvents);
        // An expired event whose ID a local event already uses is stored under a new ID, so the
        // source ID would then name that unrelated event; the new ID is the one that was not there.
        const bool sourceMoves = source.flag == QLatin1String("E") && local.HasLiveID(source.id);
        QSet<QString> idsBefore;
        if (sourceMoves)
            for (const auto& e : local.AllEvents)
                idsBefore.insert(e->IDCode);

        if (!EditSelectedEvent(true))
            return;

        QString sourceID = source.id;
        if (sourceMoves) {
            sourceID.clear();
            for (const auto& e : local.AllEvents)
                if (!idsBefore.contains(e->IDCode))
                    sourceID = e->IDCode;
        }
        const clsDbXml::EventPtr shared = sourceID.isEmpty() ? nullptr : local.ReadEvent(sourceID);
        if (shared && !shared->Deleted) {
            for (const RowFacts& row : others) {
                if (row.flag != QLatin1String("*") && !row.flag.isEmpty())
                    continue;
                const clsDbXml::EventPtr e = local.ReadEvent(row.id);
                if (!e || e->Deleted)
                    continue;
                e->SharedEvent = shared->SharedEvent;
                e->setShareNames(shared->ShareNames());
                e->ShareWithSpecific = shared->ShareWithSpecific;
                local.StoreRecord(e, false);
            }
            // Written while the window goes on; the store tells of a write that fails.
            local.SaveDBInBackground();
        }
        ReselectEdited();
    });
}

void frmMain::ListEvents_MouseUp(int Button, int Shift, int x, int y)
{
    Trap("ListEvents_MouseUp", kModule, [&] {
        if (Button == 2 && ListEvents->Count() >= 5 && ListEvents->CurrentRow())
            mnuRightClick->popup(ListEvents->viewport()->mapToGlobal(QPoint(x, y)));
    });
}

void frmMain::EditOptions()
{
    std::optional<QString> dataPath;
    Trap("EditOptions", kModule, [&] {
        if (ctx_.settings().IsSettingPresent(QStringLiteral("DataPath")))
            dataPath = CStr(ctx_.settings().sGet(QStringLiteral("DataPath")));
    });
    // The ticks go on while the dialog is open: they read the settings as saved.
    Trap("EditOptions", kModule, [&] {
        frmOptions dialog(ctx_, this);
        RunModal(dialog);
    });
    // The stores move to a new data folder only once this copy holds its lock.
    Trap("EditOptions", kModule, [&] {
        if (!dataLock_)
            return;
        if (const QString refused = modInstance::FollowDataFolder(ctx_, *dataLock_, dataPath);
            !refused.isEmpty())
            Prompter::Instance().MsgBox(refused, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
    });
    // Whether the dialog saved or not, the names and the stores follow the settings as they now are.
    Trap("EditOptions", kModule, [&] { ctx_.LocalEventsFile = AppContext::EventFileIn(ctx_.DataFolder()); });
    Trap("EditOptions", kModule, [&] {
        const QString owner = ctx_.Owner();
        // The name becomes part of a path in the shared folder; the dialog refuses such IDs, a
        // hand-edited settings file may not.
        if (!modZovSubs::IsSafeUserID(owner))
            throw RuntimeError(rterr::InvalidCall, QStringLiteral("Unusable user ID: ") + owner);
        ctx_.SharedFileName = QStringLiteral("Shared_") + owner + QStringLiteral(".xml");
    });
    Trap("EditOptions", kModule, [&] { followDataFolder(storeOf(ctx_.LocalEvents), ctx_.LocalEventsFile); });
    Trap("EditOptions", kModule, [&] {
        storeOf(ctx_.SharedEvents)
            .LoadMultiple(Files().AddSlashIfMissing(ctx_.SharedFolder()) + QStringLiteral("ZovShared.ini"));
    });
    Trap("EditOptions", kModule, [&] {
        followDataFolder(storeOf(ctx_.ExpiredEvents),
                         Files().AddSlashIfMissing(ctx_.DataFolder()) + QStringLiteral("Expired.xml"));
    });
    Trap("EditOptions", kModule, [&] { FillEvents(selectedCategory()); });
    Trap("EditOptions", kModule, [&] {
        if (dataLock_)
            dataLock_->LetGoOfPrevious();
    });
}

// A store whose failed save still waits holds changes its file lacks: it is read again only from
// another file, and only once those changes are saved or kept beside; where they can be kept
// nowhere, it stays on its file.
void frmMain::followDataFolder(clsDbXml& store, const QString& file)
{
    if (store.SavePending()) {
        if (store.DBFilename() == file)
            return;
        bool lost = false;
        if (const QString told = UnsavedChanges::SaveOrKeep(ctx_, store, lost); !told.isEmpty())
            Prompter::Instance().MsgBox(told, Prompter::Buttons::OK, Prompter::Icon::Exclamation);
        if (lost)
            return;
    }
    store.LoadDB(file, false, false);
}

void frmMain::mnuSettings_Click()
{
    EditOptions();
}

void frmMain::EditLayers()
{
    Trap("EditLayers", kModule, [&] {
        if (!ctx_.CategoryTable)
            throw RuntimeError(rterr::ObjectNotSet);
        // A save being written takes its category names from the table.
        ctx_.WaitForPendingSave();
        frmEditLayers dialog(*ctx_.CategoryTable, this);
        RunModal(dialog);
    });
    Trap("EditLayers", kModule, [&] {
        if (!ctx_.CategoryTable)
            throw RuntimeError(rterr::ObjectNotSet);
        ctx_.CategoryTable->LoadLayers();
    });
    Trap("EditLayers", kModule, [&] { LayersToForm(); });
    // The rows carry category names, and the filter now shows every category.
    Trap("EditLayers", kModule, [&] { FillEvents(selectedCategory()); });
}

void frmMain::ShowTaskList()
{
    Trap("ShowTaskList", kModule, [&] {
        // The refresh tick goes on while the task list is open.
        frmTasks tasks(ctx_, this);
        RunModal(tasks);
    });
}

// The refresh tick runs on while the month view is open: it reads its own copies of the files.
void frmMain::MonthView()
{
    Trap("MonthView", kModule, [&] {
        frmMonthView view(ctx_, this);
        const OleDate today = Clock::Today();
        view.LoadMonth(today.Month(), today.Year(), clsLayers::AllLayers);
        RunModal(view);
    });
}

void frmMain::mnuAbout_Click()
{
    Trap("mnuAbout_Click", kModule, [&] {
        fSHAREDAbout about(this, UpdateSite::Address(ctx_.settings()));
        RunModal(about);
    });
}

void frmMain::ViewLog()
{
    try {
        // The viewer should see the latest actions too, not only what was flushed so far.
        Log().WriteActionsToLog();
        WWW().OpenOrTell(Files().AddSlashIfMissing(ctx_.ProgramFolder) + QStringLiteral("log.txt"));
    } catch (...) {
    }
}

void frmMain::mnuHelp_Click()
{
    Trap("mnuHelp_Click", kModule, [&] { Help().ShowHelp(this, QStringLiteral("0")); });
}

void frmMain::mnuBackup_Click()
{
    Trap("mnuBackup_Click", kModule, [&] {
        // The files are taken once the save being written is in them.
        ctx_.WaitForPendingSave();
        if (!modBackupZov::BackupDataToZip(ctx_, QStringLiteral("Manual"))) {
            Prompter::Instance().MsgBox(QStringLiteral("Backup failed."));
            return;
        }
        const QString question = QStringLiteral("Backup complete. Your files were zipped to the folder ") +
                                 modBackupZov::BackupFolder(ctx_) +
                                 QStringLiteral("\r\nWould you like to open this folder now?");
        if (Prompter::Instance().MsgBox(question, Prompter::Buttons::YesNo) == Prompter::Result::Yes)
            WWW().OpenOrTell(modBackupZov::BackupFolder(ctx_));
    });
}

namespace {
// The common file dialog for an iCalendar file; "" when the user cancelled.
QString AskICalendarFile(QWidget* owner, bool save)
{
    cSHAREDcDlg dialog;
    dialog.setFilter(QStringLiteral("iCalendar files (*.ics)|*.ics|All files (*)|*"));
    dialog.setDefaultExt(QStringLiteral("ics"));
    dialog.setDialogTitle(save ? QStringLiteral("Export to iCalendar")
                               : QStringLiteral("Import from iCalendar"));
    dialog.setflags(save ? cSHAREDcDlg::OFN_OVERWRITEPROMPT : cSHAREDcDlg::OFN_FILEMUSTEXIST);
    dialog.sethWnd(owner);
    if (save)
        dialog.ShowSave();
    else
        dialog.ShowOpen();
    return dialog.Filename();
}

bool HasLiveEvents(const clsDbXml* store)
{
    if (!store)
        return false;
    for (const auto& e : store->AllEvents)
        if (e && !e->Deleted)
            return true;
    return false;
}
} // namespace

void frmMain::RefreshEvents()
{
    FillEvents(selectedCategory());
}

void frmMain::mnuExportICal_Click()
{
    Trap("mnuExportICal_Click", kModule, [&] {
        const QString file = AskICalendarFile(this, true);
        if (file.isEmpty())
            return;
        const bool withShared =
            HasLiveEvents(ctx_.SharedEvents.get()) &&
            Prompter::Instance().MsgBox(QStringLiteral("Export the shared events shown as well?"),
                                        Prompter::Buttons::YesNo) == Prompter::Result::Yes;
        Prompter::Instance().MsgBox(ICalendarFiles::Export(ctx_, file, withShared).Message);
    });
}

void frmMain::mnuImportICal_Click()
{
    Trap("mnuImportICal_Click", kModule, [&] {
        const QString file = AskICalendarFile(this, false);
        if (file.isEmpty())
            return;
        const ICalendarFiles::Outcome outcome = ICalendarFiles::Import(ctx_, file);
        RefreshEvents();
        Prompter::Instance().MsgBox(outcome.Message);
    });
}

void frmMain::mnuViewBackups_Click()
{
    Trap("mnuViewBackups_Click", kModule, [&] { WWW().OpenOrTell(modBackupZov::BackupFolder(ctx_)); });
}
