// move_photo and unique_stem: moving one photo (main file, RAW companion, XMP sidecars) into a
// filing subfolder under a name that takes nothing from what is there already.
//
// Name clashes. The photo's files all share one new stem. unique_stem takes the first of
// "stem", "stem_1", "stem_2", ... under which none of the names the photo may occupy exists in
// the subfolder: the main file's name, the sidecar name "stem.xmp", and the RAW companion's
// name. So a RAW or sidecar whose name is taken moves the whole photo to the next free suffix,
// and a rating sidecar is never mistaken for a stranger's. The renames and copies are exclusive
// as well, so a name taken in between leaves that file in place rather than replacing anything.
//
// The rating sidecar belongs at "new stem.xmp" in every case. (Deriving it from the path that
// stands for the photo would, for a photo whose main file is gone and whose stem holds a dot,
// such as IMG.v2, cut the stem and write IMG.xmp beside IMG.v2.CR3.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filing/file_transfer.hpp"
#include "filing/photo_files.hpp"

namespace quenvo {

struct MovedPhoto {
  // The main file's new path; when it did not move, the subfolder joined with the new stem.
  std::filesystem::path path;
  // Where the photo's sidecar belongs in the subfolder: the new stem with ".xmp".
  std::filesystem::path sidecar;
};

// The first stem of "stem", "stem_1", ... that is free in `dest` for every name in
// `source_names` (each filed under that stem with its own extension).
std::string unique_stem(const std::filesystem::path& dest, std::string_view stem,
                        const std::vector<std::string>& source_names);

// Moves one file, exclusively; the copy fallback deletes the source only after a complete copy.
// True when the file now lives at `to`.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to,
               const FileTransfer& transfer);

// Moves the photo's files into `dest`; nothing when no file moved.
std::optional<MovedPhoto> move_photo(const PhotoFiles& photo, const std::filesystem::path& dest,
                                     const FileTransfer& transfer = {});

}  // namespace quenvo
