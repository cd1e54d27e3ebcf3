#include "EventListView.h"

#include "EventListModel.h"
#include "runtime/RuntimeError.h"

#include <QHeaderView>
#include <QMouseEvent>

EventListView::EventListView(QWidget* parent) : QTreeView(parent), model_(new EventListModel(this))
{
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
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
    return position >= 1 && position <= Count() ? model_->index(position - 1, 0) : QModelIndex();
}

int EventListView::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void EventListView::setCurrentRow(int position)
{
    selectionModel()->setCurrentIndex(rowIndex(position), QItemSelectionModel::NoUpdate);
}

bool EventListView::IsSelected(int position) const
{
    const QModelIndex index = rowIndex(position);
    return index.isValid() && selectionModel()->isRowSelected(index.row(), {});
}

void EventListView::setSelected(int position, bool selected)
{
    const QModelIndex index = rowIndex(position);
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
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

QList<int> EventListView::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row() + 1;
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString EventListView::Tag(int position) const
{
    return model_->Tag(position - 1);
}

QString EventListView::Text(int position, int column) const
{
    return model_->Text(position - 1, column);
}

void EventListView::TakeFocus()
{
    if (!isVisible())
        throw RuntimeError(rterr::InvalidCall);
    setFocus();
}

void EventListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::MiddleButton ? 4 : 1;
    const int shift = (event->modifiers() & Qt::ShiftModifier ? 1 : 0) |
                      (event->modifiers() & Qt::ControlModifier ? 2 : 0) |
                      (event->modifiers() & Qt::AltModifier ? 4 : 0);
    Q_EMIT MouseUp(button, shift, int(event->position().x()), int(event->position().y()));
}

void EventListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    Q_EMIT DblClick();
}
