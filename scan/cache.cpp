// The preview cache folder and its pruning.
//
// The folder is the XDG per-user cache folder of the application (the platform's counterpart of
// the per-user application cache), "thumbs" inside it; with no such folder it is "thumbs" in the
// temporary folder. Both the application's folder and "thumbs" are private to the user (0700),
// and so are the files in it (0600, scan/photo.cpp): previews show what the photos hold. Pruning lists the folder once, and only when its regular files exceed the
// budget does it sort them oldest first (stable, so equal times keep listing order) and delete
// until the total is back within the budget. A file's time is its modification time; the
// standard library offers no creation time, and a file whose modification time cannot be read
// is dropped from the count.
#include "scan/cache.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/app_info.hpp"
#include "platform/paths.hpp"
#include "platform/private_dir.hpp"

namespace quenvo {
namespace {

namespace fs = std::filesystem;

// The one folder of the cache; every scan of every photo folder shares it.
constexpr std::string_view CACHE_FOLDER_NAME = "thumbs";

struct CacheEntry {
  fs::path path;
  std::uint64_t size;
  fs::file_time_type time;
};

// The regular files directly inside `dir`, in listing order; empty when it cannot be listed.
std::vector<CacheEntry> list_entries(const fs::path& dir) {
  std::vector<CacheEntry> entries;
  std::error_code error;
  fs::directory_iterator it(dir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    const fs::file_status status = fs::symlink_status(it->path(), entry_error);
    if (entry_error || !fs::is_regular_file(status)) continue;
    const std::uintmax_t size = fs::file_size(it->path(), entry_error);
    if (entry_error) continue;
    const fs::file_time_type time = fs::last_write_time(it->path(), entry_error);
    if (entry_error) continue;
    entries.push_back({it->path(), static_cast<std::uint64_t>(size), time});
  }
  return entries;
}

}  // namespace

fs::path cache_dir() {
  const fs::path base = platform::user_cache_base();
  const fs::path app_folder = base / std::string(APP_ID);
  const fs::path dir = base.empty() ? platform::temp_dir() / CACHE_FOLDER_NAME
                                    : app_folder / CACHE_FOLDER_NAME;
  // Private to the user, also when an earlier version made it readable to all. An uncreatable
  // folder only makes the photos' writes fail later.
  if (!base.empty()) (void)platform::make_private_directory(app_folder);
  (void)platform::make_private_directory(dir);
  return dir;
}

bool remove_cache_file(const fs::path& path) {
  // unlink, unlike std::filesystem::remove, never deletes a folder that took the file's place.
  return ::unlink(path.c_str()) == 0;
}

void prune_cache(const fs::path& dir, std::uint64_t budget, const RemoveFile& remove) {
  std::vector<CacheEntry> entries = list_entries(dir);
  std::uint64_t total = 0;
  for (const CacheEntry& entry : entries) total += entry.size;
  if (total <= budget) return;

  std::stable_sort(entries.begin(), entries.end(),
                   [](const CacheEntry& a, const CacheEntry& b) { return a.time < b.time; });
  std::uint64_t freed = 0;
  for (const CacheEntry& entry : entries) {
    if (total - freed <= budget) return;
    if (remove(entry.path)) freed += entry.size;
  }
}

}  // namespace quenvo
