// measure_quality and difference_hash: the automatic judgement of one grey thumbnail.
#pragma once

#include <array>
#include <cstdint>

#include "core/records.hpp"
#include "platform/picture.hpp"

namespace quenvo::scan {

// Sharpness, brightness, clipped share, score and verdict of a grey thumbnail, measured on its
// 512 × 512 resampling (the analysis image). A picture with colour channels is turned grey first.
core::Quality measure_quality(const platform::Picture& grey_thumbnail);

// The sharpness of each of the 8 × 8 tiles of the analysis image, row by row (the top row of
// tiles first): the variance of the Laplacian over the tile. measure_quality's sharpness is
// the largest of them, or 0.
using SharpnessTiles = std::array<double, 64>;
SharpnessTiles sharpness_tiles(const platform::Picture& grey_thumbnail);

// The sharpness measure (the variance of the 4-neighbour Laplacian) over the region of
// `width` × `height` pixels at column `x`, row `y` of a grey picture, as is: not resampled, so
// values depend on the picture's scale. The region is clipped to the picture and its border
// pixels left out; 0 when nothing is left.
double region_sharpness(const platform::Picture& grey, std::uint32_t x, std::uint32_t y,
                        std::uint32_t width, std::uint32_t height);

// The 64-bit look-alike hash: the thumbnail resampled to 9 × 8, one bit per pixel that is strictly
// brighter than its right neighbour, row 0 in the most significant byte, column 0 highest.
std::uint64_t difference_hash(const platform::Picture& grey_thumbnail);

// The verdict rules, first match wins, all limits strict: overexposed, underexposed, blurry, ok.
// `dark_share` is the share of analysis pixels at level 5 or below.
core::Verdict judge_verdict(double sharpness, double brightness, double clipped_high,
                            double dark_share);

// The 0..100 ranking value: sharpness part + (clipping part + brightness part).
double quality_score(double sharpness, double brightness, double clipped_high);

}  // namespace quenvo::scan
