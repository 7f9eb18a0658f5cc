// to_luma: any picture to its grey picture (Rec. 709 weights).
#pragma once

#include "platform/picture.hpp"

namespace quenvo {

Picture to_luma(const Picture& picture);

}  // namespace quenvo
