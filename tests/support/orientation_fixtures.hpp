// Pictures as a camera stores them for an EXIF orientation, and JPEGs that carry the tag.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_codecs.hpp"
#include "platform/picture.hpp"
#include "tests/support/image_fixtures.hpp"

namespace quenvo::testing {

// Where a stored pixel (x, y) of a w × h picture appears when shown with EXIF orientation o.
inline std::array<std::uint32_t, 2> shown_at(int o, std::uint32_t x, std::uint32_t y,
                                             std::uint32_t w, std::uint32_t h) {
  switch (o) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    case 8:
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

inline bool swaps_sides(int o) {
  return o >= 5;
}

// The stored picture shown with orientation o.
inline platform::Picture shown(const platform::Picture& stored, int o) {
  const bool swap = swaps_sides(o);
  platform::Picture out{swap ? stored.height : stored.width, swap ? stored.width : stored.height,
                        stored.channels, std::vector<std::uint8_t>(stored.data.size())};
  for (std::uint32_t y = 0; y < stored.height; ++y) {
    for (std::uint32_t x = 0; x < stored.width; ++x) {
      const auto [sx, sy] = shown_at(o, x, y, stored.width, stored.height);
      std::copy_n(stored.row(y) + x * stored.channels, stored.channels,
                  out.row(sy) + sx * stored.channels);
    }
  }
  return out;
}

// The picture a camera stores for the upright scene and orientation o.
inline platform::Picture stored_for(const platform::Picture& upright, int o) {
  const bool swap = swaps_sides(o);
  platform::Picture stored{swap ? upright.height : upright.width,
                           swap ? upright.width : upright.height, upright.channels,
                           std::vector<std::uint8_t>(upright.data.size())};
  for (std::uint32_t y = 0; y < stored.height; ++y) {
    for (std::uint32_t x = 0; x < stored.width; ++x) {
      const auto [sx, sy] = shown_at(o, x, y, stored.width, stored.height);
      std::copy_n(upright.row(sy) + sx * upright.channels, upright.channels,
                  stored.row(y) + x * upright.channels);
    }
  }
  return stored;
}

// A little-endian TIFF structure whose IFD0 holds only the Orientation tag (SHORT), or nothing.
inline std::string orientation_tiff(int orientation) {
  std::string out("II*\0\x08\0\0\0", 8);
  if (orientation < 0) return out + std::string("\0\0\0\0\0\0", 6);
  const auto le16 = [&](int v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
  le16(1);
  le16(0x0112), le16(3), le16(1), le16(0), le16(orientation), le16(0);
  return out + std::string(4, '\0');
}

// The picture as a JPEG carrying the orientation tag in an EXIF block (none when negative).
inline std::string jpeg_with_orientation(const platform::Picture& picture, int orientation) {
  const std::string jpeg = as_string(platform::encode_jpeg(picture, 90).value());
  if (orientation < 0) return jpeg;
  const std::string payload = std::string("Exif\0\0", 6) + orientation_tiff(orientation);
  std::string segment = "\xFF\xE1";
  segment += char((payload.size() + 2) >> 8), segment += char((payload.size() + 2) & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

}  // namespace quenvo::testing
