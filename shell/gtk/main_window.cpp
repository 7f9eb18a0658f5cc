// quenvo: the desktop program. Opens the one window with the page and runs until it is closed;
// all of it lives in shell/gtk (app.hpp), the only code that knows GTK and WebKit. The entry sits
// here rather than in host/ because it calls the shell, and host/ may not reach above itself.
#include "platform/allocator.hpp"
#include "shell/gtk/app.hpp"

int main(int argc, char** argv) {
  quenvo::platform::tune_allocator_for_scans();
  return quenvo::shell::run_app(argc, argv);
}
