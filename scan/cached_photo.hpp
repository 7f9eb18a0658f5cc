// cached_photo: the record of a photo measured before, from the measurement cache, without
// decoding anything. The scan asks it in its own process before it hands a photo to a worker, so
// this file and what it includes use none of the decoders: a program that only reuses stored
// records (a scan of an unchanged folder) then never loads their libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/records.hpp"
#include "scan/cache_files.hpp"

namespace quenvo::scan {

// The record stored for a photo whose files are unchanged since it was measured and whose
// previews are both in the cache; nothing otherwise.
std::optional<core::Photo> cached_photo(std::uint64_t id, const std::filesystem::path& main,
                                        const std::optional<std::filesystem::path>& raw,
                                        const std::filesystem::path& cache_dir);

// The parts of a record that do not depend on what was measured.
core::Photo photo_frame(std::uint64_t id, const std::filesystem::path& main,
                        const std::optional<std::filesystem::path>& raw, const CacheFiles& files);

// A last path component that names a file (not empty, ".", or "..").
bool names_a_file(const std::filesystem::path& name);

}  // namespace quenvo::scan
