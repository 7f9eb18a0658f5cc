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
// the horizontal pass consumes them at once, so a 24-megapixel photo never has a float copy. The
// band is further cut into strips of output columns, so everything one step touches stays in the
// processor's nearest caches however wide the picture is. All inner loops are contiguous and
// vectorise: the vertical one runs along a row (over input rows turned into floats once per
// band, not once per tap), the horizontal one across the eight rows of the band, which are stored
// interleaved for it by 8 × 8 transpositions in registers. With AVX2 and AVX-512 the horizontal
// one is compiled for one and three channels and sums all channels of a pixel in the same pass
// over its taps, so the adder always has independent sums to work on instead of waiting for the
// previous addition. None changes the order in which any single value is summed.
//
// The band loop reads its input rows through a table of row pointers, so the same code serves a
// picture held in memory (resample_to) and one whose rows arrive from a decoder top to bottom
// (resample_rows_to). The taps only move forwards, so the streamed form keeps a ring of the few
// dozen input rows that the current band and the next reads can touch, and a 24-megapixel photo
// is reduced to its preview without ever being whole in memory.
//
// The hot loops are compiled three times, for plain x86-64, for AVX2 and for AVX-512
// (x86-64-v4, with 512-bit vectors), and the processor picks one when the program starts (or
// QUENVO_RESAMPLE_ISA names one, for benchmarks). All are the same
// IEEE single-precision operations in the same order (no fused multiply-add, see below), so the
// choice changes the speed, never a bit (tests/resample_builds.cmake holds each build to the
// literal filter).
//
// The build compiles this file with -ffp-contract=off, because a fused multiply-add would round
// differently and change results, and with -fno-trapping-math, which changes no value but lets
// the compiler turn the clamping and rounding comparisons into vector selects.
#include "scan/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quenvo::scan {

namespace {

// The hot loops exist in a baseline, an AVX2 and an AVX-512 build (x86-64 with GCC only): the same
// bodies, inlined into functions compiled for each instruction set. QUENVO_ONE_VECTOR_BUILD makes
// only the build for the instruction set the compiler is given, which the tests use to check each
// build on its own; then every VectorBuild runs that one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(QUENVO_ONE_VECTOR_BUILD)
#define QUENVO_VECTOR_BUILDS 1
#else
#define QUENVO_VECTOR_BUILDS 0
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

// The passes work on bands of ROW_BAND output rows, and within a band on strips of output
// columns, so the data of one step stays in the processor's nearest caches however wide the
// picture is. For a strip, the vertical pass filters the input columns that the strip's outputs
// read (its first tap to its last; neighbouring strips share a few, which are filtered again to
// the same bits) for all rows of the band and stores them interleaved: element e (column ×
// channels + channel, counted from the strip's first) of band row r sits at e × ROW_BAND + r. The
// horizontal pass then filters the ROW_BAND rows side by side, each lane summing its own taps in
// order, so its inner step is one vector operation across the lanes; it leaves its results
// interleaved the same way, and the last step turns them back into rows while making levels.
// The interleaving is done with 8 × 8 transpositions in vector registers.
constexpr std::uint32_t ROW_BAND = 8;         // output rows filtered together
constexpr std::uint32_t STRIP_COLUMNS = 128;  // output columns of one strip
constexpr std::size_t ELEMENT_CHUNK = 128;    // row elements of a strip filtered at a time
constexpr std::uint32_t READ_BATCH = 16;      // input rows asked of a row source at a time
constexpr std::size_t PREFETCH_AHEAD = 8 * ELEMENT_CHUNK;  // input bytes fetched ahead of use
constexpr std::size_t CACHE_LINE = 64;                     // bytes the processor fetches at once
static_assert(ELEMENT_CHUNK == 2 * CACHE_LINE, "a chunk of input bytes is two cache lines");

// Vector types of the compiler, lowered to whatever each build of the hot loops has: eight floats
// are the lanes of a band.
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
static_assert(ROW_BAND == 8, "the transpositions below work on 8 lanes");

// Loads and stores at any address, through a type that may alias anything and needs no more
// than a float's alignment: one vector move each. (A memcpy of a vector means the same, but the
// AVX2 build copies it in 16-byte pieces through the stack.) Bytes go through memcpy, which
// every build turns into one move of eight bytes.
using UnalignedFloats8 = float __attribute__((vector_size(32), aligned(4), may_alias));

template <class Vector>
[[gnu::always_inline]] inline Vector load_vector(const void* from) {
  if constexpr (std::is_same_v<Vector, Floats8>) {
    return *static_cast<const UnalignedFloats8*>(from);
  } else {
    Vector value;
    std::memcpy(&value, from, sizeof value);
    return value;
  }
}

template <class Vector>
[[gnu::always_inline]] inline void store_vector(void* to, const Vector& value) {
  if constexpr (std::is_same_v<Vector, Floats8>) {
    *static_cast<UnalignedFloats8*>(to) = value;
  } else {
    std::memcpy(to, &value, sizeof value);
  }
}

// Eight vectors of eight in place: afterwards v[j][i] is what v[i][j] was.
[[gnu::always_inline]] inline void transpose8(Floats8 (&v)[8]) {
  const Ints8 LOW = {0, 8, 1, 9, 4, 12, 5, 13}, HIGH = {2, 10, 3, 11, 6, 14, 7, 15};
  const Ints8 LOW_PAIRS = {0, 1, 8, 9, 4, 5, 12, 13}, HIGH_PAIRS = {2, 3, 10, 11, 6, 7, 14, 15};
  const Ints8 LOW_HALVES = {0, 1, 2, 3, 8, 9, 10, 11}, HIGH_HALVES = {4, 5, 6, 7, 12, 13, 14, 15};
  Floats8 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shuffle(v[i], v[i + 1], LOW);
    t[i + 1] = __builtin_shuffle(v[i], v[i + 1], HIGH);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = __builtin_shuffle(t[i], t[i + 2], LOW_PAIRS);
    u[i + 1] = __builtin_shuffle(t[i], t[i + 2], HIGH_PAIRS);
    u[i + 2] = __builtin_shuffle(t[i + 1], t[i + 3], LOW_PAIRS);
    u[i + 3] = __builtin_shuffle(t[i + 1], t[i + 3], HIGH_PAIRS);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = __builtin_shuffle(u[i], u[i + 4], LOW_HALVES);
    v[i + 4] = __builtin_shuffle(u[i], u[i + 4], HIGH_HALVES);
  }
}

// How the vertical pass sums the taps of one output row. Both take each element's taps first to
// last and give the same floats; which is faster depends on the build. With AVX2 the sums of 32
// elements stay in four registers through all taps (one load per tap); with AVX-512 the compiler's
// own 16-wide loops over two taps at a time are faster still.
enum class LaneSums { in_registers, two_taps };

// Vertical pass of one output row over `n` elements: each element is the sum of its `count` taps
// from input row `first` on, first to last (the first product stands for 0 + product, which is
// the same float). rows[i] holds input row i as floats.
template <LaneSums lane_sums>
[[gnu::always_inline]] inline void filter_lane(const float* const* rows, std::size_t n,
                                               const float* weights, std::uint32_t first,
                                               std::uint32_t count, float* __restrict sums) {
  std::size_t j = 0;  // elements done
  if constexpr (lane_sums == LaneSums::in_registers) {
    constexpr std::size_t VECTORS = 4;  // 32 elements summed in registers at once
    for (; j + VECTORS * 8 <= n; j += VECTORS * 8) {
      const float* source = rows[first] + j;
      Floats8 block[VECTORS];
      for (std::size_t v = 0; v < VECTORS; ++v)
        block[v] = load_vector<Floats8>(source + 8 * v) * weights[0];
      for (std::uint32_t k = 1; k < count; ++k) {
        const float* row = rows[first + k] + j;
        for (std::size_t v = 0; v < VECTORS; ++v)
          block[v] = block[v] + load_vector<Floats8>(row + 8 * v) * weights[k];
      }
      for (std::size_t v = 0; v < VECTORS; ++v) store_vector(sums + j + 8 * v, block[v]);
    }
    if (j == n) return;
  }
  const float* source = rows[first];
  for (std::size_t e = j; e < n; ++e) sums[e] = source[e] * weights[0];
  // Two taps per pass over the elements, each added on its own in tap order: the same sums, with
  // half the loads and stores of `sums`.
  std::uint32_t k = 1;
  for (; k + 1 < count; k += 2) {
    const float* a = rows[first + k];
    const float* b = rows[first + k + 1];
    const float wa = weights[k];
    const float wb = weights[k + 1];
    for (std::size_t e = j; e < n; ++e) sums[e] = (sums[e] + a[e] * wa) + b[e] * wb;
  }
  if (k < count) {
    const float* a = rows[first + k];
    const float wa = weights[k];
    for (std::size_t e = j; e < n; ++e) sums[e] += a[e] * wa;
  }
}

// Vertical pass of a band over the elements [begin, end) of the input rows, stored interleaved
// from `band` on (element begin + e of lane r at e × ROW_BAND + r). Lanes from `lanes` on, past
// the picture's last row, hold zeros. Each chunk of the input rows that the band reads is turned
// into floats once, in `scratch` (room for the band's rows × ELEMENT_CHUNK, row i − low at
// rows_as_floats[i − low]), instead of once per tap that reads it.
template <LaneSums lane_sums>
[[gnu::always_inline]] inline void filter_rows(const std::uint8_t* const* rows, std::size_t begin,
                                               std::size_t end, const FilterTaps& taps,
                                               std::uint32_t top, std::uint32_t lanes,
                                               float* scratch, const float* const* rows_as_floats,
                                               float* band) {
  alignas(64) float sums[ROW_BAND][ELEMENT_CHUNK];
  for (std::uint32_t r = lanes; r < ROW_BAND; ++r) std::fill_n(sums[r], ELEMENT_CHUNK, 0.0f);
  // Taps only move forwards, so the band reads the input rows from its first lane's first tap to
  // its last lane's end.
  const std::uint32_t low = taps.first[top];
  const std::uint32_t high = taps.end(top + lanes - 1);
  for (std::size_t start = begin; start < end; start += ELEMENT_CHUNK) {
    const std::size_t n = std::min(ELEMENT_CHUNK, end - start);
    for (std::uint32_t i = low; i < high; ++i) {
      const std::uint8_t* source = rows[i] + start;
      // The band reads some thirty rows a chunk at a time, more streams than the processor
      // follows on its own, and the decoder has just pushed them out of the nearest caches: ask
      // for each row's bytes a few chunks ahead (past a row's end this only touches memory that
      // is never read, and a prefetch never faults).
      const auto ahead = reinterpret_cast<std::uintptr_t>(source) + PREFETCH_AHEAD;
      __builtin_prefetch(reinterpret_cast<const void*>(ahead));
      __builtin_prefetch(reinterpret_cast<const void*>(ahead + CACHE_LINE));
      float* target = scratch + std::size_t(i - low) * ELEMENT_CHUNK;
      for (std::size_t j = 0; j < n; ++j) target[j] = static_cast<float>(source[j]);
    }
    for (std::uint32_t r = 0; r < lanes; ++r) {
      const std::uint32_t y = top + r;
      filter_lane<lane_sums>(rows_as_floats, n, taps.weights.data() + taps.offset[y],
                             taps.first[y] - low, taps.count[y], sums[r]);
    }
    float* out = band + (start - begin) * ROW_BAND;
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
      Floats8 block[8];
      for (int r = 0; r < 8; ++r) block[r] = load_vector<Floats8>(sums[r] + j);
      transpose8(block);
      for (int i = 0; i < 8; ++i) store_vector(out + (j + i) * ROW_BAND, block[i]);
    }
    for (; j < n; ++j) {
      for (std::uint32_t r = 0; r < ROW_BAND; ++r) out[j * ROW_BAND + r] = sums[r][j];
    }
  }
}

// How the horizontal pass sums the channels of a pixel. The channels share the pixel's taps, so
// with AVX2 and AVX-512 they are summed side by side in one pass over the taps: one weight per
// tap instead of one per tap and channel, and independent sums that hide the latency of each
// addition. The baseline's vectors of eight are pairs of registers, too few to hold a sum per
// channel, so it sums one channel at a time. Either way each channel takes its taps first to last.
enum class PixelSums { channel_by_channel, channels_together };

// Horizontal pass of the pixels [x_begin, x_end) of a band with CHANNELS channels, whose taps
// read the band's elements from `e_begin` on: element (x, c) of all lanes goes, interleaved, to
// out[((x − x_begin) × CHANNELS + c) × ROW_BAND].
template <std::uint32_t CHANNELS>
[[gnu::always_inline]] inline void filter_pixels(const float* band, std::size_t e_begin,
                                                 const FilterTaps& taps, std::uint32_t x_begin,
                                                 std::uint32_t x_end, float* out) {
  constexpr std::size_t STRIDE = std::size_t(CHANNELS) * ROW_BAND;  // from one tap to the next
  for (std::uint32_t x = x_begin; x < x_end; ++x) {
    const float* weights = taps.weights.data() + taps.offset[x];
    const std::uint32_t count = taps.count[x];
    const float* source = band + (std::size_t(taps.first[x]) * CHANNELS - e_begin) * ROW_BAND;
    Floats8 sums[CHANNELS];
    for (std::uint32_t c = 0; c < CHANNELS; ++c)
      sums[c] = load_vector<Floats8>(source + c * ROW_BAND) * weights[0];
    for (std::uint32_t k = 1; k < count; ++k)
      for (std::uint32_t c = 0; c < CHANNELS; ++c)
        sums[c] = sums[c] + load_vector<Floats8>(source + k * STRIDE + c * ROW_BAND) * weights[k];
    for (std::uint32_t c = 0; c < CHANNELS; ++c)
      store_vector(out + (std::size_t(x - x_begin) * CHANNELS + c) * ROW_BAND, sums[c]);
  }
}

// filter_pixels for any number of channels: side by side for the counts photos have (RGB and
// grey) when the build sums channels together, else channel by channel.
template <PixelSums pixel_sums>
[[gnu::always_inline]] inline void filter_columns(const float* band, std::size_t e_begin,
                                                  const FilterTaps& taps, std::uint32_t x_begin,
                                                  std::uint32_t x_end, std::uint32_t channels,
                                                  float* out) {
  if constexpr (pixel_sums == PixelSums::channels_together) {
    if (channels == 3) return filter_pixels<3>(band, e_begin, taps, x_begin, x_end, out);
    if (channels == 1) return filter_pixels<1>(band, e_begin, taps, x_begin, x_end, out);
  }
  const std::size_t stride = std::size_t(channels) * ROW_BAND;  // from one tap to the next
  for (std::uint32_t x = x_begin; x < x_end; ++x) {
    const float* weights = taps.weights.data() + taps.offset[x];
    const std::uint32_t count = taps.count[x];
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* source = band + (std::size_t(taps.first[x]) * channels + c - e_begin) * ROW_BAND;
      Floats8 sums = load_vector<Floats8>(source) * weights[0];
      for (std::uint32_t k = 1; k < count; ++k)
        sums = sums + load_vector<Floats8>(source + k * stride) * weights[k];
      store_vector(out + ((std::size_t(x - x_begin) * channels) + c) * ROW_BAND, sums);
    }
  }
}

// A final value: clamped to 0..255, then rounded to the nearest level, halves away from zero.
// For a clamped value v, v − trunc(v) is exact, so the comparison with 0.5 decides exactly like
// std::round; the vector form below makes the same decisions lane by lane.
inline std::uint8_t to_level(float value) {
  const float low = value > 0.0f ? value : 0.0f;
  const float clamped = low < 255.0f ? low : 255.0f;
  const int whole = static_cast<int>(clamped);
  return static_cast<std::uint8_t>(whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// How the levels of eight lanes become eight bytes. Both keep the low byte of each lane, which is
// the level itself (0..255); they differ only in the instructions the compiler finds: a
// conversion is one instruction with AVX-512 but eight single-byte moves with AVX2, where a byte
// shuffle takes three.
enum class Narrowing { convert, shuffle };

template <Narrowing narrowing>
[[gnu::always_inline]] inline Bytes8 to_bytes(Ints8 levels) {
  if constexpr (narrowing == Narrowing::convert) {
    return __builtin_convertvector(levels, Bytes8);
  } else {
    using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
    const Bytes32 LOW_BYTES = {0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28,
                               0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28};
    const Bytes32 picked = __builtin_shuffle(load_vector<Bytes32>(&levels), LOW_BYTES);
    return load_vector<Bytes8>(&picked);
  }
}

template <Narrowing narrowing>
[[gnu::always_inline]] inline Bytes8 to_levels(Floats8 value) {
  const Floats8 zero = {}, top = zero + 255.0f, half = zero + 0.5f;
  const Floats8 low = value > zero ? value : zero;
  const Floats8 clamped = low < top ? low : top;
  const Ints8 whole = __builtin_convertvector(clamped, Ints8);
  // A true comparison is −1 in every bit, so subtracting it adds one.
  const Ints8 rounded = whole - (clamped - __builtin_convertvector(whole, Floats8) >= half);
  return to_bytes<narrowing>(rounded);
}

// The final values of the lanes [0, lanes) of `n` interleaved elements, row r going to rows[r].
template <Narrowing narrowing>
[[gnu::always_inline]] inline void store_levels(const float* values, std::size_t n,
                                                std::uint32_t lanes, std::uint8_t* const* rows) {
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    Floats8 block[8];
    for (int i = 0; i < 8; ++i) block[i] = load_vector<Floats8>(values + (j + i) * ROW_BAND);
    transpose8(block);
    for (std::uint32_t r = 0; r < lanes; ++r)
      store_vector(rows[r] + j, to_levels<narrowing>(block[r]));
  }
  for (; j < n; ++j) {
    for (std::uint32_t r = 0; r < lanes; ++r) rows[r][j] = to_level(values[j * ROW_BAND + r]);
  }
}

// One build of the hot loops: the bodies above inlined into functions compiled for `TARGET`. They
// stay functions of their own, so a profile shows each.
#define QUENVO_LOOPS(NAME, TARGET, LANE_SUMS, PIXEL_SUMS, NARROWING)                   \
  struct NAME {                                                                        \
    TARGET static void rows(const auto&... a) { filter_rows<LANE_SUMS>(a...); }        \
    TARGET static void columns(const auto&... a) { filter_columns<PIXEL_SUMS>(a...); } \
    TARGET static void levels(const auto&... a) { store_levels<NARROWING>(a...); }     \
  };
QUENVO_LOOPS(BaselineLoops, , LaneSums::in_registers, PixelSums::channel_by_channel,
             Narrowing::convert)
#if QUENVO_VECTOR_BUILDS
QUENVO_LOOPS(Avx2Loops, [[gnu::target("avx2")]], LaneSums::in_registers,
             PixelSums::channels_together, Narrowing::shuffle)
QUENVO_LOOPS(Avx512Loops, [[gnu::target("arch=x86-64-v4")]], LaneSums::two_taps,
             PixelSums::channels_together, Narrowing::convert)
#endif
#undef QUENVO_LOOPS

// Whether resampling a w × h picture to width × height gives plain zeros: nothing to filter.
bool gives_zeros(std::uint32_t w, std::uint32_t h, std::uint8_t channels, std::uint32_t width,
                 std::uint32_t height) {
  return w == 0 || h == 0 || width == 0 || height == 0 || channels == 0;
}

// A strip of output columns and the input elements its taps read.
struct Strip {
  std::uint32_t x_begin, x_end;
  std::size_t e_begin, e_end;
};

// The strips of a row of `width` outputs from `in_length` input elements. A strip's element range
// is widened (within the row) to a whole number of vectors, which the vertical pass then fills
// without any one-by-one remainder; the extra elements are simply not read.
std::vector<Strip> column_strips(const FilterTaps& taps, std::uint32_t width,
                                 std::uint32_t channels, std::size_t in_length) {
  constexpr std::size_t VECTOR_ELEMENTS = 64;
  std::vector<Strip> strips;
  for (std::uint32_t x = 0; x < width; x += STRIP_COLUMNS) {
    const std::uint32_t x_end = std::min(width, x + STRIP_COLUMNS);
    std::uint32_t last = 0;
    for (std::uint32_t o = x; o < x_end; ++o) last = std::max(last, taps.end(o));
    const std::size_t e_begin = std::size_t(taps.first[x]) * channels;
    const std::size_t needed = std::size_t(last) * channels - e_begin;
    const std::size_t e_end = std::min(
        in_length, e_begin + (needed + VECTOR_ELEMENTS - 1) / VECTOR_ELEMENTS * VECTOR_ELEMENTS);
    strips.push_back({x, x_end, e_begin, e_end});
  }
  return strips;
}

// Both passes, band by band and strip by strip, from the input rows in `rows` (w × h, `channels`)
// into `result`. Before each band, `make_ready(end)` is called to make rows[0 .. end − 1] valid
// (only the rows from the band's first tap on are read); when it answers false, so does this.
template <class Loops, class MakeReady>
bool resample_bands(const std::uint8_t* const* rows, std::uint32_t w, std::uint8_t channels,
                    const FilterTaps& row_taps, platform::Picture& result, MakeReady&& make_ready) {
  const FilterTaps column_taps = tent_taps(w, result.width);
  const std::vector<Strip> strips =
      column_strips(column_taps, result.width, channels, std::size_t(w) * channels);
  std::size_t widest = 0;
  for (const Strip& strip : strips) widest = std::max(widest, strip.e_end - strip.e_begin);
  std::vector<float> band(widest * ROW_BAND);  // one strip of vertically filtered rows
  std::uint32_t window = 1;                    // the most input rows one band reads
  for (std::uint32_t top = 0; top < result.height; top += ROW_BAND) {
    const std::uint32_t last = std::min(top + ROW_BAND, result.height) - 1;
    window = std::max(window, row_taps.end(last) - row_taps.first[top]);
  }
  std::vector<float> scratch(std::size_t(window) * ELEMENT_CHUNK);  // those rows' chunk as floats
  std::vector<const float*> scratch_rows(window);
  for (std::uint32_t i = 0; i < window; ++i)
    scratch_rows[i] = scratch.data() + std::size_t(i) * ELEMENT_CHUNK;
  std::vector<float> finished(std::size_t(STRIP_COLUMNS) * channels *
                              ROW_BAND);  // after both passes
  std::uint8_t* out_rows[ROW_BAND];
  for (std::uint32_t top = 0; top < result.height; top += ROW_BAND) {
    const std::uint32_t lanes = std::min(ROW_BAND, result.height - top);
    if (!make_ready(row_taps.end(top + lanes - 1))) return false;
    for (const Strip& strip : strips) {
      Loops::rows(rows, strip.e_begin, strip.e_end, row_taps, top, lanes, scratch.data(),
                  scratch_rows.data(), band.data());
      Loops::columns(band.data(), strip.e_begin, column_taps, strip.x_begin, strip.x_end, channels,
                     finished.data());
      for (std::uint32_t r = 0; r < lanes; ++r) {
        out_rows[r] = result.row(top + r) + std::size_t(strip.x_begin) * channels;
      }
      Loops::levels(finished.data(), std::size_t(strip.x_end - strip.x_begin) * channels, lanes,
                    out_rows);
    }
  }
  return true;
}

// resample_bands with the loops of `build`.
template <class MakeReady>
bool resample_bands_with(VectorBuild build, const std::uint8_t* const* rows, std::uint32_t w,
                         std::uint8_t channels, const FilterTaps& row_taps,
                         platform::Picture& result, MakeReady&& make_ready) {
#if QUENVO_VECTOR_BUILDS
  switch (build) {
    case VectorBuild::avx512:
      return resample_bands<Avx512Loops>(rows, w, channels, row_taps, result, make_ready);
    case VectorBuild::avx2:
      return resample_bands<Avx2Loops>(rows, w, channels, row_taps, result, make_ready);
    case VectorBuild::baseline:
      break;
  }
#endif
  (void)build;
  return resample_bands<BaselineLoops>(rows, w, channels, row_taps, result, make_ready);
}

VectorBuild fastest_vector_build() {
  for (const VectorBuild build : {VectorBuild::avx512, VectorBuild::avx2})
    if (runs_here(build)) return build;
  return VectorBuild::baseline;
}

// The build that QUENVO_RESAMPLE_ISA names, when it names one this processor runs.
std::optional<VectorBuild> vector_build_from_environment() {
  const char* name = std::getenv(RESAMPLE_ISA_VARIABLE);
  if (name == nullptr) return std::nullopt;
  const std::optional<VectorBuild> build = vector_build_named(name);
  if (!build || !runs_here(*build)) return std::nullopt;
  return build;
}

}  // namespace

std::optional<VectorBuild> vector_build_named(std::string_view name) {
  if (name == "baseline") return VectorBuild::baseline;
  if (name == "avx2") return VectorBuild::avx2;
  if (name == "avx512") return VectorBuild::avx512;
  return std::nullopt;
}

bool runs_here(VectorBuild build) {
#if QUENVO_VECTOR_BUILDS
  switch (build) {
    case VectorBuild::avx512:
      return __builtin_cpu_supports("x86-64-v4");
    case VectorBuild::avx2:
      return __builtin_cpu_supports("avx2");
    case VectorBuild::baseline:
      return true;
  }
  return false;
#else
  // One build only, which every VectorBuild runs.
  (void)build;
  return true;
#endif
}

VectorBuild default_vector_build() {
  // Read once: the environment of a process does not change the path it has started on.
  static const VectorBuild chosen =
      vector_build_from_environment().value_or(fastest_vector_build());
  return chosen;
}

platform::Picture resample_to(const platform::Picture& picture, std::uint32_t width,
                              std::uint32_t height, VectorBuild build) {
  if (picture.width == width && picture.height == height) return picture;
  platform::Picture result = platform::blank_picture(width, height, picture.channels);
  if (gives_zeros(picture.width, picture.height, picture.channels, width, height) ||
      !picture.is_whole())
    return result;

  std::vector<const std::uint8_t*> rows(picture.height);
  for (std::uint32_t i = 0; i < picture.height; ++i) rows[i] = picture.row(i);
  resample_bands_with(build, rows.data(), picture.width, picture.channels,
                      tent_taps(picture.height, height), result,
                      [](std::uint32_t) { return true; });
  return result;
}

std::optional<platform::Picture> resample_rows_to(std::uint32_t w, std::uint32_t h,
                                                  std::uint8_t channels, const RowSource& next_rows,
                                                  std::uint32_t width, std::uint32_t height,
                                                  VectorBuild build) {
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
  if (!resample_bands_with(build, rows.data(), w, channels, row_taps, result, make_ready))
    return std::nullopt;
  return result;
}

FittedSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                       std::uint32_t box_height) {
  const double ratio =
      std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
  // An empty side stays empty before the minimum of 1 (0 × ratio would be NaN for an infinite
  // ratio); std::round rounds halves away from zero.
  const auto fitted = [ratio](std::uint32_t side) {
    const double scaled = side == 0 ? 0.0 : std::round(side * ratio);
    return static_cast<std::uint32_t>(std::max(1.0, scaled));
  };
  return {fitted(width), fitted(height)};
}

platform::Picture resize_to_fit(const platform::Picture& picture, std::uint32_t box_width,
                                std::uint32_t box_height) {
  if (picture.width == box_width && picture.height == box_height) return picture;
  const FittedSize size = fitted_size(picture.width, picture.height, box_width, box_height);
  return resample_to(picture, size.width, size.height);
}

}  // namespace quenvo::scan
