// The faces of a photo kept in the preview cache as "<key>_f.bin", beside its previews and its
// measurement, so that a photo's faces are found once. A file of its own rather than more fields
// in the measurement: faces are found later than the scan measures, by other requests.
//
// It holds the main file's stamp as it stood before the faces were found, and counts only while
// the main file still has that stamp: a photo changed in any way (the measurement's rule) has its
// faces found again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "scan/faces.hpp"
#include "scan/measurement_cache.hpp"

namespace quenvo::scan {

// At most this many faces are kept for a photo (a crowd; far more than any group shot).
inline constexpr std::uint32_t MAX_FACES = 1000;

// "<key>_f.bin" of a main file's path in `cache_dir`.
std::filesystem::path faces_file(const std::filesystem::path& cache_dir,
                                 const std::filesystem::path& main);

// A photo's faces as bytes, and back; decoding refuses anything encoding does not write (a wrong
// length, a box outside 0..1, an unknown eyes value, a number that is not finite).
std::vector<std::uint8_t> encode_photo_faces(const PhotoFaces& faces);
std::optional<PhotoFaces> decode_photo_faces(std::span<const std::uint8_t> bytes);

// The main file's stamp now; nothing when it cannot be looked at.
std::optional<FileStamp> main_stamp(const std::filesystem::path& main);

// The faces kept for `main`, when its file is unchanged since they were found.
std::optional<PhotoFaces> stored_faces(const std::filesystem::path& cache_dir,
                                       const std::filesystem::path& main);

// Keeps `faces`, found from `main` as it stood at `stamp`.
core::Status store_faces(const std::filesystem::path& cache_dir, const std::filesystem::path& main,
                         const FileStamp& stamp, const PhotoFaces& faces);

}  // namespace quenvo::scan
