// Which reminder pop-ups the one window that holds them shows, and in which order.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <vector>

// Where the window system places every window itself (Wayland), separate pop-ups would lie over one
// another; one window holds them instead, each pop-up a section of it. These are its rules: the
// sections lie in the order of the pop-ups' places (TODAY!, COMING UP, ALARM!), pop-ups of one
// heading in the order they came; a pop-up answered or asleep leaves, and the window closes when
// it holds nothing.
class PopupHolding
{
public:
    using Key = const QObject*;

    struct Taken
    {
        // The pop-up's section among the held ones, from the top.
        qsizetype section = 0;
        // The pop-up was not held yet: the user has not seen it there.
        bool fresh = false;
        // It is the only one held: the window opens for it.
        bool opens = false;
    };

    // Takes a pop-up in, or tells where it lies already.
    Taken Take(Key popup, const QString& heading);
    // Lets a pop-up go; true when that leaves nothing held, and the window closes.
    bool Release(Key popup);
    bool Holds(Key popup) const;
    bool Empty() const { return held_.empty(); }
    // The held pop-ups, from the top.
    QList<Key> Held() const;

    // How tall the open window may grow, of the client `room` on its screen, when it opened at
    // `opened`: a compositor keeps its top where it put it (in the middle, or higher), so it grows
    // no further down than the bottom of the screen, and scrolls to a new pop-up instead.
    static int HeightWhileOpen(int opened, int room);

private:
    struct Entry
    {
        Key popup;
        qsizetype place;
    };
    std::vector<Entry>::const_iterator find(Key popup) const;

    std::vector<Entry> held_;
};
