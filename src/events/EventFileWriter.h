#pragma once
#include "runtime/OleDate.h"

#include <QByteArray>

class clsEvent;

// The event file's writer: one event element in the file's form, and the file's date forms.
namespace EventFile {

// Appends one event element (35 lines joined by CR LF, no final line end).
void AppendEvent(QByteArray& out, const clsEvent& e);
// The same with another category name in place of the event's own.
void AppendEvent(QByteArray& out, const clsEvent& e, const QString& sharedLayerName);

QByteArray DateText(OleDate d);
QByteArray DateTimeText(OleDate d);

} // namespace EventFile
