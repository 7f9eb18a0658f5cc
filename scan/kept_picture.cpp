/*
 * Holds one decoded picture and lends it out only while both the path and the version from fstat
 * still match what was stored with it.
 */
#include "scan/kept_picture.hpp"

#include <sys/stat.h>

#include <utility>

namespace quenvo::scan {

std::optional<FileVersion> file_version(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  constexpr std::int64_t NANOS = 1'000'000'000;
  // Seconds are widened to 64 bits before multiplying: 5 s and 7 ns become 5'000'000'007.
  return FileVersion{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                     std::uint64_t(status.st_size),
                     std::int64_t(status.st_mtim.tv_sec) * NANOS + status.st_mtim.tv_nsec,
                     std::int64_t(status.st_ctim.tv_sec) * NANOS + status.st_ctim.tv_nsec};
}

const platform::Picture* kept_picture(const PictureKeep& keep, const std::filesystem::path& main,
                                      const FileVersion& version) {
  // The returned pointer aims into `keep`, so it is valid only until the next keep_picture on it.
  if (!keep.kept || keep.kept->main != main || !(keep.kept->version == version)) return nullptr;
  return &keep.kept->stored;
}

void keep_picture(PictureKeep& keep, const std::filesystem::path& main, const FileVersion& version,
                  platform::Picture stored) {
  // Emptied before the size check, so an oversized picture also evicts the previous one.
  keep.kept.reset();
  if (stored.data.size() > KEPT_PICTURE_BUDGET_BYTES) return;
  keep.kept = KeptPicture{main, version, std::move(stored)};
}

}  // namespace quenvo::scan
