// Where a photo's star rating was found, and the names of those places. Nothing here opens a
// photo, so a scan that reuses a stored record names its rating's source without the readers of
// EXIF and XMP (scan/metadata.hpp), and without loading their libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quenvo::scan {

// Where a photo's rating was found, in the order the places are read (main file first, then the
// RAW file; for each its EXIF Rating, its sidecar "<stem>.xmp", its sidecar "<name>.xmp" and its
// embedded XMP packet). The first place that gives the highest rating is the one named.
enum class RatingSource : std::uint8_t {
  none,
  main_exif,
  main_sidecar,
  main_named_sidecar,
  main_xmp,
  raw_exif,
  raw_sidecar,
  raw_named_sidecar,
  raw_xmp,
};
inline constexpr RatingSource LAST_RATING_SOURCE = RatingSource::raw_xmp;

// The sidecar named after the whole file name, "<name>.xmp" with "xmp" in any letter case (as
// darktable and digiKam write it: IMG_0042.CR3.xmp), when one exists; the lower-case spelling is
// looked for first, then the upper-case one, then the rest.
std::optional<std::filesystem::path> named_sidecar(const std::filesystem::path& file);

// The file name of the place, for the page to say where the stars came from: the sidecar's name
// for a sidecar, the photo file's name for EXIF and embedded XMP; empty for none.
std::string rating_source_name(RatingSource source, const std::filesystem::path& main,
                               const std::optional<std::filesystem::path>& raw);

}  // namespace quenvo::scan
