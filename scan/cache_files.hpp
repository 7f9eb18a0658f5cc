// The names of a photo's files in the preview cache.
//
// A photo's cache files are named after its main file's path, so a later scan of the same file
// finds them again: the key is the SHA-256 of the path's text form (core::path_text) in lower-case
// hex, the thumbnail is "<key>.jpg" and the preview "<key>_p.jpg". Moving or renaming a photo
// gives it new cache files; pruning removes the old ones in time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenvo::scan {

// The 64-digit cache key of a main file path.
std::string cache_key(const std::filesystem::path& main);

struct CacheFiles {
  std::filesystem::path thumb;    // "<key>.jpg": the 640-pixel thumbnail
  std::filesystem::path preview;  // "<key>_p.jpg": the preview of at most 2048 pixels
};

// The cache files of the key `key` inside `cache_dir`.
CacheFiles cache_files(const std::filesystem::path& cache_dir, std::string_view key);

// The same for a main file path.
std::filesystem::path thumb_file(const std::filesystem::path& cache_dir, const std::filesystem::path& main);
std::filesystem::path preview_file(const std::filesystem::path& cache_dir, const std::filesystem::path& main);

}  // namespace quenvo::scan
