/*
 * Shows the event model as a grid-less list in which whole rows are selected and positions count
 * from 1, mapped to model rows by rowIndex. Header clicks, mouse releases and double-clicks are
 * passed on as signals in the window's own numbering. RowFocusDelegate keeps the style from
 * framing the focused cell; paintEvent then draws one focus frame around the whole current row,
 * and currentChanged, focusInEvent and focusOutEvent repaint the rows it leaves or reaches.
 * fitRowHeight sets one fixed row height from the style, again after each font or style change.
 */
#include "EventListView.h"

#include "EventListModel.h"
#include "runtime/RuntimeError.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
// The current row shows its focus across all its cells, never around one of them.
class RowFocusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base fills the option first; clearing State_HasFocus afterwards keeps the style from
    // framing the current cell, so only the row frame from paintEvent is seen.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};
} // namespace

// The model is parented to the view, so Qt deletes it with the view.
EventListView::EventListView(QWidget* parent) : QTableView(parent), model_(new EventListModel(this))
{
    setModel(model_);
    setItemDelegate(new RowFocusDelegate(this));
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // With Fixed sections every row takes the default size that fitRowHeight sets, and no row is
    // measured on its own.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setHighlightSections(false);
    fitRowHeight();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view never reorders rows itself: a header click only emits ColumnClick, with the section
    // made 1-based, so section 0 is reported as 1.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT ColumnClick(section + 1); });
}

int EventListView::Count() const
{
    return model_->Count();
}

QModelIndex EventListView::rowIndex(int position) const
{
    // Positions 1 to Count map to model row position - 1 in column 0, so position 3 is row 2; 0,
    // negatives and positions past Count give an invalid index, which callers treat as no row.
    return position >= 1 && position <= Count() ? model_->index(position - 1, 0) : QModelIndex();
}

int EventListView::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    // Model row 4 is reported as 5; no current index gives 0.
    return current.isValid() ? current.row() + 1 : 0;
}

void EventListView::setCurrentRow(int position)
{
    // NoUpdate moves the current index without touching the selection; position 0 or any
    // out-of-range position gives an invalid index, which clears the current row.
    selectionModel()->setCurrentIndex(rowIndex(position), QItemSelectionModel::NoUpdate);
}

bool EventListView::IsSelected(int position) const
{
    const QModelIndex index = rowIndex(position);
    // isRowSelected holds when every column of the row is selected, which whole-row selection
    // keeps true for selected rows.
    return index.isValid() && selectionModel()->isRowSelected(index.row(), {});
}

void EventListView::setSelected(int position, bool selected)
{
    const QModelIndex index = rowIndex(position);
    // Out-of-range positions are ignored without an error.
    if (index.isValid())
        selectionModel()->select(index,
                                 (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
}

void EventListView::SelectOnly(int position)
{
    const QModelIndex index = rowIndex(position);
    if (!index.isValid())
        return;
    // A single call clears the selection, selects the whole row and makes it current.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

QList<int> EventListView::SelectedRows() const
{
    QList<int> rows;
    // selectedRows gives one index per fully selected row, in the order the selection was built,
    // hence the sort into display order.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row() + 1;
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString EventListView::Tag(int position) const
{
    // No range check here: the model gets row position - 1 as it is.
    return model_->Tag(position - 1);
}

QString EventListView::Text(int position, int column) const
{
    return model_->Text(position - 1, column);
}

void EventListView::TakeFocus()
{
    // Throws RuntimeError with InvalidCall while the list is hidden, and then the focus stays
    // where it was.
    if (!isVisible())
        throw RuntimeError(rterr::InvalidCall);
    setFocus();
}

void EventListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    // The base runs first, so the selection already reflects the click. Any button other than
    // right or middle counts as 1; shift adds 1, control 2 and alt 4, so a right click with shift
    // and control held gives button 2, shift 3.
    const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::MiddleButton ? 4 : 1;
    const int shift = (event->modifiers() & Qt::ShiftModifier ? 1 : 0) |
                      (event->modifiers() & Qt::ControlModifier ? 2 : 0) |
                      (event->modifiers() & Qt::AltModifier ? 4 : 0);
    Q_EMIT MouseUp(button, shift, int(event->position().x()), int(event->position().y()));
}

void EventListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT DblClick();
}

// Home and End go to the first and last row, left and right scroll the columns: the keys of a list,
// not of a table's cells.
QModelIndex EventListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    // Home and End keep the current column; with no current index they use column 0.
    const int column = current.isValid() ? current.column() : 0;
    switch (action) {
    case MoveHome:
        // On an empty list the invalid current index is returned, so nothing moves.
        return Count() > 0 ? model_->index(0, column) : current;
    case MoveEnd:
        return Count() > 0 ? model_->index(Count() - 1, column) : current;
    case MoveLeft:
    case MoveRight: {
        QScrollBar* const bar = horizontalScrollBar();
        // In per-pixel mode the step is a number of pixels; QScrollBar clamps the value to its
        // range, and the current index stays where it is.
        bar->setValue(bar->value() + (action == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        return current;
    }
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

// Every row is one line of text high: the height the style gives an item of one line.
void EventListView::fitRowHeight()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    // A sample text with both tall and low letters makes the measured height cover a full line.
    option.text = QStringLiteral("Ag");
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    // A minimum of 1 keeps the header's own minimum from raising a smaller height that the style
    // gives.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

void EventListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRowHeight();
}

QRect EventListView::rowRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    // The rect spans the whole header length, shifted left by the header's scroll offset, so it
    // covers every column, including those scrolled out of view, at the row's viewport y and
    // height.
    return {-header()->offset(), rowViewportPosition(index.row()), header()->length(), rowHeight(index.row())};
}

void EventListView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    // The frame is drawn only while the view has the focus and a current row exists.
    if (!current.isValid() || !hasFocus())
        return;
    QStyleOptionViewItem row;
    initViewItemOption(&row);
    QStyleOptionFocusRect focus;
    // Copies the base QStyleOption part (palette, state, font, direction) of the view's item
    // option into the focus option.
    focus.QStyleOption::operator=(row);
    // Setting State_KeyboardFocusChange makes styles that draw focus frames only after keyboard
    // use draw this one too.
    focus.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    const bool selected = selectionModel()->isSelected(current);
    // The background tells the style what the frame lies over: the highlight color for a selected
    // row, the window color otherwise, from the disabled group while the view is disabled.
    focus.backgroundColor = row.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
    focus.rect = rowRect(current);
    // The painter opens after the base has painted, so the frame lies over the cells.
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void EventListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The frame is not an item, so the previous and current rows are repainted whole to erase the
    // old frame and draw the new one; an invalid index gives an empty rect and repaints nothing.
    viewport()->update(rowRect(previous));
    viewport()->update(rowRect(current));
}

void EventListView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Gaining the focus makes the frame appear, so the current row is repainted.
    viewport()->update(rowRect(currentIndex()));
}

void EventListView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // Losing the focus removes the frame; the same repaint clears it.
    viewport()->update(rowRect(currentIndex()));
}
