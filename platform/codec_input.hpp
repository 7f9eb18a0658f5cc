// What the decoders share: where their compressed bytes come from, the size limits they check,
// and the picture buffers they fill. Private to the image codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "core/text.hpp"
#include "platform/photo_file.hpp"
#include "platform/picture.hpp"

namespace quenvo::platform::codec {

// The compressed bytes of one decode: a span in memory (tests, cache files already read) or a
// stretch of an open file, read block by block.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes)
      : memory_(bytes), file_(-1, 0, 0), length_(bytes.size()) {}
  explicit Input(const FileRange& range) : file_(range), length_(range.length), in_file_(true) {}

  std::uint64_t length() const { return length_; }
  std::span<const std::uint8_t> memory() const { return memory_; }
  const FileRange& file() const { return file_; }

  // Copies up to out.size() bytes from position `at` into `out`: the number copied (fewer at the
  // end), or -1 with errno set when the file cannot be read.
  std::int64_t read(std::uint64_t at, std::span<std::uint8_t> out) const {
    if (in_file_) return read_range(file_, at, out);
    if (at >= length_) return 0;
    const std::size_t count = std::size_t(std::min<std::uint64_t>(out.size(), length_ - at));
    std::memcpy(out.data(), memory_.data() + at, count);
    return std::int64_t(count);
  }

 private:
  std::span<const std::uint8_t> memory_;
  FileRange file_;  // file input only
  std::uint64_t length_ = 0;
  bool in_file_ = false;
};

// The size limits every decoder checks before it allocates pixels.
bool size_allowed(std::uint64_t width, std::uint64_t height);

// A picture of the given size with its buffer allocated (huge pages asked for) but not cleared.
// Throws std::bad_alloc like any allocation.
Picture make_picture(std::uint32_t width, std::uint32_t height, std::uint8_t channels);

// Rounded scaling of a sample of 0..max to 8 bits: round(v × 255 / max).
inline std::uint8_t scale_to_8(std::uint32_t v, std::uint32_t max) {
  return std::uint8_t((std::uint64_t(v) * 255u + max / 2) / max);
}

// The texts of a failed decode (platform/reader_texts.hpp).
core::Text too_large_text();                     // "too large to read"
core::Text damaged_text(const char* format);     // "damaged {format} data"
core::Text truncated_text(const char* format);   // "truncated {format} data"
core::Text not_format_text(const char* format);  // "not {format} data"
core::Text variant_text(const char* format);     // "unsupported {format} variant"

}  // namespace quenvo::platform::codec
