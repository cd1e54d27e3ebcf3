#pragma once

// Makes the window system's message boxes and beep the program's own, and fits every window to its
// screen as it is shown. Every program with windows calls it once at start, after creating its
// QApplication; without it prompts go to stderr.
void UseDesktopPlatform();
