/*
 * Gives the version text built from the build's version numbers and sets the application's
 * override pointer to wait, busy or normal. After each change the pointer methods run the delay
 * helper's RegularDoEvents. Without a GUI application they skip the pointer but still run that
 * step.
 */
#include "cSHAREDSubs.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
bool haveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void setPointer(Qt::CursorShape shape)
{
    if (!haveGui())
        return;
    // One level only: a second busy call changes the pointer instead of stacking another.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
}
} // namespace

QString cSHAREDSubs::AppVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(ZOV_VERSION_MAJOR).arg(ZOV_VERSION_MINOR).arg(ZOV_VERSION_PATCH);
}

void cSHAREDSubs::BusyMouse()
{
    setPointer(Qt::WaitCursor);
    delay_.RegularDoEvents();
}

void cSHAREDSubs::BusyBGmouse()
{
    setPointer(Qt::BusyCursor);
    delay_.RegularDoEvents();
}

void cSHAREDSubs::NormalMouse()
{
    // Removes every override level, including ones set elsewhere, so a single call brings back the
    // plain pointer.
    if (haveGui())
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    delay_.RegularDoEvents();
}
