/*
 * Wraps Qt's toolbar and tab bar so buttons are found by a case-blind key and tabs by a 1-based
 * number, each click re-emitted in those terms.
 */
#include "CommonControls.h"

#include "runtime/RuntimeError.h"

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
    // Stored lowercased, so Button("Save") finds a button added as "save"; a repeated key replaces
    // the earlier entry.
    buttons_.insert(key.toLower(), action);
    connect(action, &QAction::triggered, this, [this, key] { Q_EMIT ButtonClick(key); });
    return action;
}

cTabStrip::cTabStrip(QWidget* parent) : QTabBar(parent)
{
    // Qt gives -1 for a press outside any tab, which is ignored.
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
    // With three tabs, only 1 to 3 pass.
    if (number < 1 || number > count())
        throw RuntimeError(rterr::SubscriptOutOfRange);
    setCurrentIndex(number - 1);
    Q_EMIT Click(number);
}
