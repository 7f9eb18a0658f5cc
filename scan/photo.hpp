// process_one: one photo from its files to its Photo record, writing its preview and thumbnail
// to the cache on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/records.hpp"
#include "core/result.hpp"

namespace quenvo::scan {

inline constexpr std::uint32_t PREVIEW_MAX_EDGE = 2048;  // previews fit inside 2048 × 2048
inline constexpr std::uint32_t THUMB_EDGE = 640;         // thumbnails fit inside 640 × 640
inline constexpr int CACHE_JPEG_QUALITY = 75;            // quality of both cache files

// The photo's record, or why there is none: a short plain text for the user ("damaged JPEG
// data", "unsupported colour space (CMYK)", "file too large", "too large to read", ...).
core::Result<core::Photo> read_photo(std::uint64_t id, const std::filesystem::path& main,
                         const std::optional<std::filesystem::path>& raw,
                         const std::filesystem::path& cache_dir);

// The photo's record, or nothing when it cannot be read, decoded or written.
std::optional<core::Photo> process_one(std::uint64_t id, const std::filesystem::path& main,
                                 const std::optional<std::filesystem::path>& raw,
                                 const std::filesystem::path& cache_dir);

}  // namespace quenvo::scan
