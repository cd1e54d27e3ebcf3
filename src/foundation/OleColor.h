#pragma once
#include <QColor>

// Colours as the program stores them: 0x00BBGGRR, or a system colour (high bit set, the index in
// the low byte) taken from the application palette, so &H80000005 is Base and &H80000012
// ButtonText. Every conversion of a stored colour goes through here.
QColor OleColorToQColor(quint32 oleColour);
// The stored form of a colour, 0x00BBGGRR; -1 for no colour.
int QColorToOleColor(const QColor& colour);
