// read_capture_time and read_rating: what a photo's EXIF data and XMP sidecars say about it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.hpp"
#include "scan/rating_source.hpp"

namespace quenvo::scan {

// Capture time in seconds; the file's modification time when EXIF has none; 0 when nothing can be
// read.
std::int64_t read_capture_time(const std::filesystem::path& main);

// Star rating 0..5 from the EXIF data, the XMP sidecars and the embedded XMP of the main file and
// its RAW companion; 0 when none.
std::uint8_t read_rating(const std::filesystem::path& main,
                         const std::optional<std::filesystem::path>& raw);

struct RatingFound {
  std::uint8_t rating = 0;  // 0..5
  RatingSource source = RatingSource::none;
};
RatingFound find_rating(const std::filesystem::path& main,
                        const std::optional<std::filesystem::path>& raw);

// The EXIF Orientation (1..8) of `file`'s primary image; 1 when it is absent, unreadable, not a
// SHORT or out of range.
std::uint8_t read_orientation(const std::filesystem::path& file);

// What one photo's metadata says, with the main file's EXIF block read once.
struct PhotoMetadata {
  std::int64_t taken_at = 0;                        // read_capture_time of main
  std::uint8_t rating = 0;                          // read_rating of main and raw
  RatingSource rating_source = RatingSource::none;  // where that rating was found
  std::uint8_t orientation = 1;                     // read_orientation of main
  std::optional<double> exposure_bias;              // ExposureBiasValue of main, in EV
  core::ShotSettings shot;  // how main was shot, for finding exposure brackets
};
PhotoMetadata read_photo_metadata(const std::filesystem::path& main,
                                  const std::optional<std::filesystem::path>& raw);

// The pieces below are the readers' rules on their own, so each can be checked directly.

// Seconds of an EXIF date "YYYY:MM:DD hh:mm:ss" (the first 19 characters of `text`), the
// wall-clock reading taken as UTC; nothing when `text` does not start with that form.
std::optional<std::int64_t> exif_date_seconds(std::string_view text);

// Milliseconds of an EXIF SubSecTime text ("3" is 300 ms, "045" is 45 ms, digits past the third
// dropped); nothing when it does not start with a digit.
std::optional<std::uint16_t> subsec_milliseconds(std::string_view text);

// The rating a sidecar's text states, unclamped; nothing when it states none that counts.
std::optional<std::uint32_t> sidecar_rating(std::string_view text);

// The modification time of `file` (following symbolic links) in whole seconds since 1970;
// 0 when it cannot be read or lies before 1970.
std::int64_t modification_seconds(const std::filesystem::path& file);

}  // namespace quenvo::scan
