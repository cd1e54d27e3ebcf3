#pragma once
#include "platform/DialogOwner.h"

#include <QWidget>

// The states a main window can be in when a dialog opens, and the owner's wiring for each.
enum class MainState { Shown, Hidden, Minimised, NotNamed };

// Names main as the program's main window (unless NotNamed) and puts it in the state; the caller
// forgets it with DialogOwner::SetMainWindow(nullptr).
inline void ArrangeMainWindow(QWidget& main, MainState state)
{
    if (state != MainState::NotNamed)
        DialogOwner::SetMainWindow(&main);
    if (state == MainState::Shown || state == MainState::Minimised)
        main.show();
    if (state == MainState::Minimised)
        main.setWindowState(Qt::WindowMinimized);
}
