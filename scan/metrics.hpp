// measure_quality and difference_hash: the automatic judgement of one grey thumbnail.
#pragma once

#include <cstdint>

#include "host/records.hpp"
#include "platform/picture.hpp"

namespace quenvo {

Quality measure_quality(const Picture& grey_thumbnail);

std::uint64_t difference_hash(const Picture& grey_thumbnail);

}  // namespace quenvo
