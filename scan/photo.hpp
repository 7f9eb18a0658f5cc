// process_one: one photo from its files to its Photo record, writing its preview and thumbnail
// to the cache on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/records.hpp"
#include "core/result.hpp"

namespace quenvo {

inline constexpr std::uint32_t PREVIEW_MAX_EDGE = 2048;  // previews fit inside 2048 × 2048
inline constexpr std::uint32_t THUMB_EDGE = 640;         // thumbnails fit inside 640 × 640
inline constexpr std::size_t MIN_EMBEDDED_JPEG_BYTES = 50'000;  // smallest embedded JPEG used
inline constexpr int CACHE_JPEG_QUALITY = 75;            // quality of both cache files

// The photo's record, or why there is none: a short plain text for the user ("damaged or
// unsupported JPEG data", "file too large", ...).
Result<Photo> read_photo(std::uint64_t id, const std::filesystem::path& main,
                         const std::optional<std::filesystem::path>& raw,
                         const std::filesystem::path& cache_dir);

// The photo's record, or nothing when it cannot be read, decoded or written.
std::optional<Photo> process_one(std::uint64_t id, const std::filesystem::path& main,
                                 const std::optional<std::filesystem::path>& raw,
                                 const std::filesystem::path& cache_dir);

// The 64-digit cache key of a main file path: SHA-256 of its text form, lowercase hex.
std::string cache_key(const std::filesystem::path& main);

// The cache files of a main file path inside `cache_dir`: "<key>.jpg" and "<key>_p.jpg".
std::filesystem::path thumb_file(const std::filesystem::path& cache_dir, const std::filesystem::path& main);
std::filesystem::path preview_file(const std::filesystem::path& cache_dir, const std::filesystem::path& main);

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
std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file, std::size_t min_length);

}  // namespace quenvo
