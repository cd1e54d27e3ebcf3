#pragma once
#include "events/clsDbXml.h"
#include "runtime/OleDate.h"

#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AppContext;
class cSharedDateSubs;
struct SharedFolderRead;

// The rules of the month view: which events fall in which of the 42 day cells of a month, the
// cells' lines, tool tips and colours, the steps between months and where the window's parts go.
// Each month is taken afresh from the events, event by event, keeping only what the cells show;
// the events are only looked at.
class MonthGrid
{
public:
    static constexpr int CellCount = 42;
    static constexpr int AllCategories = 20;
    // Colours as 0x00BBGGRR or a system colour.
    static constexpr quint32 TodayBackColor = 0xC0E0FF;
    static constexpr quint32 WindowBackColor = 0x80000005;
    static constexpr quint32 WindowTextColor = 0x80000008;
    static constexpr quint32 OneOffTextColor = 0xC00000;
    // Characters of a description that a cell line shows.
    static constexpr int RepeatingLineLength = 22;
    static constexpr int OneOffLineLength = 12;
    // What a cell holds at most: more lines than the largest screen shows, and enough tool tip
    // entries to fill one; the tool tip then ends with "… and N more". A day of a large shared
    // folder can hold tens of thousands of events, which no cell can show.
    static constexpr int CaptionLineLimit = 64;
    static constexpr int ToolTipEntryLimit = 100;

    struct Cell
    {
        QString Caption; // the day number and one line per event, each ended by a carriage return
        QString ToolTip; // the full descriptions with their owner parts, separated by ", "
        quint32 BackColor = WindowBackColor;
        quint32 ForeColor = WindowTextColor;
    };
    using Cells = std::array<Cell, CellCount>;

    enum class Step { PrevYear, PrevMonth, Now, NextMonth, NextYear };

    explicit MonthGrid(AppContext& context);
    MonthGrid(AppContext& context, const cSharedDateSubs& dates);

    int16_t ShownMonth = 0;
    int16_t ShownYear = 0;

    // Shows month vMonth of vYear for category Listindex (20: all categories).
    void LoadMonth(int vMonth, int vYear, int Listindex);
    // LoadMonth without setting ShownMonth and ShownYear: the window sets those first and lets
    // clicks through before the month is read.
    void ShowMonth(int vMonth, int vYear, int Listindex);
    // The cells of the month for the given events, each showing its own owner.
    void FillCells(OleDate first, int Listindex, const std::vector<clsDbXml::EventPtr>& events);
    // Runs on the window thread when a shared folder that did not answer in time while a month was
    // shown answers after all; the next month shown takes that answer. May be empty.
    std::function<void()> SharedFolderAnsweredLate;

    const Cells& Boxes() const { return cells_; }
    // The month's name and year, for the label above the grid.
    const QString& DateCaption() const { return dateCaption_; }
    // "Zov Monthly View (" & the category's name & ")".
    const QString& WindowCaption() const { return windowCaption_; }

    // What a navigation button does to ShownMonth and ShownYear.
    void Navigate(Step step);

    // The cell of a day of the month that begins on `first`.
    static int CellIndex(OleDate first, OleDate day);

    // Where the window's parts go for an outer size W x H, caption height T and frame width F,
    // all in twips. A window below the minimum size is first snapped to it.
    static constexpr double MinWidth = 7788;
    static constexpr double MinHeight = 7008;
    struct Layout
    {
        bool arranged = false;
        // Set when the window must first take this outer size; the resize that follows lays it out.
        double snapWidth = 0;
        double snapHeight = 0;
        QRectF Frame1;
        QRectF lblDate;
        std::array<QRectF, 7> lblDay;
        std::array<QRectF, CellCount> Calbox;
    };
    static Layout Arrange(double W, double H, double T, double F, bool minimised);

private:
    // What places the events of a month in its cells.
    struct Placing
    {
        OleDate first;
        OleDate end;
        OleDate now;
        int category;
        bool networked;
        QString owner; // the user, shown for an event that names no owner
    };
    class Filling;
    struct Part;
    Placing placing(OleDate first, int Listindex) const;
    std::function<void(std::shared_ptr<const SharedFolderRead>)> lateAnswerTaker() const;
    void place(const Placing& month, const clsEvent& e);
    // The events of a store placed on several threads, each event's entries as `place` would add
    // them.
    void placeStore(const Placing& month, const Collection<std::shared_ptr<clsEvent>>& events);
    void addPart(const Placing& month, int cell, const std::vector<const Part*>& parts);
    void clearBoxes();
    void setupBoxes(OleDate first);
    void addRepeating(int cell, const clsEvent& e, const Placing& month);
    void addOneOff(int cell, const clsEvent& e, const Placing& month);
    // Counts an event of a cell and adds its line (the description's first lineLength characters)
    // and its tool tip entry (the description, with " [owner]" when asked) while the cell can
    // show them.
    void addEntry(int cell, const clsEvent& e, int lineLength, const QString* owner);
    void endToolTips();

    AppContext& ctx_;
    const cSharedDateSubs& dates_;
    Cells cells_;
    std::array<int, CellCount> entries_{};
    // The shared folder's late answer, kept for the next month shown; the answer finds it gone
    // with the grid.
    std::shared_ptr<std::shared_ptr<const SharedFolderRead>> lateAnswer_ =
        std::make_shared<std::shared_ptr<const SharedFolderRead>>();
    QString dateCaption_;
    QString windowCaption_;
};
