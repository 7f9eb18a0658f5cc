// The preview cache: its folder and the byte budget that keeps it bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/result.hpp"

namespace quenvo::scan {

// The cache may hold at most this many bytes after a scan (a decimal ten gigabytes).
inline constexpr std::uint64_t CACHE_BUDGET_BYTES = 10'000'000'000;

// "<user cache>/<app id>/thumbs", or "<temp>/thumbs" when there is no user cache folder;
// created with its parents. Never fails: a folder that cannot be created is returned all the same.
std::filesystem::path cache_dir();

// The same folder, created, and checked by creating and removing a file in it; or, when it cannot
// be created or written, a text that names it and the system's reason.
core::Result<std::filesystem::path> writable_cache_dir();

// Deletes one file; true when it is gone because of this call.
using RemoveFile = std::function<bool(const std::filesystem::path&)>;

// Deletes the plain file (no symbolic link, no folder) at `path`.
bool remove_cache_file(const std::filesystem::path& path);

// Deletes the oldest regular files directly inside `dir` until it holds at most `budget` bytes.
// Subfolders and symbolic links are neither counted nor touched; a file that cannot be deleted
// is skipped. Never fails. `remove` exists so tests can refuse a deletion.
void prune_cache(const std::filesystem::path& dir, std::uint64_t budget = CACHE_BUDGET_BYTES,
                 const RemoveFile& remove = remove_cache_file);

}  // namespace quenvo::scan
