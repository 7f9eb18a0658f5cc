// The upright picture of a stored one: where EXIF orientations 1..8 put the stored pixels.
//
// Orientation o says how the stored rows must be turned and mirrored to show the scene upright;
// 5 to 8 swap width and height. Everything here maps an upright position to the stored one, so a
// caller can fetch, for each pixel it shows, the stored pixel to show there.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace quenvo::scan {

// Orientations 5..8 turn the picture a quarter: its upright width is its stored height.
constexpr bool swaps_sides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// The stored column and row shown at upright column u, row v of a stored picture of
// stored_width × stored_height; any orientation outside 2..8 counts as 1.
constexpr std::array<std::uint32_t, 2> stored_point(int orientation, std::uint32_t u,
                                                    std::uint32_t v, std::uint32_t stored_width,
                                                    std::uint32_t stored_height) {
  const std::uint32_t w = stored_width, h = stored_height;
  switch (orientation) {
    case 2:
      return {w - 1 - u, v};
    case 3:
      return {w - 1 - u, h - 1 - v};
    case 4:
      return {u, h - 1 - v};
    case 5:
      return {v, u};
    case 6:
      return {v, h - 1 - u};
    case 7:
      return {w - 1 - v, h - 1 - u};
    case 8:
      return {w - 1 - v, u};
    default:
      return {u, v};
  }
}

}  // namespace quenvo::scan
