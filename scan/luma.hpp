// to_luma: any picture to its grey picture (Rec. 709 weights).
#pragma once

#include "platform/picture.hpp"

namespace quenvo::scan {

// One channel of the same size: 0.2126 R + 0.7152 G + 0.0722 B of the stored values, rounded to
// the nearest level with halves away from zero. A grey picture is copied unchanged; an alpha
// channel is ignored (a grey-and-alpha picture keeps its grey channel).
platform::Picture to_luma(const platform::Picture& picture);

}  // namespace quenvo::scan
