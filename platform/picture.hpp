// Picture: a decoded image held in memory, 8 bits per channel, rows stored top to bottom with no
// padding. Decoders produce it; the resampling and measuring code consumes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenvo::platform {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;       // 1 grey, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> data;  // width * height * channels bytes, row-major, interleaved

  std::size_t row_bytes() const { return std::size_t(width) * channels; }
  std::size_t byte_count() const { return row_bytes() * height; }
  // The data holds every row; code reading pixels checks this instead of trusting the sizes.
  bool is_whole() const { return data.size() >= byte_count(); }
  const std::uint8_t* row(std::uint32_t y) const { return data.data() + y * row_bytes(); }
  std::uint8_t* row(std::uint32_t y) { return data.data() + y * row_bytes(); }
};

// A width × height picture of zeros (black, or transparent black) with the given channels.
inline Picture blank_picture(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  Picture picture{width, height, channels, {}};
  picture.data.assign(picture.byte_count(), 0);
  return picture;
}

}  // namespace quenvo::platform
