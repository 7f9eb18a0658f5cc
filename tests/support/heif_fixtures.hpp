// HEIF files for the tests, encoded here with libheif and x265: from an 8-bit RGB picture (with
// an orientation that libheif stores as rotation and mirror boxes, and optional EXIF data), or
// from 10-bit grey samples coded losslessly, so the decoder's values can be checked exactly.
#pragma once

#include <libheif/heif.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/picture.hpp"

#if defined(__SANITIZE_ADDRESS__)
// x265 keeps a few buffers of its own for the life of the process once it has encoded; they are
// the encoder's, not a leak of the code under test. (Each test program includes this header once.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}
#endif

namespace quenvo::testing {

namespace heif_detail {

inline void check(heif_error error) {
  if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
}

inline heif_error append(heif_context*, const void* data, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Encodes `image` alone into a HEIF file.
inline std::string encode(heif_image* image, int orientation, bool lossless, int quality,
                          const std::string& exif, const heif_color_profile_nclx* nclx) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
  if (lossless) {
    check(heif_encoder_set_lossless(encoder, 1));
  } else {
    check(heif_encoder_set_lossy_quality(encoder, quality));
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = heif_orientation(orientation);
  options->output_nclx_profile = const_cast<heif_color_profile_nclx*>(nclx);
  heif_image_handle* handle = nullptr;
  check(heif_context_encode_image(context, image, encoder, options, &handle));
  if (!exif.empty())
    check(heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size())));
  heif_writer writer{1, append};
  std::string out;
  check(heif_context_write(context, &writer, &out));
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
}

}  // namespace heif_detail

// An 8-bit RGB picture as a lossy HEIF; `orientation` (EXIF values 1..8) is stored as the file's
// own transformation, so a reader that applies it sees the picture turned by that orientation.
// `exif` (a TIFF structure, optionally behind "Exif\0\0") is attached as the image's EXIF item.
inline std::string heif_file(const platform::Picture& rgb, int orientation = 1,
                             const std::string& exif = {}, int quality = 90) {
  heif_image* image = nullptr;
  heif_detail::check(heif_image_create(int(rgb.width), int(rgb.height), heif_colorspace_RGB,
                                       heif_chroma_interleaved_RGB, &image));
  heif_detail::check(
      heif_image_add_plane(image, heif_channel_interleaved, int(rgb.width), int(rgb.height), 8));
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (std::uint32_t y = 0; y < rgb.height; ++y)
    std::memcpy(plane + std::size_t(y) * stride, rgb.row(y), rgb.row_bytes());
  const std::string file = heif_detail::encode(image, orientation, false, quality, exif, nullptr);
  heif_image_release(image);
  return file;
}

// A 10-bit grey HEIF of the given samples (row-major, width × height), coded losslessly: libheif
// then codes it as RGB with the identity matrix, so a decoder must give exactly these values in
// all three channels. (Colour input does not come back exactly through libheif's conversions.)
inline std::string heif_10bit_grey_file(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint16_t>& values) {
  heif_image* image = nullptr;
  heif_detail::check(heif_image_create(int(width), int(height), heif_colorspace_monochrome,
                                       heif_chroma_monochrome, &image));
  heif_detail::check(heif_image_add_plane(image, heif_channel_Y, int(width), int(height), 10));
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_Y, &stride);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(plane + std::size_t(y) * stride, values.data() + std::size_t(y) * width, width * 2);
  }
  const std::string file = heif_detail::encode(image, 1, true, 100, {}, nullptr);
  heif_image_release(image);
  return file;
}

}  // namespace quenvo::testing
