// Burst grouping and score culling.
//
// One pass splits the photos into rejected shots (verdict not "ok" and no star rating) and
// candidates. A second pass chains the candidates: each one joins the newest group when it looks
// like the candidate just before it, else it opens a new group, so a group is a maximal run of
// look-alike neighbours and rejected shots in between do not break it. Each group is then sorted by
// score (stable, best first); the best two always stay, later ones stay when rated or within
// SCORE_CUTOFF_MARGIN of the best, the rest are culled. The kept photos are finally put in capture
// order with a stable sort, so equal times keep their score order.
//
// The work is done on positions, not records: the plan costs one linear pass plus a sort per
// group and copies nothing, and records are copied once, only for the groups a caller asks for.
// Exposure brackets (scan/brackets) are taken out of this first: the frames of a set form one
// group of their own in shooting order, bracketing over the chain on either side of it. Their
// exposure is chosen, so a too dark or too bright verdict does not reject them and their scores
// cull none of them; a blurred frame is still rejected.
//
// Because a candidate only ever looks at its predecessor, appending photos can change only the
// last group of an earlier plan, or the groups of a run of linked shots at the end that may yet
// become a bracket; `settled` says how many groups lie before either, and the scan driver streams
// only those.
#include "scan/grouping.hpp"

#include "scan/brackets.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quenvo::scan {
namespace {

// Shots at most this many seconds apart are near in time.
constexpr std::uint64_t NEAR_SHOT_SECONDS = 10;
// Near shots look alike when their hashes differ in at most this many bits.
constexpr int NEAR_HAMMING_LIMIT = 24;
// Shots further apart look alike only when their hashes differ in at most this many bits.
constexpr int FAR_HAMMING_LIMIT = 14;
// From the third photo on, a photo more than this many points below the group's best is culled.
constexpr double SCORE_CUTOFF_MARGIN = 12;

// Scores are finite by construction; should one ever be NaN it sorts last instead of breaking
// the strict weak order the sorts need.
double score_key(const core::Photo& photo) {
  const double score = photo.quality.score;
  return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
}

bool is_candidate(const core::Photo& photo) {
  return photo.quality.verdict == core::Verdict::ok || photo.rating >= 1;
}

// A bracket frame's exposure is deliberate; only blur sets it aside.
bool is_bracket_candidate(const core::Photo& photo) {
  return photo.quality.verdict != core::Verdict::blurry || photo.rating >= 1;
}

// Shooting order: the capture time, then its sub-second; equal times keep scan order.
GroupPlan bracket_group(std::span<const core::Photo> photos, std::vector<std::size_t> members) {
  std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
    const core::Photo& pa = photos[a];
    const core::Photo& pb = photos[b];
    if (pa.taken_at != pb.taken_at) return pa.taken_at < pb.taken_at;
    return pa.shot.subsec_ms.value_or(0) < pb.shot.subsec_ms.value_or(0);
  });
  return GroupPlan{std::move(members), {}, core::GroupKind::bracket};
}

// The groups that later photos cannot change: those wholly before the open run, less a burst
// whose chain a tail bracket now closes (should that set dissolve, the chain may go on), and
// never the last group.
std::size_t settled_groups(const GroupingPlan& plan, std::size_t open_from) {
  std::size_t settled = 0;
  for (const GroupPlan& group : plan.groups) {
    const auto last_of = [](const std::vector<std::size_t>& list) {
      return list.empty() ? std::size_t{0} : *std::max_element(list.begin(), list.end());
    };
    if (std::max(last_of(group.photos), last_of(group.culled)) >= open_from) break;
    ++settled;
  }
  if (settled > 0 && settled < plan.groups.size() &&
      plan.groups[settled - 1].kind == core::GroupKind::burst &&
      plan.groups[settled].kind == core::GroupKind::bracket)
    --settled;
  return plan.groups.empty() ? 0 : std::min(settled, plan.groups.size() - 1);
}

// |a - b| without signed overflow, whatever the two times are.
std::uint64_t seconds_apart(std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a);
  const auto ub = static_cast<std::uint64_t>(b);
  return a >= b ? ua - ub : ub - ua;
}

// Splits one chain of look-alike candidates into kept and culled positions.
GroupPlan cull_by_score(std::span<const core::Photo> photos, std::vector<std::size_t> members) {
  std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
    return score_key(photos[a]) > score_key(photos[b]);
  });
  const double cutoff = score_key(photos[members.front()]) - SCORE_CUTOFF_MARGIN;

  GroupPlan plan;
  plan.photos.reserve(members.size());
  for (std::size_t rank = 0; rank < members.size(); ++rank) {
    const core::Photo& photo = photos[members[rank]];
    const bool kept = rank < 2 || photo.rating >= 1 || score_key(photo) >= cutoff;
    (kept ? plan.photos : plan.culled).push_back(members[rank]);
  }
  std::stable_sort(plan.photos.begin(), plan.photos.end(), [&](std::size_t a, std::size_t b) {
    return photos[a].taken_at < photos[b].taken_at;
  });
  return plan;
}

}  // namespace

bool looks_alike(const core::Photo& a, const core::Photo& b) {
  const bool near = seconds_apart(a.taken_at, b.taken_at) <= NEAR_SHOT_SECONDS;
  const int limit = near ? NEAR_HAMMING_LIMIT : FAR_HAMMING_LIMIT;
  return std::popcount(a.dhash ^ b.dhash) <= limit;
}

GroupingPlan plan_groups(std::span<const core::Photo> photos) {
  GroupingPlan plan;
  const BracketScan brackets = find_brackets(photos);
  auto next_set = brackets.sets.begin();
  std::vector<std::size_t> chain;  // the newest group's candidates, in scan order
  const auto close_chain = [&] {
    if (chain.empty()) return;
    plan.groups.push_back(cull_by_score(photos, std::move(chain)));
    plan.kept += plan.groups.back().photos.size();
    chain.clear();
  };

  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (next_set != brackets.sets.end() && next_set->first == i) {
      close_chain();
      std::vector<std::size_t> members;
      for (std::size_t j = i; j < i + next_set->count; ++j) {
        (is_bracket_candidate(photos[j]) ? members : plan.rejected).push_back(j);
      }
      if (!members.empty()) {
        plan.groups.push_back(bracket_group(photos, std::move(members)));
        plan.kept += plan.groups.back().photos.size();
      }
      i += next_set->count - 1;
      ++next_set;
      continue;
    }
    if (!is_candidate(photos[i])) {
      plan.rejected.push_back(i);
      continue;
    }
    if (!chain.empty() && !looks_alike(photos[chain.back()], photos[i])) close_chain();
    chain.push_back(i);
  }
  close_chain();
  plan.settled = settled_groups(plan, brackets.open_from);
  return plan;
}

core::Group make_group(std::span<const core::Photo> photos, const GroupPlan& plan,
                       std::uint64_t id) {
  core::Group group;
  group.id = id;
  group.kind = plan.kind;
  group.photos.reserve(plan.photos.size());
  for (std::size_t i : plan.photos) {
    group.photos.push_back(photos[i]);
    group.photos.back().cull_state = core::CullState::ok;
  }
  group.culled.reserve(plan.culled.size());
  for (std::size_t i : plan.culled) {
    group.culled.push_back(photos[i]);
    group.culled.back().cull_state = core::CullState::culled;
  }
  return group;
}

Grouping build_groups(std::span<const core::Photo> photos) {
  const GroupingPlan plan = plan_groups(photos);
  Grouping result;
  result.groups.reserve(plan.groups.size());
  for (std::size_t g = 0; g < plan.groups.size(); ++g) {
    result.groups.push_back(make_group(photos, plan.groups[g], g));
  }
  result.rejected.reserve(plan.rejected.size());
  for (std::size_t i : plan.rejected) {
    result.rejected.push_back(photos[i]);
    result.rejected.back().cull_state = core::CullState::ok;
  }
  result.kept = plan.kept;
  return result;
}

}  // namespace quenvo::scan
