// build_groups: rejection, the look-alike chain, score culling, both orders, and the prefix
// property the scan driver relies on when it streams completed groups.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scan/grouping.hpp"

namespace quenvo::scan {
namespace {

// A hash that differs from 0 in exactly `n` bits.
std::uint64_t bits(int n) {
  // Shifting a 64-bit value by 64 is undefined, hence the separate branch. Below that, bits(3) is
  // 8 - 1 = 7, three low bits set.
  return n >= 64 ? ~0ull : (1ull << n) - 1;
}

// The cases fill this by position and leave off trailing defaults: {10, 2, 0, blurry, 1} is score
// 10, time 2, hash 0, a failed verdict and rating 1. Keep the field order when adding to it.
struct Shot {
  double score = 50;
  std::int64_t taken_at = 0;
  std::uint64_t dhash = 0;
  core::Verdict verdict = core::Verdict::ok;
  std::uint8_t rating = 0;
};

// Photos whose ids are their positions, as the scan driver hands them over.
std::vector<core::Photo> photos_of(const std::vector<Shot>& shots) {
  std::vector<core::Photo> photos;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    core::Photo p;
    // expect_invariants uses the id as an index into its tally, so ids must stay below the number
    // of photos.
    p.id = i;
    p.path = "/shoot/IMG_" + std::to_string(i) + ".jpg";
    p.filename = "IMG_" + std::to_string(i) + ".jpg";
    p.taken_at = shots[i].taken_at;
    p.dhash = shots[i].dhash;
    p.quality.score = shots[i].score;
    p.quality.verdict = shots[i].verdict;
    p.rating = shots[i].rating;
    photos.push_back(p);
  }
  return photos;
}

std::vector<std::uint64_t> ids(const std::vector<core::Photo>& photos) {
  std::vector<std::uint64_t> out;
  for (const core::Photo& p : photos) out.push_back(p.id);
  return out;
}

// Kept photos are expected in capture order and culled ones by falling score, so the vectors are
// compared as sequences and not as sets.
struct ExpectedGroup {
  std::vector<std::uint64_t> photos;  // in the order expected
  std::vector<std::uint64_t> culled;  // in the order expected
};

// The invariants every grouping must hold, whatever its input.
void expect_invariants(const std::vector<core::Photo>& input, const Grouping& result) {
  // Tallies how often each input photo turns up among kept, culled and rejected. At the end every
  // entry must be 1: 0 is a lost photo and 2 one that was placed twice.
  std::vector<int> seen(input.size(), 0);
  std::uint64_t kept = 0;
  for (std::size_t g = 0; g < result.groups.size(); ++g) {
    const core::Group& group = result.groups[g];
    EXPECT_EQ(group.id, g);
    EXPECT_FALSE(group.photos.empty());
    // Culling may not shrink a group of two or more below two kept photos. A group of one is left
    // as it is.
    if (group.photos.size() + group.culled.size() >= 2) {
      EXPECT_GE(group.photos.size(), 2u);
    }
    kept += group.photos.size();
    for (const core::Photo& p : group.photos) {
      ++seen[p.id];
      EXPECT_EQ(p.cull_state, core::CullState::ok);
    }
    for (const core::Photo& p : group.culled) {
      ++seen[p.id];
      EXPECT_EQ(p.cull_state, core::CullState::culled);
      EXPECT_EQ(p.rating, 0) << "a rated photo is never culled";
    }
  }
  for (const core::Photo& p : result.rejected) {
    ++seen[p.id];
    EXPECT_NE(p.quality.verdict, core::Verdict::ok);
    EXPECT_EQ(p.rating, 0);
    // Rejected and culled are separate outcomes: a rejected photo keeps the ok cull state and is
    // recognised by the list it is in.
    EXPECT_EQ(p.cull_state, core::CullState::ok);
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "photo " << i;
  EXPECT_EQ(result.kept, kept);
}

TEST(BuildGroups, CasesFromRejectionToCulling) {
  // The distance between the two extremes doesn't fit in a signed 64-bit integer and would wrap to
  // -1, which looks like one second. The case that uses them has 20 differing bits, alike for near
  // shots but not for distant ones, so a wrapped difference would wrongly join the two.
  constexpr std::int64_t far = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t far_back = std::numeric_limits<std::int64_t>::min();
  const auto blurry = core::Verdict::blurry;
  struct Case {
    const char* name;
    std::vector<Shot> shots;
    std::vector<ExpectedGroup> groups;
    std::vector<std::uint64_t> rejected;
  };
  // Up to 10 s apart, shots join at 24 differing bits or fewer; beyond that the limit is 14. In
  // the chain 70 85 60 74, the best two, 85 and 74, stay and return to capture order as {1, 3},
  // while 70 and 60 are culled in that order. The last case puts a rejected shot with the same
  // hash before photo 2, which must still be measured against photo 0, 40 bits away.
  const std::vector<Case> cases = {
      {"empty input", {}, {}, {}},
      {"one ok photo", {{80, 0}}, {{{0}, {}}}, {}},
      {"unrated failed shot is rejected", {{80, 0}, {70, 1, 0, blurry}}, {{{0}, {}}}, {1}},
      {"every failed verdict rejects",
       {{80, 0, 0, core::Verdict::underexposed},
        {80, 1, 0, core::Verdict::overexposed},
        {80, 2, 0, blurry}},
       {},
       {0, 1, 2}},
      {"rated failed shot joins a group and is never culled",
       {{90, 0}, {80, 1}, {10, 2, 0, blurry, 1}},
       {{{0, 1, 2}, {}}},
       {}},
      {"two photos are both kept whatever their scores", {{95, 0}, {20, 1}}, {{{0, 1}, {}}}, {}},
      {"cutoff is inclusive: 78 stays, 77 goes",
       {{90, 0}, {80, 1}, {78, 2}, {77, 3}},
       {{{0, 1, 2}, {3}}},
       {}},
      {"the second photo stays however low", {{90, 0}, {20, 1}, {19, 2}}, {{{0, 1}, {2}}}, {}},
      {"a rating keeps a low third photo",
       {{90, 0}, {60, 1}, {50, 2, 0, core::Verdict::ok, 2}},
       {{{0, 1, 2}, {}}},
       {}},
      {"chain of four then a stranger (70 85 60 74 | 90)",
       {{70, 0}, {85, 1}, {60, 2}, {74, 3}, {90, 4, bits(40)}},
       {{{1, 3}, {0, 2}}, {{4}, {}}},
       {}},
      {"culled photos in descending score",
       {{90, 0}, {89, 1}, {40, 2}, {60, 3}, {50, 4}},
       {{{0, 1}, {3, 4, 2}}},
       {}},
      {"kept photos in capture order, not scan order",
       {{70, 30}, {80, 20}, {75, 10}},
       {{{2, 1, 0}, {}}},
       {}},
      {"equal capture times keep the score order",
       {{65, 5}, {70, 5}, {68, 5}},
       {{{1, 2, 0}, {}}},
       {}},
      {"equal scores keep scan order", {{60, 5}, {60, 5}, {60, 5}}, {{{0, 1, 2}, {}}}, {}},
      {"10 s apart, 24 bits: one group", {{50, 0}, {50, 10, bits(24)}}, {{{0, 1}, {}}}, {}},
      {"10 s apart, 25 bits: two groups",
       {{50, 0}, {50, 10, bits(25)}},
       {{{0}, {}}, {{1}, {}}},
       {}},
      {"same second, 25 bits: two groups",
       {{50, 0}, {50, 0, bits(25)}},
       {{{0}, {}}, {{1}, {}}},
       {}},
      {"11 s apart, 14 bits: one group", {{50, 0}, {50, 11, bits(14)}}, {{{0, 1}, {}}}, {}},
      {"11 s apart, 15 bits: two groups",
       {{50, 0}, {50, 11, bits(15)}},
       {{{0}, {}}, {{1}, {}}},
       {}},
      {"10 s backwards counts as near", {{50, 10}, {50, 0, bits(24)}}, {{{1, 0}, {}}}, {}},
      {"times at the ends of the range are far apart, not near",
       {{50, far_back}, {50, far, bits(20)}},
       {{{0}, {}}, {{1}, {}}},
       {}},
      {"chain A~B~C with A not like C is one group",
       {{50, 0, 0}, {50, 100, bits(14)}, {50, 200, bits(28)}},
       {{{0, 1, 2}, {}}},
       {}},
      {"a rejected shot between look-alikes does not split them",
       {{50, 0}, {50, 1, bits(60), blurry}, {50, 2}},
       {{{0, 2}, {}}},
       {1}},
      {"a candidate is compared with the last candidate, not the last photo",
       {{50, 0, bits(40)}, {50, 1, 0, blurry}, {50, 2, 0}},
       {{{0}, {}}, {{2}, {}}},
       {1}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<core::Photo> input = photos_of(c.shots);
    const std::vector<core::Photo> before = input;
    const Grouping result = build_groups(input);
    expect_invariants(input, result);
    // Stops the test before the loop below would index a group that isn't there.
    ASSERT_EQ(result.groups.size(), c.groups.size());
    std::uint64_t kept = 0;
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      EXPECT_EQ(ids(result.groups[g].photos), c.groups[g].photos) << "group " << g;
      EXPECT_EQ(ids(result.groups[g].culled), c.groups[g].culled) << "group " << g;
      kept += c.groups[g].photos.size();
    }
    EXPECT_EQ(ids(result.rejected), c.rejected);
    EXPECT_EQ(result.kept, kept);
    for (std::size_t i = 0; i < input.size(); ++i) {
      EXPECT_EQ(input[i].cull_state, before[i].cull_state) << "the input stays unchanged";
    }
  }
}

// Turns a whole group into text, so one comparison covers everything that to_json writes.
std::string json_of(const core::Group& group) {
  return core::to_json(group, core::KeyOrder::declaration);
}

// A shoot with bursts, stragglers, failed and rated shots, from a fixed seed.
std::vector<core::Photo> generated_shoot(unsigned seed, std::size_t count) {
  // The standard fixes this generator's output for a given seed. Taking remainders, instead of
  // using the library's distributions, keeps the shoot the same across standard libraries.
  std::mt19937_64 random(seed);
  std::vector<Shot> shots;
  std::int64_t time = 1'700'000'000;
  std::uint64_t scene = random();
  for (std::size_t i = 0; i < count; ++i) {
    if (random() % 5 == 0) scene = random();  // a new scene now and then
    // Steps of 0 to 14 s fall on both sides of the 10 s limit.
    time += static_cast<std::int64_t>(random() % 15);
    // A bit survives two ANDs with a chance of 1 in 8, about 8 bits per shot. Two shots of one
    // scene then differ in about 14 bits, close to the stricter limit, so both joins and splits
    // occur.
    const std::uint64_t noise = random() & random() & random();  // a few flipped bits
    const auto verdict = random() % 6 == 0 ? core::Verdict::blurry : core::Verdict::ok;
    const auto rating = static_cast<std::uint8_t>(random() % 7 == 0 ? 1 + random() % 5 : 0);
    shots.push_back({static_cast<double>(random() % 100), time, scene ^ noise, verdict, rating});
  }
  return photos_of(shots);
}

// Appending photos may change only the last group; the driver streams all the others.
TEST(BuildGroups, EveryGroupButTheLastSurvivesAppendingPhotos) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<core::Photo> shoot = generated_shoot(seed, 48);
    const Grouping full = build_groups(shoot);
    expect_invariants(shoot, full);
    // With few groups the prefix check below would compare almost nothing and pass without
    // meaning.
    ASSERT_GT(full.groups.size(), 3u) << "the shoot should hold several bursts";
    // From a single photo to one short of the full 48, with two neighbouring lengths in the
    // middle.
    for (std::size_t n :
         {std::size_t{1}, std::size_t{7}, std::size_t{24}, std::size_t{25}, std::size_t{47}}) {
      const std::span<const core::Photo> prefix(shoot.data(), n);
      const Grouping part = build_groups(prefix);
      ASSERT_LE(part.groups.size(), full.groups.size()) << "prefix " << n;
      // The last group is left out because the next photo may still join it and change who is
      // culled. Writing g + 1 on the left avoids an unsigned wrap when a prefix has no groups, as
      // when its one photo is rejected.
      for (std::size_t g = 0; g + 1 < part.groups.size(); ++g) {
        EXPECT_EQ(json_of(part.groups[g]), json_of(full.groups[g]))
            << "prefix " << n << " group " << g;
      }
    }
  }
}

}  // namespace
}  // namespace quenvo::scan
