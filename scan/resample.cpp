// resample_to, resample_rows_to and resize_to_fit.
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
// Memory stays bounded: the vertical pass makes eight filtered float rows at a time (a band) and
// the horizontal pass consumes them at once, so a 24-megapixel photo never has a float copy.
// Both inner loops are contiguous and vectorise: the vertical one runs along a row, the
// horizontal one across the eight rows of the band, which are stored interleaved for it. Neither
// changes the order in which any single value is summed.
//
// The band loop reads its input rows through a table of row pointers, so the same code serves a
// picture held in memory (resample_to) and one whose rows arrive from a decoder top to bottom
// (resample_rows_to). The taps only move forwards, so the streamed form keeps a ring of the few
// dozen input rows that the current band and the next reads can touch, and a 24-megapixel photo
// is reduced to its preview without ever being whole in memory.
//
// The hot loops are compiled three times, for plain x86-64, for AVX2 and for AVX-512 (x86-64-v4,
// with 512-bit vectors), and the processor picks one when the program starts. All are the same
// IEEE single-precision operations in the same order (no fused multiply-add, see below), so the
// choice changes the speed, never a bit. On a 24-megapixel photo the AVX-512 build takes about a
// third less processor time than the AVX2 one.
//
// The build compiles this file with -ffp-contract=off, because a fused multiply-add would round
// differently and change results, and with -fno-trapping-math, which changes no value but lets
// the compiler turn the clamping and rounding comparisons into vector selects.
#include "scan/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenvo::scan {

namespace {

// The hot loops exist in a baseline, an AVX2 and an AVX-512 build, chosen at load time (x86-64 only).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUENVO_VECTOR_CLONES [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#else
#define QUENVO_VECTOR_CLONES
#endif

// The taps of every output index along one direction, flattened: output o reads `count[o]`
// inputs from `first[o]` on, with the weights at `weights[offset[o]]` onwards.
struct FilterTaps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;
  std::vector<float> weights;

  // One past the last input that output o reads.
  std::uint32_t end(std::uint32_t o) const { return first[o] + count[o]; }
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
// Written without a library call so the loop around it vectorises; for a clamped value v,
// v − trunc(v) is exact, so the comparison with 0.5 decides exactly like std::round.
inline std::uint8_t to_level(float value) {
  const float low = value > 0.0f ? value : 0.0f;
  const float clamped = low < 255.0f ? low : 255.0f;
  const int whole = static_cast<int>(clamped);
  return static_cast<std::uint8_t>(whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// The passes work on bands of ROW_BAND output rows. The vertical pass writes the band
// interleaved: element e (column × channels + channel) of band row r sits at e × ROW_BAND + r.
// The horizontal pass then filters the ROW_BAND rows of a band side by side, each lane summing
// its own taps in order, so its inner loop is a contiguous vector operation across the lanes
// instead of a sequential sum along a row.
constexpr std::uint32_t ROW_BAND = 8;       // output rows filtered together
constexpr std::size_t ELEMENT_CHUNK = 256;  // row elements summed over all taps while in cache
constexpr std::uint32_t READ_BATCH = 16;    // input rows asked of a row source at a time

// Vertical pass for one output row, stored in lane `lane` of the band: each element is the sum of
// its `count` taps from input row `first` on, first to last (the first product stands for
// 0 + product, which is the same float). rows[i] is input row i, `length` bytes long.
QUENVO_VECTOR_CLONES
void filter_rows(const std::uint8_t* const* rows, std::size_t length, const float* weights,
                 std::uint32_t first, std::uint32_t count, std::uint32_t lane, float* band) {
  float sums[ELEMENT_CHUNK];
  for (std::size_t start = 0; start < length; start += ELEMENT_CHUNK) {
    const std::size_t n = std::min(ELEMENT_CHUNK, length - start);
    const std::uint8_t* source = rows[first] + start;
    for (std::size_t j = 0; j < n; ++j) sums[j] = static_cast<float>(source[j]) * weights[0];
    // Two taps per pass over the chunk, each added on its own in tap order: the same sums, with
    // half the loads and stores of `sums`. (Left to itself, -O3 pairs the taps the same way but
    // then leaves the element loop scalar.)
    std::uint32_t k = 1;
    for (; k + 1 < count; k += 2) {
      const std::uint8_t* a = rows[first + k] + start;
      const std::uint8_t* b = rows[first + k + 1] + start;
      const float wa = weights[k];
      const float wb = weights[k + 1];
      for (std::size_t j = 0; j < n; ++j)
        sums[j] = (sums[j] + static_cast<float>(a[j]) * wa) + static_cast<float>(b[j]) * wb;
    }
    if (k < count) {
      const std::uint8_t* a = rows[first + k] + start;
      const float wa = weights[k];
      for (std::size_t j = 0; j < n; ++j) sums[j] += static_cast<float>(a[j]) * wa;
    }
    for (std::size_t j = 0; j < n; ++j) band[(start + j) * ROW_BAND + lane] = sums[j];
  }
}

// Horizontal pass for the rows of a band: lane r of the band becomes float row r of `out`
// (out_width × channels values each).
QUENVO_VECTOR_CLONES
void filter_columns(const float* band, const FilterTaps& taps, std::uint32_t out_width,
                    std::uint32_t channels, float* out) {
  const std::size_t out_length = std::size_t(out_width) * channels;
  const std::size_t stride = std::size_t(channels) * ROW_BAND;  // from one tap to the next
  for (std::uint32_t x = 0; x < out_width; ++x) {
    const float* weights = taps.weights.data() + taps.offset[x];
    const std::uint32_t count = taps.count[x];
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* source = band + (std::size_t(taps.first[x]) * channels + c) * ROW_BAND;
      float sums[ROW_BAND];
      // Kept as loops: fully unrolled, the compiler sums the lanes one by one in scalar registers.
#pragma GCC unroll 1
      for (std::uint32_t r = 0; r < ROW_BAND; ++r) sums[r] = source[r] * weights[0];
      for (std::uint32_t k = 1; k < count; ++k) {
        const float* tap = source + k * stride;
        const float weight = weights[k];
#pragma GCC unroll 1
        for (std::uint32_t r = 0; r < ROW_BAND; ++r) sums[r] += tap[r] * weight;
      }
      const std::size_t at = std::size_t(x) * channels + c;
      for (std::uint32_t r = 0; r < ROW_BAND; ++r) out[r * out_length + at] = sums[r];
    }
  }
}

// The final values of one row.
QUENVO_VECTOR_CLONES
void to_levels(const float* values, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = to_level(values[i]);
}

// Whether resampling a w × h picture to width × height gives plain zeros: nothing to filter.
bool gives_zeros(std::uint32_t w, std::uint32_t h, std::uint8_t channels, std::uint32_t width,
                 std::uint32_t height) {
  return w == 0 || h == 0 || width == 0 || height == 0 || channels == 0;
}

// Both passes, band by band, from the input rows in `rows` (w × h, `channels`) into `result`.
// Before each band, `make_ready(end)` is called to make rows[0 .. end − 1] valid (only the rows
// from the band's first tap on are read); when it answers false, so does this.
template <class MakeReady>
bool resample_bands(const std::uint8_t* const* rows, std::uint32_t w, std::uint8_t channels,
                    const FilterTaps& row_taps, platform::Picture& result, MakeReady&& make_ready) {
  const FilterTaps column_taps = tent_taps(w, result.width);
  const std::size_t in_length = std::size_t(w) * channels;
  // One band of vertically filtered rows: ROW_BAND input-width float rows, never the picture.
  std::vector<float> band(in_length * ROW_BAND, 0.0f);
  std::vector<float> finished(result.row_bytes() * ROW_BAND);  // the band after both passes
  for (std::uint32_t top = 0; top < result.height; top += ROW_BAND) {
    const std::uint32_t rows_in_band = std::min(ROW_BAND, result.height - top);
    if (!make_ready(row_taps.end(top + rows_in_band - 1))) return false;
    for (std::uint32_t lane = 0; lane < rows_in_band; ++lane) {
      const std::uint32_t y = top + lane;
      filter_rows(rows, in_length, row_taps.weights.data() + row_taps.offset[y], row_taps.first[y],
                  row_taps.count[y], lane, band.data());
    }
    filter_columns(band.data(), column_taps, result.width, channels, finished.data());
    for (std::uint32_t lane = 0; lane < rows_in_band; ++lane)
      to_levels(finished.data() + lane * result.row_bytes(), result.row_bytes(),
                result.row(top + lane));
  }
  return true;
}

}  // namespace

platform::Picture resample_to(const platform::Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (picture.width == width && picture.height == height) return picture;
  platform::Picture result = platform::blank_picture(width, height, picture.channels);
  if (gives_zeros(picture.width, picture.height, picture.channels, width, height) ||
      !picture.is_whole())
    return result;

  std::vector<const std::uint8_t*> rows(picture.height);
  for (std::uint32_t i = 0; i < picture.height; ++i) rows[i] = picture.row(i);
  resample_bands(rows.data(), picture.width, picture.channels, tent_taps(picture.height, height),
                 result, [](std::uint32_t) { return true; });
  return result;
}

std::optional<platform::Picture> resample_rows_to(std::uint32_t w, std::uint32_t h, std::uint8_t channels,
                                        const RowSource& next_rows, std::uint32_t width,
                                        std::uint32_t height) {
  platform::Picture result = platform::blank_picture(width, height, channels);
  const std::size_t row_bytes = std::size_t(w) * channels;
  if (w == width && h == height) {  // a copy: the rows go straight into the result
    std::uint8_t* targets[READ_BATCH];
    for (std::uint32_t read = 0; read < h;) {
      const std::uint32_t batch = std::min(READ_BATCH, h - read);
      for (std::uint32_t i = 0; i < batch; ++i) targets[i] = result.row(read + i);
      if (!next_rows(std::span<std::uint8_t* const>(targets, batch))) return std::nullopt;
      read += batch;
    }
    return result;
  }
  if (gives_zeros(w, h, channels, width, height)) return result;

  const FilterTaps row_taps = tent_taps(h, height);
  // The most input rows one band reads; taps only move forwards, so a band's rows run from its
  // first lane's first tap to its last lane's end.
  std::uint32_t window = 1;
  for (std::uint32_t top = 0; top < height; top += ROW_BAND) {
    const std::uint32_t last = std::min(top + ROW_BAND, height) - 1;
    window = std::max(window, row_taps.end(last) - row_taps.first[top]);
  }
  // A batch read for a band may run READ_BATCH − 1 rows past its end; the ring holds that too, so
  // no read overwrites a row that the band still needs.
  const std::uint32_t capacity = std::min(h, window + READ_BATCH);
  std::vector<std::uint8_t> ring(std::size_t(capacity) * row_bytes);
  std::vector<const std::uint8_t*> rows(h, nullptr);  // rows[i]: where input row i sits now
  std::uint32_t read = 0;                             // input rows received so far
  std::uint8_t* targets[READ_BATCH];
  const auto make_ready = [&](std::uint32_t end) {
    while (read < end) {
      const std::uint32_t batch = std::min(READ_BATCH, h - read);
      for (std::uint32_t i = 0; i < batch; ++i) {
        targets[i] = ring.data() + std::size_t((read + i) % capacity) * row_bytes;
        rows[read + i] = targets[i];
      }
      if (!next_rows(std::span<std::uint8_t* const>(targets, batch))) return false;
      read += batch;
    }
    return true;
  };
  if (!resample_bands(rows.data(), w, channels, row_taps, result, make_ready)) return std::nullopt;
  return result;
}

FittedSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                       std::uint32_t box_height) {
  const double ratio = std::min(static_cast<double>(box_width) / width,
                                static_cast<double>(box_height) / height);
  // An empty side stays empty before the minimum of 1 (0 × ratio would be NaN for an infinite
  // ratio); std::round rounds halves away from zero.
  const auto fitted = [ratio](std::uint32_t side) {
    const double scaled = side == 0 ? 0.0 : std::round(side * ratio);
    return static_cast<std::uint32_t>(std::max(1.0, scaled));
  };
  return {fitted(width), fitted(height)};
}

platform::Picture resize_to_fit(const platform::Picture& picture, std::uint32_t box_width, std::uint32_t box_height) {
  if (picture.width == box_width && picture.height == box_height) return picture;
  const FittedSize size = fitted_size(picture.width, picture.height, box_width, box_height);
  return resample_to(picture, size.width, size.height);
}

}  // namespace quenvo::scan
