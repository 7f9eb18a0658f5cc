// PictureReader::Source: one decoder's rows behind PictureReader, and the openers of each
// format. Private to the image codecs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/codec_input.hpp"
#include "platform/image_codecs.hpp"

namespace quenvo::platform {

class PictureReader::Source {
 public:
  virtual ~Source() = default;

  // Fills the next rows.size() rows (width × channels bytes each), top to bottom; false, for
  // good, when they cannot be had, with `error` saying why.
  virtual bool read(std::span<std::uint8_t* const> rows) = 0;
  // Reads what is left and ends decoding: whether the whole picture was good.
  virtual bool finish() = 0;
  // The whole picture of a fresh source. The default reads it row by row; a source that holds
  // the picture already hands it over instead of copying it.
  virtual core::Result<Picture> take_picture();

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 0;    // 1 grey, 3 RGB
  core::Text error;             // why reading failed; empty while nothing has
  std::uint32_t rows_read = 0;  // rows handed over so far
};

using SourcePtr = std::unique_ptr<PictureReader::Source>;

// A picture decoded whole, handed over row by row or at once.
SourcePtr held_picture_source(Picture picture);

// The openers: the format's header (and, for the whole-picture formats, its pixels) read.
core::Result<SourcePtr> open_jpeg_source(const FileRange& range);
core::Result<SourcePtr> open_png_source(const codec::Input& input);
core::Result<SourcePtr> open_tiff_source(const codec::Input& input);
// A WebP too large to hold whole is decoded to fit reduce_to_edge² (0: refused instead).
core::Result<SourcePtr> open_webp_source(const codec::Input& input, std::uint32_t reduce_to_edge);
core::Result<SourcePtr> open_heif_source(const FileRange& range);

}  // namespace quenvo::platform
