// resample_to and resize_to_fit: the one resampling filter shared by previews and measurements.
#pragma once

#include <cstdint>

#include "platform/picture.hpp"

namespace quenvo {

// A picture of exactly width × height (each at least 1) with the same channels: a separable
// triangle filter whose support widens with the reduction factor, computed in single precision,
// rows first, then columns; the final values clamped to 0..255 and rounded halves away from zero.
// A picture without pixels gives zeros; a picture already of that size gives a copy.
Picture resample_to(const Picture& picture, std::uint32_t width, std::uint32_t height);

// A picture that fits inside box_width × box_height with the aspect ratio kept: the picture
// itself when it is exactly the box, otherwise resample_to at max(1, round(side × ratio)) with
// ratio = min(box_width / width, box_height / height). Smaller pictures are enlarged.
Picture resize_to_fit(const Picture& picture, std::uint32_t box_width, std::uint32_t box_height);

}  // namespace quenvo
