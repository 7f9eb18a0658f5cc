// The preview cache folder and its pruning.
//
// The folder is the XDG per-user cache folder of the application (the platform's counterpart of
// the per-user application cache), "thumbs" inside it; with no such folder it is "thumbs" in the
// temporary folder. Both the application's folder and "thumbs" are private to the user (0700),
// and so are the files in it (0600, scan/photo.cpp): previews show what the photos hold. Pruning
// lists the folder once, and only when its regular files exceed the budget does it sort them oldest
// first (stable, so equal times keep listing order) and delete until the total is back within the
// budget. A photo's measurement file ("<key>_m.bin") goes together with its preview or thumbnail,
// whatever its own time: without both previews it is never used again. A file's time is its
// modification time; the standard library offers no creation time, and a file whose modification
// time cannot be read is dropped from the count.
#include "scan/cache.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "core/file_names.hpp"
#include "core/os_error.hpp"
#include "platform/file_ops.hpp"
#include "platform/paths.hpp"
#include "platform/private_dir.hpp"
#include "scan/cache_files.hpp"
#include "scan/scan_texts.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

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

// The cache folder, the one folder every scan of every photo folder shares, and the
// application's folder around it when it lies in the user's cache folder (empty when it lies in
// the temporary folder).
struct CacheFolders {
  fs::path app;
  fs::path thumbs;
};

CacheFolders cache_folders() {
  return {platform::app_cache_dir(), platform::preview_cache_dir()};
}

// Both folders, private to the user, also when an earlier version made them readable to all;
// the error of the cache folder itself.
std::error_code make_cache_folders(const CacheFolders& folders) {
  if (!folders.app.empty()) (void)platform::make_private_directory(folders.app);
  return platform::make_private_directory(folders.thumbs);
}

}  // namespace

fs::path cache_dir() {
  const CacheFolders folders = cache_folders();
  // An uncreatable folder only makes the photos' writes fail later.
  (void)make_cache_folders(folders);
  return folders.thumbs;
}

// The cache is otherwise silent, but a folder that cannot be written would give every photo of
// the scan "no record" and the user an empty result without a word, so the scan fails up front
// with a text that says which folder and why.
core::Result<fs::path> writable_cache_dir() {
  const CacheFolders folders = cache_folders();
  const fs::path& dir = folders.thumbs;
  const auto failed = [&dir](const std::error_code& error) {
    // A link is refused rather than followed: making it private would change the mode of
    // whatever it points to, and the previews would land there.
    const core::Text why = error == std::errc::too_many_symbolic_link_levels
                               ? scan_text(ScanText::cache_folder_is_link)
                               : core::Text(core::os_error_text(error));
    return core::Failure{scan_text(ScanText::cache_folder_failed, core::path_text(dir), why)};
  };
  if (const std::error_code error = make_cache_folders(folders)) return failed(error);
  const fs::path probe = dir / (".write-check-" + std::to_string(std::random_device{}()));
  if (const std::error_code error = platform::write_new_file(probe, "")) return failed(error);
  platform::remove_file(probe);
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
  std::unordered_map<std::string, std::size_t> position;  // file name -> index in `entries`
  for (std::size_t i = 0; i < entries.size(); ++i)
    position[entries[i].path.filename().native()] = i;
  std::vector<bool> gone(entries.size(), false);
  std::uint64_t freed = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (total - freed <= budget) return;
    if (gone[i] || !remove(entries[i].path)) continue;
    gone[i] = true;
    freed += entries[i].size;
    const auto measurement =
        position.find(measurement_name_for(entries[i].path.filename().native()));
    if (measurement != position.end() && !gone[measurement->second] &&
        remove(entries[measurement->second].path)) {
      gone[measurement->second] = true;
      freed += entries[measurement->second].size;
    }
  }
}

}  // namespace quenvo::scan
