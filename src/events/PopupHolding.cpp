/*
 * Keeps the held pop-ups as pointer keys, each with its heading's place, ordered by place and then
 * by arrival, and finds them by a linear search. Take and Release only report the section index
 * and whether the window opens or empties, leaving the widgets to the caller.
 */
#include "PopupHolding.h"

#include "PopupPlacement.h"

#include <algorithm>

std::vector<PopupHolding::Entry>::const_iterator PopupHolding::find(Key popup) const
{
    return std::find_if(held_.begin(), held_.end(), [&](const Entry& e) { return e.popup == popup; });
}

PopupHolding::Taken PopupHolding::Take(Key popup, const QString& heading)
{
    const auto held = find(popup);
    if (held != held_.end())
        return {held - held_.begin(), false, false};
    const qsizetype place = PopupPlacement::PlaceOf(heading);
    // After every pop-up of its place or an earlier one: a later one of its heading lies below.
    const auto at = std::find_if(held_.begin(), held_.end(), [&](const Entry& e) { return e.place > place; });
    // With held places 0, 0, 1, 2, a new place-1 pop-up stops at index 3, below the place-1 one
    // already there.
    const qsizetype section = at - held_.begin();
    held_.insert(at, {popup, place});
    return {section, true, held_.size() == 1};
}

bool PopupHolding::Release(Key popup)
{
    const auto held = find(popup);
    if (held == held_.end())
        return false;
    held_.erase(held);
    return held_.empty();
}

bool PopupHolding::Holds(Key popup) const
{
    return find(popup) != held_.end();
}

QList<PopupHolding::Key> PopupHolding::Held() const
{
    QList<Key> keys;
    for (const Entry& e : held_)
        keys << e.popup;
    return keys;
}

int PopupHolding::HeightWhileOpen(int opened, int room)
{
    // Opened at 400 in a room of 1000, it may grow to 700, half the space below it; opened at
    // 1200, it keeps 1200, so it never shrinks below its opening height.
    return std::max(opened, (room + opened) / 2);
}
