// Export copies with the same exclusive copies as the cross-volume move, made durable in batches
// (platform/copy_batch.hpp); the sources are only read. A name taken between the check and the
// copy, or before the copy takes it, fails with EEXIST, and the photo simply tries the next
// counter.
#include "filing/export.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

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

// The names in `dest` that copies waiting in the batch will take.
using Reserved = std::set<fs::path>;

// The first counter from `from` on under which every file's numbered name is free in `dest`.
std::uint64_t free_counter(const fs::path& dest, const std::vector<filing::PhotoFile>& files,
                           std::uint64_t from, const Reserved& reserved) {
  for (std::uint64_t counter = from;; ++counter) {
    bool free = true;
    for (const auto& file : files) {
      const fs::path name = dest / numbered_name(file, counter);
      if (reserved.contains(name) || platform::entry_exists(name)) {
        free = false;
        break;
      }
    }
    if (free) return counter;
  }
}

// A photo whose copies wait in the batch.
struct Waiting {
  std::vector<filing::PhotoFile> files;
  std::vector<std::optional<std::size_t>> copies;  // per file, its copy in the batch
  std::uint64_t counter;                           // the suffix all its files take
  bool main = false;                               // its main file is among the copies
};

// Copies photos to `dest` in batches: a photo's files are staged, and when the batch is full
// (or the list done, or a main file fails) it is made durable and every photo's files take
// their names, the main file first, in list order.
class Exporter {
 public:
  Exporter(const fs::path& dest, const FileTransfer& transfer, const ExportProgress& progress,
           std::uint64_t total)
      : dest_(dest), batch_(transfer.batch()), progress_(progress), total_(total) {}

  // Stages a photo's files; the error of a main file that cannot be copied.
  std::optional<std::string> add(std::vector<filing::PhotoFile> files) {
    Waiting photo{std::move(files), {}, 0, false};
    photo.counter = free_counter(dest_, photo.files, 0, reserved_);
    photo.copies.resize(photo.files.size());
    for (std::size_t i = 0; i < photo.files.size(); ++i) {
      const filing::PhotoFile& file = photo.files[i];
      if (file.role != filing::FileRole::main) continue;
      for (;;) {
        std::size_t copy = 0;
        const auto error =
            batch_.stage(file.path, dest_ / numbered_name(file, photo.counter), copy);
        if (!error) {
          photo.copies[i] = copy;
          photo.main = true;
          break;
        }
        if (error.value() != EEXIST) return core::os_error_text(error);
        // Taken meanwhile: the next free one.
        photo.counter = free_counter(dest_, photo.files, photo.counter + 1, reserved_);
      }
    }
    // RAW and companion failures are silent; the main file decides the answer.
    for (std::size_t i = 0; i < photo.files.size(); ++i) {
      const filing::PhotoFile& file = photo.files[i];
      std::size_t copy = 0;
      if (file.role != filing::FileRole::main &&
          !batch_.stage(file.path, dest_ / numbered_name(file, photo.counter), copy)) {
        photo.copies[i] = copy;
      }
    }
    for (const auto& file : photo.files)
      reserved_.insert(dest_ / numbered_name(file, photo.counter));
    waiting_.push_back(std::move(photo));
    return batch_.full() ? settle() : std::nullopt;
  }

  // Settles what waits; the error of a main file whose copy failed (the photos after it in the
  // batch are not copied).
  std::optional<std::string> settle() {
    batch_.make_durable();
    std::optional<std::string> failed;
    std::vector<bool> counted;
    for (Waiting& photo : waiting_) {
      if (failed) break;  // the photos after a failed main file are not copied
      failed = place(photo);
      counted.push_back(!failed && photo.main);
    }
    batch_.sync_folders();
    for (const bool main : counted) {
      if (main) ++copied_;
      if (progress_) progress_(++done_, total_);
    }
    batch_.clear();
    waiting_.clear();
    reserved_.clear();
    return failed;
  }

  std::uint64_t copied() const { return copied_; }

 private:
  // Gives a waiting photo's copies their names, the main file first; a name taken meanwhile
  // moves the photo to the next free counter.
  std::optional<std::string> place(Waiting& photo) {
    for (std::size_t i = 0; i < photo.files.size(); ++i) {
      const filing::PhotoFile& file = photo.files[i];
      if (file.role != filing::FileRole::main || !photo.copies[i]) continue;
      for (;;) {
        const auto error =
            batch_.place_as(*photo.copies[i], dest_ / numbered_name(file, photo.counter));
        if (!error) break;
        if (error.value() != EEXIST) return core::os_error_text(error);
        photo.counter = free_counter(dest_, photo.files, photo.counter + 1, {});
      }
    }
    for (std::size_t i = 0; i < photo.files.size(); ++i) {
      const filing::PhotoFile& file = photo.files[i];
      if (file.role != filing::FileRole::main && photo.copies[i])
        batch_.place_as(*photo.copies[i], dest_ / numbered_name(file, photo.counter));
    }
    return std::nullopt;
  }

  fs::path dest_;
  platform::CopyBatch batch_;
  const ExportProgress& progress_;
  std::uint64_t total_;
  std::vector<Waiting> waiting_;
  Reserved reserved_;
  std::uint64_t copied_ = 0;
  std::uint64_t done_ = 0;
};

}  // namespace

core::Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>& photos,
                                           const std::string& dest, const FileTransfer& transfer,
                                           const ExportProgress& progress) {
  const fs::path folder(dest);
  if (const auto error = platform::make_directories(folder))
    return core::Failure{core::os_error_text(error)};
  platform::remove_stale_temporaries(folder);

  filing::CompanionFinder finder(photos, /*claim=*/false);
  Exporter exporter(folder, transfer, progress, photos.size());
  for (const PhotoFiles& photo : photos) {
    auto files = finder.files_of(photo);
    const bool main_there = !files.empty() && files.front().role == filing::FileRole::main;
    if (!main_there && core::file_name_of(photo.path)) {
      // Missing, or a folder: the copy fails with the system's own text.
      files.insert(files.begin(), filing::whole_file(photo.path, filing::FileRole::main));
    }
    if (auto failed = exporter.add(std::move(files))) {
      // The photos before it are copied all the same.
      if (auto earlier = exporter.settle()) return core::Failure{std::move(*earlier)};
      return core::Failure{std::move(*failed)};
    }
  }
  if (auto failed = exporter.settle()) return core::Failure{std::move(*failed)};
  return exporter.copied();
}

}  // namespace quenvo::filing
