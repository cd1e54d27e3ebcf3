#include "DialogOwner.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

namespace DialogOwner {

void SetMainWindow(QWidget* window)
{
    mainWindow() = window;
}

QWidget* Current()
{
    QWidget* window = mainWindow().data();
    // A dialog modal to a hidden or minimised window would come up where the user cannot see it.
    if (!window || !window->isVisible() || window->isMinimized())
        return nullptr;
    return window;
}

QWidget* For(QWidget* requested)
{
    return requested ? requested : Current();
}

} // namespace DialogOwner
