// read_whole_file: a file's bytes in memory, for the few readers that need all of a small file at
// once (a sidecar, the state file, the filing journal); photos and cached previews are read a
// block at a time through PhotoFile instead.
//
// The file is opened as a photo file is (PhotoFile::open_regular: without blocking, a regular
// file only), so a FIFO, a device or a folder that carries a sidecar's name is refused at once
// instead of stalling or failing later; its failure texts are the photo file's. The buffer is
// sized from the file's size and is not zeroed first. A file that shrinks while it is read yields
// what is there; the read stops at the size it had when opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/photo_file.hpp"

namespace quenvo::platform {

struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;  // `size` bytes read from the file
  std::size_t size = 0;                  // bytes read
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data.get()), size}; }
};

// The whole file, or why not: it cannot be opened or read, is no regular file, or holds more than
// `max_bytes`.
core::Result<FileBytes> read_whole_file(
    const std::filesystem::path& path,
    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// The same as a string, or nothing, for small text files (the state file, the filing journal, a
// rating sidecar).
std::optional<std::string> read_whole_text(const std::filesystem::path& path);

}  // namespace quenvo::platform
