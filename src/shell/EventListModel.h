#pragma once
#include "BackgroundRanks.h"
#include "events/clsLayers.h"
#include "runtime/HeapRoom.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHash>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <vector>

class clsEvent;
namespace EventListSort {
template <size_t Words> struct TextKey;
template <typename Key> struct TextSortState;
struct Sorted;
} // namespace EventListSort

// The rows of the main window's event list: what each listed event shows in the nine columns,
// the colour of its description and the keys it sorts by, computed here rather than in the view.
// A row keeps the event's ID and the few facts it shows, never a pointer to the event.
class EventListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        LeftColumn,
        DayColumn,
        DateColumn,
        YearColumn,
        EventColumn,
        LayerColumn,
        OwnerColumn,
        TypeColumn,
        SharedWithColumn,
        ColumnCount
    };

    // What one refill reads once: today and the settings that shape the rows.
    struct FillSettings
    {
        long today = 0;
        QString owner;
        bool networked = false;
        bool dayFirst = false;
        QString dateSeparator;
        std::array<QString, 8> dayNames;                   // Monday = 1
        std::array<QString, clsLayers::LayerCount> layers; // "" for a missing table
        // A save is writing the local events: their category-0 ones are listed under category 1
        // but left as they are, for the window to move once the save is done.
        bool localEventsBeingSaved = false;
        // The ID that RowOf will be asked for after the fill: its rows are noted as they come.
        QString watchedId;
    };

    explicit EventListModel(QObject* parent = nullptr);

    // A refill: BeginFill, AddEvent for each listed event, EndFill. The rows show up at EndFill,
    // in the order of the current sort column and direction.
    // `expectedRows`: at most how many events the fill may list, when known.
    void BeginFill(FillSettings settings, size_t expectedRows = 0);
    // The store a listed event comes from; every row of the expired store is an "E" row.
    enum class Store { Local, Shared, Expired };
    // Files a category-0 event under category 1 (the store writes that at its next save), a local
    // one only when no save is writing the local events.
    void AddEvent(clsEvent& event, Store store);
    void EndFill();
    // Shows an edited event of the local store in its row, without a refill: the row moves to its
    // place in the current sort (staying put where its key did not change), and the descriptions'
    // ranks take its new text. False, with nothing changed, when no single own row has its ID or a
    // job still reads the rows: a refill shows it then.
    bool ReplaceEvent(clsEvent& event, bool localEventsBeingSaved);
    // Starts working out the descriptions' ranks of a long list after a refill, which a refill
    // otherwise does a moment after it returns.
    void StartDescriptionRanks();
    // Waits until the descriptions' ranks worked out after the last refill of a long list are
    // ready, as they are once the user has looked at the list for a moment.
    void WaitForDescriptionRanks();
    // Whether the descriptions' ranks of the rows are at hand or being carried over from the rows
    // before, so that a click on the Event column sorts numbers.
    bool DescriptionRanksKept() const { return !descRanks_.empty() || keepingRanks_ || ranker_.Done(); }

    // Sorts by a 0-based column; ties keep the order they had. A long list's sort on descriptions
    // whose ranks are not at hand waits for them apart from the window: the rows take the new order
    // once they come.
    void SortBy(int column, bool descending);
    // Whether the rows wait for the descriptions' ranks to take the order of the last sort.
    bool SortPending() const { return sortPending_; }
    // Waits for those ranks and takes the order at once.
    void WaitForSort();
    // A click on Event of a list of this many rows or more whose descriptions are not ranked yet
    // leaves their sort to a job apart from the window; a shorter list is sorted at the click,
    // some 60 ms at the size set unless told.
    void SetSortApartFrom(size_t rows) { sortApartFrom_ = rows; }
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }

    int Count() const { return int(order_.size()); }
    // By 0-based display row.
    QString Tag(int row) const;
    QString Text(int row, int column) const;
    // "" own, "*" own shared, "S" another user's, "E" expired.
    QString Flag(int row) const { return Text(row, TypeColumn); }
    // The display row of the event with this ID and flag; failing that, of an own row with the
    // ID (an expired event that was edited or pushed is an own event now); -1 when not listed.
    int RowOf(const QString& id, const QString& flag) const;
    // The first display row from `from` whose description holds the text in any case; -1 none.
    int FindDescription(int from, const QString& text) const;

    // Takes the system's text colour again and redraws the description column.
    void RefreshColours();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A caption in another language; the captions outlive every refill.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order) override;
    // What the Left column shows for a repeating event that will never fall due.
    static QString NeverDueText() { return QStringLiteral("never due"); }

private:
    enum class Kind : char { None, OwnShared, Others, Expired };
    // What the Left column shows: the days left, "---" for DaysLeft below 0, or "never due" for
    // a repeating event whose rule gives no date any more.
    enum class Left : char { Days, Past, NeverDue };
    // A million rows are listed: a row takes 48 bytes, its description shared with its event, its
    // ID kept as its number, and the few owners and share lists kept once each.
    struct Row
    {
        QString desc;          // line breaks as blanks
        qint32 id = 0;         // the ID's number; for an ID that is no number, -1 - its place in ids_
        qint32 due = 0;        // day number
        qint32 owner = 0;      // into names_; only in networked mode
        qint32 sharedWith = 0; // into names_; empty unless shared
        qint16 layer = 0;
        Kind flag = Kind::None;
        Left left = Left::Days;
    };

    // A million rows are made at each refill: their array is mapped apart, in huge pages.
    using Rows = std::vector<Row, LargeBlockAllocator<Row>>;

    // A row's description, as the text sort reads it.
    struct DescOf
    {
        const QString& operator()(const Row& r) const { return r.desc; }
    };

    const Row& rowAt(int row) const { return rows_[size_t(order_[size_t(row)])]; }
    // The row an event shows, its ID and names taken into the tables of the fill in progress.
    Row rowOf(clsEvent& event, Store store);
    // Calls `use` with the key the rows are sorted by (a number of a row), for a column that has one.
    template <typename Use> void withSortKey(Use use);
    // Moves the row shown at `from` to its place in the sort, the run starts and the view's indexes
    // following; the other rows keep their order.
    void placeAgain(int from, bool keyChanged);
    QString text(const Row& r, int column) const;
    qint32 pendingName(const QString& name);
    // A row's ID as it stores it, and the text of a row's ID.
    qint32 pendingId(const QString& id);
    QString idText(const Row& r) const;
    // Whether a row has this ID, given with its number (EventIdIndex::NumberOf).
    static bool hasId(const Row& r, const QString& id, long number, const std::vector<QString>& ids);
    // Whether an event's owner is another user than the one the fill lists for.
    bool othersOwner(const QString& owner);
    void sortOrder();
    // Changes the order, the view's indexes following their rows.
    template <typename Change> void reorder(Change change);
    // Whether the descriptions' ranks of a long list are still to be worked out, apart from the
    // window at its priority; the job that does so is then at work, for a sort in this direction.
    bool ranksComeLater(bool descending);
    // Starts working out the descriptions' ranks of the rows on a thread of their own. One at the
    // window's priority sorts the rows shown, in this direction, for a click that waits for it.
    void startRanking(BackgroundRanks::Priority priority, bool descending = false);
    // Starts a job of ranker_, leaving the rows it sorts for a pending click in `apart`, if any.
    struct SortApart;
    void startJob(BackgroundRanks::Work work, BackgroundRanks::Priority priority,
                  std::shared_ptr<SortApart> apart = nullptr);
    // A copy of the order shown, for a job to sort.
    using OrderCopy = std::vector<int, LargeBlockAllocator<int, LargeBlocks::Use::Seldom>>;
    OrderCopy shownOrder() const;
    // The ranks of a job's sort of the rows, from where its state stands; none once stopped. The
    // rows in the sort's order are left in `sorted` when given.
    template <typename State>
    static std::vector<quint32> ranksFrom(State& state, std::span<const Row> rows,
                                          const std::atomic<bool>& stop,
                                          EventListSort::Sorted* sorted = nullptr);
    // Takes the ranks a pending sort waits for once they are there, and the order with them.
    void lookForRanks();
    // The descriptions' ranks worked out since the last refill: those of a job done, or those of a
    // job at work finished here from where it stood; none where no job began.
    std::vector<quint32> joinDescriptionRanks();
    // Lets go of the rows a refill replaced on a thread of its own.
    static void letGoApart(std::shared_ptr<const Rows> rows);
    // The descriptions' ranks of the rows a refill replaces, carried over to the new rows.
    void keepDescriptionRanks(std::shared_ptr<const Rows> before);
    // The ranks a job carried over to rows_, once it is done; it is waited for.
    void takeKeptRanks();
    void turnOrder(bool descending);
    template <typename ByNumber, typename ByText> void sortByColumn(ByNumber byNumber, ByText byText);
    // Display rows of some indexes into rows_, found in one pass over the order.
    std::vector<int> positionsOf(const std::vector<int>& rows) const;

    FillSettings settings_;
    Rows rows_;                      // in the order they were added
    std::vector<int> order_;         // display row -> index into rows_
    std::vector<bool> runStarts_;    // by display row: its sort key differs from the row's before
    std::vector<quint32> descRanks_; // by row: its description's rank, once the rows were sorted by it
    Rows pending_;                   // rows of a refill in progress
    // The IDs that are no numbers, of the rows and of a refill in progress.
    std::vector<QString> ids_;
    std::vector<QString> pendingIds_;
    long watchedNumber_ = -1; // of the ID the fill in progress watches for
    // The rows of the ID the last fill watched for, and of the fill in progress.
    QString watchedId_;
    std::vector<int> watchedRows_;
    std::vector<int> pendingWatched_;
    BackgroundRanks ranker_; // reads rows_: stopped before they go
    // Where the job of ranker_ stands in its sort of rows_, for a click to go on from. Its keys hold
    // fifteen units, not the window's thirty-one: its entries take 24 bytes a row instead of 40,
    // beside a window that already holds the list, at the cost of a round or two more.
    using RankSortState = EventListSort::TextSortState<EventListSort::TextKey<2>>;
    std::shared_ptr<RankSortState> rankState_;
    std::shared_ptr<std::atomic<int>> rankRounds_; // the rounds that job has done
    bool rankPending_ = false;                     // a refill's ranks are yet to be started
    bool keepingRanks_ = false;                    // the job of ranker_ carries ranks over
    bool sortPending_ = false;                     // the rows wait for ranks to take the sort's order
    size_t sortApartFrom_ = size_t(1) << 18;       // rows from which a click's sort goes to a job
    // The rows shown in the order of the description sort the job of ranker_ works out for a
    // pending sort, and its direction: taken as they are when its ranks come, rather than sorted
    // again on them. None for any other job.
    std::shared_ptr<SortApart> sortApart_;
    QTimer* ranksLook_ = nullptr;  // looks for them meanwhile
    QTimer* ranksStart_ = nullptr; // starts a refill's ranks
    // The owners and share lists the rows show, "" first; those of a refill in progress, and where
    // each of them stands there.
    std::vector<QString> names_{QString()};
    std::vector<QString> pendingNames_;
    QHash<QString, qint32> pendingNameIndex_;
    // The owner a refill compared last, and whether that is another user.
    QString lastOwner_;
    bool lastOwnerOthers_ = false;
    int sortColumn_ = LeftColumn;
    bool descending_ = false;
    std::array<QBrush, 4> brushes_;
    std::array<QString, ColumnCount> captions_;
};
