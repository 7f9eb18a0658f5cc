// The application: one GTK application, one window "main", one web view showing the page.
//
// Start-up: GApplication reads the command line first, so --help and --version answer without a
// display. Then decode the page kept in the program (a failure means broken build output: one
// line on standard error, exit status 101, no window), open the display, register the
// application (a second launch of the program hands over to the first, which raises its window),
// and on activation build the window with its web view, URL schemes, page bridge and command
// bridge. The event loop runs until the window is closed. When the display or the application
// cannot be started, one line on standard error and exit status 101; an unknown option or any
// other argument, a message from GApplication and exit status 2.
//
// Options: --version, --help (GApplication's own), and --automation, which lets WebKitWebDriver
// drive the window (end-to-end tests). Such a run is never unique, so tests do not hand over to a
// window the user has open, and it honours the dialog test seams (dialogs.hpp).
#pragma once

namespace quenvo::shell {

// Exit status of a process that could not build or start its window.
inline constexpr int EXIT_START_FAILED = 101;

int run_app(int argc, char** argv);

}  // namespace quenvo::shell
