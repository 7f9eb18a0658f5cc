// build_groups: rejects failed shots, gathers look-alike bursts and culls their weakest shots.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/records.hpp"

namespace quenvo {

struct Grouping {
  std::vector<Group> groups;
  std::vector<Photo> rejected;
  std::uint64_t kept = 0;
};

// `photos` in ascending id order; the result holds copies.
Grouping build_groups(std::span<const Photo> photos);

}  // namespace quenvo
