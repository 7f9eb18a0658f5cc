// process_one: one photo from its files to its Photo record, writing its preview and thumbnail
// to the cache on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/records.hpp"
#include "core/result.hpp"
#include "platform/image_codecs.hpp"
#include "platform/picture.hpp"

namespace quenvo::scan {

inline constexpr std::uint32_t PREVIEW_MAX_EDGE = 2048;  // previews fit inside 2048 × 2048
inline constexpr std::uint32_t THUMB_EDGE = 640;         // thumbnails fit inside 640 × 640
inline constexpr int CACHE_JPEG_QUALITY = 75;            // quality of both cache files

// The photo's record read and measured from its own files, whatever the cache holds, or why
// there is none: a short plain text for the user ("damaged JPEG data", "unsupported colour space
// (CMYK)", "file too large", "too large to read", ...). Writes both previews and the measurement.
core::Result<core::Photo> read_photo(std::uint64_t id, const std::filesystem::path& main,
                                     const std::optional<std::filesystem::path>& raw,
                                     const std::filesystem::path& cache_dir);

// The photo's record, or nothing when it cannot be read, decoded or written: the stored record
// when cached_photo (scan/cached_photo.hpp) has one, else read_photo's.
std::optional<core::Photo> process_one(std::uint64_t id, const std::filesystem::path& main,
                                       const std::optional<std::filesystem::path>& raw,
                                       const std::filesystem::path& cache_dir);

// The orientation (EXIF 1..8) still to apply to the pixels that decoding `main` gives, given the
// EXIF orientation of its file: 1 for HEIF (turned while decoding), what libtiff leaves undone
// for a TIFF, the EXIF value for the others.
std::uint8_t picture_orientation(const std::filesystem::path& main, std::uint8_t exif_orientation);

// The preview picture (stored orientation) decoded from the photo's own files, never from the
// cache: the embedded JPEG of a RAW-only photo (or its sensor data at half size when that JPEG is
// missing, small or broken), else the main file, reduced to fit the preview box.
core::Result<platform::Picture> preview_from_files(const std::filesystem::path& main);

}  // namespace quenvo::scan
