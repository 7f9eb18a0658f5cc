// to_luma: Rec. 709 weights on the stored values, halves away from zero, alpha ignored.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scan/luma.hpp"

namespace quenvo::scan {
namespace {

struct LumaCase {
  std::uint8_t r, g, b;
  std::uint8_t grey;
};

// Weighted sums worked out by hand: 0.2126 R + 0.7152 G + 0.0722 B.
const LumaCase LUMA_CASES[] = {
    {0, 0, 0, 0},     {255, 255, 255, 255}, {255, 0, 0, 54},  // 54.213
    {0, 255, 0, 182},                                         // 182.376
    {0, 0, 255, 18},                                          // 18.411
    {3, 0, 0, 1},                                             // 0.6378 rounds up
    {2, 0, 0, 0},                                             // 0.4252 rounds down
    {0, 14, 76, 16},   // exactly 15.5: away from zero (a double sum gives 15.4999...)
    {0, 68, 12, 50},   // exactly 49.5
    {10, 20, 30, 19},  // 18.6
};

TEST(ToLuma, WeighsRgbAndRgbaPixelsAndRoundsHalvesAwayFromZero) {
  // One pixel per case in a single row, so a wrong stride or offset shows as a wrong neighbour.
  const std::uint32_t count = std::uint32_t(std::size(LUMA_CASES));
  platform::Picture rgb{count, 1, 3, {}};
  platform::Picture rgba{count, 1, 4, {}};
  for (const LumaCase& c : LUMA_CASES) {
    rgb.data.insert(rgb.data.end(), {c.r, c.g, c.b});
    rgba.data.insert(rgba.data.end(), {c.r, c.g, c.b, std::uint8_t(rgba.data.size() * 37)});
  }
  for (const platform::Picture& picture : {rgb, rgba}) {
    const platform::Picture grey = to_luma(picture);
    ASSERT_EQ(grey.width, count);
    ASSERT_EQ(grey.height, 1u);
    ASSERT_EQ(grey.channels, 1);
    ASSERT_EQ(grey.data.size(), count);
    for (std::uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(grey.data[i], LUMA_CASES[i].grey)
          << int(picture.channels) << " channels, case " << i << " (" << int(LUMA_CASES[i].r) << ","
          << int(LUMA_CASES[i].g) << "," << int(LUMA_CASES[i].b) << ")";
  }
}

TEST(ToLuma, KeepsSizeAndRowOrderOfAColourPicture) {
  // 2 × 3: pure red, green and blue rows, each with a black pixel on the right.
  const platform::Picture rgb{
      2, 3, 3, {255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};
  const platform::Picture grey = to_luma(rgb);
  EXPECT_EQ(grey.width, 2u);
  EXPECT_EQ(grey.height, 3u);
  EXPECT_EQ(grey.data, (std::vector<std::uint8_t>{54, 0, 182, 0, 18, 0}));
}

TEST(ToLuma, CopiesGreyAndKeepsTheGreyOfGreyWithAlpha) {
  const platform::Picture grey{3, 1, 1, {7, 128, 255}};
  const platform::Picture copy = to_luma(grey);
  EXPECT_EQ(copy.width, 3u);
  EXPECT_EQ(copy.channels, 1);
  EXPECT_EQ(copy.data, grey.data);

  const platform::Picture grey_alpha{3, 1, 2, {7, 0, 128, 255, 255, 9}};
  const platform::Picture from_alpha = to_luma(grey_alpha);
  EXPECT_EQ(from_alpha.channels, 1);
  EXPECT_EQ(from_alpha.data, grey.data);
}

TEST(ToLuma, ReadsNothingPastTruncatedData) {
  const platform::Picture truncated{4, 4, 3, std::vector<std::uint8_t>(10, 200)};
  const platform::Picture grey = to_luma(truncated);
  EXPECT_EQ(grey.width, 4u);
  EXPECT_EQ(grey.height, 4u);
  EXPECT_EQ(grey.data, std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace quenvo::scan
