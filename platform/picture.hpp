// Picture: a decoded image held in memory, 8 bits per channel, rows stored top to bottom with no
// padding. Decoders produce it; the resampling and measuring code consumes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenvo {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;        // 1 grey, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> data;   // width * height * channels bytes, row-major, interleaved

  std::size_t row_bytes() const { return std::size_t(width) * channels; }
  const std::uint8_t* row(std::uint32_t y) const { return data.data() + y * row_bytes(); }
  std::uint8_t* row(std::uint32_t y) { return data.data() + y * row_bytes(); }
};

}  // namespace quenvo
