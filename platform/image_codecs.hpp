// Image decoders (JPEG, PNG, WebP, TIFF, HEIF) and the baseline JPEG encoder of the preview cache.
//
// Decoders give pictures of 8-bit channels with the pixel rows as stored: grey pictures stay one
// channel, colour pictures become RGB, an alpha channel is dropped (never blended), 16-bit and
// 10-bit samples are scaled to 8 bits with rounding. No EXIF orientation is applied; HEIF alone
// applies its own rotation and mirroring, and TIFFs that need libtiff's RGBA conversion come
// out partly turned (tiff_picture_orientation says how). Every failure gives a short plain text
// for the user ("damaged JPEG data", "too large to read", ..., in every language, from
// platform/reader_texts.hpp); no decoder prints a message or ends the process.
//
// Memory: a photo is read from its file a block at a time, never whole. JPEG, non-interlaced PNG
// and strip TIFF hand over their rows as they decode them, so a caller that reduces a large
// picture never holds it whole. WebP, interlaced PNG, the TIFF RGBA conversion and HEIF decode
// the whole picture first; that picture may take at most MAX_HELD_PICTURE_BYTES (beyond it WebP
// is decoded at reduced size, the others are refused as "too large to read"), and the decoders'
// own working memory is kept within MAX_DECODE_BYTES.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/photo_extensions.hpp"
#include "core/result.hpp"
#include "platform/photo_file.hpp"
#include "platform/picture.hpp"

namespace quenvo::platform {

// Largest picture a decoder produces, so a forged header cannot make it allocate gigabytes
// (the largest camera sensors in common use have about 100 million pixels).
inline constexpr std::uint64_t MAX_DECODED_PIXELS = 120'000'000;
// Largest side a decoder accepts; real photos stay far below it.
inline constexpr std::uint32_t MAX_DECODED_EDGE = 60'000;
// Most memory the decoding of one photo may take, decoded pixels and library working memory
// together; several photos are decoded at once, so this keeps a scan within ordinary RAM.
inline constexpr std::uint64_t MAX_DECODE_BYTES = std::uint64_t(400) << 20;
// Largest decoded picture held whole at full size (formats that cannot hand over rows as they
// go); leaves room within MAX_DECODE_BYTES for the decoder's own buffers.
inline constexpr std::uint64_t MAX_HELD_PICTURE_BYTES = std::uint64_t(256) << 20;

// The decoder an ordinary image needs, as the photo-extension list names it.
using core::ImageFormat;

// ---- Whole pictures from bytes in memory ---------------------------------------------------

core::Result<Picture> decode_jpeg(std::span<const std::uint8_t> bytes);
core::Result<Picture> decode_png(std::span<const std::uint8_t> bytes);
core::Result<Picture> decode_webp(std::span<const std::uint8_t> bytes);
core::Result<Picture> decode_tiff(std::span<const std::uint8_t> bytes);
// The decoder that `format` names; the bytes are not sniffed. HEIF is read from files only.
core::Result<Picture> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format);

// ---- Pictures read from files, a batch of rows at a time -----------------------------------

// A JPEG decoded a batch of rows at a time, for callers that never hold the whole picture (the
// preview of a large photo is resampled straight from the decoder's rows). Same pixels, checks
// and limits as decode_jpeg, which is built on it. The bytes (or the file) must outlive it.
class JpegRowReader {
 public:
  // Reads the header and starts decoding; ok() is false for data decode_jpeg refuses up front.
  explicit JpegRowReader(std::span<const std::uint8_t> bytes);
  explicit JpegRowReader(const FileRange& range);
  ~JpegRowReader();
  JpegRowReader(const JpegRowReader&) = delete;
  JpegRowReader& operator=(const JpegRowReader&) = delete;

  // False once anything failed; width, height and channels (1 grey, 3 RGB) are then 0.
  bool ok() const;
  // Why the reader failed; empty while it is ok.
  const core::Text& error() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint8_t channels() const;
  // Whether the file holds several scans (a progressive JPEG): then every byte of it was read
  // before the first row, and a region costs as much as the whole picture.
  bool progressive() const;

  // Decodes the next rows.size() rows, top to bottom, into the given rows of width × channels
  // bytes. False, for good, on damaged data or when fewer rows remain.
  bool read(std::span<std::uint8_t* const> rows);
  // Decodes the rows not read yet (damage there counts too) and ends decoding: whether the whole
  // picture was good. A reader is finished at most once.
  bool finish();
  // A fresh reader's whole picture, decoded and finished, or why it failed.
  core::Result<Picture> read_picture();
  // Before any row is read: decodes from now on only the columns of the whole blocks around
  // [first, first + count) and skips the next `skip_rows` rows without converting them. Answers
  // the stored column at which the rows handed over now start (width() is their new width), or
  // nothing when the reader failed.
  std::optional<std::uint32_t> narrow(std::uint32_t first, std::uint32_t count,
                                      std::uint32_t skip_rows);

  struct State;  // libjpeg's decoder, its source and its error handling

 private:
  void begin(const std::uint8_t* data, std::size_t size, const FileRange& range);
  std::unique_ptr<State> state_;
  core::Text error_;
};

// Any photo file decoded a batch of rows at a time: the same interface as JpegRowReader for
// every format. Formats that cannot stream decode the whole picture when opened and hand over
// copies of its rows; a WebP too large to hold is decoded at reduced size, so width and height
// are those of the picture handed over.
class PictureReader {
 public:
  // Reads the header (for the whole-picture formats, the picture) or says why it cannot. A
  // picture too large to hold whole is decoded to fit reduce_to_edge × reduce_to_edge where the
  // format allows (WebP); 0 refuses it instead.
  static core::Result<PictureReader> open(const FileRange& range, ImageFormat format,
                                          std::uint32_t reduce_to_edge = 0);

  PictureReader(PictureReader&&) noexcept;
  PictureReader& operator=(PictureReader&&) noexcept;
  ~PictureReader();

  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint8_t channels() const;
  // As JpegRowReader: read rows top to bottom, finish once, or take the whole picture.
  bool read(std::span<std::uint8_t* const> rows);
  bool finish();
  core::Result<Picture> read_picture();
  // Why reading failed; empty while nothing has.
  const core::Text& error() const;

  class Source;  // one decoder's rows

 private:
  explicit PictureReader(std::unique_ptr<Source> source);
  std::unique_ptr<Source> source_;
};

// A rectangle of a picture's pixels: its top-left corner and its size.
struct PixelRect {
  std::uint32_t x = 0;       // first column
  std::uint32_t y = 0;       // first row
  std::uint32_t width = 0;   // columns, at least 1
  std::uint32_t height = 0;  // rows, at least 1
};

// The rectangle `rect` of a JPEG's stored pixels (no orientation applied), decoding only what it
// needs: the rows above it are skipped and only the columns of the blocks around it are
// converted; nothing below it is read. The pixels are exactly those of the same rectangle of
// decode_jpeg. Fails like decode_jpeg, and when the rectangle does not lie inside the picture.
core::Result<Picture> decode_jpeg_region(const FileRange& range, PixelRect rect);

// The stored size of a JPEG, read from its header alone (width, height).
core::Result<PixelRect> jpeg_size(const FileRange& range);

// The orientation (EXIF values 1..8) of the picture that decoding this TIFF gives, relative to
// the upright scene: the file's Orientation tag where rows come out as stored, the part that
// libtiff leaves undone where its RGBA conversion turns them. 1 when the file holds no tag or
// cannot be read. Cheap: reads the header only, so a later scan that decodes only the cached
// preview gets the same answer as the first.
int tiff_picture_orientation(const FileRange& range);

// ---- Encoding ------------------------------------------------------------------------------

// A baseline JFIF JPEG of three 8-bit channels and no EXIF block, with the standard example
// tables scaled for `quality` (1..100). A grey picture is written as RGB, an alpha channel is
// dropped. Nothing for an empty picture or when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_jpeg(const Picture& picture, int quality);

}  // namespace quenvo::platform
