// resample_to and resize_to_fit.
//
// The fast resampler is compared bit for bit with a slow, literal transcription of the filter
// written here: weights computed per output pixel, a full float copy between the passes, rows
// first, single precision, sums taken first tap to last, std::round at the end. Any change of
// precision, pass order, accumulation order, clamping or rounding in the fast code shows as a
// differing pixel in one of the sizes below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "scan/resample.hpp"

namespace quenvo::scan {
namespace {

#ifdef QUENVO_REQUIRED_CPU
// This copy of the test runs one build of the resampler's hot loops (tests/resample_builds.cmake);
// a processor without its instructions skips it.
class RequiredCpu : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!__builtin_cpu_supports(QUENVO_REQUIRED_CPU))
      GTEST_SKIP() << "no " << QUENVO_REQUIRED_CPU << " here";
  }
};
::testing::Environment* const REQUIRED_CPU = ::testing::AddGlobalTestEnvironment(new RequiredCpu);
#endif

struct ReferenceTaps {
  std::int64_t left = 0;
  std::vector<float> weights;
};

ReferenceTaps reference_taps(std::uint32_t in, std::uint32_t out, std::uint32_t o) {
  const float ratio = float(in) / float(out);
  const float s = ratio < 1.0f ? 1.0f : ratio;
  const float c = (float(o) + 0.5f) * ratio;
  std::int64_t left = std::int64_t(std::floor(c - s));
  left = std::min<std::int64_t>(std::max<std::int64_t>(left, 0), std::int64_t(in) - 1);
  std::int64_t right = std::int64_t(std::ceil(c + s));
  right = std::min<std::int64_t>(std::max<std::int64_t>(right, left + 1), in);
  ReferenceTaps taps{left, {}};
  float sum = 0.0f;
  for (std::int64_t i = left; i < right; ++i) {
    const float distance = (float(i) - (c - 0.5f)) / s;
    const float weight = std::fabs(distance) < 1.0f ? 1.0f - std::fabs(distance) : 0.0f;
    taps.weights.push_back(weight);
    sum += weight;
  }
  for (float& weight : taps.weights) weight = weight / sum;
  return taps;
}

platform::Picture reference_resample(const platform::Picture& picture, std::uint32_t W,
                                     std::uint32_t H) {
  const std::uint32_t w = picture.width, h = picture.height, ch = picture.channels;
  if (w == W && h == H) return picture;
  platform::Picture out{W, H, std::uint8_t(ch),
                        std::vector<std::uint8_t>(std::size_t(W) * H * ch, 0)};
  if (w == 0 || h == 0) return out;

  std::vector<float> middle(std::size_t(w) * H * ch);  // w × H
  for (std::uint32_t y = 0; y < H; ++y) {
    const ReferenceTaps taps = reference_taps(h, H, y);
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < ch; ++c) {
        float t = 0.0f;
        for (std::size_t k = 0; k < taps.weights.size(); ++k)
          t += float(picture.data[((taps.left + k) * w + x) * ch + c]) * taps.weights[k];
        middle[(std::size_t(y) * w + x) * ch + c] = t;
      }
  }
  for (std::uint32_t x = 0; x < W; ++x) {
    const ReferenceTaps taps = reference_taps(w, W, x);
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t c = 0; c < ch; ++c) {
        float t = 0.0f;
        for (std::size_t k = 0; k < taps.weights.size(); ++k)
          t += middle[(std::size_t(y) * w + taps.left + k) * ch + c] * taps.weights[k];
        out.data[(std::size_t(y) * W + x) * ch + c] =
            std::uint8_t(std::round(std::clamp(t, 0.0f, 255.0f)));
      }
  }
  return out;
}

// Random levels, or a smooth gradient with a little noise (values near .5 after filtering are
// common in both).
platform::Picture test_picture(std::uint32_t w, std::uint32_t h, std::uint8_t ch, unsigned seed,
                               bool smooth) {
  std::mt19937 random(seed);
  platform::Picture picture{w, h, ch, std::vector<std::uint8_t>(std::size_t(w) * h * ch)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < ch; ++c) {
        const unsigned noise = random() % 256;
        const unsigned level = smooth ? (x * 7 + y * 3 + c * 50 + noise % 5) % 256 : noise;
        picture.data[(std::size_t(y) * w + x) * ch + c] = std::uint8_t(level);
      }
  return picture;
}

struct SizeCase {
  std::uint32_t w, h;
  std::uint8_t channels;
  std::uint32_t W, H;
};

const SizeCase SIZE_CASES[] = {
    {640, 427, 1, 512, 512},  // thumbnail to analysis image: squeezed and stretched
    {427, 640, 1, 512, 512},  {512, 341, 1, 9, 8},                      // hash image
    {600, 400, 3, 204, 136},                                            // strong reduction
    {601, 397, 3, 203, 151},                                            // non-integer ratios
    {300, 200, 4, 97, 61},    {37, 23, 3, 101, 89},                     // enlargement
    {5, 3, 1, 640, 1},        {1, 1, 3, 7, 5},      {1, 50, 1, 1, 13},  // single column
    {50, 1, 3, 13, 1},                                                  // single row
    {64, 64, 3, 64, 17},                                                // only the rows change
    {64, 64, 1, 17, 64},                                                // only the columns change
    {200, 10, 1, 1, 1},       {31, 29, 2, 30, 28},                      // a ratio just above 1
    {29, 31, 5, 30, 32},       // just below 1, an unusual channel count
    {40, 300, 3, 17, 9},       // one band of eight rows and one row more
    {3, 300, 1, 2, 2},         // hundreds of taps per value
    {1003, 701, 3, 347, 233},  // long rows: every vector width with a remainder, several chunks
    {2049, 40, 3, 2048, 13},   // a width just above the preview's, reduced by less than one
};

// The builds of the hot loops that this processor runs (all three on a processor with AVX-512).
std::vector<VectorBuild> builds_here() {
  std::vector<VectorBuild> builds;
  for (const VectorBuild build : {VectorBuild::baseline, VectorBuild::avx2, VectorBuild::avx512})
    if (runs_here(build)) builds.push_back(build);
  return builds;
}

const char* build_name(VectorBuild build) {
  switch (build) {
    case VectorBuild::baseline:
      return "baseline";
    case VectorBuild::avx2:
      return "avx2";
    case VectorBuild::avx512:
      return "avx512";
  }
  return "?";
}

TEST(ResampleTo, MatchesTheFilterBitForBit) {
  for (const VectorBuild build : builds_here()) {
    unsigned seed = 1;
    for (const SizeCase& c : SIZE_CASES) {
      for (const bool smooth : {false, true}) {
        const platform::Picture picture = test_picture(c.w, c.h, c.channels, seed++, smooth);
        const platform::Picture fast = resample_to(picture, c.W, c.H, build);
        const platform::Picture slow = reference_resample(picture, c.W, c.H);
        ASSERT_EQ(fast.width, c.W);
        ASSERT_EQ(fast.height, c.H);
        ASSERT_EQ(fast.channels, c.channels);
        ASSERT_EQ(fast.data.size(), slow.data.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < slow.data.size(); ++i)
          differing += fast.data[i] != slow.data[i];
        EXPECT_EQ(differing, 0u) << build_name(build) << ": " << c.w << "x" << c.h << "x"
                                 << int(c.channels) << " -> " << c.W << "x" << c.H
                                 << (smooth ? " smooth" : " random");
      }
    }
  }
}

// The horizontal pass of the AVX2 and AVX-512 builds has its own loops for one and three channels
// and a general one for the rest: each channel count is held to the literal filter at generated
// sizes that are not multiples of the vector width, reduced by several factors and enlarged.
TEST(ResampleTo, EveryChannelCountMatchesTheFilterAtGeneratedSizes) {
  std::mt19937 random(77);
  const auto between = [&random](std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
  };
  const float FACTORS[] = {0.37f, 0.8f, 1.3f, 2.0f, 2.93f, 5.5f, 17.0f};  // below 1: enlarged
  unsigned seed = 900;
  for (const VectorBuild build : builds_here()) {
    for (const std::uint8_t channels : {1, 2, 3, 4}) {
      for (const float factor : FACTORS) {
        const std::uint32_t w = between(9, 260), h = between(9, 40);
        const auto scaled = [factor](std::uint32_t side) {
          return std::max<std::uint32_t>(1, std::uint32_t(float(side) / factor));
        };
        const std::uint32_t W = scaled(w), H = scaled(h);
        ++seed;
        const platform::Picture picture = test_picture(w, h, channels, seed, seed % 2 == 0);
        EXPECT_TRUE(resample_to(picture, W, H, build).data ==
                    reference_resample(picture, W, H).data)
            << build_name(build) << ": " << w << "x" << h << "x" << int(channels) << " -> " << W
            << "x" << H;
      }
    }
  }
}

// Every build of the hot loops gives the baseline's bits, in memory and streamed, on sizes too
// large for the literal filter to check: generated odd widths and heights from tiny to beyond a
// preview, with ratios from enlargement to a few thousandfold reduction.
TEST(ResampleTo, EveryBuildGivesTheBaselineBits) {
  std::mt19937 random(2024);
  const auto between = [&random](std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
  };
  std::vector<SizeCase> cases = {
      {6000, 9, 3, 2048, 3},  {6001, 7, 3, 2047, 7},
      {4001, 3, 1, 2, 1},                             // preview rows, huge ratio
      {7, 4001, 3, 1, 2},     {3, 2, 3, 2047, 1365},  // enlarged thousandfold
      {2047, 33, 4, 641, 17}, {129, 130, 3, 127, 131},
  };
  for (int i = 0; i < 24; ++i) {
    const std::uint32_t w = between(1, 700) | 1, h = between(1, 300) | 1;
    cases.push_back({w, h, std::uint8_t(between(1, 4)), between(1, 900), between(1, 200)});
  }
  unsigned seed = 500;
  for (const SizeCase& c : cases) {
    ++seed;
    const platform::Picture picture = test_picture(c.w, c.h, c.channels, seed, seed % 2 == 0);
    const platform::Picture baseline = resample_to(picture, c.W, c.H, VectorBuild::baseline);
    for (const VectorBuild build : builds_here()) {
      const std::string label = std::string(build_name(build)) + ": " + std::to_string(c.w) + "x" +
                                std::to_string(c.h) + "x" + std::to_string(c.channels) + " -> " +
                                std::to_string(c.W) + "x" + std::to_string(c.H);
      EXPECT_TRUE(resample_to(picture, c.W, c.H, build).data == baseline.data) << label;
      std::uint32_t next = 0;
      const auto feed = [&](std::span<std::uint8_t* const> rows) {
        for (std::uint8_t* row : rows) {
          const std::size_t bytes = std::size_t(c.w) * c.channels;
          std::copy_n(picture.data.data() + next++ * bytes, bytes, row);
        }
        return true;
      };
      const auto streamed = resample_rows_to(c.w, c.h, c.channels, feed, c.W, c.H, build);
      ASSERT_TRUE(streamed) << label;
      EXPECT_TRUE(streamed->data == baseline.data) << "streamed " << label;
    }
  }
}

TEST(VectorBuild, NamesAndTheProcessor) {
  EXPECT_EQ(vector_build_named("baseline"), VectorBuild::baseline);
  EXPECT_EQ(vector_build_named("avx2"), VectorBuild::avx2);
  EXPECT_EQ(vector_build_named("avx512"), VectorBuild::avx512);
  for (const char* unknown : {"", "AVX2", "sse2", "avx2 "})
    EXPECT_FALSE(vector_build_named(unknown)) << unknown;
  EXPECT_TRUE(runs_here(VectorBuild::baseline));
  EXPECT_TRUE(runs_here(default_vector_build()));
}

TEST(ResampleTo, WorkedValues) {
  // Two pixels to one: weights 0.75 each, normalised to 0.5: 126.5 rounds away from zero.
  EXPECT_EQ(resample_to(platform::Picture{2, 1, 1, {0, 253}}, 1, 1).data,
            std::vector<std::uint8_t>{127});
  EXPECT_EQ(resample_to(platform::Picture{1, 2, 1, {0, 253}}, 1, 1).data,
            std::vector<std::uint8_t>{127});
  // Four pixels to two, ratio and support 2. Output 0 has centre 1 and reads inputs 0..2 with
  // weights 0.75, 0.75, 0.25 (input −1 is clamped away): (70 × 0.75 + 140 × 0.25) / 1.75 = 50.
  // Output 1 has centre 3 and reads inputs 1..3 with weights 0.25, 0.75, 0.75:
  // (70 × 0.25 + 140 × 0.75 + 210 × 0.75) / 1.75 = 160.
  EXPECT_EQ(resample_to(platform::Picture{4, 1, 1, {0, 70, 140, 210}}, 2, 1).data,
            (std::vector<std::uint8_t>{50, 160}));
  // Enlarging two pixels to four: centres at 0.25, 0.75, 1.25, 1.75 of the input.
  EXPECT_EQ(resample_to(platform::Picture{2, 1, 1, {0, 200}}, 4, 1).data,
            (std::vector<std::uint8_t>{0, 50, 150, 200}));
}

TEST(ResampleTo, KeepsAUniformPictureUniformAtEverySize) {
  const platform::Picture uniform{60, 40, 3, std::vector<std::uint8_t>(60 * 40 * 3, 77)};
  for (const auto& [W, H] : {std::pair{1u, 1u}, {7u, 91u}, {640u, 427u}, {23u, 40u}}) {
    const platform::Picture result = resample_to(uniform, W, H);
    EXPECT_EQ(result.data, std::vector<std::uint8_t>(std::size_t(W) * H * 3, 77)) << W << "x" << H;
  }
  const platform::Picture white{100, 100, 1, std::vector<std::uint8_t>(100 * 100, 255)};
  EXPECT_EQ(resample_to(white, 33, 33).data, std::vector<std::uint8_t>(33 * 33, 255));
}

TEST(ResampleTo, EmptySameSizeAndTruncatedPictures) {
  const platform::Picture empty{0, 10, 3, {}};
  const platform::Picture zeros = resample_to(empty, 4, 2);
  EXPECT_EQ(zeros.width, 4u);
  EXPECT_EQ(zeros.height, 2u);
  EXPECT_EQ(zeros.channels, 3);
  EXPECT_EQ(zeros.data, std::vector<std::uint8_t>(24, 0));

  const platform::Picture picture = test_picture(13, 11, 4, 99, false);
  const platform::Picture copy = resample_to(picture, 13, 11);
  EXPECT_EQ(copy.width, 13u);
  EXPECT_EQ(copy.height, 11u);
  EXPECT_EQ(copy.data, picture.data);

  const platform::Picture truncated{100, 100, 1, std::vector<std::uint8_t>(50, 255)};
  EXPECT_EQ(resample_to(truncated, 10, 10).data, std::vector<std::uint8_t>(100, 0));
}

// A picture handed out row by row, as a decoder does: it checks that the rows are asked for in
// order and never twice, and remembers where it wrote them.
struct RowFeeder {
  const platform::Picture& picture;
  std::uint32_t next = 0;       // rows handed out so far
  std::uint32_t fail_at = ~0u;  // the source fails when asked for this row
  std::vector<const std::uint8_t*> targets;

  bool operator()(std::span<std::uint8_t* const> rows) {
    for (std::uint8_t* row : rows) {
      EXPECT_LT(next, picture.height) << "asked for a row past the end";
      if (next >= picture.height || next == fail_at) return false;
      std::copy_n(picture.row(next), picture.row_bytes(), row);
      targets.push_back(row);
      ++next;
    }
    return true;
  }
};

// The streamed form gives the in-memory form's pixels bit for bit, asks for every row (these
// sizes all read the last one) and none past it, and holds far fewer rows than the picture.
TEST(ResampleRowsTo, EqualsResampleToBitForBit) {
  const SizeCase cases[] = {
      {1500, 1000, 3, 512, 341},  // the preview's reduction at a quarter of the size
      {1000, 1500, 3, 341, 512}, {600, 401, 3, 204, 136},
      {333, 517, 1, 101, 97},                          // grey, odd ratios
      {300, 200, 4, 97, 61},     {64, 7, 3, 20, 3},    // fewer rows than one read
      {40, 300, 3, 17, 9},                             // one band of eight rows and one row more
      {3, 300, 1, 2, 2},                               // hundreds of taps per value
      {37, 23, 3, 101, 89},                            // enlargement
      {50, 1, 3, 13, 1},         {64, 64, 3, 64, 17},  // only the rows change
      {64, 64, 1, 17, 64},                             // only the columns change
      {120, 80, 3, 120, 80},                           // the same size: a copy
  };
  unsigned seed = 100;
  for (const SizeCase& s : cases) {
    ++seed;
    const platform::Picture picture = test_picture(s.w, s.h, s.channels, seed, seed % 2 == 0);
    RowFeeder feeder{picture, 0, ~0u, {}};
    const auto streamed = resample_rows_to(s.w, s.h, s.channels, std::ref(feeder), s.W, s.H);
    ASSERT_TRUE(streamed) << s.w << "x" << s.h;
    const platform::Picture whole = resample_to(picture, s.W, s.H);
    EXPECT_EQ(streamed->width, s.W);
    EXPECT_EQ(streamed->height, s.H);
    EXPECT_EQ(streamed->channels, s.channels);
    EXPECT_TRUE(streamed->data == whole.data) << s.w << "x" << s.h << " -> " << s.W << "x" << s.H;
    EXPECT_EQ(feeder.next, s.h) << s.w << "x" << s.h;
    if (s.h >= 1000) {
      std::sort(feeder.targets.begin(), feeder.targets.end());
      const auto distinct =
          std::unique(feeder.targets.begin(), feeder.targets.end()) - feeder.targets.begin();
      EXPECT_LT(distinct, 64) << "rows held at once, " << s.w << "x" << s.h;
    }
  }
}

TEST(ResampleRowsTo, AFailingSourceGivesNothing) {
  const platform::Picture picture = test_picture(300, 200, 3, 7, true);
  for (const std::uint32_t fail_at : {0u, 1u, 15u, 16u, 100u, 199u}) {
    RowFeeder feeder{picture, 0, fail_at, {}};
    EXPECT_FALSE(resample_rows_to(300, 200, 3, std::ref(feeder), 97, 61)) << fail_at;
    RowFeeder copying{picture, 0, fail_at, {}};
    EXPECT_FALSE(resample_rows_to(300, 200, 3, std::ref(copying), 300, 200)) << fail_at;
  }
}

struct FitCase {
  std::uint32_t w, h, box_w, box_h, W, H;
};

TEST(ResizeToFit, Sizes) {
  const FitCase cases[] = {
      {6000, 4000, 2048, 2048, 2048, 1365},
      {4000, 6000, 2048, 2048, 1365, 2048},
      {2048, 1365, 640, 640, 640, 427},  // 426.5625
      {10000, 10, 640, 640, 640, 1},     // 0.64 rounds to 1
      {10, 100000, 640, 640, 1, 640},    // 0.064 rounds to 0: at least 1
      {20, 5, 10, 10, 10, 3},            // exactly 2.5: away from zero
      {100, 50, 640, 640, 640, 320},     // smaller pictures are enlarged
      {1, 1, 640, 640, 640, 640},
      {640, 640, 640, 640, 640, 640},
      {2048, 2048, 640, 640, 640, 640},
      {500, 300, 640, 480, 640, 384},  // the width limits
      {500, 450, 640, 480, 533, 480},  // the height limits: 533.33
  };
  for (const FitCase& c : cases) {
    // Content is irrelevant for the size; a tiny picture keeps large cases cheap.
    const platform::Picture picture{c.w, c.h, 1,
                                    std::vector<std::uint8_t>(std::size_t(c.w) * c.h, 9)};
    const platform::Picture fitted = resize_to_fit(picture, c.box_w, c.box_h);
    EXPECT_EQ(fitted.width, c.W) << c.w << "x" << c.h << " in " << c.box_w << "x" << c.box_h;
    EXPECT_EQ(fitted.height, c.H) << c.w << "x" << c.h << " in " << c.box_w << "x" << c.box_h;
    EXPECT_EQ(fitted.data.size(), std::size_t(c.W) * c.H);
    EXPECT_EQ(fitted_size(c.w, c.h, c.box_w, c.box_h), (FittedSize{c.W, c.H}));
  }
}

TEST(ResizeToFit, ReturnsTheSamePixelsOrTheResampledOnes) {
  const platform::Picture picture = test_picture(300, 200, 3, 5, true);
  EXPECT_EQ(resize_to_fit(picture, 300, 200).data, picture.data);
  EXPECT_EQ(resize_to_fit(picture, 600, 600).data, reference_resample(picture, 600, 400).data);
  EXPECT_EQ(resize_to_fit(picture, 90, 90).data, reference_resample(picture, 90, 60).data);
}

}  // namespace
}  // namespace quenvo::scan
