// WindowGeometry: the window's size, place and maximised state, kept between runs in the user's
// configuration folder ($XDG_CONFIG_HOME/quenvo/window.ini), so that the window opens where the
// user left it. The first run has none and opens maximised.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

namespace quenvo::shell {

struct WindowGeometry {
  int width = 0;  // of the window when not maximised, logical pixels, inner size
  int height = 0;
  std::optional<int> x;  // its place on the screen when not maximised; none: the system's choice
  std::optional<int> y;
  bool maximised = false;
};

// Where the geometry is kept.
std::filesystem::path window_geometry_file();

// The geometry kept in `file`; nothing when there is none or it is not one (a size outside
// min_width × min_height … 16384 × 16384 is not).
std::optional<WindowGeometry> load_window_geometry(const std::filesystem::path& file, int min_width,
                                                   int min_height);

// Writes `geometry` to `file` (creating its folder), replacing the file whole; false when it
// could not be written, which costs nothing but the next run's place.
bool save_window_geometry(const std::filesystem::path& file, const WindowGeometry& geometry);

// Whether a good part of the window at `geometry`'s place (its title bar's corner, a hundred
// pixels in) falls on one of the screens there are now: a screen unplugged since the last run
// would otherwise leave the window where no one can see it.
bool on_a_screen(const WindowGeometry& geometry);

// Follows `window`'s size, place and maximised state from now on and writes them to `file` when
// it is destroyed.
void remember_window_geometry(GtkWindow* window, std::filesystem::path file);

}  // namespace quenvo::shell
