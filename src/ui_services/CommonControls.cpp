#include "CommonControls.h"

#include "foundation/cPictureBox.h"
#include "runtime/RuntimeError.h"

#include <QHeaderView>
#include <QMouseEvent>

bool cListItem::operator<(const QTreeWidgetItem& other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
}

cListView::cListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT ColumnClick(section + 1); });
}

void cListView::Clear()
{
    clear();
}

cListItem* cListView::Add()
{
    auto* item = new cListItem();
    addTopLevelItem(item);
    if (sorted_)
        applySort();
    return item;
}

cListItem* cListView::Item(int position) const
{
    if (position < 1 || position > Count())
        throw RuntimeError(rterr::SubscriptOutOfRange);
    return static_cast<cListItem*>(topLevelItem(position - 1));
}

QList<cListItem*> cListView::Items() const
{
    QList<cListItem*> out;
    out.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        out << static_cast<cListItem*>(topLevelItem(i));
    return out;
}

cListItem* cListView::SelectedItem() const
{
    return static_cast<cListItem*>(currentItem());
}

void cListView::setSelectedItem(cListItem* item)
{
    if (item)
        setCurrentItem(item);
    else
        setCurrentItem(nullptr);
}

void cListView::applySort()
{
    sortItems(sortKey_, sortOrder_ == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void cListView::setSorted(bool on)
{
    sorted_ = on;
    if (on)
        applySort();
}

void cListView::setSortKey(int column)
{
    sortKey_ = column;
    if (sorted_)
        applySort();
}

void cListView::setSortOrder(int order)
{
    sortOrder_ = order;
    if (sorted_)
        applySort();
}

void cListView::SetCellColour(cListItem* item, int column, quint32 oleColour)
{
    item->setForeground(column, OleColorToQColor(oleColour));
}

void cListView::TakeFocus()
{
    if (!isVisible())
        throw RuntimeError(rterr::InvalidCall);
    setFocus();
}

void cListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::MiddleButton ? 4 : 1;
    const int shift = (event->modifiers() & Qt::ShiftModifier ? 1 : 0) |
                      (event->modifiers() & Qt::ControlModifier ? 2 : 0) |
                      (event->modifiers() & Qt::AltModifier ? 4 : 0);
    Q_EMIT MouseUp(button, shift, int(event->position().x()), int(event->position().y()));
}

void cListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    Q_EMIT DblClick();
}

cToolbar::cToolbar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

QAction* cToolbar::AddButton(const QString& key, const QString& caption, const QString& imageKey,
                             const QString& toolTip)
{
    QAction* action = addAction(ImageList.value(imageKey), caption);
    action->setObjectName(key);
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    buttons_.insert(key.toLower(), action);
    connect(action, &QAction::triggered, this, [this, key] { Q_EMIT ButtonClick(key); });
    return action;
}

cTabStrip::cTabStrip(QWidget* parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            Q_EMIT Click(index + 1);
    });
}

int cTabStrip::AddTab(const QString& caption, const QString& toolTip)
{
    const int index = addTab(caption);
    if (!toolTip.isEmpty())
        setTabToolTip(index, toolTip);
    return index + 1;
}

void cTabStrip::setSelectedTab(int number)
{
    if (number < 1 || number > count())
        throw RuntimeError(rterr::SubscriptOutOfRange);
    setCurrentIndex(number - 1);
    Q_EMIT Click(number);
}
