#pragma once
#include <QTableView>

class EventListModel;

// The main window's report list over its event model: several rows can be selected, one is
// current; positions are 1-based as the window's commands count them. A table without a grid
// rather than a tree: a tree lays out every row it holds, 40 bytes a row.
class EventListView : public QTableView
{
    Q_OBJECT
public:
    explicit EventListView(QWidget* parent = nullptr);

    EventListModel& Model() const { return *model_; }
    // The column captions.
    QHeaderView* header() const { return horizontalHeader(); }
    int Count() const;

    // 0 when there is no current row; setting 0 clears it. The selection is left as it is.
    int CurrentRow() const;
    void setCurrentRow(int position);
    bool IsSelected(int position) const;
    void setSelected(int position, bool selected);
    // Clears the selection, then selects the row, makes it current and scrolls it into view.
    void SelectOnly(int position);
    // Display order.
    QList<int> SelectedRows() const;
    QString Tag(int position) const;
    QString Text(int position, int column) const;

    // Takes the focus; raises 5 when the list is hidden.
    void TakeFocus();

Q_SIGNALS:
    void ColumnClick(int column); // 1-based
    void DblClick();
    void MouseUp(int button, int shift, int x, int y); // button 1 left, 2 right, 4 middle

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QModelIndex rowIndex(int position) const;
    void fitRowHeight();
    QRect rowRect(const QModelIndex& index) const;
    EventListModel* model_;
};
