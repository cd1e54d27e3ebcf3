#pragma once
#include <QIcon>

// The program's bell, drawn at the sizes the tray and the window frames ask for.
QIcon ProgramIcon();
