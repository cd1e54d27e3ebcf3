/*
 * Exercises the options dialog end to end: every test builds frmOptions on the shared context,
 * drives its widgets as a user would, then checks the settings file, the shared user list, the
 * event files, the log trail and the messages the recording prompter captured. The fixture
 * installs a recording prompter, scripted file and folder dialogs and a recording shell, so no
 * real message box, picker or browser opens, and it adds helpers that read back what the dialog
 * wrote. Many tests run a table of rows through the same steps and reset the settings file, the
 * in-memory settings or the shared folder between rows so one row's result cannot leak into the
 * next. The groups follow the dialog: what it shows, Save and its checks, leaving without Save,
 * the shared user list, then the pickers and the home page.
 */
#include "../events/EventsTestBase.h"
#include "BlockingMount.h"
#include "events/PendingSave.h"
#include "events/ShareWorker.h"
#include "events/SharedFolderState.h"
#include "events/SharedUserList.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "foundation/UpdateSite.h"
#include "platform/RecordingPrompter.h"
#include "platform/RecordingShell.h"
#include "platform/ScriptedDialogService.h"
#include "shell/frmOptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Fixture over EventsTestBase, whose folder, ctx, settings, log and event() the tests use
// directly; the members below fake the user-facing services and read results back.
class OptionsTest : public EventsTestBase
{
protected:
    // Records every prompt with its buttons and hands back answers queued with QueueAnswer, in
    // order.
    ScopedPrompter prompter;
    // Serves queued folder and file choices to the pickers and records each request; with nothing
    // queued a picker acts as cancelled.
    ScopedDialogs dialogs;
    // Records each request to open a target instead of opening it.
    ScopedShell shell;

    // The temporary folder plays the program folder, so the dialog's default paths start with this
    // value.
    QString pf() const { return folder.path(); }
    void loadSettings(const QByteArray& bytes)
    {
        folder.write("Zov.ini", bytes);
        // Reload so the dialog built next reads the new bytes as a start-up would; without it the
        // dialog would still see the previous row's values.
        settings.LoadSettings(ctx.SettingsFilePath);
    }
    // The shared folder "net", with Ann in its list, as a good load read it; then the share goes
    // away to "net.away" and leaves its mount point empty.
    void shareLoadedThenUnmounted()
    {
        // The user list holds Ann, so the recorded look below includes a user list.
        mkdir("net");
        folder.write("net/ZovShared.ini", "Ann\r\n");
        loadSettings("NETWORKED,True\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("net")) + "\r\n");
        // Records the folder's current look as the last good load, the state later refresh and Add
        // decisions compare against.
        ctx.SharedState.Loaded(folder.file("net"),
                               SharedFolderState::LookAt(folder.file("net"), ctx.Owner()));
        // The real folder moves away and an empty one takes its name, so the path still exists but
        // no longer looks like the share.
        ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
        mkdir("net");
    }
    // Tests delete the settings file before a Save they expect to refuse, so false here means Save
    // wrote nothing.
    bool settingsWritten() const { return QFile::exists(ctx.SettingsFilePath); }
    // Reads the in-memory settings, which Save updates along with the file.
    QString setting(const char* key) const { return CStr(settings.sGet(QString::fromLatin1(key))); }
    // Collects the prompt texts and clears the record, so each check sees only the prompts raised
    // since the previous call.
    QStringList prompts()
    {
        QStringList texts;
        for (const auto& m : prompter->Messages())
            texts << m.prompt;
        prompter->Clear();
        return texts;
    }
    // The IDs in the dialog's list, top to bottom.
    static QStringList listed(const frmOptions& f)
    {
        QStringList ids;
        for (int i = 0; i < f.lstUsers->count(); ++i)
            ids << f.lstUsers->item(i)->text();
        return ids;
    }
    // The trail entries written so far, without line number and time.
    QStringList trail()
    {
        // Flushes the pending log entries first; until then the log file does not hold them.
        log.WriteActionsToLog();
        QStringList out;
        // The log lines end in CRLF; empty pieces are skipped so a final line break adds no blank
        // entry.
        for (const QString& line :
             QString::fromLatin1(folder.read("log.txt")).split("\r\n", Qt::SkipEmptyParts))
            out << line.section(", ", 1);
        return out;
    }
    void mkdir(const QString& name) const { QDir(folder.path()).mkpath(name); }
    // The descriptions in an event file, in file order.
    QStringList descsIn(const QString& name)
    {
        // A fresh reader loads the file from disk, so the result reflects what was saved, not what
        // a store holds in memory.
        clsDbXml reader(ctx);
        reader.LoadDB(folder.file(name));
        QStringList descs;
        for (const auto& e : reader.AllEvents)
            descs << e->Desc();
        return descs;
    }
};

// ---- what the dialog shows

TEST_F(OptionsTest, EveryControlCarriesItsCaptionAndTip)
{
    // The dialog's captions and tool tips, matched widget by widget through their object names.
    frmOptions f(ctx);
    EXPECT_EQ(f.windowTitle(), "Reminder Options");
    struct Row
    {
        const char* name;
        QString caption;
        QString tip;
    };
    // An empty caption marks a widget without one (the text boxes) or a label that shows none.
    const std::vector<Row> rows = {
        {"Label4", "Data path:", ""},
        {"txtDatapath", "", "This is the folder where the program will store your data."},
        {"cmdDatapath", ". . .", ""},
        {"chkSilentStart", "Silent startup (Show reminders, but not event list)",
         "If you set this option you have to right-click the Zov icon in the system tray to bring up the "
         "main "
         "screen."},
        {"chkDisableAutoUpdate", "Disable automatic check for new versions of Zov", ""},
        {"chkNoAutoBackups", "No Autobackups", ""},
        {"chkPruneOld", "Prune old backups",
         "Normally, autobackups are kept forever. If ticked, Zov will delete backups over two weeks old"},
        {"Frame3", "WAV file for alarms", ""},
        {"chkNoSound", "No Sounds", ""},
        {"cmdPickWav", ". . .", ""},
        {"optSingle", "Single User", ""},
        {"optNetworked", "Networked", "You can share events on a LAN"},
        {"Frame1", "Date Format", ""},
        {"optUSDate", "MM/DD/YYYY", ""},
        {"optEuroDate", "DD/MM/YYYY", ""},
        {"cmdHomePage", "Zov Home Page", ""},
        {"Frame2", "Network Settings (Specify path first, click Reload, then add your ID)", ""},
        {"Label1", "Path to shared data folder (all users must have write access)", ""},
        {"txtSharedDBPath", "",
         "If you are running a networked version, you must specify the shared data path. "},
        {"Label2", "ID:", ""},
        {"txtOwner", "", "A short name to identify the user on the network (e.g. Dad, Fred, etc)"},
        {"Label3", "The ID MUST be unique to each copy of Zov using the shared folder (above)", ""},
        {"Label5", "Click ADD once your ID is set.", ""},
        {"cmdAddUser", "Add", ""},
        {"cmdDel", "Delete", ""},
        {"cmdReload", "Reload", "If you change the shared folder, you'll need to reload the user list."},
        {"cmdSave", "&Save", ""},
        {"cmdAbort", "&Cancel", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ASSERT stops this row when a name is not found, and SCOPED_TRACE names the row in the
        // failure.
        auto* w = f.findChild<QWidget*>(row.name);
        ASSERT_NE(w, nullptr);
        QString caption;
        // Buttons and labels carry text, group boxes a title; any other widget keeps the empty
        // caption.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            caption = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            caption = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            caption = g->title();
        EXPECT_EQ(caption, row.caption);
        EXPECT_EQ(w->toolTip(), row.tip);
    }
    // The limit applies to typing only; a longer stored ID is still shown whole (see
    // LoadShowsTheStoredFoldersIDAndUserList).
    EXPECT_EQ(f.txtOwner->maxLength(), 12);
    EXPECT_EQ(f.lstUsers->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The dialog starts as aborted, so closing it without a successful Save leaves Abort set.
    EXPECT_TRUE(f.Abort);
}

TEST_F(OptionsTest, FirstTimeSetupOffersTheDefaultsAndSavesSingleUser)
{
    // No settings file and no stores yet, as at the very first start.
    frmOptions f(ctx);
    // No settings file and no stores: every control shows the dialog's built-in defaults.
    EXPECT_EQ(f.txtOwner->text(), "Not Set");
    // The shared path default ends in a separator, the data path default does not.
    EXPECT_EQ(f.txtSharedDBPath->text(), pf() + "/") << "the program folder, never the current one";
    EXPECT_EQ(f.txtDatapath->text(), pf());
    EXPECT_EQ(f.txtAlarmWav->text(), pf() + "/alarm.wav");
    EXPECT_TRUE(f.optEuroDate->isChecked());
    EXPECT_TRUE(f.optSingle->isChecked());
    EXPECT_TRUE(f.Frame2->isHidden());
    EXPECT_TRUE(f.chkDisableAutoUpdate->isChecked());
    EXPECT_TRUE(f.chkNotifications->isChecked());
    for (QCheckBox* box : {f.chkNoSound, f.chkSilentStart, f.chkNoAutoBackups, f.chkPruneOld})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();

    // The default sound file does not exist in the program folder, so Save warns once and ticks No
    // Sounds before writing.
    f.cmdSave->click();
    EXPECT_EQ(prompts(), QStringList{"Cannot find specified WAV file. Sounds disabled."});
    EXPECT_FALSE(f.Abort);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Keys are written in this fixed order; booleans go out as -1 for true and 0 for false, padded
    // by spaces, while DATESTYLE 1 is the day-first format and OWNER is Single in single-user
    // mode.
    const QByteArray expected = "DISABLEAUTOUPDATECHECK,-1 \r\n"
                                "SILENTSTART, 0 \r\n"
                                "NOAUTOBACKUPS, 0 \r\n"
                                "SHAREDDATAPATH," +
                                QFile::encodeName(pf()) +
                                "/\r\n"
                                "OWNER,Single\r\n"
                                "DATESTYLE, 1 \r\n"
                                "NETWORKED, 0 \r\n"
                                "DATAPATH," +
                                QFile::encodeName(pf()) +
                                "\r\n"
                                "WAVFILE," +
                                QFile::encodeName(pf()) +
                                "/alarm.wav\r\n"
                                "NOSOUNDS,-1 \r\n"
                                "DESKTOPNOTIFICATIONS,-1 \r\n";
    EXPECT_EQ(folder.read("Zov.ini"), expected);
    // The owner maintenance has no stores to work on yet; it leaves its trail entry and nothing else.
    EXPECT_EQ(trail(), QStringList{"Object variable or With block variable not set (91) in cmdSave_Click of "
                                   "module frmOptions"});
    // No shared file for the Single owner is started by the failed owner step.
    EXPECT_FALSE(QFile::exists(folder.file("Shared_Single.xml")));
}

// The login switch shows whether the entry exists (on at the first setup) and Save writes or
// removes it; a program that keeps no entry leaves the switch off and writes nothing.
TEST_F(OptionsTest, ASoundFileOnAShareThatHangsCountsAsMissingOnSave)
{
    QDir().mkpath(pf() + "/server");
    QDir().mkpath(pf() + "/mount");
    // Exposes the server folder at the mount point through a filesystem that can be made to hang;
    // the test is skipped when its tools are missing.
    BlockingMount mount(ZOV_BLOCKFS, pf() + "/server", pf() + "/mount");
    if (!mount.Missing().isEmpty())
        GTEST_SKIP() << mount.Missing().toStdString();
    QFile sound(pf() + "/server/bell.wav");
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.close();
    frmOptions f(ctx);
    f.txtAlarmWav->setText(pf() + "/mount/bell.wav");
    // From here any access to the mount hangs, so Save has to give up on the sound file rather
    // than wait on it.
    mount.Block();

    f.cmdSave->click();

    EXPECT_EQ(prompts(), QStringList{"Cannot find specified WAV file. Sounds disabled."});
    // The hung file is treated like a missing one: the same warning, No Sounds ticked, and the
    // dialog still accepted.
    EXPECT_TRUE(f.chkNoSound->isChecked());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // Lets the mount answer again so teardown can remove the folders.
    mount.Unblock();
}

TEST_F(OptionsTest, TheLoginSwitchShowsTheEntryAndSaveWritesOrRemovesIt)
{
    // The entry path combines the context's autostart folder with a fixed desktop file name.
    const QString entry = folder.file("autostart/example.kestrelon.Brevant.desktop");
    {
        frmOptions f(ctx);
        // The context has no autostart folder yet, so the switch is disabled and Save creates no
        // folder.
        EXPECT_FALSE(f.chkAutostart->isEnabled());
        EXPECT_FALSE(f.chkAutostart->isChecked());
        f.cmdSave->click();
        EXPECT_FALSE(QDir(folder.file("autostart")).exists());
    }
    // A first setup again, now with a folder for the entry.
    QFile::remove(folder.file("Zov.ini"));
    settings.DeleteAllSettings();
    ctx.AutostartFolder = folder.file("autostart");
    // The program path holds a space, so the written Exec line must quote it before the argument.
    ctx.Executable = "/opt/my copy/bin/Zov2";
    {
        frmOptions f(ctx);
        EXPECT_EQ(f.chkAutostart->text(), "Start Brevant when I log in");
        EXPECT_TRUE(f.chkAutostart->isChecked()) << "the first setup offers it";
        f.cmdSave->click();
        EXPECT_TRUE(QFile(entry).open(QIODevice::ReadOnly));
        EXPECT_TRUE(folder.read("autostart/example.kestrelon.Brevant.desktop")
                        .contains("\nExec=\"/opt/my copy/bin/Zov2\" --autostart\n"));
    }
    // The first pass finds the entry present and turns it off, the second finds it absent and
    // turns it on; each dialog must show the entry's state on opening.
    for (const bool on : {false, true}) {
        frmOptions f(ctx);
        EXPECT_EQ(f.chkAutostart->isChecked(), !on) << "shows the entry as it is";
        f.chkAutostart->setChecked(on);
        f.cmdSave->click();
        EXPECT_EQ(QFile::exists(entry), on);
    }
}

// A copy whose path no login entry can carry never gets one: the switch stays off and says why.
TEST_F(OptionsTest, TheLoginSwitchStaysOffForAPathNoEntryCanCarry)
{
    ctx.AutostartFolder = folder.file("autostart");
    // A line break in the path could add lines to the entry, so no entry is offered for it.
    ctx.Executable = "/tmp/x\nExec=/tmp/evil/Zov2";
    frmOptions f(ctx);
    EXPECT_FALSE(f.chkAutostart->isChecked()) << "not offered even at the first setup";
    // The tool tip shows the line break as a question mark, so the reason fits on one line.
    const QString why =
        "Brevant cannot start at login from /tmp/x?Exec=/tmp/evil/Zov2: its name holds a line "
        "break. Move the program to a folder whose name does not, then turn this on again.";
    EXPECT_EQ(f.chkAutostart->toolTip(), why);
    // Ticking the switch raises the reason as a prompt and the switch goes back off.
    f.chkAutostart->setChecked(true);
    EXPECT_EQ(prompts(), QStringList{why});
    EXPECT_FALSE(f.chkAutostart->isChecked());
    f.cmdSave->click();
    EXPECT_FALSE(QFile::exists(folder.file("autostart/example.kestrelon.Brevant.desktop")));
}

TEST_F(OptionsTest, SettingsWrittenByTheConverterReadAsValues)
{
    // One settings file per row and the control states it must produce on load.
    struct Row
    {
        const char* what;
        QByteArray file;
        bool euro, networked, noSound, silent, noBackups, disableUpdate;
    };
    // Each row spells the values differently: word forms, stored numbers with padding, bare texts,
    // absent keys and unreadable values; for example NOSOUNDS,1 reads as true and NETWORKED,false
    // as false.
    const std::vector<Row> rows = {
        {"print forms",
         "DATESTYLE, 1 \r\nNETWORKED,True\r\nNOSOUNDS,True\r\nSILENTSTART,False\r\n"
         "NOAUTOBACKUPS,True\r\nDISABLEAUTOUPDATECHECK,False\r\n",
         true, true, true, false, true, false},
        {"stored numbers",
         "DATESTYLE, 2 \r\nNETWORKED,-1 \r\nNOSOUNDS, 0 \r\nSILENTSTART,-1 \r\n"
         "DISABLEAUTOUPDATECHECK, 0 \r\n",
         false, true, false, true, false, false},
        {"bare texts", "DATESTYLE,2\r\nNETWORKED,false\r\nNOSOUNDS,1\r\n", false, false, true, false, false,
         true},
        {"absent keys", "", true, false, false, false, false, true},
        {"unreadable values keep the dialog's own", "DATESTYLE,abc\r\nNETWORKED,maybe\r\n", true, false,
         false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        loadSettings(row.file);
        frmOptions f(ctx);
        // DATESTYLE 1 selects the day-first option and 2 the month-first; the two options always
        // show opposite states.
        EXPECT_EQ(f.optEuroDate->isChecked(), row.euro);
        EXPECT_EQ(f.optUSDate->isChecked(), !row.euro);
        EXPECT_EQ(f.optNetworked->isChecked(), row.networked);
        // The network frame is shown exactly when Networked is on.
        EXPECT_EQ(f.Frame2->isHidden(), !row.networked);
        EXPECT_EQ(f.chkNoSound->isChecked(), row.noSound);
        EXPECT_EQ(f.chkSilentStart->isChecked(), row.silent);
        EXPECT_EQ(f.chkNoAutoBackups->isChecked(), row.noBackups);
        // With the key absent or unreadable, automatic update checks stay disabled, the dialog's
        // own default.
        EXPECT_EQ(f.chkDisableAutoUpdate->isChecked(), row.disableUpdate);
    }
    // An unreadable value is logged as a type mismatch during load instead of stopping the dialog.
    EXPECT_TRUE(trail().contains("Type mismatch (13) in Form_Load of module frmOptions"));
}

TEST_F(OptionsTest, LoadShowsTheStoredFoldersIDAndUserList)
{
    mkdir("net");
    // A list edited elsewhere, with LF line ends, blank lines and a line that is no usable ID.
    folder.write("net/ZovShared.ini", "Ann\n\n  \nA Very Long User Name\n../x\nBob");
    loadSettings("NETWORKED,True\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("net")) +
                 "\r\nOWNER,A Very Long User Name\r\nDATAPATH,\r\nWAVFILE,/sounds/bell.wav\r\n");
    frmOptions f(ctx);
    // The stored shared path is shown with a trailing separator added.
    EXPECT_EQ(f.txtSharedDBPath->text(), folder.file("net") + "/");
    EXPECT_EQ(f.txtOwner->text(), "A Very Long User Name") << "the typing limit does not cut a stored ID";
    EXPECT_EQ(f.txtDatapath->text(), pf()) << "an empty data folder is the program folder";
    EXPECT_EQ(f.txtAlarmWav->text(), "/sounds/bell.wav");
    // Blank lines and the "../x" line are dropped; the long ID is kept because it is a valid ID,
    // only too long to type.
    EXPECT_EQ(listed(f), QStringList({"Ann", "A Very Long User Name", "Bob"}));
}

TEST_F(OptionsTest, ChoosingTheModeShowsOrHidesTheNetworkSettings)
{
    frmOptions f(ctx);
    f.txtOwner->setText("Bob");
    // A click on an option toggles the frame at once, before any Save.
    f.optNetworked->click();
    EXPECT_FALSE(f.Frame2->isHidden());
    f.optSingle->click();
    EXPECT_TRUE(f.Frame2->isHidden());
    // Hiding the frame does not clear the ID typed in it.
    EXPECT_EQ(f.txtOwner->text(), "Bob");
    f.optNetworked->setChecked(true);
    EXPECT_FALSE(f.Frame2->isHidden()) << "setting the option from code acts as a click";
    // Switching modes writes nothing; only Save does.
    EXPECT_FALSE(settingsWritten());
}

// ---- Save

TEST_F(OptionsTest, SaveStoresEveryKeyAndNothingForPruning)
{
    // The sound file exists here, so Save raises no warning and keeps sounds on.
    folder.write("ding.wav", "RIFF");
    mkdir("net");
    mkdir("data");
    frmOptions f(ctx);
    // Typed with a trailing separator, which Save removes from the data path.
    f.txtDatapath->setText(folder.file("data") + "/");
    f.txtAlarmWav->setText(folder.file("ding.wav"));
    f.optUSDate->click();
    f.optNetworked->click();
    // Typed without one; Save adds it to the shared path (checked below).
    f.txtSharedDBPath->setText(folder.file("net"));
    // Surrounding blanks are kept in the stored ID, not trimmed.
    f.txtOwner->setText(" Bob ");
    f.chkDisableAutoUpdate->setChecked(false);
    f.chkSilentStart->setChecked(true);
    f.chkNoAutoBackups->setChecked(true);
    // Prune old backups has no key in the expected file, so the next dialog shows it unticked.
    f.chkPruneOld->setChecked(true);
    EXPECT_TRUE(f.chkNotifications->isChecked()) << "on unless the user turned it off";
    f.chkNotifications->setChecked(false);
    f.cmdSave->click();

    EXPECT_EQ(prompts(), QStringList());
    EXPECT_FALSE(f.Abort);
    const QByteArray net = QFile::encodeName(folder.file("net"));
    // DATESTYLE 2 is the month-first format; NETWORKED, SILENTSTART and NOAUTOBACKUPS are true
    // here and go out as -1.
    const QByteArray expected = "DISABLEAUTOUPDATECHECK, 0 \r\n"
                                "SILENTSTART,-1 \r\n"
                                "NOAUTOBACKUPS,-1 \r\n"
                                "SHAREDDATAPATH," +
                                net +
                                "/\r\n"
                                "OWNER, Bob \r\n"
                                "DATESTYLE, 2 \r\n"
                                "NETWORKED,-1 \r\n"
                                "DATAPATH," +
                                QFile::encodeName(folder.file("data")) +
                                "\r\n"
                                "WAVFILE," +
                                QFile::encodeName(folder.file("ding.wav")) +
                                "\r\n"
                                "NOSOUNDS, 0 \r\n"
                                "DESKTOPNOTIFICATIONS, 0 \r\n";
    EXPECT_EQ(folder.read("Zov.ini"), expected);
    EXPECT_EQ(f.txtSharedDBPath->text(), folder.file("net") + "/");

    // The dialog shows next time what it stored, pruning unticked.
    frmOptions again(ctx);
    EXPECT_TRUE(again.optUSDate->isChecked());
    EXPECT_TRUE(again.optNetworked->isChecked());
    EXPECT_EQ(again.txtOwner->text(), " Bob ");
    EXPECT_FALSE(again.chkPruneOld->isChecked());
    EXPECT_FALSE(again.chkNotifications->isChecked());
}

TEST_F(OptionsTest, DataFolderLosesOneTrailingSeparatorButTheRootStays)
{
    mkdir("zov");
    // Pairs of the typed data folder and the value Save must store and show; blank input falls
    // back to the program folder.
    const std::vector<std::pair<QString, QString>> rows = {
        {folder.file("zov") + "/", folder.file("zov")},
        {folder.file("zov"), folder.file("zov")},
        {"/", "/"},
        {"", pf()},
        {"   ", pf()},
    };
    for (const auto& [typed, stored] : rows) {
        // The root is the user's own folder only for root.
        if (typed == "/" && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(typed.toStdString());
        frmOptions f(ctx);
        // No Sounds stops the missing default sound file from adding a prompt to these rows.
        f.chkNoSound->setChecked(true);
        f.txtDatapath->setText(typed);
        f.cmdSave->click();
        EXPECT_EQ(setting("DataPath"), stored);
        // The box is rewritten with the stored value, so the user sees what was kept.
        EXPECT_EQ(f.txtDatapath->text(), stored);
    }
}

TEST_F(OptionsTest, AMissingDataFolderIsCreatedOnRequestOrRefused)
{
    const QString missing = folder.file("new/zov");
    {
        frmOptions f(ctx);
        f.chkNoSound->setChecked(true);
        f.txtDatapath->setText(missing);
        // The user declines creating the folder: Save stops, nothing is written and the folder is
        // not made.
        prompter->QueueAnswer(Prompter::Result::No);
        f.cmdSave->click();
        ASSERT_EQ(prompter->Messages().size(), 1u);
        EXPECT_EQ(prompter->Messages()[0].buttons, Prompter::Buttons::YesNo);
        EXPECT_EQ(prompts(), QStringList{"The data folder " + missing +
                                         " does not exist. Would you like to create it?"});
        EXPECT_TRUE(f.Abort);
        EXPECT_FALSE(settingsWritten());
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
    prompter->Clear();
    {
        frmOptions f(ctx);
        f.chkNoSound->setChecked(true);
        f.txtDatapath->setText(missing);
        // This time the user agrees, so the folder is made and the path stored.
        prompter->QueueAnswer(Prompter::Result::Yes);
        f.cmdSave->click();
        EXPECT_FALSE(f.Abort);
        EXPECT_TRUE(QFileInfo(missing).isDir());
        // No group or other permission bits on the new folder.
        EXPECT_EQ(QFile::permissions(missing) & 0077, 0) << "made for its owner alone";
        EXPECT_EQ(setting("DataPath"), missing);
    }
    prompter->Clear();
    {
        // A folder that cannot be made (a file stands in its way) is refused with a message.
        folder.write("plain", "x");
        const QString blocked = folder.file("plain/zov");
        frmOptions f(ctx);
        f.chkNoSound->setChecked(true);
        f.txtDatapath->setText(blocked);
        prompter->QueueAnswer(Prompter::Result::Yes);
        f.cmdSave->click();
        EXPECT_EQ(
            prompts(),
            (QStringList{"The data folder " + blocked + " does not exist. Would you like to create it?",
                         "The data folder " + blocked + " could not be created. Please choose another."}));
        // The refused Save changes no setting, so DataPath still holds the folder stored by the
        // previous block.
        EXPECT_EQ(setting("DataPath"), missing);
    }
}

// Events that may run a file are kept only where no one else can put events.
TEST_F(OptionsTest, ADataFolderThatIsNotTheUsersOwnIsRefusedWithItsReason)
{
    mkdir("open");
    ::chmod(QFile::encodeName(folder.file("open")).constData(), 0777);
    mkdir("own");
    // A symbolic link to a folder the user owns is still refused, because it is a link.
    QFile::link(folder.file("own"), folder.file("link"));
    const std::pair<const char*, const char*> rows[] = {
        {"open", " can be written by other users"},
        {"link", " is a link"},
    };
    for (const auto& [name, reason] : rows) {
        SCOPED_TRACE(name);
        frmOptions f(ctx);
        f.chkNoSound->setChecked(true);
        f.txtDatapath->setText(folder.file(name));
        f.cmdSave->click();
        EXPECT_EQ(prompts(), QStringList{"The data folder " + folder.file(name) + reason +
                                         ": Zov2 keeps events only in a folder of your own that no one "
                                         "else can write to. Please choose another."});
        EXPECT_TRUE(f.Abort);
        EXPECT_FALSE(settingsWritten());
    }
}

TEST_F(OptionsTest, FoldersAndFilesMustBeStorableInTheSettingsFile)
{
    // Member pointers let the same check run on each of the three path boxes.
    const struct
    {
        QLineEdit* frmOptions::*box;
        const char* field;
    } fields[] = {
        {&frmOptions::txtDatapath, "Data path"},
        {&frmOptions::txtAlarmWav, "WAV file for alarms"},
        {&frmOptions::txtSharedDBPath, "Path to shared data folder"},
    };
    for (const auto& c : fields) {
        SCOPED_TRACE(c.field);
        prompter->Clear();
        frmOptions f(ctx);
        f.chkNoSound->setChecked(true);
        QLineEdit* box = f.*c.box;
        // The folder name uses characters outside the Western European set the settings file is
        // written in.
        box->setText(folder.file(QString::fromUtf8("日本/zov")));
        f.cmdSave->click();
        // The message names the field and quotes only the characters that cannot be stored.
        EXPECT_EQ(prompts(),
                  QStringList{QString::fromLatin1(c.field) +
                              QString::fromUtf8(" contains characters that cannot be stored: \"日本\". "
                                                "Only the Western European character set (Windows-1252) "
                                                "can be kept in the program's files; please remove or "
                                                "replace them.")});
        EXPECT_TRUE(f.Abort);
        // Focus moves to the offending box so the user can correct it right away.
        EXPECT_EQ(f.focusWidget(), box);
        EXPECT_FALSE(settingsWritten());
    }
}

TEST_F(OptionsTest, SaveRefusesAnEmptyOrUnusableID)
{
    // Appended to the messages about characters that would not be valid in a file name.
    const QString why = " The ID becomes part of a file name in the shared folder.";
    struct Row
    {
        bool networked;
        QString id;
        QString message; // empty: the dialog saves
    };
    // Each row gives the mode, the typed ID and the refusal expected; an empty message means Save
    // succeeds.
    const std::vector<Row> rows = {
        {false, "   ", "You must specify a user ID"},
        {true, "", "You must specify a user ID"},
        {true, "a/b",
         "The ID cannot contain any of the characters / \\ : * ? \" < > | or a control character." + why},
        {true, "x:y",
         "The ID cannot contain any of the characters / \\ : * ? \" < > | or a control character." + why},
        {true, QString("tab\there"),
         "The ID cannot contain any of the characters / \\ : * ? \" < > | or a control character." + why},
        {true, " .. ", "The ID cannot be \".\" or \"..\"." + why},
        {true, QString::fromUtf8("\u0141ukasz"),
         "The ID can only use letters and signs of the Western European character set (Windows-1252), in "
         "which the shared files are written."},
        {true, "single", "\"Single\" marks the events of single-user mode and cannot be used as an ID."},
        // Hidden in single-user mode, the ID is not stored, so it is not judged.
        {false, "a/b", ""},
        // "Not Set" is kept, so the first-time setup asks again.
        {true, "Not Set", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        // A fresh start for each row, so settingsWritten and SettingsCount reflect only this row's
        // Save.
        QFile::remove(ctx.SettingsFilePath);
        settings.DeleteAllSettings();
        frmOptions f(ctx);
        (row.networked ? f.optNetworked : f.optSingle)->click();
        // Without a trailing separator, so the result shows whether Save got as far as normalizing
        // the shared path.
        f.txtSharedDBPath->setText(pf());
        f.txtOwner->setText(row.id);
        f.cmdSave->click();
        // The missing default sound file always raises its warning first, proving the steps before
        // the ID check ran.
        QStringList expected{"Cannot find specified WAV file. Sounds disabled."};
        if (!row.message.isEmpty())
            expected << row.message;
        EXPECT_EQ(prompts(), expected);
        // The earlier steps show in the dialog either way.
        EXPECT_TRUE(f.chkNoSound->isChecked());
        // Networked mode adds the separator to the shared path; single-user mode leaves the text
        // as typed.
        EXPECT_EQ(f.txtSharedDBPath->text(), row.networked ? pf() + "/" : pf());
        if (row.message.isEmpty()) {
            EXPECT_FALSE(f.Abort);
            // In single-user mode the stored owner is Single whatever was typed.
            EXPECT_EQ(setting("Owner"), row.networked ? row.id : "Single");
        } else {
            EXPECT_TRUE(f.Abort);
            EXPECT_FALSE(settingsWritten());
            // A refusal comes before any setting is changed in memory, not only before the file is
            // written.
            EXPECT_EQ(settings.SettingsCount(), 0);
            // Neither accepted nor rejected: the dialog has not been closed.
            EXPECT_EQ(f.result(), 0) << "the dialog stays open";
        }
    }
}

// The owner maintenance of Save over a local store and a shared folder where Ann's file lives.
TEST_F(OptionsTest, SaveMovesTheEventsToTheNewOwnerAndItsOwnSharedFile)
{
    // Each row gives the owner and mode at the start, the mode and ID chosen in the dialog, and
    // the expected owners and shared files afterwards.
    struct Row
    {
        const char* what;
        QString startOwner;
        bool startNetworked;
        bool networked;
        QString id;
        std::map<QString, QString> owners;    // local event -> owner afterwards
        std::map<QString, QStringList> files; // file in "net" -> events in it afterwards
        QStringList untouched;                // files in "net" that stay byte-identical
    };
    const QStringList both = {"mine", "single's"};
    // In every networked row only "mine" and "single's" reach the user's shared file, while
    // "ann's" keeps Ann as owner until the switch to single user takes it over.
    const std::vector<Row> rows = {
        {"single user to networked with a new ID",
         "Single",
         false,
         true,
         "Bob",
         {{"mine", "Bob"}, {"single's", "Bob"}, {"private", "Bob"}, {"ann's", "Ann"}},
         {{"Shared_Bob.xml", both}},
         {"Shared_Ann.xml", "ZovShared.ini"}},
        {"networked to a new ID",
         "Bob",
         true,
         true,
         "Robert",
         {{"mine", "Robert"}, {"single's", "Robert"}, {"private", "Robert"}, {"ann's", "Ann"}},
         {{"Shared_Robert.xml", both}, {"Shared_Bob.xml", {}}},
         {"Shared_Ann.xml", "ZovShared.ini"}},
        {"networked to the same ID in another case",
         "Bob",
         true,
         true,
         "BOB",
         {{"mine", "BOB"}, {"single's", "BOB"}, {"private", "BOB"}, {"ann's", "Ann"}},
         {{"Shared_BOB.xml", both}, {"Shared_Bob.xml", {}}},
         {"Shared_Ann.xml"}},
        {"an unchanged ID",
         "Bob",
         true,
         true,
         "Bob",
         {{"mine", "Bob"}, {"single's", "Bob"}, {"private", "Bob"}, {"ann's", "Ann"}},
         {{"Shared_Bob.xml", both}},
         {"Shared_Ann.xml", "ZovShared.ini"}},
        {"networked to single user",
         "Bob",
         true,
         false,
         "Bob",
         {{"mine", "Single"}, {"single's", "Single"}, {"private", "Single"}, {"ann's", "Single"}},
         {{"Shared_Single.xml", both}},
         {"Shared_Bob.xml", "Shared_Ann.xml", "ZovShared.ini"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Rebuilds the share and settings for each row, then creates the stores from those
        // settings.
        QDir(folder.file("net")).removeRecursively();
        QFile::remove(folder.file("Shared_Single.xml"));
        mkdir("net");
        settings.DeleteAllSettings();
        settings.sSet("Owner", row.startOwner);
        settings.sSet("Networked", row.startNetworked);
        settings.sSet("NoSounds", true);
        settings.sSet("SharedDataPath", row.startNetworked ? folder.file("net") : pf());
        ctx.CreateStores();
        ctx.LocalEventsFile = folder.file("Events.xml");
        // The shared file name follows the starting owner, as the last start-up would have set it.
        ctx.SharedFileName = "Shared_" + row.startOwner + ".xml";
        folder.write("net/ZovShared.ini", "Ann\r\nBob\r\n");
        {
            // Ann's shared file, written as her own copy would, which the owner change must not
            // touch.
            clsDbXml writer(ctx);
            writer.SetDBFilename(folder.file("net/Shared_Ann.xml"));
            writer.StoreRecord(event("from Ann", "Ann", 0));
            writer.SaveDB();
        }
        clsDbXml& local = *ctx.LocalEvents;
        local.SetDBFilename(ctx.LocalEventsFile);
        local.StoreRecord(event("mine", row.startOwner, 0));
        local.StoreRecord(event("single's", "Single", 0));
        local.StoreRecord(event("private", row.startOwner, 2));
        local.StoreRecord(event("ann's", "Ann", 1));
        local.SaveDB(); // the user's own shared file as the last save left it
        std::map<QString, QByteArray> before;
        // Snapshot of the files that must stay byte-identical through Save.
        for (const QString& name : row.untouched)
            before[name] = folder.read("net/" + name);

        frmOptions f(ctx);
        (row.networked ? f.optNetworked : f.optSingle)->click();
        f.txtSharedDBPath->setText(folder.file("net"));
        f.txtOwner->setText(row.id);
        f.cmdSave->click();

        // These saves raise no prompt: sounds are off and the ID is valid.
        EXPECT_EQ(prompts(), QStringList());
        EXPECT_EQ(setting("Owner"), row.networked ? row.id : "Single");
        // Save renames the user's shared file after the new owner, whatever case it was typed in.
        EXPECT_EQ(ctx.SharedFileName, "Shared_" + setting("Owner") + ".xml");
        std::map<QString, QString> owners;
        for (const auto& e : local.AllEvents)
            owners[e->Desc()] = e->Owner();
        EXPECT_EQ(owners, row.owners);
        for (const auto& [name, descs] : row.files) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(QFile::exists(folder.file("net/" + name)));
            EXPECT_EQ(descsIn("net/" + name), descs);
        }
        for (const QString& name : row.untouched)
            EXPECT_EQ(folder.read("net/" + name), before[name]) << name.toStdString();
        // After a networked Save the shared store has been reloaded and holds only the other
        // users' events.
        if (row.networked) {
            QStringList loaded;
            for (const auto& e : ctx.SharedEvents->AllEvents)
                loaded << e->Desc();
            EXPECT_EQ(loaded, QStringList{"from Ann"}) << "the other users' events are loaded";
        }
    }
}

// The start-up's save may still be pending when Save is clicked: its finish exports to the shared
// file under the settings the save began with, and the owner maintenance follows on from there.
TEST_F(OptionsTest, SaveLetsThePendingSaveFinishUnderTheSettingsItBeganWith)
{
    // Each row takes the settings away from the folder the pending save began under and names the
    // files that must hold the exported events.
    struct Row
    {
        const char* what;
        bool networked;
        QString sharedFolder;
        std::map<QString, QStringList> files; // file -> events in it afterwards
    };
    // Both events the background save carries, in store order.
    const QStringList exported = {"mine", "added while starting"};
    const std::vector<Row> rows = {
        {"to single user",
         false,
         "net",
         {{"net/Shared_Single.xml", exported}, {"net/Shared_Bob.xml", exported}}},
        {"to another shared folder",
         true,
         "net2",
         {{"net2/Shared_Bob.xml", exported}, {"net/Shared_Bob.xml", exported}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* name : {"net", "net2"}) {
            QDir(folder.file(name)).removeRecursively();
            mkdir(name);
            folder.write(QString::fromLatin1(name) + "/ZovShared.ini", "Bob\r\n");
        }
        settings.DeleteAllSettings();
        settings.sSet("Owner", "Bob");
        settings.sSet("Networked", true);
        settings.sSet("NoSounds", true);
        settings.sSet("SharedDataPath", folder.file("net"));
        ctx.CreateStores();
        ctx.LocalEventsFile = folder.file("Events.xml");
        ctx.SharedFileName = "Shared_Bob.xml";
        clsDbXml& local = *ctx.LocalEvents;
        local.SetDBFilename(ctx.LocalEventsFile);
        local.StoreRecord(event("mine", "Bob", 0));
        local.StoreRecord(event("private", "Bob", 2));
        // The first save finishes in the foreground, so the event added next is only in the
        // pending save.
        ASSERT_TRUE(local.SaveDB());
        local.StoreRecord(event("added while starting", "Bob", 0));
        // Left running so the dialog's Save meets it still pending.
        local.SaveDBInBackground();

        frmOptions f(ctx);
        (row.networked ? f.optNetworked : f.optSingle)->click();
        f.txtSharedDBPath->setText(folder.file(row.sharedFolder));
        f.txtOwner->setText("Bob");
        // Guards the premise: without a pending save the test would check nothing.
        ASSERT_TRUE(ctx.Saving().Pending());
        f.cmdSave->click();

        EXPECT_EQ(prompts(), QStringList());
        // Save has waited for the pending save to finish before doing its own work.
        EXPECT_FALSE(ctx.Saving().Pending());
        // The old folder's file gets the export under the starting settings, and the new target
        // gets it from the owner step that follows.
        for (const auto& [name, descs] : row.files)
            EXPECT_EQ(descsIn(name), descs) << name.toStdString();
    }
}

// ---- leaving without Save

TEST_F(OptionsTest, CancelEscAndTheCloseBoxLeaveEverythingAsItWas)
{
    // Each row gives a way to leave and the Abort value before and after.
    struct Row
    {
        const char* what;
        std::function<void(frmOptions&)> leave;
        bool abortBefore;
        bool abortAfter;
    };
    const std::vector<Row> rows = {
        {"Cancel", [](frmOptions& f) { f.cmdAbort->click(); }, false, true},
        {"Esc", [](frmOptions& f) { f.reject(); }, false, true},
        {"the close box",
         [](frmOptions& f) {
             // What the window system sends when the user closes the window.
             QCloseEvent close;
             // Sent to the window handle as the window system would, not through the dialog's
             // close().
             QCoreApplication::sendEvent(f.windowHandle(), &close);
         },
         false, true},
        {"a close the program asks for", [](frmOptions& f) { f.close(); }, false, false},
        {"Cancel after a Save that was refused",
         [](frmOptions& f) {
             f.txtOwner->clear();
             f.cmdSave->click();
             f.cmdAbort->click();
         },
         true, true},
    };
    const QByteArray stored = "OWNER,Bob\r\nNOSOUNDS,-1\r\n";
    loadSettings(stored);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        frmOptions f(ctx);
        // Preset per row so the last row starts from the state a refused Save leaves.
        f.Abort = row.abortBefore;
        f.txtOwner->setText("Someone");
        f.optNetworked->click();
        bool left = false;
        // Posted so it runs once exec's event loop is running; exec returns when the dialog is
        // hidden.
        QTimer::singleShot(0, &f, [&] {
            row.leave(f);
            left = true;
        });
        f.exec();
        // Confirms the leave action ran inside exec rather than exec returning early.
        EXPECT_TRUE(left);
        EXPECT_TRUE(f.isHidden());
        EXPECT_EQ(f.Abort, row.abortAfter);
        // The settings file is byte for byte unchanged, and the in-memory owner too.
        EXPECT_EQ(folder.read("Zov.ini"), stored);
        EXPECT_EQ(setting("Owner"), "Bob");
        // Clears the prompt from the refused Save so it does not carry over to the next row.
        prompts();
    }
}

// ---- the user list

TEST_F(OptionsTest, AddWritesTheListAtOnceWithOneEntryPerID)
{
    // Each row gives the list file before (absent or existing), the ID added and the exact file
    // after.
    struct Row
    {
        const char* what;
        std::optional<QByteArray> before; // nothing: no list yet
        QString id;
        QByteArray after;
    };
    // Duplicates are matched ignoring case and surrounding blanks, every copy is removed and the
    // new ID goes at the end as typed; for example "Ann, bob, Cid" plus "Bob" becomes "Ann, Cid,
    // Bob".
    const std::vector<Row> rows = {
        {"no list yet", std::nullopt, "Bob", "Bob\r\n"},
        {"an empty list", QByteArray(), "Bob", "Bob\r\n"},
        {"appended at the end", "Ann\r\nCid\r\n", "Bob", "Ann\r\nCid\r\nBob\r\n"},
        {"the same ID in another case", "Ann\r\nbob\r\nCid\r\n", "Bob", "Ann\r\nCid\r\nBob\r\n"},
        {"the same ID with blanks, kept as typed", "Ann\r\n Bob \r\n", "bob ", "Ann\r\nbob \r\n"},
        {"several copies go", "BOB\r\nAnn\r\nbob\r\n", "Bob", "Ann\r\nBob\r\n"},
        {"LF-only lines and blank lines", "Ann\nCid\n\n   \n", "Bob", "Ann\r\nCid\r\nBob\r\n"},
        {"a last line without its end", "Ann\r\nCid", "Bob", "Ann\r\nCid\r\nBob\r\n"},
        {"unusable lines are dropped", "Ann\r\n../up\r\nx:y\r\n", "Bob", "Ann\r\nBob\r\n"},
    };
    mkdir("net");
    const QString list = "net/ZovShared.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts without a list unless it provides one.
        QFile::remove(folder.file(list));
        if (row.before)
            folder.write(list, *row.before);
        frmOptions f(ctx);
        f.optNetworked->click();
        f.txtSharedDBPath->setText(folder.file("net"));
        f.txtOwner->setText(row.id);
        f.cmdAddUser->click();
        EXPECT_EQ(prompts(), QStringList());
        EXPECT_EQ(folder.read(list), row.after);
        // The dialog's list matches the file line for line.
        EXPECT_EQ(listed(f).join("\r\n") + "\r\n", QString::fromLatin1(row.after));
        // The other users read it.
        EXPECT_TRUE(QFile::permissions(folder.file(list)) & QFileDevice::ReadOther);
        // The list is not restored by Cancel.
        f.cmdAbort->click();
        EXPECT_EQ(folder.read(list), row.after);
    }
    // Add writes only the user list, never the settings file.
    EXPECT_FALSE(settingsWritten());
}

TEST_F(OptionsTest, AddRefusesWhatCannotBeListed)
{
    struct Row
    {
        QString id;
        QString path;
        QString message;
    };
    // An empty ID, a blank shared path, a character that cannot be in a file name, and the
    // reserved ID Single.
    const std::vector<Row> rows = {
        {"  ", folder.file("net"), "You need to enter an ID before you can add it"},
        {"Bob", " ", "You need to supply the shared data path before you can add users to it."},
        {"a|b", folder.file("net"),
         "The ID cannot contain any of the characters / \\ : * ? \" < > | or a control character. The ID "
         "becomes part of a file name in the shared folder."},
        {"Single", folder.file("net"),
         "\"Single\" marks the events of single-user mode and cannot be used as an ID."},
    };
    mkdir("net");
    folder.write("net/ZovShared.ini", "Ann\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        frmOptions f(ctx);
        f.txtSharedDBPath->setText(row.path);
        f.txtOwner->setText(row.id);
        f.cmdAddUser->click();
        EXPECT_EQ(prompts(), QStringList{row.message});
        // A refused Add leaves the existing list untouched.
        EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\n");
        // With a blank shared path nothing is written in the program folder either.
        EXPECT_FALSE(QFile::exists(folder.file("ZovShared.ini")));
    }
}

TEST_F(OptionsTest, ReloadAndAddUseTheFolderNowTyped)
{
    mkdir("a");
    mkdir("b");
    mkdir("c");
    folder.write("a/ZovShared.ini", "Ann\r\nAl\r\n");
    folder.write("b/ZovShared.ini", "Cid\r\n");
    loadSettings("NETWORKED,True\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("a")) + "\r\n");
    frmOptions f(ctx);
    EXPECT_EQ(listed(f), QStringList({"Ann", "Al"}));

    // Reload reads the list of the folder now typed; a folder with no list shows an empty list.
    f.txtSharedDBPath->setText(folder.file("c"));
    f.cmdReload->click();
    EXPECT_EQ(listed(f), QStringList()) << "a folder without a list";

    // Without a Reload, Add still reads the list of the folder now typed.
    f.txtSharedDBPath->setText(folder.file("a"));
    f.cmdReload->click();
    // The box changes without a Reload, and Add still uses this folder.
    f.txtSharedDBPath->setText(folder.file("b"));
    f.txtOwner->setText("Bob");
    f.cmdAddUser->click();
    EXPECT_EQ(folder.read("b/ZovShared.ini"), "Cid\r\nBob\r\n");
    // The folder shown before is not written.
    EXPECT_EQ(folder.read("a/ZovShared.ini"), "Ann\r\nAl\r\n");
    // The dialog shows the list Add has just written.
    EXPECT_EQ(listed(f), QStringList({"Cid", "Bob"}));
}

TEST_F(OptionsTest, DeleteRemovesTheSelectedIDsAfterOneQuestion)
{
    mkdir("net");
    folder.write("net/ZovShared.ini", "Ann\r\nBob\r\nCid\r\nDee\r\nEve\r\n");
    loadSettings("NETWORKED,True\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("net")) + "\r\n");
    frmOptions f(ctx);
    // Replaces the selection with the given rows.
    auto select = [&](std::initializer_list<int> rows) {
        f.lstUsers->clearSelection();
        for (int r : rows)
            f.lstUsers->item(r)->setSelected(true);
    };

    // With nothing selected Delete neither asks nor writes.
    f.cmdDel->click();
    EXPECT_EQ(prompts(), QStringList()) << "nothing selected: no question";

    select({0, 2, 4});
    // Declining leaves both the file and the list as they were.
    prompter->QueueAnswer(Prompter::Result::No);
    f.cmdDel->click();
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\nBob\r\nCid\r\nDee\r\nEve\r\n");
    EXPECT_EQ(listed(f).size(), 5);
    prompts();

    // Someone else adds an ID while the list is shown; deleting keeps it.
    folder.write("net/ZovShared.ini", "Ann\r\nBob\r\nCid\r\nDee\r\nEve\r\nFay\n");
    select({0, 2, 4});
    prompter->QueueAnswer(Prompter::Result::Yes);
    // Delete reads the list again and removes only the selected IDs, so Fay stays and the file is
    // rewritten with CRLF ends.
    f.cmdDel->click();
    ASSERT_EQ(prompter->Messages().size(), 1u);
    EXPECT_EQ(prompter->Messages()[0].prompt, "Are you sure you want to remove these users?");
    EXPECT_EQ(prompter->Messages()[0].buttons, Prompter::Buttons::YesNo);
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Bob\r\nDee\r\nFay\r\n");
    EXPECT_EQ(listed(f), QStringList({"Bob", "Dee", "Fay"}));

    select({0, 1, 2});
    prompter->QueueAnswer(Prompter::Result::Yes);
    f.cmdDel->click();
    // Deleting every ID leaves an empty file, not a deleted one.
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "") << "an empty list is an empty file";
    EXPECT_TRUE(QFile::exists(folder.file("net/ZovShared.ini")));
}

// A share that hangs, held on the share's worker: the dialog shows that the list was not read, and
// neither Add nor Delete writes a list it did not read, which would drop the users in it. Their
// changes wait, told, and are made together with the next change once the share answers.
TEST_F(OptionsTest, AUserListThatDoesNotAnswerIsShownUnreadAndItsChangesWait)
{
    mkdir("net");
    const QByteArray before = "Ann\r\nBob\r\n";
    folder.write("net/ZovShared.ini", before);
    loadSettings("NETWORKED,True\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("net")) + "\r\n");
    // The limit is short only while the share hangs: a loaded machine answers within the usual one.
    const auto hang = [&] {
        ShareWorker::SetLimitForTest(std::chrono::milliseconds(1000));
        auto gate = std::make_shared<std::promise<void>>();
        ctx.ShareIO().SetHoldForTest([opened = gate->get_future().share()] { opened.wait(); });
        return gate;
    };
    // Removes the hold before opening the gate so later calls do not block, then waits up to 30
    // seconds for the worker to go idle and restores the usual limit.
    const auto answer = [&](const std::shared_ptr<std::promise<void>>& gate) {
        ctx.ShareIO().SetHoldForTest({});
        gate->set_value();
        const QDeadlineTimer deadline(30000);
        while (ctx.ShareIO().Busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ShareWorker::SetLimitForTest(std::chrono::milliseconds(2000));
    };
    const QString unread = "The user list " + folder.file("net") +
                           "/ZovShared.ini could not be read, so it is not shown and is left as it is. Click "
                           "Reload to try again.";
    const QString waits =
        "The user list " + folder.file("net") +
        "/ZovShared.ini could not be changed now: it does not answer.\r\nYour change is kept "
        "and tried again at every refresh while this folder is the shared folder.";

    // The share hangs from before the dialog opens, so its first read of the list fails.
    auto gate = hang();
    frmOptions f(ctx);
    // The unread list shows no users, is disabled and is marked with the label, and Delete is off.
    EXPECT_EQ(listed(f), QStringList());
    EXPECT_FALSE(f.lstUsers->isEnabled());
    EXPECT_FALSE(f.cmdDel->isEnabled());
    EXPECT_FALSE(f.lblUsersUnread->isHidden());
    EXPECT_EQ(f.lblUsersUnread->text(), unread);
    f.txtOwner->setText("Cid");
    // Add cannot read the list, so it writes nothing; the change is kept and the user is told it
    // waits.
    f.cmdAddUser->click();
    EXPECT_EQ(prompts(), QStringList{waits});
    EXPECT_EQ(folder.read("net/ZovShared.ini"), before);
    EXPECT_EQ(f.lblUsersUnread->text(), unread);

    answer(gate);
    // With the share answering, Reload shows the list from the file; the waiting Add is not
    // applied by the dialog's own reload.
    f.cmdReload->click();
    EXPECT_EQ(listed(f), QStringList({"Ann", "Bob"})) << "the change waits for the refresh";
    EXPECT_TRUE(f.lstUsers->isEnabled());
    EXPECT_TRUE(f.lblUsersUnread->isHidden());

    // The list shown, then the share hangs as a user is deleted: the list is read again first.
    gate = hang();
    f.lstUsers->item(0)->setSelected(true);
    prompter->QueueAnswer(Prompter::Result::Yes);
    // Delete rereads the list first; that read fails, so the change waits and the list is cleared.
    f.cmdDel->click();
    EXPECT_EQ(prompts(), QStringList({"Are you sure you want to remove these users?", waits}));
    EXPECT_EQ(folder.read("net/ZovShared.ini"), before);
    EXPECT_EQ(listed(f), QStringList());

    // Both changes that waited are made with the next one.
    answer(gate);
    f.txtOwner->setText("Dee");
    f.cmdAddUser->click();
    EXPECT_EQ(prompts(), QStringList());
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Bob\r\nCid\r\nDee\r\n");
    EXPECT_EQ(listed(f), QStringList({"Bob", "Cid", "Dee"}));
    // Nothing waits any more once the list has been written.
    EXPECT_FALSE(ctx.UserListWaiting);
}

// The share's mount point left empty after a good load: Add neither counts the missing list as an
// empty one nor begins one there, which would make the empty folder pass for the share.
TEST_F(OptionsTest, AddIntoAFolderJudgedOutOfReachWritesNothingThereAndWaits)
{
    // The folder exists but is empty, while the recorded load saw a user list there.
    shareLoadedThenUnmounted();
    frmOptions f(ctx);
    // A list that is missing where one was seen is not shown as an empty list.
    EXPECT_FALSE(f.lstUsers->isEnabled()) << "the missing list is not shown as an empty one";
    f.txtOwner->setText("Bob");
    f.cmdAddUser->click();
    EXPECT_EQ(prompts(),
              QStringList{"The user list " + folder.file("net") +
                          "/ZovShared.ini could not be changed now: its user list ZovShared.ini is "
                          "gone.\r\nYour change is kept and tried again at every refresh while this "
                          "folder is the shared folder."});
    // Nothing was created in the empty mount point.
    EXPECT_TRUE(QDir(folder.file("net")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Puts the real share back at its path.
    ASSERT_TRUE(QDir(folder.path()).rmdir("net"));
    ASSERT_TRUE(QDir(folder.path()).rename("net.away", "net"));
    // Writing the waiting change now that the share is back appends Bob to the list the load had
    // seen.
    EXPECT_TRUE(modZovSubs::WriteWaitingUserList(ctx));
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Ann\r\nBob\r\n");
}

// A share whose last good load held no user list, mounted again on a new device (as FUSE, NFS and
// CIFS are at every mount): it holds the user's own file that load saw, so it is the share, and
// Add begins the list there.
TEST_F(OptionsTest, AddBeginsTheListOfAShareWithoutOneMountedAgainOnAnotherDevice)
{
    mkdir("net");
    folder.write("net/Shared_Ann.xml", "");
    loadSettings("NETWORKED,True\r\nOWNER,Ann\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("net")) +
                 "\r\n");
    // The share holds the user's own file but no user list.
    SharedFolderState::Look mounted = SharedFolderState::LookAt(folder.file("net"), ctx.Owner());
    ASSERT_TRUE(mounted.ownFile);
    ASSERT_FALSE(mounted.userList);
    // A different device number than the folder has now, as after remounting.
    ++mounted.device; // the last good load saw the share mounted on another device
    ctx.SharedState.Loaded(folder.file("net"), mounted);
    frmOptions f(ctx);
    f.txtOwner->setText("Bob");
    // The user's own file is present, so the folder is judged to be the share and Add begins a new
    // list there.
    f.cmdAddUser->click();
    EXPECT_EQ(prompts(), QStringList());
    EXPECT_EQ(folder.read("net/ZovShared.ini"), "Bob\r\n");
    EXPECT_FALSE(ctx.UserListWaiting);
}

// A change waits for the list of one folder, and the next is for another folder's list: the one
// that waited is given up, and the user is told so.
TEST_F(OptionsTest, AChangeToAnotherListTellsThatTheChangeThatWaitedWasNotMade)
{
    // The share has gone, so the first Add waits.
    shareLoadedThenUnmounted();
    mkdir("other");
    frmOptions f(ctx);
    f.txtOwner->setText("Bob");
    f.cmdAddUser->click();
    ASSERT_EQ(prompts().size(), 1) << "the change waits, told";
    ASSERT_TRUE(ctx.UserListWaiting);

    // The next change goes to another folder's list.
    f.txtSharedDBPath->setText(folder.file("other"));
    f.txtOwner->setText("Cid");
    f.cmdAddUser->click();
    // The message names the waiting change, the list it was for and the list changed instead.
    EXPECT_EQ(prompts(),
              QStringList{"Your change to the user list " + folder.file("net") +
                          "/ZovShared.ini (add Bob) that waited for that list was not made: the list of " +
                          folder.file("other") +
                          "/ZovShared.ini is changed instead. Make it again in the settings while that "
                          "folder is the shared folder."});
    // The other list is begun with the new ID only.
    EXPECT_EQ(folder.read("other/ZovShared.ini"), "Cid\r\n");
    // The dropped change no longer waits.
    EXPECT_FALSE(ctx.UserListWaiting);
}

// ---- pickers and the home page

TEST_F(OptionsTest, PickersFillTheirBoxesAndCancelKeepsThem)
{
    mkdir("data");
    frmOptions f(ctx);
    // The queued choice answers the first click; the second click finds nothing queued and is
    // cancelled.
    dialogs->QueueFolderChoice(folder.file("data"));
    f.cmdDatapath->click();
    EXPECT_EQ(f.txtDatapath->text(), folder.file("data"));
    f.cmdDatapath->click(); // cancelled
    EXPECT_EQ(f.txtDatapath->text(), folder.file("data"));
    const auto folders = dialogs.Script().RequestsOf<DialogService::FolderRequest>();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].title, "Select the storage path for your data files");
    // The second picker opens on the folder now in the box.
    EXPECT_EQ(folders[1].folder, folder.file("data")) << "opens on the folder shown";

    // The same pattern for the sound picker: a chosen file, then a cancel that keeps it.
    dialogs->QueueFiles({"/sounds/bell.wav"});
    f.cmdPickWav->click();
    EXPECT_EQ(f.txtAlarmWav->text(), "/sounds/bell.wav");
    f.cmdPickWav->click(); // cancelled
    EXPECT_EQ(f.txtAlarmWav->text(), "/sounds/bell.wav");
    const auto files = dialogs.Script().RequestsOf<DialogService::FileRequest>();
    ASSERT_EQ(files.size(), 2u);
    // A single filter, offering WAV files only.
    ASSERT_EQ(files[0].filters.size(), 1);
    EXPECT_EQ(files[0].filters[0].description, "WAV files (*.wav)");
    EXPECT_EQ(files[0].filters[0].pattern, "*.wav");
    // Pickers only fill boxes; they write no settings.
    EXPECT_FALSE(settingsWritten());
}

TEST_F(OptionsTest, HomePageOpensTheProgramsPage)
{
    frmOptions f(ctx);
    f.cmdHomePage->click();
    // The button asks the shell to open one page: the default site address with the page name
    // appended.
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].target, UpdateSite::DefaultAddress() + "/Zov.html");
    EXPECT_TRUE(f.HomePageAddress().startsWith("https://"));
}

TEST_F(OptionsTest, HomePageFollowsTheSiteSetting)
{
    // Each case gives a site setting and the page it must lead to; a trailing separator does not
    // double, and a blank setting falls back to the default site.
    const struct
    {
        const char* setting;
        const char* page;
    } cases[] = {
        {"http://zov.intranet.local", "http://zov.intranet.local/Zov.html"},
        {"https://mirror.example/zov/", "https://mirror.example/zov/Zov.html"},
        {"  ", "https://www.kestrelon.example/Zov.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The dialog reads the site setting when it is built, so it is set before construction.
        settings.sSet("UpdateSite", QString::fromLatin1(c.setting));
        frmOptions f(ctx);
        EXPECT_EQ(f.HomePageAddress(), QString::fromLatin1(c.page));
    }
}

TEST_F(OptionsTest, ScreenshotInNetworkedMode)
{
    // A networked setup with three users, loaded the way a start-up would read it.
    mkdir("net");
    folder.write("net/ZovShared.ini", "Dad\r\nMum\r\nFred\r\n");
    loadSettings("NETWORKED,True\r\nOWNER,Fred\r\nSHAREDDATAPATH," + QFile::encodeName(folder.file("net")) +
                 "\r\nDISABLEAUTOUPDATECHECK,False\r\n");
    frmOptions f(ctx);
    // Display paths for the picture, typed into the boxes.
    f.txtDatapath->setText("/home/fred/Zov");
    f.txtAlarmWav->setText("/home/fred/Sounds/alarm.wav");
    f.txtSharedDBPath->setText("/srv/family/zov/");
    // Selects Fred's row, the third in the list.
    f.lstUsers->item(2)->setSelected(true);
    f.show();
    // Lets layout and painting finish before the grab.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.Frame2->isVisible());
    // The shown dialog is at least its minimum width.
    EXPECT_GE(f.width(), f.minimumWidth());
    const QImage shot = f.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Set ZOV_SCREENSHOT_DIR to refresh the picture in the documentation.
    const QString dir = qEnvironmentVariable("ZOV_SCREENSHOT_DIR");
    // The picture is saved only when the variable is set; otherwise the test just checks the grab
    // succeeds.
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("settings-dialog.png"))));
    }
    // Closes the shown dialog before it goes out of scope.
    f.close();
}

} // namespace
