#pragma once
#include "ReminderNotices.h"
#include "runtime/OleDate.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppContext;
class QObject;
class clsDbXml;
class clsEvent;

// A reminder pop-up as the reminder pass fills it: lines under a heading, a sound, and closing
// when there is nothing to show. The window is frmReminder; tests give their own.
class ReminderPopup
{
public:
    virtual ~ReminderPopup() = default;

    virtual void ClearList() = 0;
    // Told before a pass that it adds at most this many lines: a pop-up may make room for them at
    // once rather than again and again as they come.
    virtual void ExpectLines(qsizetype) {}
    // Adds a line in the order of the number it starts with (after any "In ").
    virtual void AddToList(const QString& vData) = 0;
    // Adds the COMING UP line for an event `days` ahead; a pop-up may keep its parts instead.
    virtual void AddComingUp(long days, const QString& desc);
    // Adds the ALARM! line of an alarm due at `minute` (minutes since midnight); a pop-up may keep
    // the time for its notification.
    virtual void AddAlarm(int minute, const QString& line);
    // Which pop-up this is, for its desktop notification; a pop-up without one passes it over.
    virtual void setNoticeKind(ReminderNotices::Kind) {}
    virtual int ListCount() const = 0;
    virtual void setHeading(const QString& vData) = 0;
    virtual void setMakeNoise(bool v) = 0;
    virtual void setWavFileName(const QString& v) = 0;
    // Keeps the pop-up above all other windows, without moving or resizing it.
    virtual void MakeTopmost() = 0;
    // Closes the pop-up for good; it releases itself.
    virtual void Unload() = 0;
    // The object whose destruction ends the pop-up, so a holder notices when the user closed it.
    virtual QObject* Lifetime() = 0;
};

// Makes a new pop-up each time the pass needs one; the pop-up then owns itself.
using ReminderPopupFactory = std::function<ReminderPopup*()>;

// Which alarms have fired in this run and which minute each store was last checked at, so that an
// alarm fires once for its store, event, day and minute however many ticks fall in that minute,
// and a late tick (a held tick, a suspended machine, a clock set forward, the machine's zone moved
// east) still finds the alarms of every minute it missed, across midnight too.
class AlarmMemory
{
public:
    // A minute as day number * 1440 + minute of the day, so that a range may cross midnight.
    using Stamp = long long;
    struct MinuteRange
    {
        Stamp first = 0; // both ends included
        Stamp last = 0;
        // Whether the look-back bound left out minutes since the previous check.
        bool cut = false;
    };
    // How far back a late tick looks. Three days cover a weekend with the lid closed and the
    // longest flight east; an alarm older than that is no news, and a machine back from weeks
    // away would otherwise sound (and run the files of) every alarm of those weeks at once.
    static constexpr long kLookBackDays = 3;

    static Stamp StampOf(long day, int minute) { return Stamp(day) * 1440 + minute; }

    // Where checking starts for a store that has not been checked yet: the program's start, so
    // that a first tick that comes late still finds the alarms since then.
    void Start(OleDate now);
    // A new tick: a store checked for the first time from now on (sharing turned on in the run)
    // starts after the previous tick, not at the start.
    void NewTick(OleDate now);
    // The minutes to check in this store: the current one and, after a late tick, every minute
    // since the store's previous check (or the previous tick, or the start), within the look-back
    // bound. Remembers now as the store's last check.
    MinuteRange MinutesToCheck(const clsDbXml* store, OleDate now);
    // True the first time an event is due in this store at this day and minute; false after.
    bool FirstFiring(const clsDbXml* store, const clsEvent& e, long day, int minute);
    // Keeps a TODAY! line of an alarm of an earlier day that fired late (or of minutes left out),
    // for the new day's pass; a line kept already is not kept twice.
    void NoteMissed(const QString& line);
    // The lines kept since the last call, in their order.
    QStringList TakeMissed();
    // The log line of a change of the machine's time zone (its offset or name) since the previous
    // call; nothing at the first call or without a change.
    std::optional<QString> ZoneChange(const QDateTime& now);
    // Forgets everything (tests, and a program that reloads its stores).
    void Reset();

private:
    struct StoreMemory
    {
        bool checked = false;
        Stamp lastMinute = 0; // of the last check
        // Fired events by their minute; those older than the look-back bound are dropped.
        std::map<Stamp, QSet<QString>> fired;
    };
    struct Zone
    {
        int offsetSeconds = 0;
        QString name;
    };
    std::optional<Stamp> start_;
    std::optional<Stamp> lastTick_;
    std::optional<Stamp> tickBefore_;
    QHash<const clsDbXml*, StoreMemory> stores_;
    QStringList missed_;
    std::optional<Zone> zone_;
};

// The program-wide memory of fired alarms.
AlarmMemory& FiredAlarms();

// One reminder pass: the expiry pass over the local store, the COMING UP and TODAY! pop-ups, and
// the alarms due now in a store. Made for one pass; the pop-ups it fills outlive it.
class clsReminder
{
public:
    clsReminder(AppContext& context, ReminderPopupFactory popups);
    ~clsReminder();
    clsReminder(const clsReminder&) = delete;
    clsReminder& operator=(const clsReminder&) = delete;

    // Moves repeating local events that are past due to their next date and one-off ones into
    // the expired store, then saves the expired store and the local store, once each.
    void UpdateAllEvents();
    // The start-up's pass: the local store's save is written on a thread of its own while the
    // main window comes up.
    bool SaveInBackground = false;
    // The expiry pass, then the COMING UP and TODAY! pop-ups from the local store.
    void DisplayReminders();
    // Opens the files of the run-file alarms due in the stores since their previous check and
    // lists the other due alarms in one ALARM! pop-up for them all; a second call on the same
    // pass adds to the same pop-up. Files named by events of the shared store are never opened:
    // those events are listed instead. An alarm of an earlier day says when it was due, and the
    // next new day's TODAY! names it.
    void DisplayAlarms(const std::vector<clsDbXml*>& stores);
    void DisplayAlarms(clsDbXml& Events) { DisplayAlarms(std::vector<clsDbXml*>{&Events}); }

    // The COMING UP line of an event due in `days` days.
    static QString ComingUpLine(long days, const QString& desc);
    // The ALARM! line of another user's run-file event, whose file is not opened here.
    static QString SharedRunFileLine(const QString& desc, const QString& filename);
    // The log line of an alarm that a late tick found: when it was due and by how many minutes
    // it fired late; the due day is named when it is not the day it fired.
    static QString LateAlarmLine(const QString& desc, AlarmMemory::Stamp due, AlarmMemory::Stamp fired);
    // The ALARM! line of an alarm of an earlier day, and the line that names it in TODAY!.
    static QString EarlierAlarmLine(const QString& desc, long day, int minute);
    static QString MissedAlarmLine(const QString& desc, long day, int minute);
    // What the log and TODAY! say when the look-back bound left minutes out: the first minute
    // that was checked.
    static QString UncheckedAlarmsLine(AlarmMemory::Stamp first);
    // The ALARM! line of an event of the user's own whose file could not be run, and why.
    static QString RunFailedLine(const QString& desc, const QString& filename, const QString& reason);
    // A minute of the day as the alarm lines show it ("07:05").
    static QString MinuteText(int minute);
    // Sets how long a pass waits in all for its run-file alarms' files to be looked at and started
    // apart from the window thread; one that takes longer is heard later, in an ALARM! of its own.
    static void SetRunGraceForTest(std::chrono::milliseconds grace);

private:
    struct Slot
    {
        ReminderPopup* popup = nullptr;
        QPointer<QObject> alive;
    };
    // The slot's pop-up, made (loaded) when the pass first touches it or after it was closed.
    ReminderPopup* popup(Slot& slot);
    void unload(Slot& slot);
    // Copies the one-off events into the expired store and saves it; only when that save worked
    // are they marked deleted in the local store.
    void moveToExpired(clsDbXml& local, const std::vector<std::shared_ptr<clsEvent>>& events);
    // A run-file alarm due in a store's check: its minute, its line, its event.
    struct DueAlarm
    {
        int minute = 0;
        QString desc;
        std::shared_ptr<clsEvent> event;
    };
    // Lists the store's alarms due in its check and adds the run-file ones of the user's own to
    // runList.
    void alarmsOfStore(clsDbXml& Events, std::vector<DueAlarm>& runList);
    // Starts each alarm's file apart from the window thread (a file on a mount that hangs holds no
    // alarm); one that cannot be run is listed in ALARM! when that is known.
    void runFiles(const std::vector<DueAlarm>& runList);
    void showAlarms();
    // The pop-ups a pass fills while it walks the events, and the sound their TODAY! lines ask for.
    struct PassLines
    {
        ReminderPopup* today = nullptr;
        ReminderPopup* comingUp = nullptr;
        bool makeNoise = false;
        QString wavFile;
    };
    // The expiry pass; with lines, each event also hands its line to its pop-up on the way.
    void updateEvents(PassLines* lines);
    // The event's COMING UP or TODAY! line, where it has one `today`.
    static void addLine(const clsEvent& e, long today, PassLines& lines);

    AppContext& context_;
    ReminderPopupFactory popups_;
    Slot TodayForm;
    Slot ComingUpForm;
    Slot AlarmForm;
    bool alarmFormUsed_ = false;
    bool tickCounted_ = false;
};

namespace modFilenames {
// The sound to play when no other is at hand: the setting WavFile when that file exists, else
// "alarm.wav" in the program folder, which then also becomes the setting (in memory).
QString DefaultWavFile(AppContext& context);
// The sound the settings name for alarms, and the program's own that stands in when it is gone;
// DefaultWavFile chooses between them by looking at the first.
struct WavFiles
{
    QString Setting;
    QString Fallback;
};
WavFiles DefaultWavFiles(AppContext& context);
// The program's own sound becomes the setting: the setting's file was not there.
void FallBackToOwnWavFile(AppContext& context, const QString& fallback);
} // namespace modFilenames
