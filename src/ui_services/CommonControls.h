#pragma once
#include <QHash>
#include <QIcon>
#include <QTabBar>
#include <QToolBar>

// The keyed toolbar and the numbered tab strip that the main window and the event dialog are
// built with, as thin layers over Qt's widgets keeping the behaviour their callers rely on.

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
