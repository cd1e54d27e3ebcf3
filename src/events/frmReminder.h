#pragma once
#include "clsReminder.h"
#include "platform/DesktopNotifications.h"

#include <QWidget>
#include <cstdint>
#include <functional>

class AppContext;
class KeysAfterClick;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QListView;
class ReminderLines;
class QPushButton;
class QTimer;

// A reminder pop-up: a heading over a list of lines. Its own timer shows it two seconds after it
// was filled and brings it up, with its sound, every 30 seconds until "&OK"; "&Sleep" hides it for
// the minutes typed beside the button. It releases itself when it is closed. It never takes the
// keyboard: it comes up without activation and answers no key until the user clicks into it, and
// where the window system gives every new window the keyboard (Wayland) its desktop notification
// stands in for it until the user opens it from there.
class frmReminder : public QWidget, public ReminderPopup
{
    Q_OBJECT
public:
    explicit frmReminder(AppContext& context, QWidget* parent = nullptr);
    ~frmReminder() override;

    QLabel* lblHeading = nullptr;
    QListView* lstReminders = nullptr; // shows Lines(); each line carries its sort key (Qt::UserRole)
    QPushButton* cmdRemindMe = nullptr;
    QLineEdit* txtSleep = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdContinue = nullptr;
    QTimer* Timer1 = nullptr;

    bool MakeNoise() const { return makeNoise_; }
    void setMakeNoise(bool v) override { makeNoise_ = v; }
    QString WavFileName() const { return wavFileName_; }
    void setWavFileName(const QString& v) override { wavFileName_ = v; }
    // Sets the heading and the caption.
    void setHeading(const QString& vData) override;
    void AddToList(const QString& vData) override;
    void AddComingUp(long days, const QString& desc) override;
    void AddAlarm(int minute, const QString& line) override;
    void setNoticeKind(ReminderNotices::Kind kind) override;
    void ClearList() override;
    int ListCount() const override;
    void MakeTopmost() override;
    void Unload() override;
    QObject* Lifetime() override { return this; }

    // The lines in their order (those added since the last show are put in place first).
    ReminderLines& Lines();

    bool Sleeping() const { return sleeping_; }
    int16_t SleepMinutes() const { return sleepMinutes_; }
    // When a sleeping pop-up comes back, on the monotonic clock (Clock::MonotonicMs).
    qint64 WakeAtMs() const { return wakeAtMs_; }

    // For the reminder pass: every call makes a new pop-up on the context.
    static ReminderPopupFactory Factory(AppContext& context);
    // Whether the window system gives every new window the keyboard (Wayland); tests put their
    // own answer here.
    static std::function<bool()> NewWindowsTakeKeyboard;
    // Whether the program may place its windows. Where it may not (Wayland), one window holds the
    // pop-ups that are on screen (PopupHolder), so none lies over another; tests put their own
    // answer here.
    static std::function<bool()> PlacesWindows;
    // Whether the pop-up is a section of that window now.
    bool Held() const { return held_; }
    // Whether keys reach the pop-up (the user clicked into it, or opened it from its notice).
    bool TakesKeys() const;

public Q_SLOTS:
    void cmdContinue_Click();
    void cmdRemindMe_Click();
    void Timer1_Timer();
    // The user answered the pop-up's desktop notification.
    void Notice_ActionInvoked(DesktopNotifications::Handle handle, const QString& key);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void PlayAlarmSound();
    void bringUp();
    // The pop-up's desktop notification, sent when it comes up with something new to say.
    DesktopNotifications& notices();
    void sendNotice();
    void closeNotice();
    // The user opened the pop-up from its notification, or the notification cannot carry it.
    void openFromNotice();
    void noticeGone(DesktopNotifications::Handle handle, bool byServer);
    // Whether the pop-up waits in its notification instead of opening by itself.
    bool waitsInNotice() const;
    int sleepMinutesTyped() const;
    // Moves the pop-up to the place of its kind, apart from where the other kinds lie.
    void placeApart();
    // Puts the pop-up on screen: in its place, or in the window that holds the pop-ups. With
    // `activate` the user asked for it, and it takes the keyboard.
    void appear(bool activate);
    // Takes the pop-up out of the holding window (answered, asleep or closed) as a hidden window.
    void leaveHolder();

    // The settings and the default sound of the program the pop-up belongs to; it outlives the
    // pop-up.
    AppContext& context_;
    bool makeNoise_ = false;
    QString wavFileName_;
    int16_t sleepMinutes_ = 0;
    qint64 wakeAtMs_ = 0;
    bool sleeping_ = false;
    ReminderLines* lines_ = nullptr;
    // Whether the pop-up has been on screen; only its first appearance chooses its place.
    bool appeared_ = false;
    bool held_ = false;
    // The pop-up's flags as a window of its own, kept while it is held.
    Qt::WindowFlags ownFlags_;
    // Whether the pop-up listens to the desktop's answers to its notices.
    bool listening_ = false;
    ReminderNotices::Kind noticeKind_ = ReminderNotices::Kind::None;
    // The alarm lines with their times, as the notification shows them.
    QStringList alarmLines_;
    DesktopNotifications::Handle notice_ = 0;
    // Set by what the notification has yet to say: a first appearance, new lines, a wake-up.
    bool noticeDue_ = false;
    // A list's notice that is due whatever day the last one went out (a wake-up, a new server).
    bool noticeAgain_ = false;
    // No server took the notification: the pop-up opens by itself.
    bool noticeFailed_ = false;
    KeysAfterClick* keys_ = nullptr;
};

namespace modShared {
// One reminder pass: the expiry pass, then the COMING UP and TODAY! pop-ups. The start-up's
// pass leaves the local file's save to a thread of its own.
void ShowReminders(AppContext& context, bool saveInBackground = false);
} // namespace modShared
