// The realistic benchmark events: a seeded mix of rules, due dates and descriptions.
#include "RealisticEvents.h"
#include "runtime/HeapRoom.h"

#include "events/AppContext.h"
#include "events/clsDbXml.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/cSHAREDSettings.h"
#include "foundation/cSharedLogging.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace {

// Words of everyday reminders, some with the accents of Western European names and places (all
// within the event file's code page).
const std::array kWords = {
    u"Réunion", u"café",     u"Müller",      u"anniversaire", u"garage",   u"dentist",   u"Zoë",
    u"crème",   u"brûlée",   u"São",         u"Paulo",        u"élève",    u"façade",    u"naïve",
    u"piñata",  u"Ångström", u"rendez-vous", u"Geburtstag",   u"Köln",     u"insurance", u"renew",
    u"call",    u"the",      u"about",       u"for",          u"pay",      u"rent",      u"visit",
    u"Grüße",   u"Señora",   u"Ibáñez",      u"concert",      u"déjeuner", u"Ørsted",    u"meeting",
    u"school",  u"Théo",     u"Chloé",       u"passport",     u"water",    u"plants",    u"invoice",
};

// Beginnings many descriptions share, as a user's reminders of one kind do (within the event
// file's code page).
const std::array kBeginnings = {
    u"Pay the electricity bill for ",
    u"Birthday of ",
    u"Call the insurance company about ",
    u"Renew the car insurance with ",
    u"Appointment with the dentist, ",
    u"Water the plants on the balcony and ",
    u"Anniversaire de mariage de ",
    u"Take the bins out before ",
    u"Send the monthly invoice to ",
    u"Meeting with the school about ",
    u"Geburtstag von ",
    u"Réunion de l'équipe pour ",
};

// Descriptions, in thousandths, that start with one of the shared beginnings when it fits.
constexpr int kSharedBeginningPerMille = 600;

// Events, in thousandths, in the shared category 0: the user's own shared events.
constexpr int kOwnSharedPerMille = 130;

// The share of each kind of due date, in thousandths.
constexpr int kDueTodayPerMille = 110;
constexpr int kWarnedPerMille = 280;

// The texts beside the dates, in thousandths of the events that are not the user's own shared
// ones (which always carry their category's name and the user as owner): another owner (a
// household's events, converted or copied), a category name kept from a share, a sound file
// chosen (always where the sound is played), a file to open, an e-mail to alert.
constexpr int kOtherOwnerPerMille = 300;
constexpr int kCategoryNamePerMille = 250;
constexpr int kSoundPerMille = 150;
constexpr int kOpenFilePerMille = 40;
constexpr int kEmailPerMille = 60;
// The user's own shared events, in thousandths, that name the users they are shared with.
constexpr int kShareNamesPerMille = 600;

// How many of each such text a realistic day holds: the owners of a household and its peers, the
// categories of the user and the peers, the sounds in the user's folders, the addresses.
constexpr int kOwnerCount = 60;
constexpr int kCategoryCount = 40;
constexpr int kSoundCount = 24;
constexpr int kEmailCount = 40;
constexpr int kPeerCount = 30;
constexpr int kShareListCount = 20;

const std::array kFirstNames = {u"Anna", u"Marc",  u"Léa",   u"Jürgen", u"Sofía", u"Pieter",
                                u"Inès", u"Tomás", u"Greta", u"Noël",   u"Elif",  u"Ruairí"};
const std::array kFamilyNames = {u"Dubois", u"Schäfer", u"García", u"Van Dijk", u"Rossi"};
const std::array kCategoryWords = {u"Family", u"Work",   u"Birthdays", u"Bills",        u"Garden",
                                   u"Car",    u"School", u"Santé",     u"Vereinsleben", u"Voyages"};
const std::array kCategoryOwners = {u"", u" (Anna)", u" (Marc)", u" (Léa)"};
const std::array kSoundNames = {u"chime", u"bell", u"alarm", u"cuckoo", u"fanfare", u"ding"};
const std::array kSoundFolders = {u"/home/bob/Sounds/", u"/usr/share/sounds/freedesktop/stereo/",
                                  u"/home/bob/Musique/Rappels/", u"/media/bob/Données/Klänge/"};
const std::array kDocumentFolders = {u"/home/bob/Documents/Factures/", u"/home/bob/Documents/Insurance/",
                                     u"/home/bob/Schreibtisch/Verträge/", u"/home/bob/Documents/School/"};
const std::array kDocumentKinds = {u"invoice-", u"policy ", u"Vertrag_", u"letter to "};
const std::array kDocumentEnds = {u".pdf", u".odt", u".txt", u".docx"};

// The i-th text of a pool made of two lists, a few of each kind: names, categories, sounds.
template <typename A, typename B>
QString Pooled(const A& first, const B& second, int i, const char16_t* between)
{
    return QString::fromUtf16(first[size_t(i) % first.size()]) + QString::fromUtf16(between) +
           QString::fromUtf16(second[size_t(i) / first.size() % second.size()]);
}

} // namespace

RealisticEvents::RealisticEvents(OleDate today, uint64_t seed, QString owner)
    : today_(today.DateOnly()), owner_(std::move(owner)), random_(seed), beginnings_(~seed),
      sharing_(seed ^ 0x5ea7ed), texts_(seed ^ 0x7e475)
{
}

int RealisticEvents::uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random_);
}

QString RealisticEvents::description()
{
    const int length = uniform(20, 80);
    QString text;
    text.reserve(length + 16);
    while (text.size() < length) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::fromUtf16(kWords[size_t(uniform(0, int(kWords.size()) - 1))]);
    }
    text.truncate(length);
    text = withBeginning(text);
    // A description never ends in a blank: the program trims blanks where it reads them.
    if (text.endsWith(QLatin1Char(' ')))
        text.back() = QLatin1Char('.');
    return text;
}

// The text shifted behind a shared beginning, as long as before; now and then the beginning in
// small letters. The beginnings draw from a generator of their own, so that every other field of
// the events is what it was before descriptions shared beginnings.
QString RealisticEvents::withBeginning(const QString& text)
{
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(beginnings_);
    };
    if (pick(0, 999) >= kSharedBeginningPerMille)
        return text;
    QString beginning = QString::fromUtf16(kBeginnings[size_t(pick(0, int(kBeginnings.size()) - 1))]);
    if (pick(0, 9) == 0)
        beginning = beginning.toLower();
    if (beginning.size() + 8 > text.size())
        return text;
    return beginning + text.left(text.size() - beginning.size());
}

// Rule values that give `due` as an occurrence of a series started on `start`.
void RealisticEvents::setRule(clsEvent& e, OleDate due, OleDate start)
{
    const QDate day = due.ToQDate();
    const long back = due.DayNumber() - start.DayNumber();
    e.setRecurrenceType(uniform(0, 5));
    switch (e.RecurrenceType()) {
    case rtDayOfWeek: // Monday is bit 2 ... Sunday bit 128; now and then a second weekday
        e.setWeekDays(
            int16_t((2 << (due.WeekdayMonday1() - 1)) | (uniform(0, 3) == 0 ? 2 << uniform(0, 6) : 0)));
        break;
    case rtMonthly:
        e.setDayOfMonth(int16_t(day.day()));
        e.setMonthNumber(int16_t(uniform(0, 1) ? 13 : day.month()));
        break;
    case rtEveryXMonths:
        e.setPeriod(int16_t(uniform(1, 3)));
        e.setStartDate(OleDate::FromQDate(day.addMonths(-e.Period() * int(back / 31 / e.Period()))));
        return;
    case rtEveryXWeeks:
        e.setPeriod(int16_t(uniform(1, 4)));
        e.setStartDate(due.AddDays(-7 * e.Period() * (back / (7 * e.Period()))));
        return;
    case rtDayXOfMonth:
        e.setDaynumber(int16_t((day.day() - 1) / 7 + 1));
        e.setDayOfWeek(int16_t(due.WeekdaySunday1()));
        e.setMonthNumber(int16_t(uniform(0, 1) ? 0 : day.month()));
        break;
    default: // rtEveryXDays
        e.setPeriod(int16_t(uniform(1, 30)));
        e.setStartDate(due.AddDays(-e.Period() * (back / e.Period())));
        return;
    }
    e.setStartDate(start);
}

std::shared_ptr<clsEvent> RealisticEvents::Next()
{
    auto e = std::make_shared<clsEvent>();
    const int i = next_++;
    e->IDCode = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
    e->setDesc(description());
    e->setOwner(owner_);
    // Drawn apart from every other field, so that the share of shared events moves nothing else.
    const int layer = uniform(0, 19);
    const bool shared = std::uniform_int_distribution<int>(0, 999)(sharing_) < kOwnSharedPerMille;
    e->setLayer(int16_t(shared ? 0 : std::max(layer, 1)));
    e->setRecurring(true);

    // Due today, within the warning days, or later than them.
    const int kind = uniform(0, 999);
    int days;
    if (kind < kDueTodayPerMille) {
        e->setDaysWarning(int16_t(uniform(0, 14)));
        days = 0;
    } else if (kind < kDueTodayPerMille + kWarnedPerMille) {
        e->setDaysWarning(int16_t(uniform(1, 14)));
        days = uniform(1, e->DaysWarning());
    } else {
        e->setDaysWarning(int16_t(uniform(0, 14)));
        days = uniform(e->DaysWarning() + 1, 365);
    }
    const OleDate due = today_.AddDays(days);
    e->setDueDate(due);
    e->setDaysLeft(days);
    setRule(*e, due, today_.AddDays(-uniform(0, 400)));

    if (uniform(0, 4) == 0) {
        e->setAlarmSet(true);
        e->setAlarmTime(OleDate::TimeSerial(uniform(6, 22), uniform(0, 59), 0));
    }
    e->PlayWav = uniform(0, 9) == 0;
    setTexts(*e, shared);
    return e;
}

// The texts beside the dates, drawn from a generator of their own, so that every other field is
// what it was before the events carried them.
void RealisticEvents::setTexts(clsEvent& e, bool shared)
{
    const auto perMille = [&](int share) {
        return std::uniform_int_distribution<int>(0, 999)(texts_) < share;
    };
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(texts_); };
    if (shared) {
        e.setSharedLayerName(clsLayers::SharedName());
        if (perMille(kShareNamesPerMille)) {
            e.ShareWithSpecific = true;
            // One of the user's groups: one to five peers in a row of the peers' list.
            const int group = pick(kShareListCount);
            QString names;
            for (int n = 0; n <= group % 5; ++n)
                names += Pooled(kFirstNames, kFamilyNames, (group * 7 + n) % kPeerCount, u"") +
                         QStringLiteral("\r\n");
            e.setShareNames(names);
        }
    } else {
        if (perMille(kOtherOwnerPerMille))
            e.setOwner(Pooled(kFirstNames, kFamilyNames, pick(kOwnerCount), u" "));
        if (perMille(kCategoryNamePerMille))
            e.setSharedLayerName(Pooled(kCategoryWords, kCategoryOwners, pick(kCategoryCount), u""));
    }
    if (e.PlayWav || perMille(kSoundPerMille))
        e.setWavFile(Pooled(kSoundFolders, kSoundNames, pick(kSoundCount), u"") + QStringLiteral(".wav"));
    if (perMille(kOpenFilePerMille)) {
        e.ExecFile = true;
        e.setFilename(Pooled(kDocumentFolders, kDocumentKinds, pick(16), u"") +
                      QString::number(pick(100000)) +
                      QString::fromUtf16(kDocumentEnds[size_t(pick(int(kDocumentEnds.size())))]));
    }
    if (perMille(kEmailPerMille))
        e.setEmail(
            Pooled(kFirstNames, kFamilyNames, pick(kEmailCount), u".").toLower().remove(QLatin1Char(' ')) +
            QStringLiteral("@example.org"));
}

void RealisticEvents::AddTo(clsDbXml& store, int n)
{
    for (int i = 0; i < n; ++i)
        store.AllEvents.Add(Next());
}

void RealisticEvents::WriteFile(AppContext& ctx, const QString& file, int n, OleDate today, uint64_t seed)
{
    clsDbXml store(ctx);
    store.SetDBFilename(file);
    RealisticEvents(today, seed).AddTo(store, n);
    store.SaveDB();
}

void RealisticEvents::WriteFile(const QString& file, int n, OleDate today, uint64_t seed)
{
    WriteFile(file, [&](clsDbXml& store) { RealisticEvents(today, seed).AddTo(store, n); });
}

void RealisticEvents::WriteFile(const QString& file, const std::function<void(clsDbXml&)>& fill)
{
    const QString folder = QFileInfo(file).absolutePath();
    {
        cSharedLogging log(folder);
        SetProgramLog(&log);
        cSHAREDSettings settings;
        settings.sSet("Owner", QString("Bob"));
        AppContext ctx;
        ctx.SetProgramFolder(folder);
        ctx.Settings = &settings;
        {
            clsDbXml store(ctx);
            store.SetDBFilename(file);
            fill(store);
            store.SaveDB();
        }
        SetProgramLog(nullptr);
    }
    // Removed once the log is closed, which writes its trail: a log left behind would be the one
    // a benchmark reads instead of the program's.
    QFile::remove(folder + "/log.txt");
    // The events' memory goes back, so that the program started on the file has the machine's.
    ReturnFreedMemory();
}
