#include "clsReminder.h"

#include "AppContext.h"
#include "clsDbXml.h"
#include "clsEvent.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedText.h"
#include "runtime/Clock.h"
#include "runtime/Value.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <algorithm>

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
    start_ = now.DayNumber() * kMinutesPerDay + now.MinuteOfDay();
}

AlarmMemory::MinuteRange AlarmMemory::MinutesToCheck(const clsDbXml* store, OleDate now)
{
    const long long day = now.DayNumber();
    const int minute = now.MinuteOfDay();
    const long long stamp = day * kMinutesPerDay + minute;
    StoreMemory& memory = stores_[store];
    MinuteRange range{minute, minute};
    // The minute of the start itself is still to be checked; the minute of a check is done.
    std::optional<long long> done;
    if (memory.checked)
        done = memory.lastMinute;
    else if (start_)
        done = *start_ - 1;
    // A clock that went back starts afresh from its new minute; the fired list still keeps an
    // alarm that already sounded in that minute from sounding twice.
    if (done && *done < stamp)
        range.first = int(std::max(*done + 1, day * kMinutesPerDay) - day * kMinutesPerDay);
    memory.checked = true;
    memory.lastMinute = stamp;
    memory.fired.erase(memory.fired.begin(), memory.fired.lower_bound(day * kMinutesPerDay));
    return range;
}

bool AlarmMemory::FirstFiring(const clsDbXml* store, const clsEvent& e, long day, int minute)
{
    // Events of different users' shared files may repeat an ID, so the owner is part of the key.
    const QString key = e.IDCode + QChar(0x1F) + e.Owner();
    QSet<QString>& fired = stores_[store].fired[day * kMinutesPerDay + minute];
    if (fired.contains(key))
        return false;
    fired.insert(key);
    return true;
}

void AlarmMemory::Reset()
{
    start_.reset();
    stores_.clear();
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

QString clsReminder::LateAlarmLine(const QString& desc, int dueMinute, int firedMinute)
{
    const int late = firedMinute - dueMinute;
    return QStringLiteral("Alarm due at ") + MinuteText(dueMinute) + QStringLiteral(" fired ") +
           QString::number(late) +
           (late == 1 ? QStringLiteral(" minute late: ") : QStringLiteral(" minutes late: ")) + desc;
}

QString clsReminder::RunFailedLine(const QString& desc, const QString& filename, const QString& reason)
{
    return desc + QStringLiteral(" (could not run ") + filename + QStringLiteral(": ") + reason +
           QLatin1Char(')');
}

void clsReminder::UpdateAllEvents()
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
    for (qsizetype i = 1; i <= n; ++i)
        Trap("UpdateAllEvents", kModule, [&] {
            const EventPtr e = local->AllEvents.Item(i);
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
        Log().LogEvent(QStringLiteral("Expired events kept in ") + local.DBFilename() +
                       QStringLiteral(": unable to write ") + expired->DBFilename());
        return;
    }
    for (const EventPtr& e : moved)
        e->Deleted = true;
}

void clsReminder::DisplayReminders()
{
    UpdateAllEvents();

    ReminderPopup* today = nullptr;
    ReminderPopup* comingUp = nullptr;
    Trap("DisplayReminders", kModule, [&] {
        today = popup(TodayForm);
        today->ClearList();
    });
    Trap("DisplayReminders", kModule, [&] {
        comingUp = popup(ComingUpForm);
        comingUp->ClearList();
    });
    clsDbXml* local = nullptr;
    long todayDay = 0;
    Trap("DisplayReminders", kModule, [&] {
        local = context_.LocalEvents.get();
        todayDay = Clock::NowDate().DayNumber();
    });
    const qsizetype n = local ? local->AllEvents.Count() : 0;

    if (comingUp) {
        for (qsizetype i = 1; i <= n; ++i)
            Trap("DisplayReminders", kModule, [&] {
                const EventPtr e = local->AllEvents.Item(i);
                if (e->Deleted)
                    return;
                const long days = daysFrom(todayDay, *e);
                if (days >= 1 && days <= e->DaysWarning())
                    comingUp->AddComingUp(days, e->Desc());
            });
        Trap("DisplayReminders", kModule, [&] {
            if (comingUp->ListCount() > 0) {
                Log().LogEvent(QStringLiteral("Showing upcoming reminders"));
                comingUp->setNoticeKind(ReminderNotices::Kind::ComingUp);
                comingUp->setHeading(QStringLiteral("COMING UP"));
            } else {
                unload(ComingUpForm);
            }
        });
    }

    if (today) {
        bool makeNoise = false;
        QString wavFile;
        for (qsizetype i = 1; i <= n; ++i)
            Trap("DisplayReminders", kModule, [&] {
                const EventPtr e = local->AllEvents.Item(i);
                if (e->Deleted || e->ExecFile || daysFrom(todayDay, *e) != 0)
                    return;
                today->AddToList(e->Desc());
                if (e->PlayWav) {
                    makeNoise = true;
                    // The last event with a file of its own names the sound; none leaves the
                    // pop-up to fall back on the default one.
                    if (!e->WavFile().isEmpty())
                        wavFile = e->WavFile();
                }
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

void clsReminder::DisplayAlarms(clsDbXml& Events)
{
    Trap("DisplayAlarms", kModule, [&] {
        ReminderPopup* alarm = popup(AlarmForm);
        if (!alarmFormUsed_) {
            alarmFormUsed_ = true;
            alarm->ClearList();
        }
    });

    OleDate now;
    AlarmMemory::MinuteRange minutes;
    Trap("DisplayAlarms", kModule, [&] {
        now = Clock::NowDate();
        minutes = FiredAlarms().MinutesToCheck(&Events, now);
    });
    const long today = now.DayNumber();
    const bool othersEvents = Events.IsSharedDB;

    std::vector<std::pair<int, EventPtr>> runList;
    const qsizetype n = Events.AllEvents.Count();
    for (qsizetype i = 1; i <= n; ++i)
        Trap("DisplayAlarms", kModule, [&] {
            const EventPtr e = Events.AllEvents.Item(i); // a copy: the pop-up may let the store change
            if (e->Deleted || !e->AlarmSet() || e->DueDate().DayNumber() != today)
                return;
            // An alarm time is a time of day alone; one that a warning pushed before day 0 names
            // no time of this day.
            const OleDate at = e->AlarmTime();
            if (at.Serial() < 0 || at.DayNumber() != 0)
                return;
            const int minute = at.MinuteOfDay();
            if (minute < minutes.first || minute > minutes.last)
                return;
            if (!FiredAlarms().FirstFiring(&Events, *e, today, minute))
                return;
            if (minute < minutes.last)
                Log().LogEvent(LateAlarmLine(e->Desc(), minute, minutes.last));
            if (!e->ExecFile) {
                popup(AlarmForm)->AddAlarm(minute, e->Desc());
            } else if (!othersEvents) {
                runList.emplace_back(minute, e);
            } else {
                // Another user's event must not start programs on this machine.
                const QString name = Text().TrimcTrim(e->Filename());
                Log().LogEvent(QStringLiteral("Not running ") + name + QStringLiteral(" - shared event of ") +
                               e->Owner() + QStringLiteral(": files of other users' events are never run"));
                popup(AlarmForm)->AddAlarm(minute, SharedRunFileLine(e->Desc(), name));
            }
        });

    // An alarm whose file does not run is not lost: the user finds it in the ALARM! window.
    for (const auto& [due, event] : runList)
        Trap("DisplayAlarms", kModule, [&, minute = due, e = event] {
            const QString name = Text().TrimcTrim(e->Filename());
            QString reason;
            if (!Files().FileExists(name))
                reason = QStringLiteral("file not found");
            else if (!Files().RunProgramOrDocument(name))
                reason = QFileInfo(name).isExecutable() ? QStringLiteral("the program could not be started")
                                                        : QStringLiteral("no program to open it");
            if (reason.isEmpty())
                return;
            Log().LogEvent(QStringLiteral("Can't run ") + name + QStringLiteral(" - ") + reason);
            popup(AlarmForm)->AddAlarm(minute, RunFailedLine(e->Desc(), name, reason));
        });

    Trap("DisplayAlarms", kModule, [&] {
        ReminderPopup* alarm = AlarmForm.alive ? AlarmForm.popup : nullptr;
        if (alarm && alarm->ListCount() > 0) {
            alarm->setNoticeKind(ReminderNotices::Kind::Alarm);
            alarm->setHeading(QStringLiteral("ALARM!"));
            alarm->setMakeNoise(true);
            alarm->MakeTopmost();
        } else {
            unload(AlarmForm);
        }
    });
}

namespace modFilenames {

QString DefaultWavFile(AppContext& context)
{
    QString fallback;
    QString chosen;
    Trap("DefaultWavFile", "modFilenames", [&] {
        fallback = Files().AddSlashIfMissing(context.ResourceFolder) + QStringLiteral("alarm.wav");
        chosen = fallback;
    });
    Trap("DefaultWavFile", "modFilenames",
         [&] { chosen = CStr(context.settings().sGet("WavFile", fallback)); });
    Trap("DefaultWavFile", "modFilenames", [&] {
        if (!Files().FileExists(chosen)) {
            chosen = fallback;
            context.settings().sSet("WavFile", fallback);
        }
    });
    return chosen;
}

} // namespace modFilenames
