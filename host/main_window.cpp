// quenvo: the desktop program. Opens the one window with the page and runs until it is closed;
// all of it lives in platform/gtk (app.hpp), the only code that knows GTK and WebKit.
#include "platform/allocator.hpp"
#include "platform/gtk/app.hpp"

int main(int argc, char** argv) {
  quenvo::platform::tune_allocator_for_scans();
  return quenvo::gtk::run_app(argc, argv);
}
