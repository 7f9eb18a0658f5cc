// to_luma: the greyscale conversion shared by the thumbnails' measurements.
//
// The Rec. 709 weights 0.2126, 0.7152 and 0.0722 are applied as whole ten-thousandths in integer
// arithmetic, so the weighted sum is exact and "halves away from zero" is decided on the true
// value (a binary float of 0.2126 is not 0.2126, and would tip some exact halves the wrong way).
// The loop has no branch and runs over contiguous bytes, so the compiler vectorises it.
#include "scan/luma.hpp"

#include <cstddef>
#include <cstdint>

namespace quenvo::scan {

namespace {

constexpr std::uint32_t LUMA_RED = 2126;             // 0.2126 in ten-thousandths
constexpr std::uint32_t LUMA_GREEN = 7152;           // 0.7152 in ten-thousandths
constexpr std::uint32_t LUMA_BLUE = 722;             // 0.0722 in ten-thousandths
constexpr std::uint32_t LUMA_SCALE = 10000;          // the weights sum to this
constexpr std::uint32_t LUMA_HALF = LUMA_SCALE / 2;  // added before dividing: halves round up

template <std::size_t Channels>
void weigh_pixels(const std::uint8_t* source, std::uint8_t* grey, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* pixel = source + i * Channels;
    const std::uint32_t sum = LUMA_RED * pixel[0] + LUMA_GREEN * pixel[1] + LUMA_BLUE * pixel[2];
    grey[i] = static_cast<std::uint8_t>((sum + LUMA_HALF) / LUMA_SCALE);
  }
}

}  // namespace

platform::Picture to_luma(const platform::Picture& picture) {
  if (picture.channels == 1) return picture;

  const std::size_t count = std::size_t(picture.width) * picture.height;
  platform::Picture grey = platform::blank_picture(picture.width, picture.height, 1);
  if (!picture.is_whole()) return grey;  // truncated data: nothing trustworthy to read
  const std::uint8_t* source = picture.data.data();
  switch (picture.channels) {
    case 2:  // grey and alpha
      for (std::size_t i = 0; i < count; ++i) grey.data[i] = source[2 * i];
      break;
    case 3:
      weigh_pixels<3>(source, grey.data.data(), count);
      break;
    case 4:
      weigh_pixels<4>(source, grey.data.data(), count);
      break;
    default:  // no colour to read: stays black
      break;
  }
  return grey;
}

}  // namespace quenvo::scan
