// A window that comes up by itself without taking the keyboard from the window the user types in.
#pragma once

class KeysAfterClick;
class QWidget;

namespace QuietWindow {

// Shows `window` without activating it, keeps the window manager from giving it the keyboard, and
// holds back every key until the user clicks into it; the click gives it the keyboard, until the
// user goes to another window. Keys pass at once when the user opens it by choice
// (KeysAfterClick::Open). The filter lives with the window.
KeysAfterClick* HoldKeys(QWidget* window);
// Whether `window` came up by itself and the user has clicked none of its parts yet: keys typed
// while it is active were meant for another program.
bool CameByItself(const QWidget* window);
// Whether the window manager may give `window` the keyboard, told to the window system without
// making the window anew (which would hide it).
void AcceptFocus(QWidget* window, bool accept);

} // namespace QuietWindow
