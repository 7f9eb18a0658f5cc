// The answers of photo_info, kept in memory per photo so that flipping back and forth between two
// frames reads each file's EXIF data once.
#pragma once

#include <memory>

#include <cstddef>
#include <filesystem>
#include <string>

#include "scan/photo_info.hpp"
#include "scan/photo_info_worker.hpp"

namespace quenvo::host {

// Photos whose answers are kept; the least recently asked goes first. An answer is a few hundred
// bytes, so a full cache stays well under a megabyte.
inline constexpr std::size_t PHOTO_INFO_CACHE_ENTRIES = 2048;

// The answers kept, and the worker that reads them; owned by whoever runs the command table.
class PhotoInfoCache {
 public:
  explicit PhotoInfoCache(scan::InfoWorkerOptions worker = {});
  PhotoInfoCache(const PhotoInfoCache&) = delete;
  PhotoInfoCache& operator=(const PhotoInfoCache&) = delete;
  ~PhotoInfoCache();

  // The JSON answer of photo_info for `file`: from the cache while the file is the one it was
  // read from (size, modification and change times, inode), else read now in the photo worker
  // (and kept). Safe from any thread. A file whose worker failed is kept with every field
  // unknown, so a photo that crashes the reader is not read again each time it is shown.
  std::string json(const std::filesystem::path& file);

 private:
  struct Entries;
  std::unique_ptr<Entries> entries_;
  scan::InfoWorker worker_;
};

// The JSON form: {"exposure", "aperture", "iso", "focal_length", "lens", "camera", "taken",
// "width", "height", "file_size"} in this order, null for every unknown field.
std::string to_json(const scan::PhotoInfo& info);

}  // namespace quenvo::host
