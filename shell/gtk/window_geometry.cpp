// The geometry is a GLib key file, a format users can read and mend by hand:
//
//   [window]
//   width=1600
//   height=1000
//   x=40
//   y=30
//   maximised=false
//
// The size and place are those of the window when it was last not maximised (GTK reports the
// maximised size while maximised), so that un-maximising after the next start restores them.
#include "shell/gtk/window_geometry.hpp"

#include <memory>
#include <string>
#include <system_error>

namespace quenvo::shell {
namespace {

constexpr const char* GROUP = "window";
constexpr int MAX_SIDE = 16384;

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

std::optional<int> integer(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  const gint value = g_key_file_get_integer(file, GROUP, key, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return value;
}

// A change is written this long after the last one: a resize by hand sends many, and a program
// ended without closing its window (a kill, a crash) still keeps where the window was.
constexpr guint SAVE_DELAY_MS = 500;

// What a window's signals have told so far; owned by the window (freed with it).
struct Followed {
  std::filesystem::path file;
  WindowGeometry geometry;
  guint pending = 0;  // the timer of a write to come, or 0
};

gboolean on_save_timer(gpointer data) {
  auto* followed = static_cast<Followed*>(data);
  followed->pending = 0;
  save_window_geometry(followed->file, followed->geometry);
  return G_SOURCE_REMOVE;
}

void save_soon(Followed& followed) {
  if (followed.pending == 0)
    followed.pending = g_timeout_add(SAVE_DELAY_MS, on_save_timer, &followed);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* followed = static_cast<Followed*>(data);
  if (followed->geometry.maximised) return FALSE;
  GtkWindow* window = GTK_WINDOW(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  followed->geometry.width = width;
  followed->geometry.height = height;
  followed->geometry.x = x;
  followed->geometry.y = y;
  save_soon(*followed);
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* followed = static_cast<Followed*>(data);
  followed->geometry.maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  save_soon(*followed);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* followed = static_cast<Followed*>(data);
  if (followed->pending != 0) {
    g_source_remove(followed->pending);
    followed->pending = 0;
  }
  save_window_geometry(followed->file, followed->geometry);
}

}  // namespace

std::filesystem::path window_geometry_file() {
  return std::filesystem::path(g_get_user_config_dir()) / "quenvo" / "window.ini";
}

std::optional<WindowGeometry> load_window_geometry(const std::filesystem::path& file, int min_width,
                                                   int min_height) {
  KeyFile keys(g_key_file_new());
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
    return std::nullopt;
  const std::optional<int> width = integer(keys.get(), "width");
  const std::optional<int> height = integer(keys.get(), "height");
  if (!width || !height || *width < min_width || *height < min_height || *width > MAX_SIDE ||
      *height > MAX_SIDE)
    return std::nullopt;
  WindowGeometry geometry{*width, *height, integer(keys.get(), "x"), integer(keys.get(), "y"),
                          false};
  if (!geometry.x || !geometry.y) geometry.x = geometry.y = std::nullopt;
  geometry.maximised = g_key_file_get_boolean(keys.get(), GROUP, "maximised", nullptr) != FALSE;
  return geometry;
}

bool save_window_geometry(const std::filesystem::path& file, const WindowGeometry& geometry) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return false;
  KeyFile keys(g_key_file_new());
  g_key_file_set_integer(keys.get(), GROUP, "width", geometry.width);
  g_key_file_set_integer(keys.get(), GROUP, "height", geometry.height);
  if (geometry.x && geometry.y) {
    g_key_file_set_integer(keys.get(), GROUP, "x", *geometry.x);
    g_key_file_set_integer(keys.get(), GROUP, "y", *geometry.y);
  }
  g_key_file_set_boolean(keys.get(), GROUP, "maximised", geometry.maximised);
  // Written to a new file and renamed over the old one: a crash leaves the old or the new.
  return g_key_file_save_to_file(keys.get(), file.c_str(), nullptr) != FALSE;
}

bool on_a_screen(const WindowGeometry& geometry) {
  if (!geometry.x || !geometry.y) return false;
  constexpr int REACH = 100;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    const int x = *geometry.x + REACH, y = *geometry.y + REACH;
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
      return true;
  }
  return false;
}

void remember_window_geometry(GtkWindow* window, std::filesystem::path file) {
  auto* followed = new Followed{std::move(file), {}};
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  followed->geometry.width = width;
  followed->geometry.height = height;
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), followed);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), followed);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), followed);
  g_object_set_data_full(G_OBJECT(window), "quenvo-geometry", followed,
                         [](gpointer data) { delete static_cast<Followed*>(data); });
}

}  // namespace quenvo::shell
