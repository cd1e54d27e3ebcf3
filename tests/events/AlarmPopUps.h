#pragma once
// The reminder pop-ups the program has open, for tests that drive the refresh tick.
#include "events/frmReminder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStringList>

// The lines of the pop-ups with this heading open now, in no particular order.
inline QStringList PopUpLines(const QString& heading)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList lines;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<frmReminder*>(w); popup && popup->lblHeading->text() == heading)
            for (int i = 0; i < popup->lstReminders->model()->rowCount(); ++i)
                lines << popup->lstReminders->model()->index(i, 0).data().toString();
    return lines;
}

// The lines of the ALARM! pop-ups open now, in no particular order.
inline QStringList AlarmPopUpLines()
{
    return PopUpLines("ALARM!");
}

// How many pop-ups with this heading are open now.
inline int OpenPopUps(const QString& heading)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<frmReminder*>(w); popup && popup->lblHeading->text() == heading)
            ++open;
    return open;
}

inline void CloseAlarmPopUps()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmReminder*>(w))
            delete w;
}
