#pragma once
// The ALARM! pop-ups the program has open, for tests that drive the refresh tick.
#include "events/frmReminder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStringList>

// The lines of the ALARM! pop-ups open now, in no particular order.
inline QStringList AlarmPopUpLines()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList lines;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<frmReminder*>(w); popup && popup->lblHeading->text() == "ALARM!")
            for (int i = 0; i < popup->lstReminders->model()->rowCount(); ++i)
                lines << popup->lstReminders->model()->index(i, 0).data().toString();
    return lines;
}

inline void CloseAlarmPopUps()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmReminder*>(w))
            delete w;
}
