#include "EventListModel.h"

#include "EventListSort.h"

#include "events/EventIdIndex.h"
#include "events/clsEvent.h"
#include "foundation/OleColor.h"
#include "foundation/cSharedText.h"
#include "runtime/HeapRoom.h"

#include <QDate>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

namespace {

constexpr std::array<const char*, EventListModel::ColumnCount> kCaptions{
    "Left", "Day", "Date", "Year", "Event", "Layer", "Owner", "Type", "Shared With"};

// In the order of the flags: none, own shared, another user's, expired.
constexpr std::array<quint32, 4> kColours{0x80000008, 0x008000, 0xFF0000, 0x0000FF};
constexpr std::array<const char*, 4> kFlagTexts{"", "*", "S", "E"};

constexpr qint64 kEpochJulianDay = 2415019; // 30 December 1899

QDate dateOf(qint32 dayNumber)
{
    return QDate::fromJulianDay(kEpochJulianDay + dayNumber);
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Whole days as "0000": at least four digits, a minus sign kept in front.
QString daysText(qint64 days)
{
    const QString digits = QString::number(days < 0 ? -days : days).rightJustified(4, QLatin1Char('0'));
    return days < 0 ? QLatin1Char('-') + digits : digits;
}

// Dense ranks of a few names in case-blind text order, equal names equal ranks, so a column of
// names sorts on numbers.
template <size_t N> std::array<int, N> ranksOf(const std::array<QString, N>& names)
{
    std::array<int, N> byName;
    for (size_t i = 0; i < N; ++i)
        byName[i] = int(i);
    std::stable_sort(byName.begin(), byName.end(), [&](int a, int b) {
        return names[size_t(a)].compare(names[size_t(b)], Qt::CaseInsensitive) < 0;
    });
    std::array<int, N> ranks{};
    int rank = 0;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0 && names[size_t(byName[i - 1])].compare(names[size_t(byName[i])], Qt::CaseInsensitive) != 0)
            ++rank;
        ranks[size_t(byName[i])] = rank;
    }
    return ranks;
}

// The threads of the job that ranks the descriptions after a refill, at a low priority.
constexpr int kRankThreads = 4;

// The threads of a sort a click waits for apart from the window: up to one a processor, as the
// window's own thread is free meanwhile. On eight processors the order then shows a fifth sooner
// than with the window's four.
constexpr int kClickSortThreads = 8;

// Lists shorter than this rank their descriptions on the window's thread, as they sort by them.
constexpr size_t kFewestRowsApart = 1 << 16;

// Whether a text holds a line break: one pass over it, sixteen units at a time.
bool hasLineBreak(QStringView text)
{
    const char16_t* const units = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        bool found = false;
        for (qsizetype k = i; k < i + 16; ++k)
            found |= (units[k] == u'\r') | (units[k] == u'\n');
        if (found)
            return true;
    }
    for (; i < n; ++i)
        if (units[i] == u'\r' || units[i] == u'\n')
            return true;
    return false;
}

int weekdayOf(qint32 dayNumber)
{
    return dateOf(dayNumber).dayOfWeek(); // Monday = 1
}

} // namespace

struct EventListModel::SortApart
{
    EventListSort::Sorted sorted;
    bool descending = false;
};

EventListModel::EventListModel(QObject* parent)
    : QAbstractTableModel(parent), ranksLook_(new QTimer(this)), ranksStart_(new QTimer(this))
{
    constexpr int kLookMs = 10;
    ranksLook_->setInterval(kLookMs);
    connect(ranksLook_, &QTimer::timeout, this, &EventListModel::lookForRanks);
    // Started a moment after the window has shown a refill's rows: the job's memory and threads
    // stay out of the refill's last steps, which pump events too, and of the view's first layout.
    // Counted from the last refill, not from one before it.
    constexpr int kAfterShownMs = 250;
    ranksStart_->setSingleShot(true);
    ranksStart_->setInterval(kAfterShownMs);
    connect(ranksStart_, &QTimer::timeout, this, &EventListModel::StartDescriptionRanks);
    for (size_t i = 0; i < captions_.size(); ++i)
        captions_[i] = QString::fromLatin1(kCaptions[i]);
    RefreshColours();
}

void EventListModel::letGoApart(std::shared_ptr<const Rows> rows)
{
    // A million rows hold two million texts that other rows and the events share: letting go of
    // them costs a visit to each, which the window does not wait for.
    try {
        std::thread([rows = std::move(rows)]() mutable { rows.reset(); }).detach();
    } catch (const std::system_error&) {
    }
}

void EventListModel::BeginFill(FillSettings settings, size_t expectedRows)
{
    settings_ = std::move(settings);
    // The ranks of the rows this fill replaces are of no use: a start due from the last refill
    // must not come in the middle of this one, which pumps events.
    rankPending_ = false;
    // The refill sorts its rows itself.
    sortPending_ = false;
    sortApart_.reset();
    ranksLook_->stop();
    ranksStart_->stop();
    pendingNames_.assign(1, QString());
    pendingNameIndex_.clear();
    pendingNameIndex_.insert(QString(), 0);
    pending_.clear();
    pendingIds_.clear();
    watchedNumber_ = EventIdIndex::NumberOf(settings_.watchedId);
    pendingWatched_.clear();
    lastOwner_ = QStringLiteral("\n"); // no owner's name
    // Room for as many rows as the stores hold, or else as the last fill listed: growing a
    // million rows step by step would move them some twenty times, and hold them twice while
    // doing so.
    pending_.reserve(expectedRows ? expectedRows : rows_.size());
}

void EventListModel::AddEvent(clsEvent& event, Store store)
{
    Row row = rowOf(event, store);
    if (!settings_.watchedId.isEmpty() && hasId(row, settings_.watchedId, watchedNumber_, pendingIds_))
        pendingWatched_.push_back(int(pending_.size()));
    pending_.push_back(std::move(row));
}

EventListModel::Row EventListModel::rowOf(clsEvent& event, Store store)
{
    Row row;
    row.id = pendingId(event.IDCode);
    row.due = qint32(event.DueDate().DayNumber());
    // An expired event is past, whatever its rule; one still in the user's list that can never
    // fall due again says so, rather than passing for expired.
    if (event.DaysLeft() < 0)
        row.left = store != Store::Expired && event.NeverDue(settings_.today) ? Left::NeverDue : Left::Past;
    row.desc = event.Desc();
    // A description without line breaks stays shared with its event.
    if (hasLineBreak(row.desc)) {
        row.desc.replace(QLatin1Char('\r'), QLatin1Char(' '));
        row.desc.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }

    // Category 0 is the sharing marker, not a place to file events: the event moves to
    // category 1, and its store writes that at its next save.
    const bool beingSaved = store == Store::Local && settings_.localEventsBeingSaved;
    if (event.Layer() == clsLayers::SharedLayer && !beingSaved)
        event.setLayer(1);
    row.layer = event.Layer() == clsLayers::SharedLayer ? int16_t(1) : event.Layer();

    if (event.SharedEvent)
        row.flag = Kind::OwnShared;
    if (settings_.networked)
        row.owner = pendingName(event.Owner());
    if (othersOwner(event.Owner()))
        row.flag = Kind::Others;
    // "E" says where the event lives, not what its days left say: every event of the expired
    // store is flagged so, whatever its DaysLeft (a hand-edited file may hold any), and only those.
    // A local event whose rule gives no further date keeps its past date and its own flag; another
    // user's event keeps its "S".
    if (store == Store::Expired)
        row.flag = Kind::Expired;

    if (event.SharedEvent) {
        QString sharedWith = QStringLiteral("All");
        if (event.ShareWithSpecific) {
            sharedWith = event.ShareNames();
            sharedWith.replace(QStringLiteral("\r\n"), QStringLiteral(","));
            // Only the separator after the last ID goes; a list without a final line end keeps
            // its last ID whole.
            if (sharedWith.size() > 1 && sharedWith.endsWith(QLatin1Char(',')))
                sharedWith.chop(1);
        }
        row.sharedWith = pendingName(sharedWith);
    }
    return row;
}

bool EventListModel::ReplaceEvent(clsEvent& event, bool localEventsBeingSaved)
{
    // A job reading the rows would meet the row half-changed: a refill leaves them to it instead.
    if (sortPending_ || (keepingRanks_ && !ranker_.Done()))
        return false;
    takeKeptRanks();
    if (!ranker_.Idle())
        return false;
    if (descRanks_.empty() && ranker_.Done())
        descRanks_ = ranker_.Take();
    rankState_.reset();
    rankRounds_.reset();
    if (sortColumn_ == EventColumn && descRanks_.empty())
        return false;
    const long number = EventIdIndex::NumberOf(event.IDCode);
    size_t found = rows_.size();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if ((r.flag != Kind::None && r.flag != Kind::OwnShared) || !hasId(r, event.IDCode, number, ids_))
            continue;
        if (found != rows_.size())
            return false;
        found = i;
    }
    if (found == rows_.size())
        return false;

    // The row is made as a fill makes it, with the tables of the rows shown.
    settings_.localEventsBeingSaved = localEventsBeingSaved;
    pendingIds_ = ids_;
    pendingNames_ = names_;
    pendingNameIndex_.clear();
    for (size_t i = 0; i < names_.size(); ++i)
        pendingNameIndex_.insert(names_[i], qint32(i));
    lastOwner_ = QStringLiteral("\n");
    Row row = rowOf(event, Store::Local);
    ids_.swap(pendingIds_);
    names_.swap(pendingNames_);
    pendingIds_.clear();
    pendingNames_.clear();
    pendingNameIndex_.clear();

    qint64 keyBefore = 0;
    withSortKey([&](auto keyOf) { keyBefore = keyOf(rows_[found]); });
    const bool textChanged = EventListSort::CompareFolded(rows_[found].desc, row.desc) != 0;
    rows_[found] = std::move(row);
    if (textChanged && !descRanks_.empty())
        EventListSort::RankAgain(rows_, descRanks_, found, DescOf());
    qint64 keyAfter = 0;
    withSortKey([&](auto keyOf) { keyAfter = keyOf(rows_[found]); });
    placeAgain(int(std::find(order_.begin(), order_.end(), int(found)) - order_.begin()),
               keyAfter != keyBefore);
    return true;
}

template <typename Use> void EventListModel::withSortKey(Use use)
{
    if (sortColumn_ == EventColumn)
        use([this](const Row& r) { return qint64(descRanks_[size_t(&r - rows_.data())]); });
    else
        sortByColumn(use, [](auto) {});
}

void EventListModel::placeAgain(int from, bool keyChanged)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int row = order_[size_t(from)];
    int to = from;
    withSortKey([&](auto keyOf) {
        const qint64 key = keyOf(rows_[size_t(row)]);
        const auto keyAt = [&](size_t place) { return keyOf(rows_[size_t(order_[place])]); };
        if (keyChanged) {
            order_.erase(order_.begin() + from);
            runStarts_.erase(runStarts_.begin() + from);
            // The rows are in the order of their keys: the row goes after the last of its key.
            const auto at = std::partition_point(order_.begin(), order_.end(), [&](int other) {
                const qint64 k = keyOf(rows_[size_t(other)]);
                return descending_ ? k >= key : k <= key;
            });
            to = int(at - order_.begin());
            order_.insert(at, row);
            runStarts_.insert(runStarts_.begin() + to, true);
        }
        for (const int place : {from, from + 1, to, to + 1})
            if (place < int(order_.size()))
                runStarts_[size_t(place)] = place == 0 || keyAt(size_t(place)) != keyAt(size_t(place - 1));
    });
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        int place = index.row();
        if (place == from) {
            place = to;
        } else {
            place -= place > from ? 1 : 0;
            place += place >= to ? 1 : 0;
        }
        after << this->index(place, index.column());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

qint32 EventListModel::pendingId(const QString& id)
{
    // IDs are numbers of six digits, or of seven to nine: each gives its text back as it was.
    const long number = EventIdIndex::NumberOf(id);
    if (number >= 0)
        return qint32(number);
    pendingIds_.push_back(id);
    return -qint32(pendingIds_.size());
}

QString EventListModel::idText(const Row& r) const
{
    constexpr qint32 kSixDigits = 1000000;
    if (r.id < 0)
        return ids_[size_t(-1 - r.id)];
    return r.id < kSixDigits ? QString::number(r.id).rightJustified(6, QLatin1Char('0'))
                             : QString::number(r.id);
}

bool EventListModel::hasId(const Row& r, const QString& id, long number, const std::vector<QString>& ids)
{
    return number >= 0 ? r.id == number : r.id < 0 && ids[size_t(-1 - r.id)] == id;
}

bool EventListModel::othersOwner(const QString& owner)
{
    // The events of one owner share the text of the name: it is compared once for a run of them.
    if (owner.constData() != lastOwner_.constData() || owner.size() != lastOwner_.size()) {
        lastOwner_ = owner;
        lastOwnerOthers_ = !::Text().StringsEqual(owner, settings_.owner);
    }
    return lastOwnerOthers_;
}

qint32 EventListModel::pendingName(const QString& name)
{
    const auto it = pendingNameIndex_.constFind(name);
    if (it != pendingNameIndex_.cend())
        return *it;
    const qint32 index = qint32(pendingNames_.size());
    pendingNameIndex_.insert(name, index);
    pendingNames_.push_back(name);
    return index;
}

void EventListModel::EndFill()
{
    beginResetModel();
    // The ranks worked out for the rows before, to be carried over to the new ones.
    takeKeptRanks();
    if (descRanks_.empty() && ranker_.Done())
        descRanks_ = ranker_.Take();
    rows_.swap(pending_);
    watchedId_ = settings_.watchedId;
    ids_.swap(pendingIds_);
    pendingIds_.clear();
    watchedRows_.swap(pendingWatched_);
    auto before = std::make_shared<Rows>(std::move(pending_));
    // A job still ranking the rows before reads them until it stops.
    ranker_.LeaveBehind(before);
    keepDescriptionRanks(before);
    letGoApart(std::move(before));
    rankState_.reset();
    rankRounds_.reset();
    pending_.clear();
    pending_.shrink_to_fit();
    names_.swap(pendingNames_);
    pendingNames_.clear();
    pendingNameIndex_.clear();
    order_.resize(rows_.size());
    for (size_t i = 0; i < order_.size(); ++i)
        order_[i] = int(i);
    sortOrder();
    endResetModel();
    rankPending_ = true;
    ranksStart_->start();
}

// A refill after a save lists nearly all the descriptions it listed before, most of them the very
// same texts: their ranks carry over, and the few new ones are placed among them, so that neither
// the refill of a list sorted by description nor the next click on the column sorts texts. For a
// long list sorted by another column they are carried over on a thread while the window goes on.
void EventListModel::keepDescriptionRanks(std::shared_ptr<const Rows> before)
{
    // Each new text costs a binary search over texts that lie apart in memory.
    constexpr size_t kMostFreshRows = 4096;
    std::vector<quint32> ranks = std::move(descRanks_);
    descRanks_.clear();
    if (ranks.size() != before->size() || before->empty())
        return;
    if (sortColumn_ == EventColumn || rows_.size() < kFewestRowsApart) {
        descRanks_ = EventListSort::KeptRanks(*before, ranks, rows_, DescOf(), kMostFreshRows);
        return;
    }
    startJob(
        [before, ranks = std::move(ranks), rows = std::span<const Row>(rows_)](const std::atomic<bool>&) {
            return EventListSort::KeptRanks(std::span<const Row>(*before), ranks, rows, DescOf(),
                                            kMostFreshRows);
        },
        BackgroundRanks::Priority::Normal);
    keepingRanks_ = true;
}

void EventListModel::takeKeptRanks()
{
    if (!std::exchange(keepingRanks_, false))
        return;
    ranker_.Wait();
    descRanks_ = ranker_.Take();
}

// A first sort of a long list's descriptions takes some half a second: their ranks are worked out
// while the user looks at the list, and the first click on the Event column sorts numbers. The
// job holds some 35 bytes a row while it runs: past a few million rows it is not started.
void EventListModel::StartDescriptionRanks()
{
    constexpr size_t kMostRows = 2'000'000;
    if (!std::exchange(rankPending_, false) || sortPending_)
        return;
    takeKeptRanks();
    if (!descRanks_.empty() || sortColumn_ == EventColumn || rows_.size() < kFewestRowsApart ||
        rows_.size() > kMostRows)
        return;
    startRanking(BackgroundRanks::Priority::Low);
}

void EventListModel::startJob(BackgroundRanks::Work work, BackgroundRanks::Priority priority,
                              std::shared_ptr<SortApart> apart)
{
    sortApart_ = std::move(apart);
    ranker_.Start(std::move(work), priority);
}

void EventListModel::startRanking(BackgroundRanks::Priority priority, bool descending)
{
    // A click waits for these ranks: they are worked out as the window's own sort would, with its
    // wider keys, on the rows in the order shown, so that the rows then take the sort's order as
    // it is; no later click takes up where they stand.
    if (priority == BackgroundRanks::Priority::Normal) {
        auto apart = std::make_shared<SortApart>();
        apart->descending = descending;
        startJob(
            [rows = std::span<const Row>(rows_), order = shownOrder(), descending,
             apart](const std::atomic<bool>& stop) mutable {
                auto state = EventListSort::TextSortOf<EventListSort::WideTextKey>(order, descending,
                                                                                   kClickSortThreads);
                order = {};
                return ranksFrom(state, rows, stop, &apart->sorted);
            },
            priority, apart);
        return;
    }
    rankState_ = std::make_shared<RankSortState>();
    rankRounds_ = std::make_shared<std::atomic<int>>(0);
    startJob(
        [rows = std::span<const Row>(rows_), state = rankState_,
         rounds = rankRounds_](const std::atomic<bool>& stop) {
            {
                std::vector<int> order(rows.size());
                std::iota(order.begin(), order.end(), 0);
                *state = EventListSort::TextSortOf<RankSortState::KeyType>(order, false, kRankThreads);
                state->roundsDone = rounds;
            }
            return ranksFrom(*state, rows, stop);
        },
        priority);
}

EventListModel::OrderCopy EventListModel::shownOrder() const
{
    // The window may change the order while a job reads it. The copy's block is large enough to
    // be mapped apart, in huge pages: a couple of page faults on the window's thread rather than
    // one for each 4 KB of a million rows.
    OrderCopy order;
    order.reserve(std::max(order_.size(), LargeBlocks::kMappedFrom / sizeof(int)));
    order.assign(order_.begin(), order_.end());
    return order;
}

template <typename State>
std::vector<quint32> EventListModel::ranksFrom(State& state, std::span<const Row> rows,
                                               const std::atomic<bool>& stop, EventListSort::Sorted* sorted)
{
    // Stopped, the state is left where it stands for the window's sort to go on from.
    const bool descending = state.descending;
    EventListSort::Sorted done = EventListSort::SortedByText(state, rows, DescOf(), &stop);
    std::vector<quint32> ranks;
    if (!done.order.empty())
        ranks = EventListSort::RanksOf(done, descending);
    if (sorted && !ranks.empty())
        *sorted = std::move(done);
    // The sort's tens of megabytes were taken on this thread's own part of the heap, which would
    // otherwise hold them for good.
    ReturnFreedMemory();
    return ranks;
}

bool EventListModel::ranksComeLater(bool descending)
{
    if (rows_.size() < kFewestRowsApart)
        return false;
    if (keepingRanks_ && !ranker_.Done())
        return true;
    takeKeptRanks();
    if (descRanks_.empty() && ranker_.Done())
        descRanks_ = ranker_.Take();
    if (!descRanks_.empty())
        return false;
    // A list the window sorts in a few dozen milliseconds is sorted at the click, as a job apart
    // would cost more in starting and handing over than it saves.
    if (rows_.size() < sortApartFrom_)
        return false;
    // A job at its low priority that has done a round goes on from there at the window's; any
    // other starts over.
    constexpr std::chrono::milliseconds kMostJoinWait{30};
    const std::shared_ptr<RankSortState> state = std::exchange(rankState_, nullptr);
    const std::shared_ptr<std::atomic<int>> rounds = std::exchange(rankRounds_, nullptr);
    std::vector<quint32> ranks;
    if (state && rounds && rounds->load() > 0 && ranker_.Join(ranks, kMostJoinWait)) {
        if (!ranks.empty()) {
            descRanks_ = std::move(ranks);
            return false;
        }
        if (state->begun) {
            state->threads = kClickSortThreads;
            startJob([rows = std::span<const Row>(rows_),
                      state](const std::atomic<bool>& stop) { return ranksFrom(*state, rows, stop); },
                     BackgroundRanks::Priority::Normal);
            return true;
        }
    }
    startRanking(BackgroundRanks::Priority::Normal, descending);
    return true;
}

void EventListModel::lookForRanks()
{
    if (!sortPending_) {
        ranksLook_->stop();
        return;
    }
    if (!ranker_.Done())
        return;
    // Ranks carried over that did not hold leave a job to work them out; it is waited for too.
    if (ranksComeLater(descending_))
        return;
    sortPending_ = false;
    ranksLook_->stop();
    // The job sorted the rows in the order shown, which stays put while a sort is pending.
    const std::shared_ptr<SortApart> apart = std::exchange(sortApart_, nullptr);
    if (!apart || apart->sorted.order.size() != order_.size()) {
        reorder([this] { sortOrder(); });
        return;
    }
    reorder([&] {
        EventListSort::Sorted sorted = apart->descending == descending_
                                           ? std::move(apart->sorted)
                                           : EventListSort::Reversed(apart->sorted);
        order_ = std::move(sorted.order);
        runStarts_ = std::move(sorted.starts);
    });
}

void EventListModel::WaitForSort()
{
    while (sortPending_) {
        ranker_.Wait();
        lookForRanks();
    }
}

std::vector<quint32> EventListModel::joinDescriptionRanks()
{
    // A job that runs stops within a few thousand rows; one that takes longer waits for a processor
    // at its low priority on a busy machine, and the click sorts on its own instead.
    constexpr std::chrono::milliseconds kMostJoinWait{30};
    const std::shared_ptr<RankSortState> state = std::exchange(rankState_, nullptr);
    const std::shared_ptr<std::atomic<int>> rounds = std::exchange(rankRounds_, nullptr);
    // A job still in its first round has nothing to go on from: the click sorts in its own
    // direction, with no sort on the ranks after, and leaves the job to stop on its own.
    if (!ranker_.Done() && (!rounds || rounds->load() == 0)) {
        ranker_.LeaveBehind();
        return {};
    }
    std::vector<quint32> ranks;
    if (!ranker_.Join(ranks, kMostJoinWait) || !ranks.empty() || !state || !state->begun)
        return ranks;
    state->threads = EventListSort::kWindowSortThreads;
    return EventListSort::RanksOf(EventListSort::SortedByText(*state, rows_, DescOf()), false);
}

void EventListModel::WaitForDescriptionRanks()
{
    StartDescriptionRanks();
    ranker_.Wait();
}

void EventListModel::SortBy(int column, bool descending)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // A click never waits for a long list's descriptions to be ranked: the rows take the order when
    // the ranks come, in the direction of the last click by then.
    if (column == EventColumn && (sortPending_ || (column != sortColumn_ && ranksComeLater(descending)))) {
        sortColumn_ = column;
        descending_ = descending;
        sortPending_ = true;
        ranksLook_->start();
        return;
    }
    const bool wasPending = std::exchange(sortPending_, false);
    sortApart_.reset();
    ranksLook_->stop();
    if (column == sortColumn_ && !wasPending) {
        reorder([&] { turnOrder(descending); });
        return;
    }
    reorder([&] {
        sortColumn_ = column;
        descending_ = descending;
        sortOrder();
    });
}

template <typename Change> void EventListModel::reorder(Change change)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    rowsBefore.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        rowsBefore.push_back(order_[size_t(index.row())]);
    change();
    // The selection and the current row follow their events to their new places.
    const std::vector<int> positions = positionsOf(rowsBefore);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(positions[size_t(i)], before[i].column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<int> EventListModel::positionsOf(const std::vector<int>& rows) const
{
    // The selection keeps a few indexes: a bit per row finds them without an index of every row.
    std::vector<bool> wanted(rows_.size());
    std::vector<std::pair<int, size_t>> byRow; // row, place in `rows`
    byRow.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        wanted[size_t(rows[i])] = true;
        byRow.emplace_back(rows[i], i);
    }
    std::sort(byRow.begin(), byRow.end());
    std::vector<int> positions(rows.size(), -1);
    for (size_t position = 0; position < order_.size(); ++position) {
        const int row = order_[position];
        if (!wanted[size_t(row)])
            continue;
        auto it = std::lower_bound(byRow.begin(), byRow.end(), std::pair<int, size_t>(row, 0));
        for (; it != byRow.end() && it->first == row; ++it)
            positions[it->second] = int(position);
    }
    return positions;
}

void EventListModel::sort(int column, Qt::SortOrder order)
{
    SortBy(column, order == Qt::DescendingOrder);
}

// Sorts the display order by the sort column, each row's key computed from the row itself. Days
// left and dates sort by their value, the other columns by their text without regard to case;
// equal keys keep the order they had.
void EventListModel::sortOrder()
{
    EventListSort::Sorted sorted;
    // A description sort is the costly one: its ranks, worked out after the refill or kept from
    // the first sort until the rows change, make it a sort on numbers.
    if (sortColumn_ == EventColumn)
        takeKeptRanks();
    if (sortColumn_ == EventColumn && descRanks_.empty())
        descRanks_ = joinDescriptionRanks();
    if (sortColumn_ == EventColumn && !descRanks_.empty()) {
        sorted = EventListSort::SortedByNumber(
            order_, descRanks_, [](quint32 rank) { return qint64(rank); }, descending_);
    } else {
        sortByColumn(
            [&](auto keyOf) { sorted = EventListSort::SortedByNumber(order_, rows_, keyOf, descending_); },
            [&](auto textOf) { sorted = EventListSort::SortedByText(order_, rows_, textOf, descending_); });
        if (sortColumn_ == EventColumn)
            descRanks_ = EventListSort::RanksOf(sorted, descending_);
    }
    order_ = std::move(sorted.order);
    runStarts_ = std::move(sorted.starts);
}

// The same column again: only the direction can change, and the runs of equal keys the last sort
// found say the order without a sort.
void EventListModel::turnOrder(bool descending)
{
    if (descending == descending_)
        return;
    descending_ = descending;
    EventListSort::Sorted turned = EventListSort::Reversed({std::move(order_), std::move(runStarts_)});
    order_ = std::move(turned.order);
    runStarts_ = std::move(turned.starts);
}

// Sorts with the key of the sort column: `byNumber` takes a row's number, `byText` its text. The
// owners and share lists are few: their ranks among themselves sort their rows.
template <typename ByNumber, typename ByText>
void EventListModel::sortByColumn(ByNumber byNumber, ByText byText)
{
    switch (sortColumn_) {
    case LeftColumn:
        // "never due" lies beyond every date.
        byNumber([](const Row& r) {
            return r.left == Left::NeverDue ? qint64(std::numeric_limits<qint32>::max()) + 1 : qint64(r.due);
        });
        break;
    case DateColumn:
        byNumber([](const Row& r) { return qint64(r.due); });
        break;
    case YearColumn:
        byNumber([](const Row& r) { return qint64(dateOf(r.due).year()); });
        break;
    case DayColumn: {
        const std::array<int, 8> ranks = ranksOf(settings_.dayNames);
        byNumber([&](const Row& r) { return qint64(ranks[size_t(weekdayOf(r.due))]); });
        break;
    }
    case LayerColumn: {
        const auto ranks = ranksOf(settings_.layers);
        byNumber([&](const Row& r) {
            return r.layer >= 0 && r.layer < clsLayers::LayerCount ? qint64(ranks[size_t(r.layer)]) : -1;
        });
        break;
    }
    case TypeColumn:
        // "", "*", "E", "S" in text order.
        byNumber([](const Row& r) {
            constexpr std::array<int, 4> rank{0, 1, 3, 2};
            return qint64(rank[size_t(r.flag)]);
        });
        break;
    case EventColumn:
        byText(DescOf());
        break;
    case OwnerColumn: {
        const std::vector<int> ranks = EventListSort::TextRanks(names_);
        byNumber([&](const Row& r) { return qint64(ranks[size_t(r.owner)]); });
        break;
    }
    default: {
        const std::vector<int> ranks = EventListSort::TextRanks(names_);
        byNumber([&](const Row& r) { return qint64(ranks[size_t(r.sharedWith)]); });
        break;
    }
    }
}

QString EventListModel::text(const Row& r, int column) const
{
    switch (column) {
    case LeftColumn:
        switch (r.left) {
        case Left::Past:
            return QStringLiteral("---");
        case Left::NeverDue:
            return NeverDueText();
        case Left::Days:
            break;
        }
        return daysText(qint64(r.due) - settings_.today);
    case DayColumn:
        return settings_.dayNames[size_t(weekdayOf(r.due))];
    case DateColumn: {
        const QDate date = dateOf(r.due);
        const QString day = twoDigits(date.day());
        const QString month = twoDigits(date.month());
        return settings_.dayFirst ? day + settings_.dateSeparator + month
                                  : month + settings_.dateSeparator + day;
    }
    case YearColumn:
        return QString::number(dateOf(r.due).year());
    case EventColumn:
        return r.desc;
    case LayerColumn:
        // A category number from a damaged file shows no name rather than hiding the whole list.
        return r.layer >= 0 && r.layer < clsLayers::LayerCount ? settings_.layers[size_t(r.layer)]
                                                               : QString();
    case OwnerColumn:
        return names_[size_t(r.owner)];
    case TypeColumn:
        return QString::fromLatin1(kFlagTexts[size_t(r.flag)]);
    case SharedWithColumn:
        return names_[size_t(r.sharedWith)];
    default:
        return {};
    }
}

QString EventListModel::Tag(int row) const
{
    return row >= 0 && row < Count() ? idText(rowAt(row)) : QString();
}

QString EventListModel::Text(int row, int column) const
{
    return row >= 0 && row < Count() ? text(rowAt(row), column) : QString();
}

int EventListModel::RowOf(const QString& id, const QString& flag) const
{
    // The rows in the order they were added are read straight through; only the few with the ID
    // are then placed in the display order.
    std::vector<int> matches;
    if (!id.isEmpty() && id == watchedId_) {
        matches = watchedRows_;
    } else {
        const long number = EventIdIndex::NumberOf(id);
        for (size_t i = 0; i < rows_.size(); ++i)
            if (hasId(rows_[i], id, number, ids_))
                matches.push_back(int(i));
    }
    if (matches.empty())
        return -1;
    const std::vector<int> positions = positionsOf(matches);
    int flagged = -1;
    int own = -1;
    for (size_t i = 0; i < matches.size(); ++i) {
        const Row& r = rows_[size_t(matches[i])];
        const int row = positions[i];
        if (row < 0)
            continue;
        if (QLatin1String(kFlagTexts[size_t(r.flag)]) == flag) {
            if (flagged < 0 || row < flagged)
                flagged = row;
        } else if ((r.flag == Kind::None || r.flag == Kind::OwnShared) && (own < 0 || row < own)) {
            own = row;
        }
    }
    return flagged >= 0 ? flagged : own;
}

int EventListModel::FindDescription(int from, const QString& text) const
{
    for (int row = std::max(from, 0); row < Count(); ++row)
        if (rowAt(row).desc.contains(text, Qt::CaseInsensitive))
            return row;
    return -1;
}

void EventListModel::RefreshColours()
{
    // Every refill asks again; a view told of a million changed rows walks them all.
    bool changed = false;
    for (size_t i = 0; i < brushes_.size(); ++i) {
        const QBrush brush(OleColorToQColor(kColours[i]));
        if (brush != brushes_[i]) {
            brushes_[i] = brush;
            changed = true;
        }
    }
    if (changed && Count() > 0)
        Q_EMIT dataChanged(index(0, EventColumn), index(Count() - 1, EventColumn), {Qt::ForegroundRole});
}

int EventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int EventListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(rowAt(index.row()), index.column());
    case Qt::ForegroundRole:
        if (index.column() == EventColumn)
            return brushes_[size_t(rowAt(index.row()).flag)];
        return {};
    case Qt::ToolTipRole:
        // The tip says what to do about an event that never falls due.
        if (index.column() == LeftColumn && rowAt(index.row()).left == Left::NeverDue)
            return QStringLiteral("This repeating event never falls due as it is set. Edit it and set how it "
                                  "repeats.");
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == TypeColumn ? QVariant(Qt::AlignHCenter | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return captions_[size_t(section)];
    if (role == Qt::TextAlignmentRole)
        return section == TypeColumn ? QVariant(Qt::AlignHCenter | Qt::AlignVCenter)
                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool EventListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    captions_[size_t(section)] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
