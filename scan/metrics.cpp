// measure_quality, difference_hash and the verdict and score behind them.
//
// The grey thumbnail is resampled to a square 512 × 512 analysis image A, whatever its aspect.
//   - Sharpness: A is cut into 8 × 8 tiles; the border rows and columns 0 and 511 are left out,
//     so the outer tiles are 63 pixels wide. Per tile, the 4-neighbour Laplacian
//     L = left + right + up + down − 4 × centre gives sums S1 of L and S2 of L², and the variance
//     S2 / n − (S1 / n)². Sharpness is the largest tile variance (0 if none is above 0).
//   - Exposure: the mean level, the share of pixels at 250 or above (clipped) and at 5 or below
//     (dark), over all 262,144 pixels.
// The sums are integers and are kept as integers, which is exact and lets the compiler vectorise
// the row loops; they are turned into doubles only for the divisions. One pass over the interior
// for sharpness and one over all pixels for exposure; nothing is allocated beyond A.
#include "scan/metrics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "scan/luma.hpp"
#include "scan/resample.hpp"

namespace quenvo::scan {

namespace {

constexpr std::uint32_t ANALYSIS_EDGE = 512;                // side of the square analysis image
constexpr std::uint32_t TILE_EDGE = 64;                     // side of a sharpness tile
constexpr std::uint32_t TILES = ANALYSIS_EDGE / TILE_EDGE;  // tiles per side
constexpr double ANALYSIS_PIXELS = double(ANALYSIS_EDGE) * ANALYSIS_EDGE;  // 2 to the 18th

constexpr std::uint8_t BRIGHT_LEVEL = 250;  // at or above: a clipped pixel
constexpr std::uint8_t DARK_LEVEL = 5;      // at or below: a dark pixel

constexpr double OVEREXPOSED_CLIPPED = 0.25;      // clipped share above this: overexposed
constexpr double OVEREXPOSED_BRIGHTNESS = 240;    // mean above this: overexposed
constexpr double UNDEREXPOSED_BRIGHTNESS = 14;    // mean below this ...
constexpr double UNDEREXPOSED_DARK_SHARE = 0.55;  // ... and dark share above this: underexposed
constexpr double BLUR_SHARPNESS = 30;             // sharpness below this: blurry

constexpr double SHARPNESS_WEIGHT = 60;    // score marks for sharpness
constexpr double CLIPPING_WEIGHT = 20;     // score marks for nothing clipped
constexpr double BRIGHTNESS_WEIGHT = 20;   // score marks for a well-placed mean
constexpr double SHARPNESS_LOG_SCALE = 9;  // full sharpness marks from e to the 9th
constexpr double BRIGHTNESS_TARGET = 118;  // full brightness marks at this mean

constexpr std::uint32_t HASH_WIDTH = 9;   // hash image columns: 8 comparisons per row
constexpr std::uint32_t HASH_HEIGHT = 8;  // hash image rows: 8 bytes of bits

// The first column (or row) of tile `index` and one past its last, keeping clear of the border.
constexpr std::uint32_t tile_begin(std::uint32_t index) {
  return std::max<std::uint32_t>(1, TILE_EDGE * index);
}
constexpr std::uint32_t tile_end(std::uint32_t index) {
  return std::min<std::uint32_t>(TILE_EDGE * index + TILE_EDGE, ANALYSIS_EDGE - 1);
}

struct TileSums {
  std::int64_t sum = 0;          // S1
  std::int64_t sum_squares = 0;  // S2
};

// The variance of the Laplacian per tile, row band by row band.
SharpnessTiles tile_variances(const platform::Picture& analysis) {
  std::array<TileSums, TILES * TILES> tiles{};
  std::array<std::int32_t, ANALYSIS_EDGE> laplacian{};
  for (std::uint32_t y = 1; y + 1 < ANALYSIS_EDGE; ++y) {
    const std::uint8_t* up = analysis.row(y - 1);
    const std::uint8_t* centre = analysis.row(y);
    const std::uint8_t* down = analysis.row(y + 1);
    for (std::uint32_t x = 1; x + 1 < ANALYSIS_EDGE; ++x)
      laplacian[x] = std::int32_t(centre[x - 1]) + centre[x + 1] + up[x] + down[x] -
                     4 * std::int32_t(centre[x]);

    TileSums* band = tiles.data() + (y / TILE_EDGE) * TILES;
    for (std::uint32_t tx = 0; tx < TILES; ++tx) {
      // One row of one tile: at most 64 × 1020² fits 32 bits.
      std::int32_t sum = 0;
      std::int32_t sum_squares = 0;
      for (std::uint32_t x = tile_begin(tx); x < tile_end(tx); ++x) {
        sum += laplacian[x];
        sum_squares += laplacian[x] * laplacian[x];
      }
      band[tx].sum += sum;
      band[tx].sum_squares += sum_squares;
    }
  }

  SharpnessTiles variances{};
  for (std::uint32_t ty = 0; ty < TILES; ++ty) {
    for (std::uint32_t tx = 0; tx < TILES; ++tx) {
      const TileSums& tile = tiles[ty * TILES + tx];
      const double n =
          double(tile_end(tx) - tile_begin(tx)) * double(tile_end(ty) - tile_begin(ty));
      const double mean = double(tile.sum) / n;
      variances[ty * TILES + tx] = double(tile.sum_squares) / n - mean * mean;
    }
  }
  return variances;
}

double sharpness_of(const platform::Picture& analysis) {
  double sharpness = 0;
  for (const double variance : tile_variances(analysis)) sharpness = std::max(sharpness, variance);
  return sharpness;
}

struct Exposure {
  double brightness = 0;
  double clipped_high = 0;
  double dark_share = 0;
};

Exposure exposure_of(const platform::Picture& analysis) {
  const std::uint8_t* levels = analysis.data.data();
  const std::size_t count = analysis.byte_count();
  std::uint32_t total = 0;  // at most 262,144 × 255
  std::uint32_t bright = 0;
  std::uint32_t dark = 0;
  for (std::size_t i = 0; i < count; ++i) {
    total += levels[i];
    bright += levels[i] >= BRIGHT_LEVEL ? 1 : 0;
    dark += levels[i] <= DARK_LEVEL ? 1 : 0;
  }
  return {total / ANALYSIS_PIXELS, bright / ANALYSIS_PIXELS, dark / ANALYSIS_PIXELS};
}

// The grey picture to measure: colour turned grey, truncated data read as black.
platform::Picture grey_of(const platform::Picture& picture) {
  if (!picture.is_whole()) return platform::blank_picture(picture.width, picture.height, 1);
  return picture.channels == 1 ? picture : to_luma(picture);
}

}  // namespace

core::Verdict judge_verdict(double sharpness, double brightness, double clipped_high,
                            double dark_share) {
  if (clipped_high > OVEREXPOSED_CLIPPED || brightness > OVEREXPOSED_BRIGHTNESS)
    return core::Verdict::overexposed;
  if (brightness < UNDEREXPOSED_BRIGHTNESS && dark_share > UNDEREXPOSED_DARK_SHARE)
    return core::Verdict::underexposed;
  if (sharpness < BLUR_SHARPNESS) return core::Verdict::blurry;
  return core::Verdict::ok;
}

double quality_score(double sharpness, double brightness, double clipped_high) {
  const double sharpness_part =
      SHARPNESS_WEIGHT * std::min(std::log(std::max(sharpness, 1.0)) / SHARPNESS_LOG_SCALE, 1.0);
  const double clipping_part = CLIPPING_WEIGHT * std::max(1 - 2 * clipped_high, 0.0);
  const double brightness_part =
      BRIGHTNESS_WEIGHT *
      std::max(1 - std::fabs(brightness - BRIGHTNESS_TARGET) / BRIGHTNESS_TARGET, 0.0);
  return sharpness_part + (clipping_part + brightness_part);
}

core::Quality measure_quality(const platform::Picture& grey_thumbnail) {
  const platform::Picture analysis =
      resample_to(grey_of(grey_thumbnail), ANALYSIS_EDGE, ANALYSIS_EDGE);
  const double sharpness = sharpness_of(analysis);
  const Exposure exposure = exposure_of(analysis);

  core::Quality quality;
  quality.sharpness = sharpness;
  quality.brightness = exposure.brightness;
  quality.clipped_high = exposure.clipped_high;
  quality.score = quality_score(sharpness, exposure.brightness, exposure.clipped_high);
  quality.verdict =
      judge_verdict(sharpness, exposure.brightness, exposure.clipped_high, exposure.dark_share);
  return quality;
}

SharpnessTiles sharpness_tiles(const platform::Picture& grey_thumbnail) {
  return tile_variances(resample_to(grey_of(grey_thumbnail), ANALYSIS_EDGE, ANALYSIS_EDGE));
}

double region_sharpness(const platform::Picture& grey, std::uint32_t x, std::uint32_t y,
                        std::uint32_t width, std::uint32_t height) {
  if (grey.channels != 1 || !grey.is_whole() || grey.width < 3 || grey.height < 3) return 0;
  const std::uint32_t left = std::max<std::uint32_t>(x, 1);
  const std::uint32_t top = std::max<std::uint32_t>(y, 1);
  const std::uint32_t right =
      std::uint32_t(std::min<std::uint64_t>(std::uint64_t(x) + width, grey.width - 1));
  const std::uint32_t bottom =
      std::uint32_t(std::min<std::uint64_t>(std::uint64_t(y) + height, grey.height - 1));
  if (left >= right || top >= bottom) return 0;
  std::int64_t sum = 0;
  std::int64_t sum_squares = 0;
  for (std::uint32_t row = top; row < bottom; ++row) {
    const std::uint8_t* up = grey.row(row - 1);
    const std::uint8_t* centre = grey.row(row);
    const std::uint8_t* down = grey.row(row + 1);
    for (std::uint32_t column = left; column < right; ++column) {
      const std::int32_t laplacian = std::int32_t(centre[column - 1]) + centre[column + 1] +
                                     up[column] + down[column] - 4 * std::int32_t(centre[column]);
      sum += laplacian;
      sum_squares += laplacian * laplacian;
    }
  }
  const double n = double(right - left) * double(bottom - top);
  const double mean = double(sum) / n;
  return double(sum_squares) / n - mean * mean;
}

std::uint64_t difference_hash(const platform::Picture& grey_thumbnail) {
  const platform::Picture small = resample_to(grey_of(grey_thumbnail), HASH_WIDTH, HASH_HEIGHT);
  std::uint64_t hash = 0;
  for (std::uint32_t y = 0; y < HASH_HEIGHT; ++y) {
    const std::uint8_t* row = small.row(y);
    for (std::uint32_t x = 0; x + 1 < HASH_WIDTH; ++x)
      hash = (hash << 1) | (row[x] > row[x + 1] ? 1u : 0u);
  }
  return hash;
}

}  // namespace quenvo::scan
