// Discovery: the photos of a folder, paired RAW with image, in scan order.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quenvo::scan {

struct PhotoPair {
  std::filesystem::path main;  // the ordinary image, or the RAW file when there is none
  std::optional<std::filesystem::path> raw;  // the RAW companion of an ordinary image
};

// Never fails: what cannot be read is skipped.
std::vector<PhotoPair> find_photo_pairs(const std::filesystem::path& folder);

}  // namespace quenvo::scan
