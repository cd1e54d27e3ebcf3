#include "frmReminder.h"

#include "AppContext.h"
#include "PopupHolder.h"
#include "PopupPlacement.h"
#include "ReminderLines.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedSound.h"
#include "platform/KeysAfterClick.h"
#include "platform/QuietStacking.h"
#include "platform/QuietWindow.h"
#include "platform/Twips.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {
const char* kModule = "frmReminder";
constexpr int kFirstShowMs = 2000;
constexpr int kRepeatMs = 30000;
constexpr int kSleepTickMs = 1000;
constexpr qint64 kMinuteMs = 60000;

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Whether the program may place its windows: a Wayland compositor places every window itself.
bool programPlacesWindows()
{
    return !onWayland();
}
} // namespace

frmReminder::frmReminder(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      context_(context)
{
    setObjectName(QStringLiteral("frmReminder"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Coming up never takes the keyboard from the window the user types into; a click into the
    // pop-up still gives it the keyboard, for the minutes of "&Sleep".
    setWindowTitle(QStringLiteral("Zov - Reminder"));

    // The form was laid out in twips.
    auto px = [this](int twips) { return Twips::ToPixelsX(*this, twips); };

    lblHeading = new QLabel(QStringLiteral("REMINDER"), this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setTextFormat(Qt::PlainText);
    lblHeading->setAlignment(Qt::AlignCenter);
    QFont headingFont = lblHeading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(13.8);
    lblHeading->setFont(headingFont);
    lblHeading->setFixedHeight(px(396));

    // A list item shows its text as it stands; descriptions never turn into markup here. A day's
    // pass can bring hundreds of thousands of lines: one line each, all of one height.
    lines_ = new ReminderLines(this);
    lstReminders = new QListView(this);
    lstReminders->setObjectName(QStringLiteral("lstReminders"));
    lstReminders->setUniformItemSizes(true);
    lstReminders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstReminders->setModel(lines_);
    lstReminders->setFixedHeight(px(2160));

    cmdRemindMe = new QPushButton(QStringLiteral("&Sleep"), this);
    cmdRemindMe->setObjectName(QStringLiteral("cmdRemindMe"));
    txtSleep = new QLineEdit(QStringLiteral("5"), this);
    txtSleep->setObjectName(QStringLiteral("txtSleep"));
    txtSleep->setFixedWidth(px(588));
    Label1 = new QLabel(QStringLiteral("minutes"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    cmdContinue = new QPushButton(QStringLiteral("&OK"), this);
    cmdContinue->setObjectName(QStringLiteral("cmdContinue"));
    for (QPushButton* button : {cmdRemindMe, cmdContinue})
        button->setFixedSize(px(1020), px(495));

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(px(96), 0, px(48), 0);
    bottom->setSpacing(px(120));
    bottom->addWidget(cmdRemindMe);
    bottom->addWidget(txtSleep);
    bottom->addWidget(Label1);
    bottom->addStretch(1);
    bottom->addWidget(cmdContinue);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(px(96), px(120), px(132), px(120));
    main->setSpacing(px(96));
    main->addWidget(lblHeading);
    main->addWidget(lstReminders);
    main->addStretch(1);
    main->addLayout(bottom);
    setFixedSize(px(6552), px(3408));

    setTabOrder(lstReminders, cmdRemindMe);
    setTabOrder(cmdRemindMe, txtSleep);
    setTabOrder(txtSleep, cmdContinue);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kFirstShowMs);

    connect(cmdContinue, &QPushButton::clicked, this, &frmReminder::cmdContinue_Click);
    connect(cmdRemindMe, &QPushButton::clicked, this, &frmReminder::cmdRemindMe_Click);
    connect(Timer1, &QTimer::timeout, this, &frmReminder::Timer1_Timer);

    keys_ = QuietWindow::HoldKeys(this);
    Form_Load();
}

frmReminder::~frmReminder()
{
    closeNotice();
}

void frmReminder::Form_Load()
{
    // The program's icon; the shell hands it to the application before any window opens.
    Trap("Form_Load", kModule, [&] { setWindowIcon(QApplication::windowIcon()); });
    // The pop-up counts its two seconds from its loading, which is when the pass first fills it.
    Trap("Form_Load", kModule, [&] { Timer1->start(); });
}

void frmReminder::setHeading(const QString& vData)
{
    Trap("Heading", kModule, [&] {
        lines_->Settle();
        lblHeading->setText(vData);
        setWindowTitle(vData);
    });
}

ReminderLines& frmReminder::Lines()
{
    lines_->Settle();
    return *lines_;
}

void frmReminder::AddToList(const QString& vData)
{
    Trap("AddToList", kModule, [&] { lines_->Add(vData); });
}

void frmReminder::AddComingUp(long days, const QString& desc)
{
    Trap("AddToList", kModule, [&] { lines_->AddComingUp(days, desc); });
}

void frmReminder::ClearList()
{
    Trap("ClearList", kModule, [&] { lines_->Clear(); });
}

void frmReminder::AddAlarm(int minute, const QString& line)
{
    AddToList(line);
    Trap("AddToList", kModule, [&] {
        alarmLines_ << clsReminder::MinuteText(minute) + QLatin1Char(' ') + line;
        noticeDue_ = true;
    });
}

void frmReminder::setNoticeKind(ReminderNotices::Kind kind)
{
    noticeKind_ = kind;
    noticeDue_ = true;
}

int frmReminder::ListCount() const
{
    return lines_->Count();
}

void frmReminder::MakeTopmost()
{
    // A held pop-up is no window of its own: it is kept above others once it is one again.
    if (held_) {
        ownFlags_ |= Qt::WindowStaysOnTopHint;
        return;
    }
    if (windowFlags() & Qt::WindowStaysOnTopHint)
        return;
    // Changing the flags of a window on screen hides it; it comes back where it was.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible)
        show();
}

void frmReminder::Unload()
{
    closeNotice();
    Timer1->stop();
    leaveHolder();
    hide();
    deleteLater();
}

void frmReminder::closeEvent(QCloseEvent* event)
{
    // The close box unloads the pop-up like "&OK" (it releases itself on close).
    closeNotice();
    Timer1->stop();
    leaveHolder();
    event->accept();
}

void frmReminder::cmdContinue_Click()
{
    Trap("cmdContinue_Click", kModule, [&] { Unload(); });
}

void frmReminder::cmdRemindMe_Click()
{
    // Errors here are passed over: the pop-up goes to sleep whatever the box holds.
    sleeping_ = true;
    closeNotice();
    try {
        sleepMinutes_ = CInt(Value(Val(txtSleep->text())));
    } catch (const RuntimeError&) {
    }
    // A deadline on the monotonic clock: late or missed ticks do not stretch the sleep, and
    // changes of the wall clock do not shorten it. Nothing, 0 or no number sleeps one minute.
    wakeAtMs_ = Clock::MonotonicMs() + std::max<qint64>(sleepMinutes_, 1) * kMinuteMs;
    Timer1->setInterval(kSleepTickMs);
    Timer1->start();
    leaveHolder();
    hide();
}

std::function<bool()> frmReminder::NewWindowsTakeKeyboard = onWayland;
std::function<bool()> frmReminder::PlacesWindows = programPlacesWindows;

bool frmReminder::TakesKeys() const
{
    return keys_->IsOpen();
}

bool frmReminder::waitsInNotice() const
{
    return NewWindowsTakeKeyboard() && !noticeFailed_ && !isVisible() &&
           context_.Flag(QStringLiteral("DesktopNotifications"), true);
}

void frmReminder::bringUp()
{
    if (waitsInNotice()) {
        Trap("bringUp", kModule, [&] { sendNotice(); });
        if (notice_ || noticeFailed_ || noticeKind_ == ReminderNotices::Kind::Alarm) {
            if (noticeFailed_)
                bringUp();
            return;
        }
        // A list whose notice went out earlier today has been told; it does not open by itself.
        Log().LogEvent(lblHeading->text() + QStringLiteral(" was shown earlier today"));
        Unload();
        return;
    }
    // Later appearances bring it to the front where the user left it, when something covers it.
    // None asks for the keyboard.
    if (!isVisible()) {
        keys_->Rearm();
        appear(false);
    } else {
        QuietStacking::Restack(window()->windowHandle());
    }
    // Marked in the task bar for as long as it waits, also where it lies buried.
    QApplication::alert(this, 0);
    Trap("bringUp", kModule, [&] { sendNotice(); });
}

void frmReminder::openFromNotice()
{
    closeNotice();
    keys_->Open();
    appear(true);
}

void frmReminder::appear(bool activate)
{
    if (!PlacesWindows()) {
        if (!held_)
            ownFlags_ = windowFlags();
        held_ = true;
        PopupHolder::Hold(this, lblHeading->text(), activate);
        return;
    }
    // The first appearance finds the pop-up its own place.
    if (!appeared_)
        placeApart();
    appeared_ = true;
    show();
    if (activate) {
        raise();
        activateWindow();
    }
}

void frmReminder::leaveHolder()
{
    if (!std::exchange(held_, false))
        return;
    PopupHolder::Release(this, ownFlags_);
    QuietWindow::AcceptFocus(this, keys_->IsOpen());
}

void frmReminder::noticeGone(DesktopNotifications::Handle handle, bool byServer)
{
    if (handle == 0 || handle != notice_)
        return;
    notice_ = 0;
    const bool alarm = noticeKind_ == ReminderNotices::Kind::Alarm;
    if (byServer) {
        // The next tick tells the server that took its place.
        noticeDue_ = alarm || !isVisible();
        noticeAgain_ = noticeDue_;
        return;
    }
    // An alarm waiting in its notice that the user closed there opens here, so that it is
    // answered and its sound stops.
    if (alarm && !sleeping_ && waitsInNotice())
        Trap("noticeGone", kModule, [&] { openFromNotice(); });
}

// The desktop's notifications, listened to from the first notice on: a pop-up that sends none
// never reaches for the session bus.
DesktopNotifications& frmReminder::notices()
{
    DesktopNotifications& notices = DesktopNotifications::Instance();
    if (!listening_) {
        listening_ = true;
        connect(&notices, &DesktopNotifications::ActionInvoked, this, &frmReminder::Notice_ActionInvoked);
        connect(&notices, &DesktopNotifications::Closed, this,
                [this](DesktopNotifications::Handle handle) { noticeGone(handle, false); });
        connect(&notices, &DesktopNotifications::Forgotten, this,
                [this](DesktopNotifications::Handle handle) { noticeGone(handle, true); });
        connect(&notices, &DesktopNotifications::Failed, this, [this](DesktopNotifications::Handle handle) {
            if (handle == 0 || handle != notice_)
                return;
            notice_ = 0;
            noticeFailed_ = true;
            if (!sleeping_ && !isVisible())
                Trap("Notice_Failed", kModule, [&] { bringUp(); });
        });
    }
    return notices;
}

int frmReminder::sleepMinutesTyped() const
{
    try {
        return std::max<int>(CInt(Value(Val(txtSleep->text()))), 1);
    } catch (const RuntimeError&) {
        return 1;
    }
}

void frmReminder::sendNotice()
{
    using namespace ReminderNotices;
    if (!noticeDue_ || noticeKind_ == Kind::None)
        return;
    noticeDue_ = false;
    if (!context_.Flag(QStringLiteral("DesktopNotifications"), true))
        return;
    if (noticeKind_ == Kind::Alarm) {
        notice_ = notices().Notify(Alarm(alarmLines_, sleepMinutesTyped()), notice_);
        noticeFailed_ = noticeFailed_ || !notice_;
        return;
    }
    // A list says itself once a day, whatever passes and restarts show it again.
    const bool again = std::exchange(noticeAgain_, false);
    SentDays().Keep(context_.ProgramFolder + QStringLiteral("/ListNotices.txt"));
    if (!again && !SentDays().FirstToday(noticeKind_, Clock::Today().DayNumber()))
        return;
    ReminderLines& lines = Lines();
    QStringList first;
    for (int row = 0; row < std::min(lines.Count(), kListedLines); ++row)
        first << lines.Line(row);
    notice_ = notices().Notify(List(noticeKind_, first, lines.Count()), notice_);
    noticeFailed_ = noticeFailed_ || !notice_;
}

void frmReminder::closeNotice()
{
    const DesktopNotifications::Handle handle = notice_;
    notice_ = 0;
    if (handle)
        DesktopNotifications::Instance().Close(handle);
}

void frmReminder::Notice_ActionInvoked(DesktopNotifications::Handle handle, const QString& key)
{
    if (handle == 0 || handle != notice_)
        return;
    if (key == ReminderNotices::kSleep)
        Trap("Notice_ActionInvoked", kModule, [&] { cmdRemindMe_Click(); });
    else if (key == ReminderNotices::kOK)
        Trap("Notice_ActionInvoked", kModule, [&] { cmdContinue_Click(); });
    else if (key == ReminderNotices::kOpen || key == ReminderNotices::kShow)
        Trap("Notice_ActionInvoked", kModule, [&] { openFromNotice(); });
}

void frmReminder::placeApart()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    std::vector<QSize> sizes(PopupPlacement::Order().size(), size());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* other = qobject_cast<frmReminder*>(w); other && other != this && other->isVisible())
            sizes[PopupPlacement::PlaceOf(other->lblHeading->text())] = other->size();
    // The window manager's frame is not known before a window is first framed: the gap leaves
    // room for a title bar and borders.
    const int gap = 3 * fontMetrics().height();
    move(PopupPlacement::Apart(sizes, screen->availableGeometry(),
                               gap)[PopupPlacement::PlaceOf(lblHeading->text())]);
}

void frmReminder::Timer1_Timer()
{
    if (sleeping_) {
        if (Clock::MonotonicMs() < wakeAtMs_)
            return;
        // Back once, then left on screen without further raising until "&Sleep" or "&OK"; its
        // notification comes back with it.
        Timer1->stop();
        noticeDue_ = noticeKind_ == ReminderNotices::Kind::Alarm || waitsInNotice();
        noticeAgain_ = true;
        Trap("Timer1_Timer", kModule, [&] { bringUp(); });
        if (makeNoise_)
            Trap("Timer1_Timer", kModule, [&] { PlayAlarmSound(); });
        return;
    }
    Trap("Timer1_Timer", kModule, [&] { bringUp(); });
    Trap("Timer1_Timer", kModule, [&] { Timer1->setInterval(kRepeatMs); });
    if (makeNoise_)
        Trap("Timer1_Timer", kModule, [&] { PlayAlarmSound(); });
}

void frmReminder::PlayAlarmSound()
{
    if (!SharedSound().HasSound())
        return;
    bool noSounds = false;
    try {
        noSounds = CBool(context_.settings().sGet(QStringLiteral("NoSounds"), false));
    } catch (const RuntimeError&) {
        // A value that is no flag counts as missing.
    }
    if (noSounds)
        return;
    if (!Files().FileExists(wavFileName_))
        wavFileName_ = modFilenames::DefaultWavFile(context_);
    SharedSound().PlayWav(wavFileName_);
}

ReminderPopupFactory frmReminder::Factory(AppContext& context)
{
    return [&context]() -> ReminderPopup* { return new frmReminder(context); };
}

namespace modShared {

void ShowReminders(AppContext& context, bool saveInBackground)
{
    Trap("ShowReminders", "modShared", [&] {
        clsReminder pass(context, frmReminder::Factory(context));
        pass.SaveInBackground = saveInBackground;
        pass.DisplayReminders();
    });
}

} // namespace modShared
