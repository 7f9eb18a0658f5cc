// The sensor data of a camera RAW file decoded by LibRaw, for RAW files whose embedded preview is
// missing, too small or broken.
//
// Half size: each 2 × 2 cell of the colour filter array becomes one pixel, so there is no
// demosaicing and the picture is a quarter of the sensor's pixels (3000 × 2000 for 24 megapixels,
// more than the preview box needs). The camera's white balance, LibRaw's default colour (sRGB,
// its gamma curve and automatic brightness), 8 bits per channel. The rows come out as the sensor
// stored them; the turn LibRaw reads from the file is answered as an EXIF orientation instead of
// being applied, as for every other photo.
//
// Memory: the file is read through the photo's own FileRange, a block at a time. LibRaw holds
// the raw samples (2 bytes a sensor pixel) and the half-size picture (8 bytes a pixel) at once;
// sensors whose raw samples would pass MAX_RAW_SAMPLE_BYTES are refused as too large, which keeps
// the whole decode inside MAX_DECODE_BYTES.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "platform/image_codecs.hpp"
#include "platform/photo_file.hpp"
#include "platform/picture.hpp"

namespace quenvo::platform {

// Raw samples LibRaw may hold: with the half-size picture beside them (as large again) and the
// 8-bit copy, about 2.4 times this, inside MAX_DECODE_BYTES (80 megapixels of 16-bit samples).
inline constexpr std::uint64_t MAX_RAW_SAMPLE_BYTES = MAX_DECODE_BYTES * 2 / 5;

struct RawPicture {
  Picture picture;               // RGB, rows as stored
  std::uint8_t orientation = 1;  // EXIF 1..8: what turns the picture upright
};

// The RAW file's sensor data at half size, or why not: a format LibRaw does not support
// (ReaderText::raw_unsupported, with the camera it found), truncated or damaged RAW data, "too
// large to read", or a read error.
core::Result<RawPicture> decode_raw_half_size(const FileRange& range);

// True when decode_raw_half_size failed because LibRaw does not know the format at all.
bool is_unsupported_raw(const core::Text& reason);

}  // namespace quenvo::platform
