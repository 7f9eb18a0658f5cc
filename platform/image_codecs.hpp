// Image decoders (JPEG, PNG, WebP, TIFF) and the baseline JPEG encoder of the preview cache.
//
// Decoders take the file's bytes and give a Picture of 8-bit channels with the pixel rows as
// stored: grey pictures stay one channel, colour pictures become RGB, an alpha channel is dropped
// (never blended), 16-bit samples are scaled to 8 bits. No orientation tag is applied. Every
// failure — damaged, truncated or mislabelled data, an unsupported variant, a picture above the
// size limits below — gives nothing; no decoder prints a message or ends the process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/picture.hpp"

namespace quenvo::platform {

// Largest picture a decoder produces, so a forged header cannot make it allocate gigabytes
// (the largest camera sensors in common use have about 100 million pixels).
inline constexpr std::uint64_t MAX_DECODED_PIXELS = 120'000'000;
// Largest side a decoder accepts; real photos stay far below it.
inline constexpr std::uint32_t MAX_DECODED_EDGE = 60'000;

enum class ImageFormat { jpeg, png, webp, tiff };

std::optional<Picture> decode_jpeg(std::span<const std::uint8_t> bytes);

// A JPEG decoded a batch of rows at a time, for callers that never hold the whole picture (the
// preview of a large photo is resampled straight from the decoder's rows). Same pixels, checks
// and limits as decode_jpeg, which is built on it. The bytes must outlive the reader.
class JpegRowReader {
 public:
  // Reads the header and starts decoding; ok() is false for data decode_jpeg refuses up front.
  explicit JpegRowReader(std::span<const std::uint8_t> bytes);
  ~JpegRowReader();
  JpegRowReader(const JpegRowReader&) = delete;
  JpegRowReader& operator=(const JpegRowReader&) = delete;

  // False once anything failed; width, height and channels (1 grey, 3 RGB) are then 0.
  bool ok() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint8_t channels() const;

  // Decodes the next rows.size() rows, top to bottom, into the given rows of width × channels
  // bytes. False, for good, on damaged data or when fewer rows remain.
  bool read(std::span<std::uint8_t* const> rows);
  // Decodes the rows not read yet (damage there counts too) and ends decoding: whether the whole
  // picture was good. A reader is finished at most once.
  bool finish();
  // A fresh reader's whole picture, decoded and finished; nothing when anything fails.
  std::optional<Picture> read_picture();

  struct State;  // libjpeg's decoder and its error handling

 private:
  std::unique_ptr<State> state_;
};
std::optional<Picture> decode_png(std::span<const std::uint8_t> bytes);
std::optional<Picture> decode_webp(std::span<const std::uint8_t> bytes);
std::optional<Picture> decode_tiff(std::span<const std::uint8_t> bytes);

// The decoder that `format` names; the bytes are not sniffed.
std::optional<Picture> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format);

// A baseline JFIF JPEG of three 8-bit channels and no EXIF block, with the standard example
// tables scaled for `quality` (1..100). A grey picture is written as RGB, an alpha channel is
// dropped. Nothing for an empty picture or when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_jpeg(const Picture& picture, int quality);

}  // namespace quenvo::platform
