#pragma once
#include "OleDate.h"

#include <QDateTime>

// Wall-clock time and elapsed time for the whole program. Tests set fake values; elapsed
// time comes from a monotonic clock, so midnight and clock changes do not disturb it.
class Clock
{
public:
    static QDateTime Now();
    // The same as an OleDate, to the second; cheap enough to ask once per event.
    static OleDate NowDate();
    static OleDate Today() { return NowDate().DateOnly(); }
    // Milliseconds on a monotonic clock (fixed origin, never goes back).
    static qint64 MonotonicMs();

    // For tests: fix the wall clock and/or the monotonic clock; Advance moves both fakes.
    static void SetFakeNow(const QDateTime& now);
    static void SetFakeMonotonic(qint64 ms);
    static void Advance(qint64 ms);
    static void Reset();
};
