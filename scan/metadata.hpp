// read_capture_time and read_rating: what a photo's EXIF data and XMP sidecars say about it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quenvo {

// Capture time in seconds; the file's modification time when EXIF has none; 0 when nothing can be read.
std::int64_t read_capture_time(const std::filesystem::path& main);

// Star rating 0..5 from EXIF and XMP sidecars of the main file and its RAW companion; 0 when none.
std::uint8_t read_rating(const std::filesystem::path& main,
                         const std::optional<std::filesystem::path>& raw);

}  // namespace quenvo
