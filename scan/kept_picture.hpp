// KeptPicture: the decoded picture of the photo under the loupe, which a loupe worker keeps
// between requests so that panning over a progressive JPEG needs no new decode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/picture.hpp"

namespace quenvo::scan {

// The largest picture a worker keeps: a 40-megapixel RGB picture, well inside the worker's
// address-space budget next to the decode of the next photo. Larger pictures are not kept.
inline constexpr std::uint64_t KEPT_PICTURE_BUDGET_BYTES = std::uint64_t(128) << 20;

// An open file as it stands: a file rewritten, replaced or touched since has another version.
struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // modification time, nanoseconds since 1970
  std::int64_t ctime_ns = 0;  // change time: renaming or rewriting sets it, nothing sets it back
  bool operator==(const FileVersion&) const = default;
};

// The version of the file open as `fd`; nothing when it cannot be read.
std::optional<FileVersion> file_version(int fd);

// One photo's whole stored picture (before turning upright), as decoded.
struct KeptPicture {
  std::filesystem::path main;  // the photo's main file, as the loupe names it
  FileVersion version;         // of that file when it was decoded
  platform::Picture stored;
};

// What a worker keeps: at most one picture, the last one it decoded for the loupe.
struct PictureKeep {
  std::optional<KeptPicture> kept;
};

// The kept picture of `main` at `version`, if that is what `keep` holds.
const platform::Picture* kept_picture(const PictureKeep& keep, const std::filesystem::path& main,
                                      const FileVersion& version);

// Keeps `stored` as the picture of `main` at `version` when it fits the budget (and otherwise
// keeps nothing), replacing what was kept before.
void keep_picture(PictureKeep& keep, const std::filesystem::path& main, const FileVersion& version,
                  platform::Picture stored);

}  // namespace quenvo::scan
