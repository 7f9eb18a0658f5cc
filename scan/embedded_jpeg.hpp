// find_embedded_jpeg: the JPEG to decode inside a RAW file, found by its markers alone.
//
// The search is a pass over the bytes: a candidate starts at a start marker FF D8 FF with at
// least one byte after it, and ends just after the first end marker FF D9 at or after its third
// byte, or at the end of the data; candidates never overlap, the scan goes on after each one's
// end. The longest candidate wins (the earliest among equally long ones) if it holds at least
// the smallest length asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <span>

#include "core/result.hpp"
#include "platform/photo_file.hpp"

namespace quenvo::scan {

inline constexpr std::size_t MIN_EMBEDDED_JPEG_BYTES = 50'000;  // smallest embedded JPEG used

struct ByteRange {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

// The embedded JPEG of a RAW file's bytes to decode, or nothing: the longest run from a start
// marker (FF D8 FF) to the first end marker (FF D9) after it, or to the end of the data, of at
// least MIN_EMBEDDED_JPEG_BYTES; the earliest among equally long runs.
std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file);

// The same search with another smallest length (the fuzz target checks the choice on small data).
std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file,
                                            std::size_t min_length);

// Bytes of a RAW file read at a time by the search over a file.
inline constexpr std::size_t EMBEDDED_SEARCH_BLOCK = 1 << 20;

// The same search over a file, read `block` bytes at a time so that only one block is ever in
// memory; offsets are within the range. Fails only when the file cannot be read.
core::Result<std::optional<ByteRange>> find_embedded_jpeg(
    const platform::FileRange& raw_file, std::size_t min_length = MIN_EMBEDDED_JPEG_BYTES,
    std::size_t block = EMBEDDED_SEARCH_BLOCK);

}  // namespace quenvo::scan
