// resample_to and resize_to_fit: the one resampling filter shared by previews and measurements.
#pragma once

#include <cstdint>

#include "platform/picture.hpp"

namespace quenvo {

// A picture of exactly width × height (each at least 1) with the same channels.
Picture resample_to(const Picture& picture, std::uint32_t width, std::uint32_t height);

// A picture that fits inside box_width × box_height with the aspect ratio kept.
Picture resize_to_fit(const Picture& picture, std::uint32_t box_width, std::uint32_t box_height);

}  // namespace quenvo
