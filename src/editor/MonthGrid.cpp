#include "MonthGrid.h"

#include "MonthEvents.h"
#include "events/AppContext.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/RecurrenceRule.h"
#include "foundation/Trap.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedText.h"
#include "runtime/Clock.h"

#include <QChar>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace {
const char* kModule = "frmMonthView";
const QChar kCR(13);

// Design sizes of the window's parts, in twips.
constexpr double kFrameWidth = 6972;
constexpr double kFrameHeight = 924;
constexpr double kDateWidth = 2655;
constexpr double kDateHeight = 375;
constexpr double kDayTop = 360;
constexpr double kDayWidth = 1095;
constexpr double kDayHeight = 255;
constexpr double kFirstCellLeft = 60;
constexpr double kFirstRowTop = 600;

OleDate firstOfNextMonth(OleDate first)
{
    return OleDate::DateSerial(first.Year(), first.Month() + 1, 1);
}
} // namespace

MonthGrid::MonthGrid(AppContext& context) : MonthGrid(context, DateSubs()) {}

MonthGrid::MonthGrid(AppContext& context, const cSharedDateSubs& dates) : ctx_(context), dates_(dates) {}

void MonthGrid::LoadMonth(int vMonth, int vYear, int Listindex)
{
    ShownMonth = int16_t(vMonth);
    ShownYear = int16_t(vYear);
    ShowMonth(vMonth, vYear, Listindex);
}

// Takes the month's events as they are read. What a file that could not be read to its end gave
// is taken back, and when the reading fails as a whole the month shows no events.
class MonthGrid::Filling : public MonthEvents::Taker
{
public:
    Filling(MonthGrid& grid, std::optional<Placing> month) : grid_(grid), month_(month), before_(saved()) {}

    void Take(const clsEvent& e) override
    {
        if (month_)
            grid_.place(*month_, e);
    }
    void TakeStore(const Collection<std::shared_ptr<clsEvent>>& events) override
    {
        if (month_)
            grid_.placeStore(*month_, events);
    }
    void FileBegins() override { fileStart_ = saved(); }
    void FileDropped() override { restore(fileStart_); }
    void Failed() { restore(before_); }

private:
    struct Saved
    {
        Cells cells;
        std::array<int, CellCount> entries;
    };
    Saved saved() const { return {grid_.cells_, grid_.entries_}; }
    void restore(const Saved& s)
    {
        grid_.cells_ = s.cells;
        grid_.entries_ = s.entries;
    }

    MonthGrid& grid_;
    const std::optional<Placing> month_;
    const Saved before_;
    Saved fileStart_;
};

void MonthGrid::ShowMonth(int vMonth, int vYear, int Listindex)
{
    clearBoxes();
    std::optional<Placing> month;
    OleDate first;
    if (Trap("LoadMonth", kModule,
             [&] { first = OleDate::DateSerial(int16_t(vYear), int16_t(vMonth), 1); })) {
        setupBoxes(first);
        Trap("LoadMonth", kModule,
             [&] { dateCaption_ = dates_.FormatPattern(first, QStringLiteral("MMMM YYYY")); });
        Trap("LoadMonth", kModule, [&] {
            const QString name =
                ctx_.CategoryTable ? ctx_.CategoryTable->Layer(int16_t(Listindex)) : QString();
            windowCaption_ = QStringLiteral("Zov Monthly View (") + Text().TrimcTrim(name) + QLatin1Char(')');
        });
        month = placing(first, Listindex);
    }
    // The files are read even for a month that cannot be shown, as the log tells of every reading.
    Filling filling(*this, month);
    if (!Trap("LoadMonth", kModule, [&] {
            MonthEvents(ctx_).Read(filling, std::exchange(*lateAnswer_, nullptr), lateAnswerTaker());
        }))
        filling.Failed();
    if (month)
        endToolTips();
}

// Keeps a late answer of the shared folder for the next month shown, and asks for it to be shown.
std::function<void(MonthEvents::SharedAnswer)> MonthGrid::lateAnswerTaker() const
{
    return [slot = std::weak_ptr(lateAnswer_),
            again = SharedFolderAnsweredLate](MonthEvents::SharedAnswer answer) {
        if (const auto kept = slot.lock()) {
            *kept = std::move(answer);
            if (again)
                again();
        }
    };
}

MonthGrid::Placing MonthGrid::placing(OleDate first, int Listindex) const
{
    // One reading of the clock for the whole month, so that every rule sees the same day.
    return {first,
            firstOfNextMonth(first),
            Clock::NowDate(),
            Listindex,
            ctx_.Flag(QStringLiteral("Networked"), false),
            ctx_.Owner()};
}

void MonthGrid::FillCells(OleDate first, int Listindex, const std::vector<clsDbXml::EventPtr>& events)
{
    const Placing month = placing(first, Listindex);
    for (const auto& e : events)
        place(month, *e);
    endToolTips();
}

namespace {
// Hands on the cell of each of the event's days in the month, and whether it is a one-off's. A
// repeating event's rule is walked from the stored due date on, on `walker`, so that the event
// itself never moves: an event due before the month reaches it in one step from the month's first
// day, which lands where stepping from occurrence to occurrence would; a rule that gives no later
// date ends the walk.
template <typename Add>
void forEachDay(const clsEvent& e, OleDate first, OleDate end, OleDate now, clsEvent& walker, Add&& add)
{
    if (!e.Recurring()) {
        if (e.DueDate() >= first && e.DueDate() < end)
            add(MonthGrid::CellIndex(first, e.DueDate()), true);
        return;
    }
    walker.setRecurrenceType(e.RecurrenceType());
    walker.setWeekDays(e.WeekDays());
    walker.setDayOfMonth(e.DayOfMonth());
    walker.setMonthNumber(e.MonthNumber());
    walker.setDaynumber(e.Daynumber());
    walker.setDayOfWeek(e.DayOfWeek());
    walker.setPeriod(e.Period());
    walker.setStartDate(e.StartDate());
    walker.setDueDate(e.DueDate());
    OleDate d = e.DueDate();
    if (d < first) {
        if (!walker.CalcNextAfterDate(first, now))
            return;
        d = walker.DueDate();
    }
    while (d >= first && d < end) {
        add(MonthGrid::CellIndex(first, d), false);
        if (!walker.CalcNextAfterDate(d.AddDays(1), now) || !(walker.DueDate() > d))
            return;
        d = walker.DueDate();
    }
}

// Whether the walk of a repeating event's rule can end without a date, which leaves a trail entry
// that only the window thread may write: values that give no date, or a year near the last one.
bool mayEndWithoutDate(const clsEvent& e, OleDate first)
{
    if (!e.Recurring())
        return false;
    if (first.Year() > 7000)
        return true;
    switch (e.RecurrenceType()) {
    case rtDayOfWeek:
        return !RecurrenceRule::WeekdaysGiveDate(e.WeekDays());
    case rtMonthly:
        return !RecurrenceRule::MonthlyGivesDate(e.DayOfMonth(), e.MonthNumber());
    case rtDayXOfMonth:
        return !RecurrenceRule::DayXOfMonthGivesDate(e.Daynumber(), e.DayOfWeek(), e.MonthNumber());
    case rtEveryXMonths:
    case rtEveryXWeeks:
    case rtEveryXDays:
        return e.Period() < 1;
    default:
        return false; // a rule kind the calculation does not know gives no date without a word
    }
}

// Runs `run` for the numbers from 0 to threads - 1, each above 0 on a thread of its own; what
// fails on any of them is raised here once all have ended.
void onThreads(size_t threads, const std::function<void(size_t)>& run)
{
    std::vector<std::exception_ptr> failures(threads);
    auto guarded = [&](size_t t) noexcept {
        try {
            run(t);
        } catch (...) {
            failures[t] = std::current_exception();
        }
    };
    std::vector<std::thread> running;
    for (size_t t = 1; t < threads; ++t)
        running.emplace_back(guarded, t);
    guarded(0);
    for (std::thread& thread : running)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

bool takes(const clsEvent& e, int category)
{
    return e.Layer() == category || category == MonthGrid::AllCategories ||
           (e.SharedEvent && category == clsLayers::SharedLayer);
}
} // namespace

void MonthGrid::place(const Placing& month, const clsEvent& e)
{
    Trap("LoadMonth", kModule, [&] {
        if (!takes(e, month.category))
            return;
        clsEvent walker;
        forEachDay(e, month.first, month.end, month.now, walker, [&](int cell, bool oneOff) {
            if (oneOff)
                addOneOff(cell, e, month);
            else
                addRepeating(cell, e, month);
        });
    });
}

// The days of some of a store's events: for each cell the first entries a cell can show, in the
// events' order, how many there are and the last one.
struct MonthGrid::Part
{
    struct Entry
    {
        size_t index = 0;
        const clsEvent* event = nullptr;
        bool oneOff = false;
    };
    std::array<std::vector<Entry>, CellCount> shown;
    std::array<int, CellCount> count{};
    std::array<Entry, CellCount> last;
    // Events whose walk may leave a trail entry, left to the window thread.
    std::vector<size_t> left;

    void Add(int cell, const Entry& entry)
    {
        if (count[size_t(cell)]++ < ToolTipEntryLimit)
            shown[size_t(cell)].push_back(entry);
        last[size_t(cell)] = entry;
    }
    void Walk(const Placing& month, const clsEvent& e, size_t index, clsEvent& walker)
    {
        forEachDay(e, month.first, month.end, month.now, walker, [&](int cell, bool oneOff) {
            Add(cell, {index, &e, oneOff});
        });
    }
};

// Each thread takes a run of the events; what they found is added in the events' order.
void MonthGrid::placeStore(const Placing& month, const Collection<std::shared_ptr<clsEvent>>& events)
{
    constexpr size_t kEventsPerThread = 32768;
    const size_t count = size_t(events.Count());
    const size_t threads = size_t(std::clamp(int(count / kEventsPerThread), 1, 4));
    std::vector<Part> parts(threads + 1); // the last for the events left to this thread
    onThreads(threads, [&](size_t t) {
        clsEvent walker;
        Part& part = parts[t];
        const auto from = events.begin() + qsizetype(count * t / threads);
        const auto to = events.begin() + qsizetype(count * (t + 1) / threads);
        for (auto it = from; it != to; ++it) {
            const clsEvent& e = **it;
            if (e.Deleted || !takes(e, month.category))
                continue;
            const size_t index = size_t(it - events.begin());
            if (threads > 1 && mayEndWithoutDate(e, month.first))
                part.left.push_back(index);
            else
                part.Walk(month, e, index, walker);
        }
    });
    clsEvent walker;
    for (size_t t = 0; t < threads; ++t)
        for (const size_t index : parts[t].left)
            Trap("LoadMonth", kModule,
                 [&] { parts[threads].Walk(month, *events.begin()[qsizetype(index)], index, walker); });
    std::vector<const Part*> all;
    for (const Part& part : parts)
        all.push_back(&part);
    for (int cell = 0; cell < CellCount; ++cell)
        addPart(month, cell, all);
}

// A cell's entries from every part, in the events' order: those it can show added one by one, the
// rest counted, and the cell's colour that of its last entry.
void MonthGrid::addPart(const Placing& month, int cell, const std::vector<const Part*>& parts)
{
    std::vector<Part::Entry> shown;
    int count = 0;
    const Part::Entry* last = nullptr;
    for (const Part* part : parts) {
        const auto c = size_t(cell);
        shown.insert(shown.end(), part->shown[c].begin(), part->shown[c].end());
        count += part->count[c];
        if (part->count[c] > 0 && (!last || part->last[c].index > last->index))
            last = &part->last[c];
    }
    if (count == 0)
        return;
    std::sort(shown.begin(), shown.end(),
              [](const Part::Entry& a, const Part::Entry& b) { return a.index < b.index; });
    const int added = std::min<int>(int(shown.size()), ToolTipEntryLimit);
    for (int i = 0; i < added; ++i) {
        const Part::Entry& entry = shown[size_t(i)];
        if (entry.oneOff)
            addOneOff(cell, *entry.event, month);
        else
            addRepeating(cell, *entry.event, month);
    }
    entries_[size_t(cell)] += count - added;
    cells_[size_t(cell)].ForeColor = last->oneOff ? OneOffTextColor : WindowTextColor;
}

void MonthGrid::addRepeating(int cell, const clsEvent& e, const Placing& month)
{
    cells_[size_t(cell)].ForeColor = WindowTextColor;
    addEntry(cell, e, RepeatingLineLength, month.networked ? &month.owner : nullptr);
}

void MonthGrid::addOneOff(int cell, const clsEvent& e, const Placing& month)
{
    cells_[size_t(cell)].ForeColor = OneOffTextColor;
    addEntry(cell, e, OneOffLineLength, &month.owner);
}

// `user` is given where the entry names its owner: the event's, or the user where it names none.
void MonthGrid::addEntry(int cell, const clsEvent& e, int lineLength, const QString* user)
{
    Cell& box = cells_[size_t(cell)];
    const int entry = entries_[size_t(cell)]++;
    if (entry < CaptionLineLimit) {
        box.Caption += QStringView(e.Desc()).left(lineLength);
        box.Caption += kCR;
    }
    if (entry >= ToolTipEntryLimit)
        return;
    if (entry > 0)
        box.ToolTip += u", ";
    box.ToolTip += e.Desc();
    if (user) {
        const bool named = !e.Owner().isEmpty() && e.Owner() != QLatin1String("Single");
        box.ToolTip += u" [";
        box.ToolTip += named ? e.Owner() : *user;
        box.ToolTip += u']';
    }
}

void MonthGrid::endToolTips()
{
    for (int i = 0; i < CellCount; ++i)
        if (entries_[size_t(i)] > ToolTipEntryLimit)
            cells_[size_t(i)].ToolTip +=
                QStringLiteral(", \u2026 and %1 more").arg(entries_[size_t(i)] - ToolTipEntryLimit);
}

void MonthGrid::clearBoxes()
{
    for (Cell& cell : cells_) {
        cell.Caption.clear();
        cell.ToolTip.clear();
    }
    entries_.fill(0);
}

void MonthGrid::setupBoxes(OleDate first)
{
    const OleDate today = Clock::Today();
    const OleDate end = firstOfNextMonth(first);
    for (Cell& cell : cells_)
        cell.BackColor = WindowBackColor;
    for (OleDate d = first; d < end; d = d.AddDays(1)) {
        Cell& cell = cells_[size_t(CellIndex(first, d))];
        if (d == today)
            cell.BackColor = TodayBackColor;
        cell.ForeColor = WindowTextColor;
        cell.Caption = QString::number(d.Day()) + kCR;
    }
}

int MonthGrid::CellIndex(OleDate first, OleDate day)
{
    return int(day.DayNumber() - first.DayNumber()) + first.WeekdaySunday1() - 1;
}

void MonthGrid::Navigate(Step step)
{
    switch (step) {
    case Step::PrevYear:
        --ShownYear;
        break;
    case Step::PrevMonth:
        if (--ShownMonth == 0) {
            ShownMonth = 12;
            --ShownYear;
        }
        break;
    case Step::Now: {
        const OleDate today = Clock::Today();
        ShownMonth = int16_t(today.Month());
        ShownYear = int16_t(today.Year());
        break;
    }
    case Step::NextMonth:
        if (++ShownMonth == 13) {
            ShownMonth = 1;
            ++ShownYear;
        }
        break;
    case Step::NextYear:
        ++ShownYear;
        break;
    }
}

MonthGrid::Layout MonthGrid::Arrange(double W, double H, double T, double F, bool minimised)
{
    Layout out;
    if (minimised)
        return out;
    if (W < MinWidth) {
        out.snapWidth = MinWidth;
        out.snapHeight = H;
        return out;
    }
    if (H < MinHeight) {
        out.snapWidth = W;
        out.snapHeight = MinHeight;
        return out;
    }
    out.arranged = true;
    out.Frame1 = QRectF((W - kFrameWidth) / 2 - F, H - T - kFrameHeight - 150, kFrameWidth, kFrameHeight);
    out.lblDate = QRectF((W - kDateWidth) / 2 - F, 0, kDateWidth, kDateHeight);
    const double C = (W - 2 * F - 100) / 7;
    const double R = (H - kDateHeight - kDayHeight - kFrameHeight - T - 200) / 6;
    // The cells abut: each starts where its left neighbour ends, each row below the one above.
    for (int i = 0; i < CellCount; ++i) {
        const double left = i % 7 == 0 ? kFirstCellLeft : out.Calbox[size_t(i - 1)].right();
        const double top = i < 7 ? kFirstRowTop : out.Calbox[size_t(i - 7)].bottom();
        out.Calbox[size_t(i)] = QRectF(left, top, C, R);
        if (i < 7)
            out.lblDay[size_t(i)] = QRectF(left + (C - kDayWidth) / 2, kDayTop, kDayWidth, kDayHeight);
    }
    return out;
}
