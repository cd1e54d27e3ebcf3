#pragma once
// The reminder pop-ups the program has open, for tests that drive the refresh tick.
#include "events/frmReminder.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QStringList>
#include <vector>

// The lines of the pop-ups with this heading open now, in no particular order.
inline QStringList PopUpLines(const QString& heading)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList lines;
    for (QWidget* w : QApplication::allWidgets())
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
    for (QWidget* w : QApplication::allWidgets())
        if (auto* popup = qobject_cast<frmReminder*>(w); popup && popup->lblHeading->text() == heading)
            ++open;
    return open;
}

inline void CloseAlarmPopUps()
{
    // Found first: deleting a pop-up deletes its own widgets, which the list names too.
    std::vector<frmReminder*> popups;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* popup = qobject_cast<frmReminder*>(w))
            popups.push_back(popup);
    for (frmReminder* popup : popups)
        delete popup;
}
