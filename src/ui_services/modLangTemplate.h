#pragma once
#include <QList>

class QWidget;

// The program's open windows (its forms), which the language template tools walk: every
// window created since Track() ran, in creation order, for as long as it exists.
namespace OpenWindows {
// Starts noting new windows. Call once at start-up, before the first form is created.
void Track();
// Notes a form created before Track() ran; a form noted already keeps its place.
void Add(QWidget* form);
// The noted forms that still exist and are still windows, oldest first.
QList<QWidget*> All();
} // namespace OpenWindows
