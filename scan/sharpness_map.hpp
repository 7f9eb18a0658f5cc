// sharpness_map: where in the frame a photo is sharp, tile by tile.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"
#include "scan/metrics.hpp"

namespace quenvo::scan {

struct SharpnessMap {
  SharpnessTiles tiles{};      // 8 × 8 tile sharpness of the upright photo, the top row first
  std::uint32_t sharpest = 0;  // index of the largest tile (the first of equal ones)
};

// The tile sharpness of the photo whose main file is `main`, measured exactly as the scan
// measures it (preview from the photo's own files, thumbnail, grey, analysis image), so the
// largest tile is the record's sharpness. The tiles are reordered for the upright photo: the
// analysis image is square, so turning it moves whole tiles.
core::Result<SharpnessMap> sharpness_map(const std::filesystem::path& main);

}  // namespace quenvo::scan
