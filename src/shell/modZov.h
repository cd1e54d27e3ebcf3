#pragma once

class AppContext;
class frmMain;

// The program's entry and its one orderly way out.
namespace modZov {
// Runs the start-up, then the message loop; returns the process's exit code.
int Main(int argc, char** argv);
// Who ends the program: the user, who may be asked, or a signal or the desktop session, with nobody
// there to answer; or the update, which has handed over to its installer and tells but asks nothing.
enum class Ending { ByUser, Unattended, ForUpdate };
// Removes the tray icon, closes every window, saves the context's settings and ends the process,
// with status 0 when everything was written and 1 when the settings file was not, or when an
// unattended end had something to ask or tell (the log holds it). A call while a shut-down is
// under way returns at once; an unattended one makes the shut-down under way ask nobody.
void ShutDown(AppContext& ctx, Ending how = Ending::ByUser);
// The main window once it is loaded (nullptr before).
frmMain* MainWindow();
} // namespace modZov
