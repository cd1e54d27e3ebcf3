#pragma once
#include "events/SharedUserList.h"
#include "foundation/AutostartEntry.h"

#include <QDialog>
#include <QString>

class AppContext;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Reminder Options": the user's ID and mode, the data and shared folders, the user list,
// sounds and the other options; Save writes them and brings the stores and the shared file in
// line with them. The user list "ZovShared.ini" is written at once on Add and Delete.
class frmOptions : public QDialog
{
    Q_OBJECT
public:
    // Builds the controls and fills them from the settings.
    explicit frmOptions(AppContext& context, QWidget* parent = nullptr);
    ~frmOptions() override;

    // True unless the dialog was left with Save.
    bool Abort = true;

    // The page the "Zov Home Page" button opens.
    // The program's page on the maker's site (the setting UpdateSite).
    QString HomePageAddress() const;
    // Why a non-blank ID cannot be the user's ID or a user list entry, or "" when it can.
    static QString UserIDProblem(const QString& id);

    QLabel* Label4 = nullptr;
    QLineEdit* txtDatapath = nullptr;
    QPushButton* cmdDatapath = nullptr;
    QCheckBox* chkDisableAutoUpdate = nullptr;
    QCheckBox* chkNoAutoBackups = nullptr;
    QCheckBox* chkSilentStart = nullptr;
    QCheckBox* chkPruneOld = nullptr;
    QCheckBox* chkAutostart = nullptr;     // writes or removes the login start entry
    QCheckBox* chkNotifications = nullptr; // the pop-ups also as desktop notifications
    QGroupBox* Frame1 = nullptr;
    QRadioButton* optEuroDate = nullptr;
    QRadioButton* optUSDate = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLineEdit* txtAlarmWav = nullptr;
    QPushButton* cmdPickWav = nullptr;
    QCheckBox* chkNoSound = nullptr;
    QRadioButton* optSingle = nullptr;
    QRadioButton* optNetworked = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* txtSharedDBPath = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtOwner = nullptr;
    QPushButton* cmdAddUser = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* lstUsers = nullptr;
    // Shown while the user list could not be read, saying so.
    QLabel* lblUsersUnread = nullptr;
    QPushButton* cmdReload = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdHomePage = nullptr;
    QPushButton* cmdSave = nullptr;

public Q_SLOTS:
    void cmdDatapath_Click();
    void cmdPickWav_Click();
    void cmdReload_Click();
    void cmdAddUser_Click();
    void cmdDel_Click();
    void cmdHomePage_Click();
    void cmdSave_Click();
    void cmdAbort_Click();
    // Esc: the same as Cancel.
    void reject() override;

protected:
    // The close box counts as Cancel; a close the program asks for leaves Abort alone.
    void closeEvent(QCloseEvent* event) override;

private:
    AutostartEntry loginStart() const;
    void BuildControls();
    QHBoxLayout* BuildDataPathRow();
    QGridLayout* BuildOptionChecks();
    QHBoxLayout* BuildDateAndSoundFrames();
    QHBoxLayout* BuildModeChoice();
    QGroupBox* BuildNetworkFrame();
    void Form_Load();
    void optNetworked_Toggled(bool checked);
    // Turned on for a copy that no login entry can start: the user is told why and it goes off.
    void chkAutostart_Toggled(bool checked);
    // Fills lstUsers from the user list of the shared folder now typed, read on the share's worker;
    // a list that could not be read leaves lstUsers empty and greyed, with lblUsersUnread saying why.
    void ReadSharedIni();
    void showUsersRead();
    // Why the list was left alone, for the user.
    QString usersUnreadReason() const;
    // Makes the change to the user list (modZovSubs::ChangeUserList) and shows the list as written;
    // a change that waits is told, with why.
    void changeUsers(const modZovSubs::UserListChange& change);
    QString UsersFile() const;
    // Step 7 of Save: the owner of the stored events and the own shared file.
    void SaveOwner();
    // False, after telling the user, when a folder or file name holds a character the settings
    // file cannot keep.
    bool FoldersAndFilesStorable();
    // False when the data folder is missing and the user does not have it created.
    bool DataFolderThere();
    // False, after telling the user why, when the data folder is not a folder of the user's own.
    bool DataFolderOwn();

    AppContext& ctx_;
    QButtonGroup* modeGroup_ = nullptr;
    QButtonGroup* dateGroup_ = nullptr;
    // The user list file lstUsers was last read from ("" before the first read).
    QString listFile_;
    // Whether listFile_ was read: a list that was not is never written, or its users would go.
    bool usersRead_ = false;
    bool closing_ = false;
};
