#include "frmOptions.h"

#include "foundation/AsideLook.h"
#include "platform/Twips.h"
#include "platform/WindowFit.h"
#include "runtime/Blanks.h"

#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/modEventCommands.h"
#include "events/modZovSubs.h"
#include "foundation/Trap.h"
#include "foundation/UpdateSite.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedText.h"
#include "foundation/cSharedWWW.h"
#include "platform/Prompter.h"
#include "runtime/Cp1252.h"
#include "runtime/OwnFolder.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "ui_services/cSHAREDcDlg.h"
#include "ui_services/cSharedFileSel.h"
#include "ui_services/cSharedLang.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr const char* kModule = "frmOptions";
// The page of this program on the maker's site; the address stays under the reserved ".example"
// domain, as the about box's does, until the maker's real site is settled.
constexpr int kTypedIDLength = 12;

bool IsBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

QString TrimmedText(const QString& text)
{
    return TrimBlanks(text).toString();
}

QString Key(const char* name)
{
    return QString::fromLatin1(name);
}

// A store the start-up has not created yet (the first-time setup) is a missing object, and the
// step that needs it only leaves its trail entry.
clsDbXml& StoreOf(const std::unique_ptr<clsDbXml>& store)
{
    if (!store)
        throw RuntimeError(rterr::ObjectNotSet);
    return *store;
}

QString OwnSharedFileName(const QString& owner)
{
    return QStringLiteral("Shared_") + owner + QStringLiteral(".xml");
}

QPushButton* Button(const QString& caption, QWidget* parent, const char* name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // No default button: Enter in the ID box must not save the dialog half-typed.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The ". . ." buttons are as narrow as their caption allows.
QPushButton* PickerButton(QWidget* parent, const char* name)
{
    QPushButton* b = Button(QStringLiteral(". . ."), parent, name);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    return b;
}

QLabel* Label(const QString& caption, QWidget* parent, const char* name)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

template <typename W> W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

frmOptions::frmOptions(AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(context)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Reminder Options"));
    BuildControls();
    Trap("Form_Load", kModule, [&] { Lang().TranslateForm(this); });
    Form_Load();
}

frmOptions::~frmOptions() = default;

QString frmOptions::HomePageAddress() const
{
    return UpdateSite::Address(ctx_.settings()) + QStringLiteral("/Zov.html");
}

QString frmOptions::UserIDProblem(const QString& id)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    const QString why = QStringLiteral(" The ID becomes part of a file name in the shared folder.");
    if (id.size() > 32)
        return QStringLiteral("The ID can have at most 32 characters.") + why;
    for (QChar c : id)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return QStringLiteral("The ID cannot contain any of the characters / \\ : * ? \" < > | or a "
                                  "control character.") +
                   why;
    const QString trimmed = TrimmedText(id);
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return QStringLiteral("The ID cannot be \".\" or \"..\".") + why;
    for (char32_t ch : id.toUcs4())
        if (Cp1252::FromUnicode(ch) < 0)
            return QStringLiteral("The ID can only use letters and signs of the Western European character "
                                  "set (Windows-1252), in which the shared files are written.");
    // Events stored with the owner "Single" are taken over by whoever loads them.
    if (Text().StringsEqual(id, QStringLiteral("Single")))
        return QStringLiteral("\"Single\" marks the events of single-user mode and cannot be used as an ID.");
    if (!modZovSubs::IsSafeUserID(id))
        return QStringLiteral("This ID cannot be used.") + why;
    return {};
}

// The data folder with its picker.
QHBoxLayout* frmOptions::BuildDataPathRow()
{
    Label4 = Label(QStringLiteral("Data path:"), this, "Label4");
    txtDatapath = Named(new QLineEdit(this), "txtDatapath");
    txtDatapath->setToolTip(QStringLiteral("This is the folder where the program will store your data."));
    cmdDatapath = PickerButton(this, "cmdDatapath");
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(Label4);
    dataRow->addWidget(txtDatapath, 1);
    dataRow->addWidget(cmdDatapath);
    return dataRow;
}

// The four option boxes in two columns, and the login start below them.
QGridLayout* frmOptions::BuildOptionChecks()
{
    chkDisableAutoUpdate =
        Named(new QCheckBox(QStringLiteral("Disable automatic check for new versions of Zov"), this),
              "chkDisableAutoUpdate");
    chkNoAutoBackups = Named(new QCheckBox(QStringLiteral("No Autobackups"), this), "chkNoAutoBackups");
    chkSilentStart =
        Named(new QCheckBox(QStringLiteral("Silent startup (Show reminders, but not event list)"), this),
              "chkSilentStart");
    chkSilentStart->setToolTip(
        QStringLiteral("If you set this option you have to right-click the Zov icon in "
                       "the system tray to bring up the main screen."));
    chkPruneOld = Named(new QCheckBox(QStringLiteral("Prune old backups"), this), "chkPruneOld");
    chkPruneOld->setToolTip(
        QStringLiteral("Normally, autobackups are kept forever. If ticked, Zov will delete "
                       "backups over two weeks old"));
    auto* checks = new QGridLayout;
    checks->addWidget(chkDisableAutoUpdate, 0, 0);
    checks->addWidget(chkNoAutoBackups, 0, 1);
    checks->addWidget(chkSilentStart, 1, 0);
    checks->addWidget(chkPruneOld, 1, 1);
    chkAutostart = Named(new QCheckBox(QStringLiteral("Start Brevant when I log in"), this), "chkAutostart");
    checks->addWidget(chkAutostart, 2, 0, 1, 2);
    chkNotifications =
        Named(new QCheckBox(QStringLiteral("Also show reminders as desktop notifications"), this),
              "chkNotifications");
    checks->addWidget(chkNotifications, 3, 0, 1, 2);
    checks->setColumnStretch(0, 1);
    return checks;
}

// The date format beside the alarm sound.
QHBoxLayout* frmOptions::BuildDateAndSoundFrames()
{
    Frame1 = Named(new QGroupBox(QStringLiteral("Date Format"), this), "Frame1");
    optEuroDate = Named(new QRadioButton(QStringLiteral("DD/MM/YYYY"), Frame1), "optEuroDate");
    optUSDate = Named(new QRadioButton(QStringLiteral("MM/DD/YYYY"), Frame1), "optUSDate");
    dateGroup_ = new QButtonGroup(this);
    dateGroup_->addButton(optEuroDate);
    dateGroup_->addButton(optUSDate);
    optEuroDate->setChecked(true);
    auto* dates = new QVBoxLayout(Frame1);
    dates->addWidget(optEuroDate);
    dates->addWidget(optUSDate);

    Frame3 = Named(new QGroupBox(QStringLiteral("WAV file for alarms"), this), "Frame3");
    txtAlarmWav = Named(new QLineEdit(Frame3), "txtAlarmWav");
    cmdPickWav = PickerButton(Frame3, "cmdPickWav");
    chkNoSound = Named(new QCheckBox(QStringLiteral("No Sounds"), Frame3), "chkNoSound");
    auto* sound = new QGridLayout(Frame3);
    sound->addWidget(txtAlarmWav, 0, 0);
    sound->addWidget(cmdPickWav, 0, 1);
    sound->addWidget(chkNoSound, 1, 0, 1, 2);
    sound->setColumnStretch(0, 1);

    auto* frames = new QHBoxLayout;
    frames->addWidget(Frame1);
    frames->addWidget(Frame3, 1);
    return frames;
}

// Single user or networked.
QHBoxLayout* frmOptions::BuildModeChoice()
{
    optSingle = Named(new QRadioButton(QStringLiteral("Single User"), this), "optSingle");
    optNetworked = Named(new QRadioButton(QStringLiteral("Networked"), this), "optNetworked");
    optNetworked->setToolTip(QStringLiteral("You can share events on a LAN"));
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->addButton(optSingle);
    modeGroup_->addButton(optNetworked);
    optSingle->setChecked(true);
    auto* modes = new QHBoxLayout;
    modes->addWidget(optSingle);
    modes->addWidget(optNetworked);
    modes->addStretch(1);
    return modes;
}

// The shared folder, the user's ID and the user list; shown in networked mode only.
QGroupBox* frmOptions::BuildNetworkFrame()
{
    Frame2 = Named(
        new QGroupBox(QStringLiteral("Network Settings (Specify path first, click Reload, then add your ID)"),
                      this),
        "Frame2");
    txtSharedDBPath = Named(new QLineEdit(Frame2), "txtSharedDBPath");
    txtSharedDBPath->setToolTip(
        QStringLiteral("If you are running a networked version, you must specify the shared data path. "));
    Label1 = Label(QStringLiteral("Path to shared data folder (all users must have write access)"), Frame2,
                   "Label1");
    Label1->setWordWrap(true);
    Label2 = Label(QStringLiteral("ID:"), Frame2, "Label2");
    txtOwner = Named(new QLineEdit(Frame2), "txtOwner");
    txtOwner->setToolTip(
        QStringLiteral("A short name to identify the user on the network (e.g. Dad, Fred, etc)"));
    txtOwner->setMaxLength(kTypedIDLength);
    Label2->setBuddy(txtOwner);
    cmdAddUser = Button(QStringLiteral("Add"), Frame2, "cmdAddUser");
    Label5 = Label(QStringLiteral("Click ADD once your ID is set."), Frame2, "Label5");
    Label3 =
        Label(QStringLiteral("The ID MUST be unique to each copy of Zov using the shared folder (above)"),
              Frame2, "Label3");
    Label3->setWordWrap(true);
    lstUsers = Named(new QListWidget(Frame2), "lstUsers");
    lstUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstUsers->setSortingEnabled(false);
    lblUsersUnread = Label(QString(), Frame2, "lblUsersUnread");
    lblUsersUnread->setWordWrap(true);
    lblUsersUnread->hide();
    cmdReload = Button(QStringLiteral("Reload"), Frame2, "cmdReload");
    cmdReload->setToolTip(
        QStringLiteral("If you change the shared folder, you'll need to reload the user list."));
    cmdDel = Button(QStringLiteral("Delete"), Frame2, "cmdDel");

    Label5->setWordWrap(true);
    // Room for an ID of the typed length.
    txtOwner->setFixedWidth(txtOwner->fontMetrics().averageCharWidth() * kTypedIDLength + 12);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(Label2);
    idRow->addWidget(txtOwner);
    idRow->addWidget(cmdAddUser);
    idRow->addWidget(Label5, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(txtSharedDBPath);
    left->addWidget(Label1);
    left->addLayout(idRow);
    left->addWidget(Label3);
    left->addStretch(1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(cmdReload);
    listButtons->addWidget(cmdDel);
    auto* right = new QVBoxLayout;
    right->addWidget(lstUsers, 1);
    right->addWidget(lblUsersUnread);
    right->addLayout(listButtons);
    auto* network = new QHBoxLayout(Frame2);
    network->addLayout(left, 2);
    network->addLayout(right, 1);
    Frame2->hide();
    return Frame2;
}

void frmOptions::BuildControls()
{
    // On a screen too small for the settings they scroll rather than being squeezed; the buttons
    // below them stay in sight.
    auto* form = new QVBoxLayout(WindowFit::ScrolledContent(*this));
    form->addLayout(BuildDataPathRow());
    form->addLayout(BuildOptionChecks());
    form->addLayout(BuildDateAndSoundFrames());
    form->addLayout(BuildModeChoice());
    form->addWidget(BuildNetworkFrame(), 1);
    // Height the window has beyond what the settings need lies below them, not between their rows.
    form->addStretch(0);

    cmdAbort = Button(QStringLiteral("&Cancel"), this, "cmdAbort");
    cmdHomePage = Button(QStringLiteral("Zov Home Page"), this, "cmdHomePage");
    cmdSave = Button(QStringLiteral("&Save"), this, "cmdSave");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdAbort);
    bottom->addStretch(1);
    bottom->addWidget(cmdHomePage);
    bottom->addStretch(1);
    bottom->addWidget(cmdSave);
    WindowFit::ButtonsBelow(*this, bottom);

    // The designed client area is 6468 twips across; its height of 5424 twips held room for the
    // network settings, which single-user mode hides, so the height is the layout's.
    setMinimumWidth(Twips::ToPixelsX(*this, 6468));

    connect(cmdDatapath, &QPushButton::clicked, this, &frmOptions::cmdDatapath_Click);
    connect(cmdPickWav, &QPushButton::clicked, this, &frmOptions::cmdPickWav_Click);
    connect(cmdReload, &QPushButton::clicked, this, &frmOptions::cmdReload_Click);
    connect(cmdAddUser, &QPushButton::clicked, this, &frmOptions::cmdAddUser_Click);
    connect(cmdDel, &QPushButton::clicked, this, &frmOptions::cmdDel_Click);
    connect(cmdHomePage, &QPushButton::clicked, this, &frmOptions::cmdHomePage_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOptions::cmdSave_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmOptions::cmdAbort_Click);
    connect(optNetworked, &QRadioButton::toggled, this, &frmOptions::optNetworked_Toggled);
    connect(chkAutostart, &QCheckBox::toggled, this, &frmOptions::chkAutostart_Toggled);
}

void frmOptions::Form_Load()
{
    constexpr const char* proc = "Form_Load";
    cSHAREDSettings& settings = ctx_.settings();
    // Numbers and flags go through the run time's conversions, so the print forms the converter
    // writes (" 1 ", "True") read the same as the values this dialog stores (1, -1).
    Trap(proc, kModule, [&] {
        // Before the start-up knows the events file the shared folder defaults to the program
        // folder, never to whatever the current folder happens to be.
        const QString fallback =
            ctx_.LocalEventsFile.isEmpty() ? ctx_.ProgramFolder : Files().PathOnly(ctx_.LocalEventsFile);
        txtSharedDBPath->setText(
            Files().AddSlashIfMissing(CStr(settings.sGet(Key("SharedDataPath"), Value(fallback)))));
    });
    Trap(proc, kModule, [&] {
        const QString owner = CStr(settings.sGet(Key("Owner"), Value("Not Set")));
        // The length limit stops typing only: a longer stored ID is shown whole, not cut.
        txtOwner->setMaxLength(std::max<int>(kTypedIDLength, int(owner.size())));
        txtOwner->setText(owner);
    });
    Trap(proc, kModule, [&] {
        if (CInt(settings.sGet(Key("DateStyle"), Value(int16_t(1)))) == 1)
            optEuroDate->setChecked(true);
        else
            optUSDate->setChecked(true);
    });
    Trap(proc, kModule, [&] {
        if (CBool(settings.sGet(Key("Networked"), Value(false)))) {
            optNetworked->setChecked(true);
            ReadSharedIni();
        } else {
            optSingle->setChecked(true);
        }
    });
    Trap(proc, kModule, [&] {
        const QString data = CStr(settings.sGet(Key("DataPath"), Value(ctx_.ProgramFolder)));
        txtDatapath->setText(IsBlank(data) ? ctx_.ProgramFolder : data);
    });
    Trap(proc, kModule, [&] {
        txtAlarmWav->setText(
            CStr(settings.sGet(Key("WavFile"), Value(Files().AddSlashIfMissing(ctx_.ResourceFolder) +
                                                     QStringLiteral("alarm.wav")))));
    });
    Trap(proc, kModule, [&] { chkNoSound->setChecked(CBool(settings.sGet(Key("NoSounds")))); });
    Trap(proc, kModule, [&] { chkSilentStart->setChecked(CBool(settings.sGet(Key("SilentStart")))); });
    Trap(proc, kModule, [&] {
        chkNotifications->setChecked(CBool(settings.sGet(Key("DesktopNotifications"), Value(true))));
    });
    Trap(proc, kModule, [&] { chkNoAutoBackups->setChecked(CBool(settings.sGet(Key("NoAutoBackups")))); });
    Trap(proc, kModule, [&] {
        chkDisableAutoUpdate->setChecked(CBool(settings.sGet(Key("DisableAutoUpdateCheck"), Value(true))));
    });
    chkPruneOld->setChecked(false);
    Trap(proc, kModule, [&] {
        const bool firstSetup =
            CStr(settings.sGet(Key("Owner"), Value("Not Set"))) == QLatin1String("Not Set");
        // A program that keeps no entry (tests) shows the switch off and greyed.
        const bool kept = !ctx_.AutostartFolder.isEmpty();
        // A copy that no entry can start shows the switch off, with the reason at hand.
        const QString refusal = loginStart().Refusal();
        chkAutostart->setToolTip(refusal);
        chkAutostart->setChecked(kept && refusal.isEmpty() && loginStart().ShownOn(firstSetup));
        chkAutostart->setEnabled(kept);
    });
}

AutostartEntry frmOptions::loginStart() const
{
    return AutostartEntry(ctx_.AutostartFolder, ctx_.Executable);
}

void frmOptions::chkAutostart_Toggled(bool checked)
{
    if (!checked)
        return;
    if (const QString refusal = loginStart().Refusal(); !refusal.isEmpty()) {
        Prompter::Instance().MsgBox(refusal);
        chkAutostart->setChecked(false);
    }
}

void frmOptions::optNetworked_Toggled(bool checked)
{
    Frame2->setVisible(checked);
    WindowFit::FollowContent(*this);
}

QString frmOptions::UsersFile() const
{
    // An empty shared folder means the program folder, as everywhere else.
    const QString typed = txtSharedDBPath->text();
    return Files().AddSlashIfMissing(IsBlank(typed) ? ctx_.ProgramFolder : typed) +
           QStringLiteral("ZovShared.ini");
}

void frmOptions::ReadSharedIni()
{
    constexpr const char* proc = "ReadSharedIni";
    QString text;
    QStringList users;
    usersRead_ = false;
    Trap(proc, kModule, [&] {
        listFile_ = UsersFile();
        usersRead_ = modZovSubs::ReadUserList(ctx_, listFile_, text) != modZovSubs::UserListRead::NotRead;
    });
    if (usersRead_)
        Trap(proc, kModule, [&] { modZovSubs::FillUserList(ctx_, text, users, true); });
    lstUsers->clear();
    lstUsers->addItems(users);
    showUsersRead();
}

void frmOptions::showUsersRead()
{
    lstUsers->setEnabled(usersRead_);
    cmdDel->setEnabled(usersRead_);
    lblUsersUnread->setText(usersRead_ ? QString() : usersUnreadReason());
    lblUsersUnread->setVisible(!usersRead_);
}

QString frmOptions::usersUnreadReason() const
{
    return QStringLiteral("The user list ") + listFile_ +
           QStringLiteral(" could not be read, so it is not shown and is left as it is. Click Reload to try "
                          "again.");
}

void frmOptions::changeUsers(const modZovSubs::UserListChange& change)
{
    QStringList users;
    QString why;
    std::optional<modZovSubs::UserListChange> dropped;
    auto written = modZovSubs::UserListWrite::Waits;
    Trap("changeUsers", kModule,
         [&] { written = modZovSubs::ChangeUserList(ctx_, change, users, why, dropped); });
    if (dropped)
        Prompter::Instance().MsgBox(
            QStringLiteral("Your change to the user list ") + dropped->listFile + QStringLiteral(" (") +
                modZovSubs::DescribeUserListChange(*dropped) +
                QStringLiteral(") that waited for that list was not made: the list of ") + change.listFile +
                QStringLiteral(" is changed instead. Make it again in the settings while that folder is the "
                               "shared folder."),
            Prompter::Buttons::OK, Prompter::Icon::Exclamation);
    usersRead_ = written == modZovSubs::UserListWrite::Written;
    lstUsers->clear();
    lstUsers->addItems(users);
    showUsersRead();
    if (!usersRead_)
        Prompter::Instance().MsgBox(
            QStringLiteral("The user list ") + change.listFile +
                QStringLiteral(" could not be changed now: ") + why +
                QStringLiteral(
                    ".\r\nYour change is kept and tried again at every refresh while this folder is the "
                    "shared folder."),
            Prompter::Buttons::OK, Prompter::Icon::Exclamation);
}

void frmOptions::cmdReload_Click()
{
    ReadSharedIni();
}

void frmOptions::cmdAddUser_Click()
{
    const QString id = txtOwner->text();
    if (IsBlank(id)) {
        Prompter::Instance().MsgBox(QStringLiteral("You need to enter an ID before you can add it"));
        return;
    }
    if (IsBlank(txtSharedDBPath->text())) {
        Prompter::Instance().MsgBox(
            QStringLiteral("You need to supply the shared data path before you can add users to it."));
        return;
    }
    if (const QString problem = UserIDProblem(id); !problem.isEmpty()) {
        Prompter::Instance().MsgBox(problem);
        return;
    }
    // The list of the folder now typed is read again as it is changed, so IDs shown from another
    // folder never land in this folder's list, and IDs others added meanwhile are kept.
    listFile_ = UsersFile();
    changeUsers({listFile_, {id}, {}});
}

void frmOptions::cmdDel_Click()
{
    const QList<QListWidgetItem*> selected = lstUsers->selectedItems();
    if (selected.isEmpty())
        return;
    if (Prompter::Instance().MsgBox(QStringLiteral("Are you sure you want to remove these users?"),
                                    Prompter::Buttons::YesNo) != Prompter::Result::Yes)
        return;
    QStringList doomed;
    for (const QListWidgetItem* item : selected)
        doomed << item->text();
    // The file shown is read again as it is changed, so IDs other users added since it was shown
    // survive.
    changeUsers({listFile_, {}, doomed});
}

void frmOptions::cmdDatapath_Click()
{
    Trap("cmdDatapath_Click", kModule, [&] {
        cSharedFileSel picker;
        picker.WindowTitle = QStringLiteral("Select the storage path for your data files");
        // The picker opens on the folder shown, not on the process's current folder.
        const QString shown = txtDatapath->text();
        picker.setDefaultPath(AsideLook::FolderThere(shown) ? shown : QString());
        picker.CommonDialog().sethWnd(this);
        picker.GetPath(0);
        if (!picker.Cancelled && !picker.SelectedPath.isEmpty())
            txtDatapath->setText(picker.SelectedPath);
    });
}

void frmOptions::cmdPickWav_Click()
{
    Trap("cmdPickWav_Click", kModule, [&] {
        cSHAREDcDlg dialog;
        dialog.setFilter(QStringLiteral("WAV files (*.wav)|*.wav"));
        dialog.sethWnd(this);
        const QString current = txtAlarmWav->text();
        if (AsideLook::FileThere(current))
            dialog.setInitDir(Files().PathOnly(current));
        dialog.ShowOpen();
        if (!dialog.Filename().isEmpty())
            txtAlarmWav->setText(dialog.Filename());
    });
}

void frmOptions::cmdHomePage_Click()
{
    WWW().WebSiteVisit(this, HomePageAddress());
}

void frmOptions::SaveOwner()
{
    constexpr const char* proc = "cmdSave_Click";
    cSHAREDSettings& settings = ctx_.settings();
    if (optSingle->isChecked()) {
        const QString single = QStringLiteral("Single");
        Trap(proc, kModule, [&] { settings.sSet(Key("Owner"), single); });
        // The own shared file follows the ID before the save exports to it, so the former ID's
        // file in the shared folder is left as it is.
        Trap(proc, kModule, [&] { ctx_.SharedFileName = OwnSharedFileName(single); });
        Trap(proc, kModule, [&] { StoreOf(ctx_.LocalEvents).SetAllToSingleUser(); });
        return;
    }
    const QString newID = txtOwner->text();
    QString previous;
    Trap(proc, kModule, [&] { previous = CStr(settings.sGet(Key("Owner"))); });
    // Each rename saves the local store and so refreshes the former ID's own shared file, which
    // then holds none of the renamed events.
    Trap(proc, kModule, [&] { StoreOf(ctx_.LocalEvents).RenameOwner(previous, newID); });
    Trap(proc, kModule, [&] { StoreOf(ctx_.LocalEvents).RenameOwner(QStringLiteral("Single"), newID); });
    // With the same ID the export below replaces the user's events in one write; wiping them
    // first would leave other users a moment in which they are gone.
    if (previous != newID)
        Trap(proc, kModule, [&] { StoreOf(ctx_.SharedEvents).WipeRecordsByOwner(previous); });
    Trap(proc, kModule, [&] { settings.sSet(Key("Owner"), newID); });
    // The export writes the new ID's events into the new ID's file, not into the former one.
    Trap(proc, kModule, [&] { ctx_.SharedFileName = OwnSharedFileName(newID); });
    Trap(proc, kModule, [&] {
        StoreOf(ctx_.LocalEvents);
        StoreOf(ctx_.SharedEvents);
        modZovSubs::CopyToShared(ctx_);
    });
}

void frmOptions::cmdSave_Click()
{
    constexpr const char* proc = "cmdSave_Click";
    cSHAREDSettings& settings = ctx_.settings();
    Trap(proc, kModule, [&] {
        if (optNetworked->isChecked())
            txtSharedDBPath->setText(Files().AddSlashIfMissing(txtSharedDBPath->text()));
    });
    Trap(proc, kModule, [&] {
        // A sound file that does not answer (a mount away) is as good as missing here.
        if (!chkNoSound->isChecked() && !AsideLook::FileThere(txtAlarmWav->text())) {
            Prompter::Instance().MsgBox(QStringLiteral("Cannot find specified WAV file. Sounds disabled."));
            chkNoSound->setChecked(true);
        }
    });
    if (IsBlank(txtOwner->text())) {
        Prompter::Instance().MsgBox(QStringLiteral("You must specify a user ID"));
        return;
    }
    // In single-user mode the ID box is hidden and its text is not stored.
    if (optNetworked->isChecked()) {
        if (const QString problem = UserIDProblem(txtOwner->text()); !problem.isEmpty()) {
            Prompter::Instance().MsgBox(problem);
            return;
        }
    }
    if (!FoldersAndFilesStorable() || !DataFolderThere() || !DataFolderOwn())
        return;
    // The start-up's save finishes with the shared export, which reads the owner, the shared
    // folder and the own shared file's name: it must end under the settings it began with.
    Trap(proc, kModule, [&] { ctx_.WaitForPendingSave(); });
    Trap(proc, kModule, [&] {
        settings.sSet(Key("DisableAutoUpdateCheck"), chkDisableAutoUpdate->isChecked());
        settings.sSet(Key("SilentStart"), chkSilentStart->isChecked());
        settings.sSet(Key("NoAutoBackups"), chkNoAutoBackups->isChecked());
    });
    if (chkAutostart->isEnabled())
        loginStart().Apply(chkAutostart->isChecked());
    Abort = false;
    Trap(proc, kModule, [&] { settings.sSet(Key("SharedDataPath"), txtSharedDBPath->text()); });
    SaveOwner();
    Trap(proc, kModule, [&] { settings.sSet(Key("DateStyle"), int16_t(optEuroDate->isChecked() ? 1 : 2)); });
    Trap(proc, kModule, [&] { settings.sSet(Key("Networked"), optNetworked->isChecked()); });
    Trap(proc, kModule, [&] {
        // One trailing separator goes, but the root stays the root; an empty box means the
        // program folder.
        QString data = txtDatapath->text();
        if (IsBlank(data))
            data = ctx_.ProgramFolder;
        else if (data.size() > 1 && (data.endsWith(QLatin1Char('/')) || data.endsWith(QLatin1Char('\\'))))
            data.chop(1);
        txtDatapath->setText(data);
    });
    Trap(proc, kModule, [&] {
        settings.sSet(Key("DataPath"), txtDatapath->text());
        settings.sSet(Key("WavFile"), txtAlarmWav->text());
        settings.sSet(Key("NoSounds"), chkNoSound->isChecked());
        settings.sSet(Key("DesktopNotifications"), chkNotifications->isChecked());
    });
    Trap(proc, kModule, [&] { settings.SaveSettings(ctx_.SettingsFilePath); });
    Trap(proc, kModule, [&] { done(QDialog::Accepted); });
    QCoreApplication::processEvents();
}

bool frmOptions::FoldersAndFilesStorable()
{
    // The settings file is Windows-1252: another character would come back as "?".
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"Data path", txtDatapath},
        {"WAV file for alarms", txtAlarmWav},
        {"Path to shared data folder", txtSharedDBPath},
    };
    for (const auto& [field, box] : fields)
        if (const QString problem = Cp1252::UnstorableMessage(QString::fromLatin1(field), box->text());
            !problem.isEmpty()) {
            Prompter::Instance().MsgBox(problem);
            box->setFocus();
            return false;
        }
    return true;
}

bool frmOptions::DataFolderThere()
{
    // Every event lives in the data folder: one that is not there would empty the list silently.
    const QString typed = txtDatapath->text();
    const QString folder = IsBlank(typed) ? ctx_.ProgramFolder : typed;
    if (Files().FolderExists(folder))
        return true;
    txtDatapath->setFocus();
    if (Prompter::Instance().MsgBox(QStringLiteral("The data folder ") + folder +
                                        QStringLiteral(" does not exist. Would you like to create it?"),
                                    Prompter::Buttons::YesNo) != Prompter::Result::Yes)
        return false;
    // Made as the program makes the user's folder: for its owner alone.
    if (OwnFolder::Make(folder) != OwnFolder::Verdict::Missing && Files().FolderExists(folder))
        return true;
    Prompter::Instance().MsgBox(QStringLiteral("The data folder ") + folder +
                                QStringLiteral(" could not be created. Please choose another."));
    return false;
}

bool frmOptions::DataFolderOwn()
{
    // Its events may run a file, so no one else may put events there.
    const QString typed = txtDatapath->text();
    const QString folder = IsBlank(typed) ? ctx_.ProgramFolder : typed;
    const QString why = OwnFolder::Problem(folder);
    if (why.isEmpty())
        return true;
    txtDatapath->setFocus();
    Prompter::Instance().MsgBox(QStringLiteral("The data folder ") + folder + QLatin1Char(' ') + why +
                                QStringLiteral(": Zov2 keeps events only in a folder of your own that no one "
                                               "else can write to. Please choose another."));
    return false;
}

void frmOptions::cmdAbort_Click()
{
    Abort = true;
    Trap("cmdAbort_Click", kModule, [&] { done(QDialog::Rejected); });
    QCoreApplication::processEvents();
}

void frmOptions::reject()
{
    if (!closing_)
        Abort = true;
    QDialog::reject();
}

void frmOptions::closeEvent(QCloseEvent* event)
{
    // Only a close from the window system is the user's close box or window menu.
    if (event->spontaneous())
        Abort = true;
    const QScopedValueRollback guard(closing_, true);
    QDialog::closeEvent(event);
}
