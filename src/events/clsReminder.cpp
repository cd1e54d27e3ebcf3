#include "clsReminder.h"

#include "AppContext.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "foundation/AsideLook.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "platform/Shell.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
const char* kModule = "clsReminder";
constexpr long long kMinutesPerDay = 1440;

using EventPtr = clsDbXml::EventPtr;

long daysFrom(long today, const clsEvent& e)
{
    return e.DueDate().DayNumber() - today;
}

QString dateText(OleDate d)
{
    return CStr(Value(d));
}

QString dayText(long day)
{
    return dateText(OleDate(double(day)));
}

// "CET (UTC+01:00)"
QString zoneText(const QString& name, int offsetSeconds)
{
    const int minutes = std::abs(offsetSeconds) / 60;
    return name + QStringLiteral(" (UTC") + QLatin1Char(offsetSeconds < 0 ? '-' : '+') +
           QStringLiteral("%1:%2)")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Whether the event is due on `day`: its due date, or for a repeating event that the expiry pass
// has not moved on yet, a later day of its rule. The rule is walked on a copy, so the event stays
// where the pass will find it. A day before the due date is never one: the check runs before the
// pass moves an event, and where the series starts later its earlier days are not known.
bool dueOn(const clsEvent& e, long day)
{
    const long due = e.DueDate().DayNumber();
    if (due == day)
        return true;
    if (!e.Recurring() || due > day || e.NeverDue(day))
        return false;
    clsEvent walker = e;
    const OleDate base{double(day)};
    return walker.CalcNextAfterDate(base, base) && walker.DueDate().DayNumber() == day;
}

// Whether the expired store's record is this very event, left there by a move that saved the
// expired file but not the local one. What the program keeps up by itself may differ since: the
// days left, the category name the shared export fills in, and whether a mail went out.
bool sameEvent(const clsEvent& stored, const clsEvent& moving)
{
    clsEvent other = stored;
    other.setDaysLeft(moving.DaysLeft());
    other.setSharedLayerName(moving.SharedLayerName());
    other.MailSent = moving.MailSent;
    return clsDbXml::TransferObjectToXML(other) == clsDbXml::TransferObjectToXML(moving);
}
} // namespace

AlarmMemory& FiredAlarms()
{
    static AlarmMemory memory;
    return memory;
}

void AlarmMemory::Start(OleDate now)
{
    start_ = StampOf(now.DayNumber(), now.MinuteOfDay());
}

void AlarmMemory::NewTick(OleDate now)
{
    tickBefore_ = std::exchange(lastTick_, StampOf(now.DayNumber(), now.MinuteOfDay()));
}

AlarmMemory::MinuteRange AlarmMemory::MinutesToCheck(const clsDbXml* store, OleDate now)
{
    const Stamp stamp = StampOf(now.DayNumber(), now.MinuteOfDay());
    const Stamp bound = stamp - kLookBackDays * kMinutesPerDay;
    StoreMemory& memory = stores_[store];
    MinuteRange range{stamp, stamp};
    // The minute of the start itself is still to be checked; the minute of a check is done.
    std::optional<Stamp> done;
    if (memory.checked)
        done = memory.lastMinute;
    else if (tickBefore_)
        done = tickBefore_;
    else if (start_)
        done = *start_ - 1;
    // A clock that went back starts afresh from its new minute; the fired list still keeps an
    // alarm that already sounded in that minute from sounding twice.
    if (done && *done < stamp) {
        range.first = std::max(*done + 1, bound);
        range.cut = *done + 1 < bound;
    }
    memory.checked = true;
    memory.lastMinute = stamp;
    memory.fired.erase(memory.fired.begin(), memory.fired.lower_bound(bound));
    return range;
}

bool AlarmMemory::FirstFiring(const clsDbXml* store, const clsEvent& e, long day, int minute)
{
    // Events of different users' shared files may repeat an ID, so the owner is part of the key.
    const QString key = e.IDCode + QChar(0x1F) + e.Owner();
    QSet<QString>& fired = stores_[store].fired[StampOf(day, minute)];
    if (fired.contains(key))
        return false;
    fired.insert(key);
    return true;
}

void AlarmMemory::NoteMissed(const QString& line)
{
    // Both stores' checks may say the same of the same minutes.
    if (!missed_.contains(line))
        missed_ << line;
}

QStringList AlarmMemory::TakeMissed()
{
    return std::exchange(missed_, {});
}

std::optional<QString> AlarmMemory::ZoneChange(const QDateTime& now)
{
    const Zone zone{now.offsetFromUtc(), now.timeZoneAbbreviation()};
    const std::optional<Zone> before = std::exchange(zone_, zone);
    if (!before || (before->offsetSeconds == zone.offsetSeconds && before->name == zone.name))
        return std::nullopt;
    return QStringLiteral("Time zone changed from ") + zoneText(before->name, before->offsetSeconds) +
           QStringLiteral(" to ") + zoneText(zone.name, zone.offsetSeconds) +
           QStringLiteral(": alarms follow the new local time");
}

void AlarmMemory::Reset()
{
    start_.reset();
    lastTick_.reset();
    tickBefore_.reset();
    stores_.clear();
    missed_.clear();
    zone_.reset();
}

clsReminder::clsReminder(AppContext& context, ReminderPopupFactory popups)
    : context_(context), popups_(std::move(popups))
{
}

clsReminder::~clsReminder()
{
    // A pass that failed half-way must not leave an empty pop-up that would come up by itself.
    for (Slot* slot : {&TodayForm, &ComingUpForm, &AlarmForm})
        Trap("Class_Terminate", kModule, [&] {
            if (slot->popup && slot->alive && slot->popup->ListCount() == 0)
                unload(*slot);
        });
}

ReminderPopup* clsReminder::popup(Slot& slot)
{
    if (slot.popup && !slot.alive)
        slot.popup = nullptr; // the user closed it meanwhile
    if (!slot.popup) {
        if (!popups_)
            throw RuntimeError(rterr::ObjectNotSet);
        slot.popup = popups_();
        if (!slot.popup)
            throw RuntimeError(rterr::ObjectNotSet);
        slot.alive = slot.popup->Lifetime();
    }
    return slot.popup;
}

void clsReminder::unload(Slot& slot)
{
    ReminderPopup* p = slot.alive ? slot.popup : nullptr;
    slot.popup = nullptr;
    slot.alive = nullptr;
    if (p)
        p->Unload();
}

void ReminderPopup::AddComingUp(long days, const QString& desc)
{
    AddToList(clsReminder::ComingUpLine(days, desc));
}

void ReminderPopup::AddAlarm(int, const QString& line)
{
    AddToList(line);
}

QString clsReminder::MinuteText(int minute)
{
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString clsReminder::ComingUpLine(long days, const QString& desc)
{
    return QStringLiteral("In ") + QString::number(days) +
           (days == 1 ? QStringLiteral(" day: ") : QStringLiteral(" days: ")) + desc;
}

QString clsReminder::SharedRunFileLine(const QString& desc, const QString& filename)
{
    return desc + QStringLiteral(" (file not opened: ") + filename + QLatin1Char(')');
}

QString clsReminder::LateAlarmLine(const QString& desc, AlarmMemory::Stamp due, AlarmMemory::Stamp fired)
{
    const long dueDay = long(due / kMinutesPerDay);
    const long long late = fired - due;
    QString when = MinuteText(int(due % kMinutesPerDay));
    if (dueDay != long(fired / kMinutesPerDay))
        when += QStringLiteral(" on ") + dayText(dueDay);
    return QStringLiteral("Alarm due at ") + when + QStringLiteral(" fired ") + QString::number(late) +
           (late == 1 ? QStringLiteral(" minute late: ") : QStringLiteral(" minutes late: ")) + desc;
}

QString clsReminder::UncheckedAlarmsLine(AlarmMemory::Stamp first)
{
    return QStringLiteral("Alarms due before ") + dayText(long(first / kMinutesPerDay)) + QLatin1Char(' ') +
           MinuteText(int(first % kMinutesPerDay)) +
           QStringLiteral(" were not checked: they lie more than ") +
           QString::number(AlarmMemory::kLookBackDays) + QStringLiteral(" days back");
}

QString clsReminder::EarlierAlarmLine(const QString& desc, long day, int minute)
{
    return desc + QStringLiteral(" (due ") + dayText(day) + QLatin1Char(' ') + MinuteText(minute) +
           QLatin1Char(')');
}

QString clsReminder::MissedAlarmLine(const QString& desc, long day, int minute)
{
    return QStringLiteral("Missed alarm ") + dayText(day) + QLatin1Char(' ') + MinuteText(minute) +
           QStringLiteral(": ") + desc;
}

QString clsReminder::RunFailedLine(const QString& desc, const QString& filename, const QString& reason)
{
    return desc + QStringLiteral(" (could not run ") + filename + QStringLiteral(": ") + reason +
           QLatin1Char(')');
}

void clsReminder::UpdateAllEvents()
{
    updateEvents(nullptr);
}

void clsReminder::updateEvents(PassLines* lines)
{
    // The pass changes the events in place: never while a save writes them.
    context_.WaitForPendingSave();
    clsDbXml* local = nullptr;
    Trap("UpdateAllEvents", kModule, [&] { local = context_.LocalEvents.get(); });
    if (!local)
        return;
    // One clock reading for the whole pass: every event sees the same day, even across midnight.
    OleDate now;
    Trap("UpdateAllEvents", kModule, [&] { now = Clock::NowDate(); });
    const long today = now.DayNumber();

    std::vector<EventPtr> oneOffs;
    // A start after a long absence has a line for each of thousands of events: they go to the
    // log together, not with an open and close of the file each.
    QStringList logLines;
    const qsizetype n = local->AllEvents.Count();
    for (qsizetype i = 1; i <= n; ++i) {
        Trap("UpdateAllEvents", kModule, [&] {
            // Held by reference: a copy's count, written for each of millions of events, costs a
            // write to every event's memory.
            const EventPtr& e = local->AllEvents.Item(i);
            // A deleted event is no longer the user's: it is neither moved on nor moved away.
            if (e->Deleted)
                return;
            e->setDaysLeft(int32_t(daysFrom(today, *e)));
            if (e->DueDate().DayNumber() >= today)
                return;
            if (e->Recurring()) {
                logLines << QStringLiteral("Event expired and updated: ") + dateText(e->DueDate()) +
                                QLatin1Char(' ') + e->Desc();
                e->CalcNextDueDate(now);
                e->setDaysLeft(int32_t(daysFrom(today, *e)));
            } else {
                logLines << QStringLiteral("Event expired and deleted: ") + dateText(e->DueDate()) +
                                QLatin1Char(' ') + e->Desc();
                oneOffs.push_back(e);
            }
        });
        // The event is at hand now: its line goes to its pop-up in the same walk, not in another
        // one over all the events. An event moved on has its new date; one that expires is past.
        if (lines)
            Trap("DisplayReminders", kModule, [&] { addLine(*local->AllEvents.Item(i), today, *lines); });
    }

    Log().LogEvents(logLines);

    // The expired file is written first and the local one after it: a crash in between leaves a
    // moved event in both files, never in neither. With nothing to move the expired file stays
    // as it is: writing the same events again would only cost time and change its date.
    if (!oneOffs.empty())
        Trap("UpdateAllEvents", kModule, [&] { moveToExpired(*local, oneOffs); });
    Trap("UpdateAllEvents", kModule, [&] {
        if (SaveInBackground)
            local->SaveDBInBackground();
        else
            local->SaveDB();
    });
}

void clsReminder::moveToExpired(clsDbXml& local, const std::vector<EventPtr>& events)
{
    clsDbXml* expired = context_.ExpiredEvents.get();
    if (!expired) {
        Log().LogEvent(QStringLiteral("No expired events store: expired events stay in ") +
                       local.DBFilename());
        return;
    }
    const qsizetype before = expired->AllEvents.Count();
    const bool pendingBefore = expired->SavePending();
    std::vector<EventPtr> moved;
    for (const EventPtr& e : events)
        Trap("UpdateAllEvents", kModule, [&] {
            // The expired store gets its own record: a soft delete in one store must not hide the
            // event in the other.
            auto copy = std::make_shared<clsEvent>(*e);
            bool newID = false;
            if (!copy->IDCode.isEmpty() && expired->HasLiveID(copy->IDCode)) {
                const EventPtr stored = expired->ReadEvent(copy->IDCode);
                if (stored && sameEvent(*stored, *copy)) {
                    moved.push_back(e);
                    return;
                }
                // Never replace an unrelated expired event that happens to carry the same ID.
                newID = true;
            }
            if (expired->StoreRecord(copy, newID))
                moved.push_back(e);
        });

    if (!expired->SaveDB()) {
        // The copies go again, so memory matches both files, which are as they were.
        while (expired->AllEvents.Count() > before)
            expired->AllEvents.Remove(expired->AllEvents.Count());
        if (!pendingBefore)
            expired->DropPendingSave();
        Log().LogEvent(QStringLiteral("Expired events kept in ") + local.DBFilename() +
                       QStringLiteral(": unable to write ") + expired->DBFilename());
        return;
    }
    for (const EventPtr& e : moved)
        e->Deleted = true;
}

void clsReminder::addLine(const clsEvent& e, long today, PassLines& lines)
{
    if (e.Deleted)
        return;
    const long days = daysFrom(today, e);
    if (lines.comingUp && days >= 1 && days <= e.DaysWarning())
        lines.comingUp->AddComingUp(days, e.Desc());
    if (!lines.today || days != 0 || e.ExecFile)
        return;
    if (e.PlayWav) {
        lines.makeNoise = true;
        // The last event with a file of its own names the sound; none leaves the pop-up to fall
        // back on the default one.
        if (!e.WavFile().isEmpty())
            lines.wavFile = e.WavFile();
    }
    lines.today->AddToList(e.Desc());
}

void clsReminder::DisplayReminders()
{
    // The pop-ups are there before the expiry pass, which hands them the events' lines as it
    // goes.
    PassLines lines;
    Trap("DisplayReminders", kModule, [&] {
        lines.today = popup(TodayForm);
        lines.today->ClearList();
    });
    Trap("DisplayReminders", kModule, [&] {
        lines.comingUp = popup(ComingUpForm);
        lines.comingUp->ClearList();
    });
    // At most every event has a line: room for them all is reserved, never filled but by lines.
    Trap("DisplayReminders", kModule, [&] {
        const qsizetype events = context_.LocalEvents ? context_.LocalEvents->AllEvents.Count() : 0;
        for (ReminderPopup* popup : {lines.today, lines.comingUp})
            if (popup)
                popup->ExpectLines(events);
    });
    updateEvents(&lines);
    // The expiry's saves may report a failure and wait for the user meanwhile; a pop-up the
    // user closed then is gone with its lines.
    ReminderPopup* const today = TodayForm.alive ? lines.today : nullptr;
    ReminderPopup* const comingUp = ComingUpForm.alive ? lines.comingUp : nullptr;
    const bool makeNoise = lines.makeNoise;
    const QString& wavFile = lines.wavFile;

    if (comingUp)
        Trap("DisplayReminders", kModule, [&] {
            if (comingUp->ListCount() > 0) {
                Log().LogEvent(QStringLiteral("Showing upcoming reminders"));
                comingUp->setNoticeKind(ReminderNotices::Kind::ComingUp);
                comingUp->setHeading(QStringLiteral("COMING UP"));
            } else {
                unload(ComingUpForm);
            }
        });

    if (today) {
        // The alarms that the turn of the day made late, named once more on the new day: their
        // one-off events have just gone to the expired list.
        Trap("DisplayReminders", kModule, [&] {
            for (const QString& line : FiredAlarms().TakeMissed())
                today->AddToList(line);
        });
        Trap("DisplayReminders", kModule, [&] {
            today->setWavFileName(wavFile);
            today->setMakeNoise(makeNoise);
            if (today->ListCount() > 0) {
                Log().LogEvent(QStringLiteral("Showing today's reminders"));
                today->setNoticeKind(ReminderNotices::Kind::Today);
                today->setHeading(QStringLiteral("TODAY!"));
            } else {
                unload(TodayForm);
            }
        });
    }

    Trap("DisplayReminders", kModule, [] { QCoreApplication::processEvents(); });
}

void clsReminder::DisplayAlarms(const std::vector<clsDbXml*>& stores)
{
    // The pass is one tick, whichever stores it checks and in how many calls.
    if (!tickCounted_) {
        tickCounted_ = true;
        Trap("DisplayAlarms", kModule, [] { FiredAlarms().NewTick(Clock::NowDate()); });
    }
    Trap("DisplayAlarms", kModule, [&] {
        ReminderPopup* alarm = popup(AlarmForm);
        if (!alarmFormUsed_) {
            alarmFormUsed_ = true;
            alarm->ClearList();
        }
    });
    Trap("DisplayAlarms", kModule, [&] {
        if (const auto line = FiredAlarms().ZoneChange(Clock::Now()))
            Log().LogEvent(*line);
    });

    std::vector<DueAlarm> runList;
    for (clsDbXml* store : stores)
        if (store)
            alarmsOfStore(*store, runList);
    runFiles(runList);
    showAlarms();
}

void clsReminder::alarmsOfStore(clsDbXml& Events, std::vector<DueAlarm>& runList)
{
    OleDate now;
    AlarmMemory::MinuteRange minutes;
    Trap("DisplayAlarms", kModule, [&] {
        now = Clock::NowDate();
        minutes = FiredAlarms().MinutesToCheck(&Events, now);
        if (minutes.cut) {
            // The user learns it in TODAY! too: what the clock jumped over is not simply gone.
            const QString line = UncheckedAlarmsLine(minutes.first);
            Log().LogEvent(line);
            FiredAlarms().NoteMissed(line);
        }
    });
    const long today = now.DayNumber();
    const long firstDay = long(minutes.first / kMinutesPerDay);
    const bool othersEvents = Events.IsSharedDB;

    const qsizetype n = Events.AllEvents.Count();
    for (qsizetype i = 1; i <= n; ++i)
        Trap("DisplayAlarms", kModule, [&] {
            const EventPtr e = Events.AllEvents.Item(i); // a copy: the pop-up may let the store change
            if (e->Deleted || !e->AlarmSet())
                return;
            // An alarm time is a time of day alone; one that a warning pushed before day 0 names
            // no time of a day.
            const OleDate at = e->AlarmTime();
            if (at.Serial() < 0 || at.DayNumber() != 0)
                return;
            const int minute = at.MinuteOfDay();
            for (long day = firstDay; day <= today; ++day) {
                const AlarmMemory::Stamp due = AlarmMemory::StampOf(day, minute);
                if (due < minutes.first || due > minutes.last || !dueOn(*e, day) ||
                    !FiredAlarms().FirstFiring(&Events, *e, day, minute))
                    continue;
                if (due < minutes.last)
                    Log().LogEvent(LateAlarmLine(e->Desc(), due, minutes.last));
                const QString desc = day == today ? e->Desc() : EarlierAlarmLine(e->Desc(), day, minute);
                if (day != today)
                    FiredAlarms().NoteMissed(MissedAlarmLine(e->Desc(), day, minute));
                if (!e->ExecFile) {
                    popup(AlarmForm)->AddAlarm(minute, desc);
                } else if (!othersEvents) {
                    runList.push_back({minute, desc, e});
                } else {
                    // Another user's event must not start programs on this machine.
                    const QString name = Text().TrimcTrim(e->Filename());
                    Log().LogEvent(QStringLiteral("Not running ") + name +
                                   QStringLiteral(" - shared event of ") + e->Owner() +
                                   QStringLiteral(": files of other users' events are never run"));
                    popup(AlarmForm)->AddAlarm(minute, SharedRunFileLine(desc, name));
                }
            }
        });
}

namespace {

std::chrono::milliseconds runGrace{250};

// What the look at a run-file alarm's file found: why it could not run, or the document the
// desktop is to open (on the window thread); neither when its program was started.
struct RunLook
{
    QString reason;
    QString document;
};

// Looks at the file and starts it when it is a program; on the look's own thread.
RunLook StartOrFind(const QString& name)
{
    if (!Files().FileExists(name))
        return {QStringLiteral("file not found"), {}};
    const QFileInfo info(name);
    // Opening a program as a document would show its text in an editor instead of running it.
    if (!info.isFile() || !info.isExecutable())
        return {{}, QUrl::fromLocalFile(info.absoluteFilePath()).toString()};
    if (!AsideLook::Claim())
        return {}; // given up on, and the user told so: it is not started later
    if (!Shell::Instance().StartProgram(info.absoluteFilePath(), {}, info.absolutePath()))
        return {QStringLiteral("the program could not be started"), {}};
    return {};
}

// Why the file could not run, "" when it did: a document is opened here, on the window thread, by
// its address, so that the desktop's opener is handed it without another look at the file.
QString Opened(const RunLook& look)
{
    if (!look.document.isEmpty() && !Shell::Instance().OpenDocument(look.document))
        return QStringLiteral("no program to open it");
    return look.reason;
}

QString NoAnswer()
{
    return QStringLiteral("the file did not answer within %1 seconds").arg(AsideLook::kLimit.count() / 1000);
}

void ShowAsAlarm(ReminderPopup* alarm)
{
    alarm->setNoticeKind(ReminderNotices::Kind::Alarm);
    alarm->setHeading(QStringLiteral("ALARM!"));
    alarm->setMakeNoise(true);
    alarm->MakeTopmost();
}

void LogRunFailed(const QString& name, const QString& reason)
{
    Log().LogEvent(QStringLiteral("Can't run ") + name + QStringLiteral(" - ") + reason);
}

// A file heard of after its pass joins the pass's ALARM! while that is open, else an ALARM! of its
// own lists it: never one ALARM! over another.
void RunFailedLate(const ReminderPopupFactory& popups, const QPointer<QObject>& open, ReminderPopup* pass,
                   int minute, const QString& line)
{
    Trap("DisplayAlarms", kModule, [&] {
        ReminderPopup* alarm = open && pass->ListCount() > 0 ? pass : popups();
        alarm->AddAlarm(minute, line);
        ShowAsAlarm(alarm);
    });
}

// A file not looked at within the pass's grace is heard of later.
void HearLate(AsideLook::Look<RunLook>& look, const ReminderPopupFactory& popups,
              const QPointer<QObject>& open, ReminderPopup* pass, int minute, const QString& desc,
              const QString& name)
{
    const auto failed = [popups, open, pass, minute, desc, name](const QString& reason) {
        LogRunFailed(name, reason);
        RunFailedLate(popups, open, pass, minute, clsReminder::RunFailedLine(desc, name, reason));
    };
    look.Then(
        QCoreApplication::instance(), std::max(AsideLook::kLimit - runGrace, std::chrono::milliseconds(0)),
        [failed](RunLook late) {
            if (const QString reason = Opened(late); !reason.isEmpty())
                failed(reason);
        },
        [failed] { failed(NoAnswer()); });
}

} // namespace

void clsReminder::showAlarms()
{
    Trap("DisplayAlarms", kModule, [&] {
        ReminderPopup* alarm = AlarmForm.alive ? AlarmForm.popup : nullptr;
        if (alarm && alarm->ListCount() > 0)
            ShowAsAlarm(alarm);
        else
            unload(AlarmForm);
    });
}

void clsReminder::SetRunGraceForTest(std::chrono::milliseconds grace)
{
    runGrace = grace;
}

void clsReminder::runFiles(const std::vector<DueAlarm>& runList)
{
    // An alarm whose file does not run is not lost: the user finds it in the ALARM! window.
    struct Run
    {
        int minute = 0;
        QString desc, name;
        AsideLook::Look<RunLook> look;
        bool started = false;
    };
    std::vector<Run> runs(runList.size());
    for (size_t i = 0; i < runList.size(); ++i) {
        Run& run = runs[i];
        run.minute = runList[i].minute;
        run.desc = runList[i].desc;
        run.name = Text().TrimcTrim(runList[i].event->Filename());
        run.started = run.look.Start([name = run.name] { return StartOrFind(name); });
    }
    const QDeadlineTimer grace(runGrace);
    std::vector<Run*> late;
    for (Run& run : runs)
        Trap("DisplayAlarms", kModule, [&] {
            QString reason = NoAnswer();
            if (run.started) {
                std::optional<RunLook> look = run.look.Wait(std::chrono::milliseconds(grace.remainingTime()));
                if (!look) {
                    late.push_back(&run);
                    return;
                }
                reason = Opened(*look);
            }
            if (reason.isEmpty())
                return;
            LogRunFailed(run.name, reason);
            popup(AlarmForm)->AddAlarm(run.minute, RunFailedLine(run.desc, run.name, reason));
        });
    // Heard of later, in the pass's ALARM! if it has one by then.
    for (Run* run : late)
        HearLate(run->look, popups_, AlarmForm.alive, AlarmForm.popup, run->minute, run->desc, run->name);
}

namespace modFilenames {

WavFiles DefaultWavFiles(AppContext& context)
{
    WavFiles out;
    Trap("DefaultWavFile", "modFilenames", [&] {
        out.Fallback = Files().AddSlashIfMissing(context.ResourceFolder) + QStringLiteral("alarm.wav");
        out.Setting = out.Fallback;
    });
    Trap("DefaultWavFile", "modFilenames",
         [&] { out.Setting = CStr(context.settings().sGet("WavFile", out.Fallback)); });
    return out;
}

void FallBackToOwnWavFile(AppContext& context, const QString& fallback)
{
    Trap("DefaultWavFile", "modFilenames", [&] { context.settings().sSet("WavFile", fallback); });
}

QString DefaultWavFile(AppContext& context)
{
    const WavFiles files = DefaultWavFiles(context);
    std::optional<bool> there = true;
    Trap("DefaultWavFile", "modFilenames", [&] {
        const QString setting = files.Setting;
        there = AsideLook::Within<bool>([setting] { return Files().FileExists(setting); },
                                        AsideLook::kClickLimit);
    });
    if (there.value_or(false))
        return files.Setting;
    // A file that did not answer (a mount away) may be back later: the setting stays.
    if (there)
        FallBackToOwnWavFile(context, files.Fallback);
    return files.Fallback;
}

} // namespace modFilenames
