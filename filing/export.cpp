// Export copies with the same exclusive copy as the cross-volume move; the sources are only
// read. A name taken between the check and the copy makes the exclusive copy fail with EEXIST,
// and the photo simply tries the next counter.
#include "filing/export.hpp"

#include <cerrno>
#include <filesystem>

#include "core/file_names.hpp"
#include "core/os_error.hpp"
#include "filing/companions.hpp"
#include "filing/filed_names.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

// A file's name in `dest` with the counter after its stem part: IMG.JPG, IMG_1.JPG, and
// IMG.CR2.xmp, IMG_1.CR2.xmp; bytes kept as they are.
std::string numbered_name(const filing::PhotoFile& file, std::uint64_t counter) {
  return filing::with_suffix(file.stem, counter) + file.tail;
}

// The first counter from `from` on under which every file's numbered name is free in `dest`.
std::uint64_t free_counter(const fs::path& dest, const std::vector<filing::PhotoFile>& files,
                           std::uint64_t from) {
  for (std::uint64_t counter = from;; ++counter) {
    bool free = true;
    for (const auto& file : files) {
      if (platform::entry_exists(dest / numbered_name(file, counter))) {
        free = false;
        break;
      }
    }
    if (free) return counter;
  }
}

}  // namespace

core::Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>& photos,
                                           const std::string& dest, const FileTransfer& transfer,
                                           const ExportProgress& progress) {
  const fs::path folder(dest);
  if (const auto error = platform::make_directories(folder))
    return core::Failure{core::os_error_text(error)};
  platform::remove_stale_temporaries(folder);

  filing::CompanionFinder finder(photos, /*claim=*/false);
  std::uint64_t copied = 0;
  std::uint64_t done = 0;
  for (const PhotoFiles& photo : photos) {
    auto files = finder.files_of(photo);
    const bool main_there = !files.empty() && files.front().role == filing::FileRole::main;
    if (!main_there && core::file_name_of(photo.path)) {
      // Missing, or a folder: the copy below fails with the system's own text.
      files.insert(files.begin(), filing::whole_file(photo.path, filing::FileRole::main));
    }
    std::uint64_t counter = free_counter(folder, files, 0);
    for (const auto& file : files) {
      if (file.role != filing::FileRole::main) continue;
      for (;;) {
        const auto error = transfer.copy(file.path, folder / numbered_name(file, counter));
        if (!error) break;
        if (error.value() != EEXIST) return core::Failure{core::os_error_text(error)};
        counter = free_counter(folder, files, counter + 1);  // taken meanwhile: next free one
      }
      ++copied;
    }
    // RAW and companion failures are silent; the main file decides the answer.
    for (const auto& file : files) {
      if (file.role != filing::FileRole::main)
        transfer.copy(file.path, folder / numbered_name(file, counter));
    }
    if (progress) progress(++done, photos.size());
  }
  return copied;
}

}  // namespace quenvo::filing
