#pragma once
#include <QHash>
#include <QIcon>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>

// The report list, the keyed toolbar and the numbered tab strip that the main window and the
// event dialog are built with, as thin layers over Qt's widgets keeping the behaviour their
// callers rely on.

// A row of the report list; positions and column numbers are those the callers use.
class cListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    QString Tag;
    // Sorting compares the column texts as text.
    bool operator<(const QTreeWidgetItem& other) const override;
};

class cListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit cListView(QWidget* parent = nullptr);

    void Clear();
    // A new row at the end (or at its sorted place while sorting is on).
    cListItem* Add();
    int Count() const { return topLevelItemCount(); }
    // 1-based; a position outside 1..Count raises 9.
    cListItem* Item(int position) const;
    // Display order.
    QList<cListItem*> Items() const;
    int IndexOf(const cListItem* item) const { return indexOfTopLevelItem(const_cast<cListItem*>(item)) + 1; }

    // Nothing when there is no current row; setting nullptr clears it.
    cListItem* SelectedItem() const;
    void setSelectedItem(cListItem* item);

    // Sorting: on/off, the 0-based column and the order (0 ascending, 1 descending). Switching it
    // on sorts at once; rows added while it is off stay in insertion order.
    bool Sorted() const { return sorted_; }
    void setSorted(bool on);
    int SortKey() const { return sortKey_; }
    void setSortKey(int column);
    int SortOrder() const { return sortOrder_; }
    void setSortOrder(int order);

    // The text colour of one cell, as 0x00BBGGRR or a system colour.
    static void SetCellColour(cListItem* item, int column, quint32 oleColour);
    // Takes the focus; raises 5 when the list is hidden.
    void TakeFocus();

Q_SIGNALS:
    void ColumnClick(int column); // 1-based
    void DblClick();
    void MouseUp(int button, int shift, int x, int y); // button 1 left, 2 right, 4 middle

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applySort();

    bool sorted_ = false;
    int sortKey_ = 0;
    int sortOrder_ = 0;
};

class cToolbar : public QToolBar
{
    Q_OBJECT
public:
    explicit cToolbar(QWidget* parent = nullptr);

    // Pictures addressed by key.
    QHash<QString, QIcon> ImageList;
    // Adds a button found later by its key; its picture is the image list's picture of imageKey.
    QAction* AddButton(const QString& key, const QString& caption, const QString& imageKey,
                       const QString& toolTip = {});
    QAction* Button(const QString& key) const { return buttons_.value(key.toLower()); }

Q_SIGNALS:
    void ButtonClick(const QString& key);

private:
    QHash<QString, QAction*> buttons_;
};

class cTabStrip : public QTabBar
{
    Q_OBJECT
public:
    explicit cTabStrip(QWidget* parent = nullptr);

    // Tabs are numbered from 1.
    int AddTab(const QString& caption, const QString& toolTip = {});
    int SelectedTab() const { return currentIndex() + 1; }
    // Raises Click also when that tab is already selected.
    void setSelectedTab(int number);

Q_SIGNALS:
    void Click(int number);
};
