#pragma once

class AppContext;
class frmMain;

// The program's entry and its one orderly way out.
namespace modZov {
// Runs the start-up, then the message loop; returns the process's exit code.
int Main(int argc, char** argv);
// Removes the tray icon, closes every window, saves the context's settings and ends the process.
[[noreturn]] void ShutDown(AppContext& ctx);
// The main window once it is loaded (nullptr before).
frmMain* MainWindow();
} // namespace modZov
