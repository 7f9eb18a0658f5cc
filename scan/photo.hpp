// process_one: one photo from its files to its Photo record, writing its preview and thumbnail
// to the cache on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/records.hpp"

namespace quenvo {

// The photo's record, or nothing when it cannot be read, decoded or written.
std::optional<Photo> process_one(std::uint64_t id, const std::filesystem::path& main,
                                 const std::optional<std::filesystem::path>& raw,
                                 const std::filesystem::path& cache_dir);

// The 64-digit cache key of a main file path.
std::string cache_key(const std::filesystem::path& main);

struct ByteRange {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The embedded JPEG of a RAW file's bytes to decode, or nothing.
std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file);

}  // namespace quenvo
