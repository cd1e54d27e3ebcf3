// Keeps the keyboard's presses from a window until the user has clicked into it.
#pragma once
#include <QObject>

// An event filter for a window that comes up by itself: a key the user meant for another window,
// but typed as this one appeared, must not answer it (Enter on a button, a letter of a shortcut).
// Every key press, release and shortcut is held back until a mouse button or a touch goes down
// on a watched object; from then on keys pass, until Rearm or until the user goes to another
// window (the window comes up by itself again later, and the user may type elsewhere then).
class KeysAfterClick : public QObject
{
    Q_OBJECT
public:
    explicit KeysAfterClick(QObject* parent = nullptr);

    // Watches `object` (a window and each of its children).
    void Watch(QObject* object);
    // The user has reached the window by choice (a click, or a desktop notification's action).
    void Open();
    // The window comes up by itself again: keys wait for a new click.
    void Rearm();
    bool IsOpen() const { return open_; }

Q_SIGNALS:
    // Keys pass from now on: the user clicked, or Open was called.
    void Opened();
    // Keys wait for a click again.
    void Rearmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool open_ = false;
};
