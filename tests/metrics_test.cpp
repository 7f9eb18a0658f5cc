// measure_quality, judge_verdict, quality_score and difference_hash.
//
// Most pictures here are 512 × 512, the analysis size itself, so the measured image is exactly
// the one built by the test and the expected values can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/metrics.hpp"

namespace quenvo::scan {
namespace {

constexpr std::uint32_t EDGE = 512;
constexpr double PIXELS = 262144;

platform::Picture uniform(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  return platform::Picture{width, height, 1,
                           std::vector<std::uint8_t>(std::size_t(width) * height, level)};
}

void set(platform::Picture& picture, std::uint32_t x, std::uint32_t y, std::uint8_t level) {
  picture.data[std::size_t(y) * picture.width + x] = level;
}

// The first `count` pixels in row order at `first`, the rest at `rest`.
platform::Picture split(std::uint32_t count, std::uint8_t first, std::uint8_t rest) {
  platform::Picture picture = uniform(EDGE, EDGE, rest);
  std::fill(picture.data.begin(), picture.data.begin() + count, first);
  return picture;
}

std::string name(core::Verdict verdict) {
  return std::string(core::verdict_name(verdict));
}

TEST(MeasureQuality, UniformPictures) {
  struct Case {
    platform::Picture picture;
    double brightness, clipped_high, score;
    core::Verdict verdict;
  };
  const Case cases[] = {
      {uniform(EDGE, EDGE, 128), 128, 0, 20 + 20 * (1 - 10.0 / 118),
       core::Verdict::blurry},  // ≈ 38.3051
      {uniform(EDGE, EDGE, 255), 255, 1, 0, core::Verdict::overexposed},
      {uniform(EDGE, EDGE, 0), 0, 0, 20, core::Verdict::underexposed},
      // Other thumbnail sizes are resampled to the same uniform analysis image.
      {uniform(640, 427, 128), 128, 0, 20 + 20 * (1 - 10.0 / 118), core::Verdict::blurry},
      {uniform(1, 1, 255), 255, 1, 0, core::Verdict::overexposed},
  };
  for (const Case& c : cases) {
    const core::Quality quality = measure_quality(c.picture);
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) + " at " +
                 std::to_string(c.picture.data[0]));
    EXPECT_EQ(quality.sharpness, 0);
    EXPECT_EQ(quality.brightness, c.brightness);
    EXPECT_EQ(quality.clipped_high, c.clipped_high);
    EXPECT_NEAR(quality.score, c.score, 1e-12);
    EXPECT_EQ(name(quality.verdict), name(c.verdict));
  }
  EXPECT_NEAR(measure_quality(uniform(EDGE, EDGE, 128)).score, 38.3051, 5e-5);
}

TEST(MeasureQuality, SingleBrightPixelGivesTheVarianceOfItsTile) {
  // Background 100, one pixel of 200: L is −400 there and +100 at its four neighbours.
  struct Case {
    std::uint32_t x, y;
    double sharpness;
  };
  const double edge_tile = 63.0 * 63.0, side_tile = 63.0 * 64.0, inner_tile = 64.0 * 64.0;
  const Case cases[] = {
      {10, 10, 200000 / edge_tile},  // ≈ 50.39, all five values in tile (0, 0)
      {100, 100, 200000 / inner_tile},
      // Column 0 is outside every tile: only its right neighbour, in tile (0, 1), sees it.
      {0, 100, 10000 / side_tile - (100 / side_tile) * (100 / side_tile)},
      // Row 511 likewise: only the pixel above it, in tile (3, 7), sees it.
      {200, 511, 10000 / side_tile - (100 / side_tile) * (100 / side_tile)},
      // Column 63 is the last of tile 0: its right neighbour (64, y) counts in tile 1, so tile 0
      // holds −400 and three times +100: S1 = −100, S2 = 190000.
      {63, 100, 190000 / side_tile - (-100 / side_tile) * (-100 / side_tile)},
      // Column 64 is the first of tile 1 (64 wide): tile 1 holds S1 = −100, S2 = 190000.
      {64, 100, 190000 / inner_tile - (-100 / inner_tile) * (-100 / inner_tile)},
  };
  for (const Case& c : cases) {
    platform::Picture picture = uniform(EDGE, EDGE, 100);
    set(picture, c.x, c.y, 200);
    const core::Quality quality = measure_quality(picture);
    EXPECT_DOUBLE_EQ(quality.sharpness, c.sharpness) << "pixel at " << c.x << "," << c.y;
  }

  platform::Picture picture = uniform(EDGE, EDGE, 100);
  set(picture, 10, 10, 200);
  const core::Quality quality = measure_quality(picture);
  EXPECT_NEAR(quality.sharpness, 50.39, 0.005);
  EXPECT_EQ(quality.brightness, (100 * PIXELS + 100) / PIXELS);
  EXPECT_EQ(quality.clipped_high, 0);
  EXPECT_EQ(name(quality.verdict), "ok");
}

// `count` isolated pixels raised by `amount` inside tile (1, 1), each with its four neighbours in
// the same tile: S1 = 0 and S2 = count × 20 × amount².
platform::Picture speckled(int count, std::uint8_t amount) {
  platform::Picture picture = uniform(EDGE, EDGE, 100);
  for (int i = 0; i < count; ++i) set(picture, 70 + 8 * i, 80, std::uint8_t(100 + amount));
  return picture;
}

TEST(MeasureQuality, EveryLimitIsStrictOnBothSides) {
  struct Case {
    std::string what;
    platform::Picture picture;
    core::Verdict verdict;
  };
  platform::Picture one_more_clipped = split(PIXELS / 4, 255, 100);
  set(one_more_clipped, 0, 300, 255);
  platform::Picture brightness_below_14 = split(196608, 0, 56);  // 65536 × 56 = 14 × 262144
  set(brightness_below_14, 511, 511, 55);
  const Case cases[] = {
      {"brightness exactly 240", uniform(EDGE, EDGE, 240), core::Verdict::blurry},
      {"brightness 241", uniform(EDGE, EDGE, 241), core::Verdict::overexposed},
      // A quarter of the rows at 255 over 100: clipped exactly 0.25; the edge is sharp.
      {"clipped exactly 0.25", split(PIXELS / 4, 255, 100), core::Verdict::ok},
      {"clipped just above 0.25", one_more_clipped, core::Verdict::overexposed},
      {"brightness exactly 14, dark 0.75", split(196608, 0, 56), core::Verdict::ok},
      {"brightness just below 14, dark 0.75", brightness_below_14, core::Verdict::underexposed},
      // 0.55 × 262144 = 144179.2: 144179 dark pixels are not more than 0.55, 144180 are.
      {"dark share just below 0.55", split(144179, 0, 20), core::Verdict::blurry},
      {"dark share just above 0.55", split(144180, 0, 20), core::Verdict::underexposed},
      // Level 5 is dark and 6 is not; 250 is clipped and 249 is not.
      {"dark pixels at level 5", split(144180, 5, 20), core::Verdict::underexposed},
      {"pixels at level 6 are not dark", split(144180, 6, 20), core::Verdict::blurry},
      {"clipped pixels at level 250", split(PIXELS / 4 + 1, 250, 100), core::Verdict::overexposed},
      {"pixels at level 249 are not clipped", split(PIXELS / 4 + 1, 249, 100), core::Verdict::ok},
      // 60 % at 0 and 40 % at 200: brightness 80, dark share 0.6, judged by sharpness alone.
      {"dark but bright on average", split(157286, 0, 200), core::Verdict::ok},
      {"sharpness exactly 30", speckled(6, 32), core::Verdict::ok},  // 6 × 20 × 1024 / 4096
      {"sharpness 25", speckled(5, 32), core::Verdict::blurry},      // 5 × 20 × 1024 / 4096
  };
  for (const Case& c : cases) {
    const core::Quality quality = measure_quality(c.picture);
    EXPECT_EQ(name(quality.verdict), name(c.verdict))
        << c.what << ": sharpness " << quality.sharpness << ", brightness " << quality.brightness
        << ", clipped " << quality.clipped_high;
  }
  EXPECT_EQ(measure_quality(split(PIXELS / 4, 255, 100)).clipped_high, 0.25);
  EXPECT_EQ(measure_quality(split(196608, 0, 56)).brightness, 14);
  EXPECT_EQ(measure_quality(speckled(6, 32)).sharpness, 30);
  EXPECT_EQ(measure_quality(speckled(5, 32)).sharpness, 25);
}

TEST(JudgeVerdict, RulesInOrderWithStrictLimits) {
  struct Case {
    double sharpness, brightness, clipped_high, dark_share;
    core::Verdict verdict;
  };
  const double above = 1e-9;
  const Case cases[] = {
      {1000, 240, 0, 0, core::Verdict::ok},
      {1000, 240 + above, 0, 0, core::Verdict::overexposed},
      {1000, 100, 0.25, 0, core::Verdict::ok},
      {1000, 100, 0.25 + above, 0, core::Verdict::overexposed},
      {1000, 14, 0, 0.9, core::Verdict::ok},
      {1000, 14 - above, 0, 0.9, core::Verdict::underexposed},
      {1000, 10, 0, 0.55, core::Verdict::ok},
      {1000, 10, 0, 0.55 + above, core::Verdict::underexposed},
      {30, 100, 0, 0, core::Verdict::ok},
      {30 - above, 100, 0, 0, core::Verdict::blurry},
      {1000, 80, 0, 0.6, core::Verdict::ok},  // dark but not dim: no exposure fault
      {0, 80, 0, 0.6, core::Verdict::blurry},
      {0, 10, 0, 0.9, core::Verdict::underexposed},  // exposure wins over blur
      {0, 250, 0.5, 0, core::Verdict::overexposed},
      {0, 10, 0.3, 0.6, core::Verdict::overexposed},  // overexposure is checked first
  };
  for (const Case& c : cases)
    EXPECT_EQ(name(judge_verdict(c.sharpness, c.brightness, c.clipped_high, c.dark_share)),
              name(c.verdict))
        << "sharpness " << c.sharpness << ", brightness " << c.brightness << ", clipped "
        << c.clipped_high << ", dark " << c.dark_share;
}

TEST(QualityScore, PartsLimitsAndGrouping) {
  // The worked example: 60 ln(400) / 9 + (20 × 0.96 + 20 × (1 − 18 / 118)).
  EXPECT_NEAR(quality_score(400, 100, 0.02), 76.0922, 5e-5);
  EXPECT_EQ(name(judge_verdict(400, 100, 0.02, 0)), "ok");

  const double e9 = std::exp(9.0);  // ≈ 8103.08
  EXPECT_EQ(quality_score(e9 + 1e-6, 118, 0), 100);
  EXPECT_EQ(quality_score(1e6, 118, 0), 100);
  EXPECT_NEAR(quality_score(8000, 118, 0), 40 + 60 * std::log(8000.0) / 9, 1e-12);
  EXPECT_EQ(quality_score(0.5, 0, 1), 0);    // sharpness below 1 counts as 1
  EXPECT_EQ(quality_score(0, 236, 0.5), 0);  // nothing for a mean of 236 or half the pixels clipped
  EXPECT_EQ(quality_score(0, 300, 0.9), 0);
  EXPECT_EQ(quality_score(0, 59, 0.25), 10 + 10);

  // Sharpness part + (clipping part + brightness part): 60 + (20 + 0.2542...) is one ulp below
  // what (60 + 20) + 0.2542... gives.
  EXPECT_EQ(quality_score(10000, 1.5, 0), 80.25423728813558);
  EXPECT_NE(quality_score(10000, 1.5, 0), 80.2542372881356);
}

TEST(DifferenceHash, UniformFallingAndRisingPictures) {
  EXPECT_EQ(difference_hash(uniform(9, 8, 77)), 0u);
  EXPECT_EQ(difference_hash(uniform(640, 427, 200)), 0u);

  platform::Picture falling{9, 8, 1, {}}, rising{9, 8, 1, {}};
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 9; ++x) {
      falling.data.push_back(std::uint8_t(250 - 20 * x - y));
      rising.data.push_back(std::uint8_t(10 + 20 * x + y));
    }
  EXPECT_EQ(difference_hash(falling), ~std::uint64_t{0});
  EXPECT_EQ(difference_hash(rising), 0u);

  // A thumbnail falling from left to right keeps falling at 9 × 8.
  platform::Picture thumbnail{640, 427, 1, {}};
  for (std::uint32_t y = 0; y < 427; ++y)
    for (std::uint32_t x = 0; x < 640; ++x)
      thumbnail.data.push_back(std::uint8_t(255 - x * 255 / 639));
  EXPECT_EQ(difference_hash(thumbnail), ~std::uint64_t{0});
}

TEST(DifferenceHash, BitOrder) {
  // All 100 except one darker pixel right of (x, y): exactly the bit of (x, y) is set.
  struct Case {
    std::uint32_t x, y;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0, 0x8000000000000000u},  // row 0 fills the most significant byte, column 0 first
      {7, 0, 0x0100000000000000u}, {0, 1, 0x0080000000000000u}, {3, 5, 0x0000000000100000u},
      {0, 7, 0x0000000000000080u}, {7, 7, 0x0000000000000001u},
  };
  for (const Case& c : cases) {
    platform::Picture picture = uniform(9, 8, 100);
    set(picture, c.x + 1, c.y, 99);
    EXPECT_EQ(difference_hash(picture), c.hash) << "pixel at " << c.x << "," << c.y;
  }
}

TEST(MeasureQuality, ColourAndTruncatedPicturesAreMeasuredSafely) {
  // An RGB thumbnail is measured as its grey version: (0, 14, 76) is grey 16 everywhere.
  platform::Picture rgb{8, 8, 3, {}};
  for (int i = 0; i < 64; ++i) rgb.data.insert(rgb.data.end(), {0, 14, 76});
  EXPECT_EQ(measure_quality(rgb).brightness, 16);
  EXPECT_EQ(difference_hash(rgb), 0u);

  const platform::Picture truncated{512, 512, 1, std::vector<std::uint8_t>(100, 255)};
  EXPECT_EQ(measure_quality(truncated).brightness, 0);
  EXPECT_EQ(difference_hash(truncated), 0u);
}

}  // namespace
}  // namespace quenvo::scan
