/*
 * Installs the desktop implementations: a prompter living for the whole run, a beep that sounds
 * only under QApplication, and window fitting.
 */
#include "DesktopPlatform.h"

#include "QtPrompter.h"
#include "QtSound.h"
#include "WindowFit.h"

#include <QApplication>

void UseDesktopPlatform()
{
    static QtPrompter prompter;
    Prompter::SetProgramPrompter(&prompter);
    QtSound::SetBeep([] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    });
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        WindowFit::FitEveryWindow();
}
