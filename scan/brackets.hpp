// find_brackets: the exposure brackets among a scan's photos, from what the cameras wrote.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/records.hpp"

namespace quenvo::scan {

// A run of consecutive photos in scan order that make one exposure bracket.
struct BracketSet {
  std::size_t first = 0;  // position of its first photo in the input
  std::size_t count = 0;  // 3, 5, 7 or 9
};

struct BracketScan {
  std::vector<BracketSet> sets;  // ascending, never overlapping
  // Where the photos that later photos could still join begin: the run of linked shots that
  // reaches the end of the input. Sets before it stay as they are however the input grows.
  std::size_t open_from = 0;
};

// `photos` in scan order. Looks only at the EXIF shot settings and the capture time.
BracketScan find_brackets(std::span<const core::Photo> photos);

}  // namespace quenvo::scan
