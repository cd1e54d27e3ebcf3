#pragma once
#include "cSHAREDDelay.h"

#include <QString>

// The program's version text and the busy mouse pointer.
class cSHAREDSubs
{
public:
    // "major.minor.revision" without padding, from the build's project version.
    QString AppVersion() const;
    // Hourglass for the whole application; no nesting: the first NormalMouse ends it.
    void BusyMouse();
    // Arrow with hourglass, while something starts in the background.
    void BusyBGmouse();
    void BackgroundMouse() { BusyBGmouse(); }
    void NormalMouse();
    // Never inside a development environment here.
    bool InIDE() const { return false; }

private:
    cSHAREDDelay delay_;
};
