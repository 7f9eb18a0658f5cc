// resample_to and resize_to_fit.
//
// The filter is the triangle (tent) filter, separable: the vertical pass turns w × h into w × H,
// the horizontal pass turns that into W × H. For an output row (or column) at index o, with
// ratio = in / out and support s = max(ratio, 1), the centre c = (o + 0.5) × ratio reaches the
// inputs from floor(c − s) to ceil(c + s) − 1 (clamped into the picture, at least one), each
// weighted 1 − |(i − (c − 0.5)) / s| and normalised by the sum of the weights. Everything is single
// precision, in exactly this order, so the results are the same bits on every run and machine:
//   - the taps of every output row and column are computed once, before the pixel loops;
//   - a value is the sum of its taps taken first to last, starting from zero;
//   - the vertical values stay unrounded floats; only the final values are clamped and rounded.
//
// Memory stays bounded: the vertical pass makes one filtered float row at a time and the
// horizontal pass consumes it at once, so a 24-megapixel photo never has a float copy.
// Floating multiply and add must not be fused into one instruction (the build passes
// -ffp-contract=off): that would change the rounding and the results.
#include "scan/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenvo {

namespace {

// The taps of every output index along one direction, flattened: output o reads `count[o]`
// inputs from `first[o]` on, with the weights at `weights[offset[o]]` onwards.
struct FilterTaps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;
  std::vector<float> weights;
};

FilterTaps tent_taps(std::uint32_t in_size, std::uint32_t out_size) {
  FilterTaps taps;
  taps.first.resize(out_size);
  taps.count.resize(out_size);
  taps.offset.resize(out_size);

  const float ratio = static_cast<float>(in_size) / static_cast<float>(out_size);
  const float support = std::max(ratio, 1.0f);
  const std::int64_t last = std::int64_t(in_size) - 1;
  for (std::uint32_t o = 0; o < out_size; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * ratio;
    const std::int64_t left =
        std::clamp(static_cast<std::int64_t>(std::floor(centre - support)), std::int64_t{0}, last);
    const std::int64_t right = std::clamp(static_cast<std::int64_t>(std::ceil(centre + support)),
                                          left + 1, std::int64_t(in_size));
    const float origin = centre - 0.5f;  // the kernel puts a pixel's centre at 0

    const std::size_t offset = taps.weights.size();
    float sum = 0.0f;
    for (std::int64_t i = left; i < right; ++i) {
      const float distance = std::fabs((static_cast<float>(i) - origin) / support);
      const float weight = distance < 1.0f ? 1.0f - distance : 0.0f;
      taps.weights.push_back(weight);
      sum += weight;
    }
    for (std::size_t k = offset; k < taps.weights.size(); ++k) taps.weights[k] /= sum;

    taps.first[o] = static_cast<std::uint32_t>(left);
    taps.count[o] = static_cast<std::uint32_t>(right - left);
    taps.offset[o] = offset;
  }
  return taps;
}

// A final value: clamped to 0..255, then rounded to the nearest level, halves away from zero.
// Written without a library call or branch so the loops around it vectorise; for a clamped value
// v, v − trunc(v) is exact, so the comparison with 0.5 decides exactly like std::round.
inline std::uint8_t to_level(float value) {
  const float clamped = std::min(std::max(value, 0.0f), 255.0f);
  const int whole = static_cast<int>(clamped);
  return static_cast<std::uint8_t>(whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// One output row of the vertical pass: the weighted sum of the input rows, each element
// accumulated first tap to last.
void filter_rows(const Picture& picture, const FilterTaps& taps, std::uint32_t y, float* out) {
  const std::size_t length = picture.row_bytes();
  const float* weights = taps.weights.data() + taps.offset[y];
  std::fill(out, out + length, 0.0f);
  for (std::uint32_t k = 0; k < taps.count[y]; ++k) {
    const std::uint8_t* source = picture.row(taps.first[y] + k);
    const float weight = weights[k];
    for (std::size_t e = 0; e < length; ++e) out[e] += static_cast<float>(source[e]) * weight;
  }
}

// One output row of the horizontal pass, from a vertically filtered float row.
template <int Channels>
void filter_columns(const float* row, const FilterTaps& taps, std::uint32_t out_width,
                    std::uint8_t* out) {
  for (std::uint32_t x = 0; x < out_width; ++x) {
    const float* weights = taps.weights.data() + taps.offset[x];
    const float* source = row + std::size_t(taps.first[x]) * Channels;
    float sums[Channels] = {};
    for (std::uint32_t k = 0; k < taps.count[x]; ++k)
      for (int c = 0; c < Channels; ++c) sums[c] += source[k * Channels + c] * weights[k];
    for (int c = 0; c < Channels; ++c) out[std::size_t(x) * Channels + c] = to_level(sums[c]);
  }
}

void filter_columns_any(const float* row, const FilterTaps& taps, std::uint32_t out_width,
                        int channels, std::uint8_t* out) {
  switch (channels) {
    case 1: return filter_columns<1>(row, taps, out_width, out);
    case 2: return filter_columns<2>(row, taps, out_width, out);
    case 3: return filter_columns<3>(row, taps, out_width, out);
    case 4: return filter_columns<4>(row, taps, out_width, out);
    default: break;
  }
  for (std::uint32_t x = 0; x < out_width; ++x) {
    const float* weights = taps.weights.data() + taps.offset[x];
    for (int c = 0; c < channels; ++c) {
      const float* source = row + std::size_t(taps.first[x]) * channels + c;
      float sum = 0.0f;
      for (std::uint32_t k = 0; k < taps.count[x]; ++k) sum += source[k * channels] * weights[k];
      out[std::size_t(x) * channels + c] = to_level(sum);
    }
  }
}

}  // namespace

Picture resample_to(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (picture.width == width && picture.height == height) return picture;
  Picture result = blank_picture(width, height, picture.channels);
  if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0 ||
      picture.channels == 0 || !picture.is_whole())
    return result;

  const FilterTaps row_taps = tent_taps(picture.height, height);
  const FilterTaps column_taps = tent_taps(picture.width, width);
  std::vector<float> filtered(picture.row_bytes());
  for (std::uint32_t y = 0; y < height; ++y) {
    filter_rows(picture, row_taps, y, filtered.data());
    filter_columns_any(filtered.data(), column_taps, width, picture.channels, result.row(y));
  }
  return result;
}

Picture resize_to_fit(const Picture& picture, std::uint32_t box_width, std::uint32_t box_height) {
  if (picture.width == box_width && picture.height == box_height) return picture;

  const double ratio = std::min(static_cast<double>(box_width) / picture.width,
                                static_cast<double>(box_height) / picture.height);
  // An empty side stays empty before the minimum of 1 (0 × ratio would be NaN for an infinite
  // ratio); std::round rounds halves away from zero.
  const auto fitted = [ratio](std::uint32_t side) {
    const double scaled = side == 0 ? 0.0 : std::round(side * ratio);
    return static_cast<std::uint32_t>(std::max(1.0, scaled));
  };
  return resample_to(picture, fitted(picture.width), fitted(picture.height));
}

}  // namespace quenvo
