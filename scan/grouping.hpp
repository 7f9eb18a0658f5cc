// build_groups: rejects failed shots, gathers look-alike bursts and culls their weakest shots, and
// keeps each exposure bracket whole as a group of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/records.hpp"

namespace quenvo::scan {

struct Grouping {
  std::vector<core::Group> groups;
  std::vector<core::Photo> rejected;
  std::uint64_t kept = 0;
};

// `photos` in ascending id order; the result holds copies.
Grouping build_groups(std::span<const core::Photo> photos);

// True when two photos may belong to the same burst (near in time and hash, or very near in hash).
bool looks_alike(const core::Photo& a, const core::Photo& b);

// The same grouping as positions into the input, so a caller that needs only some groups copies
// only those. The scan driver regroups after every chunk and sends only the newly completed groups.
struct GroupPlan {
  std::vector<std::size_t> photos;  // ascending taken_at, as in Group::photos
  std::vector<std::size_t> culled;  // descending score, as in Group::culled
  core::GroupKind kind = core::GroupKind::burst;
};

struct GroupingPlan {
  std::vector<GroupPlan> groups;
  std::vector<std::size_t> rejected;
  std::uint64_t kept = 0;
  // The leading groups that no photo appended to the input can change (always fewer than all).
  std::size_t settled = 0;
};

GroupingPlan plan_groups(std::span<const core::Photo> photos);

// Copies the photos of one planned group; culled copies get cull_state culled.
core::Group make_group(std::span<const core::Photo> photos, const GroupPlan& plan,
                       std::uint64_t id);

}  // namespace quenvo::scan
