// A small least-recently-used map from a photo's path to its answer. An entry is used only while
// the file's size and modification time are unchanged, so a photo replaced under the same name
// (an edit saved over it, a file moved back by an undone filing) is read again.
//
// The EXIF data is read in a photo worker process, never in the calling one (the window or the
// command line): a hostile file can then crash or stall only that worker, and the answer is
// every field unknown.
#include "host/photo_info_cache.hpp"

#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "core/json_text.hpp"
#include "scan/measurement_cache.hpp"

namespace quenvo::host {
namespace {

using scan::FileStamp;

struct Entry {
  std::string path;
  FileStamp stamp;
  std::string json;
};

}  // namespace

// The least-recently-used map itself.
struct PhotoInfoCache::Entries {
  std::optional<std::string> find(const std::string& path, const FileStamp& stamp) {
    const std::lock_guard hold(lock_);
    const auto it = index_.find(path);
    if (it == index_.end() || !(it->second->stamp == stamp)) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->json;
  }

  void keep(const std::string& path, const FileStamp& stamp, const std::string& json) {
    const std::lock_guard hold(lock_);
    if (const auto it = index_.find(path); it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.push_front(Entry{path, stamp, json});
    index_[path] = order_.begin();
    while (order_.size() > PHOTO_INFO_CACHE_ENTRIES) {
      index_.erase(order_.back().path);
      order_.pop_back();
    }
  }

  std::mutex lock_;
  std::list<Entry> order_;  // most recently asked first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

namespace {

void optional_text(core::JsonWriter& out, std::string_view key,
                   const std::optional<std::string>& text) {
  out.key(key);
  if (text) {
    out.string(*text);
  } else {
    out.null();
  }
}

void optional_uint(core::JsonWriter& out, std::string_view key,
                   const std::optional<std::uint64_t>& value) {
  out.key(key);
  if (value) {
    out.uint(*value);
  } else {
    out.null();
  }
}

}  // namespace

std::string to_json(const scan::PhotoInfo& info) {
  core::JsonWriter out;
  out.open_object();
  optional_text(out, "exposure", info.exposure);
  optional_text(out, "aperture", info.aperture);
  optional_uint(out, "iso", info.iso);
  optional_text(out, "focal_length", info.focal_length);
  optional_text(out, "lens", info.lens);
  optional_text(out, "camera", info.camera);
  optional_text(out, "taken", info.taken);
  optional_uint(out, "width", info.width);
  optional_uint(out, "height", info.height);
  optional_uint(out, "file_size", info.file_size);
  out.close_object();
  return std::move(out).text();
}

PhotoInfoCache::PhotoInfoCache(scan::InfoWorkerOptions worker)
    : entries_(std::make_unique<Entries>()), worker_(std::move(worker)) {}

PhotoInfoCache::~PhotoInfoCache() = default;

std::string PhotoInfoCache::json(const std::filesystem::path& file) {
  const std::optional<FileStamp> stamp = scan::file_stamp(file);
  // A file that is not there (or not a file) is not kept: it may appear later. Nothing is read
  // from it either, so no worker is started for it.
  if (!stamp || !stamp->present || !std::filesystem::is_regular_file(file))
    return to_json(scan::PhotoInfo{});
  const std::string key = file.string();
  if (auto kept = entries_->find(key, *stamp)) return std::move(*kept);
  std::string json = to_json(worker_.read(file));
  entries_->keep(key, *stamp, json);
  return json;
}

}  // namespace quenvo::host
