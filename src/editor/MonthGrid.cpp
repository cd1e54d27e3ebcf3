#include "MonthGrid.h"

#include "MonthEvents.h"
#include "events/AppContext.h"
#include "events/clsEvent.h"
#include "events/clsLayers.h"
#include "foundation/Trap.h"
#include "foundation/cSharedDateSubs.h"
#include "foundation/cSharedText.h"
#include "runtime/Clock.h"

#include <QChar>
#include <algorithm>
#include <optional>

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

    void Take(const clsEvent& e, const QString& owner) override
    {
        if (month_)
            grid_.place(*month_, e, owner);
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
    if (!Trap("LoadMonth", kModule, [&] { MonthEvents(ctx_).Read(filling, SharedFolderAnsweredLate); }))
        filling.Failed();
    if (month)
        endToolTips();
}

MonthGrid::Placing MonthGrid::placing(OleDate first, int Listindex) const
{
    // One reading of the clock for the whole month, so that every rule sees the same day.
    return {first, firstOfNextMonth(first), Clock::NowDate(), Listindex,
            ctx_.Flag(QStringLiteral("Networked"), false)};
}

void MonthGrid::FillCells(OleDate first, int Listindex, const std::vector<clsDbXml::EventPtr>& events)
{
    const Placing month = placing(first, Listindex);
    for (const auto& e : events)
        place(month, *e, e->Owner());
    endToolTips();
}

void MonthGrid::place(const Placing& month, const clsEvent& e, const QString& owner)
{
    Trap("LoadMonth", kModule, [&] {
        const bool taken = e.Layer() == month.category || month.category == AllCategories ||
                           (e.SharedEvent && month.category == clsLayers::SharedLayer);
        if (!taken)
            return;
        if (e.Recurring())
            expand(e, owner, month);
        else if (e.DueDate() >= month.first && e.DueDate() < month.end)
            addOneOff(CellIndex(month.first, e.DueDate()), e, owner);
    });
}

// Every occurrence from the stored due date on that falls in the month. An event due before
// the month reaches it in one step from the month's first day, which lands where stepping from
// occurrence to occurrence would; a rule that gives no later date ends the walk. The walker takes
// the event's rule and dates, and moves in its place.
void MonthGrid::expand(const clsEvent& e, const QString& owner, const Placing& month)
{
    walker_.setRecurrenceType(e.RecurrenceType());
    walker_.setWeekDays(e.WeekDays());
    walker_.setDayOfMonth(e.DayOfMonth());
    walker_.setMonthNumber(e.MonthNumber());
    walker_.setDaynumber(e.Daynumber());
    walker_.setDayOfWeek(e.DayOfWeek());
    walker_.setPeriod(e.Period());
    walker_.setStartDate(e.StartDate());
    walker_.setDueDate(e.DueDate());
    OleDate d = e.DueDate();
    if (d < month.first) {
        if (!walker_.CalcNextAfterDate(month.first, month.now))
            return;
        d = walker_.DueDate();
    }
    while (d >= month.first && d < month.end) {
        addRepeating(CellIndex(month.first, d), e, owner, month.networked);
        if (!walker_.CalcNextAfterDate(d.AddDays(1), month.now) || !(walker_.DueDate() > d))
            return;
        d = walker_.DueDate();
    }
}

void MonthGrid::addRepeating(int cell, const clsEvent& e, const QString& owner, bool networked)
{
    cells_[size_t(cell)].ForeColor = WindowTextColor;
    addEntry(cell, e, owner, RepeatingLineLength, networked);
}

void MonthGrid::addOneOff(int cell, const clsEvent& e, const QString& owner)
{
    cells_[size_t(cell)].ForeColor = OneOffTextColor;
    addEntry(cell, e, owner, OneOffLineLength, true);
}

void MonthGrid::addEntry(int cell, const clsEvent& e, const QString& owner, int lineLength, bool withOwner)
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
    if (withOwner) {
        box.ToolTip += u" [";
        box.ToolTip += owner;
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
