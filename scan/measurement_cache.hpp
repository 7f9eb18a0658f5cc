// The measurement cache: what a photo's first scan measured, kept beside its two cache previews so
// that later scans of the unchanged photo give exactly the same record without decoding anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/records.hpp"
#include "scan/rating_source.hpp"

namespace quenvo::scan {

// One file the measurement was read from, as it stood: absent, or its size, modification time,
// inode and change time. The last two catch a file whose bytes were replaced while its size and
// modification time were kept (a copy tool, `touch -r`): writing or renaming sets the change time,
// and no program can set it back.
struct FileStamp {
  bool present = false;       // the file existed
  std::uint64_t size = 0;     // bytes, when present
  std::int64_t mtime_s = 0;   // modification time, whole seconds since 1970
  std::int64_t mtime_ns = 0;  // and the nanoseconds within that second
  std::uint64_t inode = 0;    // st_ino
  std::int64_t ctime_s = 0;   // change time (st_ctim), whole seconds since 1970
  std::int64_t ctime_ns = 0;  // and the nanoseconds within that second
  bool operator==(const FileStamp&) const = default;
};

// A file as it stands (following links): absent, or its stamp; nothing when it cannot be looked at
// for another reason than its absence.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Every file whose contents the record depends on: the main file (pixels, capture time, rating),
// the RAW companion (rating) and the XMP sidecars of both (rating), "<stem>.xmp" and
// "<name>.xmp" (scan/rating_source.hpp, named_sidecar).
struct PhotoSources {
  FileStamp main;
  FileStamp raw;
  FileStamp main_sidecar;
  FileStamp raw_sidecar;  // absent when there is no RAW companion or it shares the main's sidecar
  FileStamp main_named_sidecar;
  FileStamp raw_named_sidecar;  // absent when there is no RAW companion
  bool operator==(const PhotoSources&) const = default;
};

// The measured part of a record and the files it came from.
struct Measurement {
  PhotoSources sources;                             // the files as they stood before they were read
  std::int64_t taken_at = 0;                        // Photo::taken_at
  core::Quality quality;                            // Photo::quality
  std::uint8_t rating = 0;                          // Photo::rating
  RatingSource rating_source = RatingSource::none;  // gives Photo::rating_source
  std::uint8_t orientation = 1;                     // Photo::orientation
  std::uint64_t dhash = 0;                          // Photo::dhash
  std::optional<double> exposure_bias;              // Photo::exposure_bias
  core::ShotSettings shot;                          // Photo::shot
};

// The files of a photo as they stand now, or nothing when one of them cannot be looked at
// (anything but "does not exist"): then nothing may be reused.
std::optional<PhotoSources> photo_sources(const std::filesystem::path& main,
                                          const std::optional<std::filesystem::path>& raw);

// The measurement file's bytes, and back. Decoding refuses anything that is not exactly what
// encoding writes (wrong marker, wrong length, failed check sum, values out of range).
std::vector<std::uint8_t> encode_measurement(const Measurement& measurement);
std::optional<Measurement> decode_measurement(std::span<const std::uint8_t> bytes);

// The measurement stored for a photo, when it still holds: the file is whole, both previews exist,
// and the photo's files are as they were when it was measured. Nothing otherwise.
std::optional<Measurement> reusable_measurement(const std::filesystem::path& cache_dir,
                                                const std::filesystem::path& main,
                                                const std::optional<std::filesystem::path>& raw);

}  // namespace quenvo::scan
