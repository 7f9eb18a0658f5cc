// The names of a photo's files in the preview cache.
//
// A photo's cache files are named after its main file's path, so a later scan of the same file
// finds them again: the key is the SHA-256 of the path's text form (core::path_text) in lower-case
// hex, the thumbnail is "<key>.jpg", the preview "<key>_p.jpg" and the measurement that goes with
// them "<key>_m.bin". Moving or renaming a photo gives it new cache files; pruning removes the old
// ones in time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quenvo::scan {

// The 64-digit cache key of a main file path.
std::string cache_key(const std::filesystem::path& main);

struct CacheFiles {
  std::filesystem::path thumb;        // "<key>.jpg": the 640-pixel thumbnail
  std::filesystem::path preview;      // "<key>_p.jpg": the preview of at most 2048 pixels
  std::filesystem::path measurement;  // "<key>_m.bin": the record's measured values
};

// The cache files of the key `key` inside `cache_dir`.
CacheFiles cache_files(const std::filesystem::path& cache_dir, std::string_view key);

// The same for a main file path.
std::filesystem::path thumb_file(const std::filesystem::path& cache_dir,
                                 const std::filesystem::path& main);
std::filesystem::path preview_file(const std::filesystem::path& cache_dir,
                                   const std::filesystem::path& main);
std::filesystem::path measurement_file(const std::filesystem::path& cache_dir,
                                       const std::filesystem::path& main);

// The name of the measurement file that belongs with a thumbnail's or preview's file name; empty
// for any other name.
std::string measurement_name_for(std::string_view cache_file_name);

// The cache file of a full-resolution crop of the upright photo of key `key`: the region of
// `width` × `height` pixels at column `x`, row `y`, as "<key>_d<x>_<y>_<width>x<height>.jpg".
// It lives beside the previews, so pruning removes it with them.
std::filesystem::path detail_crop_file(const std::filesystem::path& cache_dir, std::string_view key,
                                       std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                       std::uint32_t height);

// Writes `bytes` as the cache file `path` through a temporary file in the same folder and a
// rename, so a crash or a full disk never leaves a truncated file under the final name. The file
// keeps mode 0600: a cache picture is as private as the photo it shows.
core::Status write_cache_file(const std::filesystem::path& path,
                              std::span<const std::uint8_t> bytes);

}  // namespace quenvo::scan
