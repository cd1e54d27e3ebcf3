/*
 * Hands out the installed shell, or a single QtShell made on first use.
 */
#include "Shell.h"

#include "QtShell.h"

namespace {
Shell* installed = nullptr;

Shell& qtShell()
{
    static QtShell shell;
    return shell;
}
} // namespace

Shell& Shell::Instance()
{
    return installed ? *installed : qtShell();
}

void Shell::SetInstance(Shell* shell)
{
    installed = shell;
}

Shell* Shell::Installed()
{
    return installed;
}
