// finalize in order:
//  1. Every path must lie inside the folder (FolderScope); otherwise nothing is touched.
//  2. The folder is locked, so a second run on it (finalize or undo, from any process) gets an
//     error instead of filing photos twice.
//  3. Temporary files that killed runs left behind are removed.
//  4. The subfolders are created in list order; one that cannot be created ends the run after
//     the lists before it (which are then filed), as before.
//  5. The whole run is planned (filing_plan.hpp), then the photos are filed one after another in
//     list order, each as a unit (move_photo.hpp), with its rating sidecar after it.
//  6. The state file is deleted only when every photo was filed: otherwise the decisions still
//     describe photos in the folder.
#include "filing/finalize.hpp"

#include <array>
#include <cerrno>
#include <filesystem>

#include "core/os_error.hpp"
#include "filing/filing_plan.hpp"
#include "filing/folder_scope.hpp"
#include "filing/move_photo.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/session_state.hpp"
#include "platform/file_ops.hpp"
#include "platform/folder_lock.hpp"

namespace quenvo {
namespace {

namespace fs = std::filesystem;

struct FilingList {
  const std::vector<PhotoFiles>& photos;
  std::string_view subfolder;
  std::uint8_t rating;  // 0: no rating sidecar
  std::uint64_t FinalizeCounts::*count;
};

// The first path of the lists that lies outside the folder.
std::optional<std::string> first_outside(const std::string& folder,
                                         const std::array<FilingList, 3>& lists) {
  filing::FolderScope scope(folder);
  for (const FilingList& list : lists) {
    for (const PhotoFiles& photo : list.photos) {
      if (!scope.relative(photo.path)) return photo.path;
      if (photo.raw_path && !scope.relative(*photo.raw_path)) return *photo.raw_path;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string outside_folder_text(const std::string& path) {
  return std::string(kOutsideFolderText) + path;
}

Result<platform::FolderLock> lock_for_filing(const std::string& folder) {
  platform::FolderLock lock;
  if (const auto error = lock.try_lock(folder)) {
    if (error.value() == EWOULDBLOCK) return Failure{std::string(kFolderBusyText)};
    return Failure{os_error_text(error)};
  }
  return lock;
}

Result<FinalizeCounts> finalize(const std::string& folder, const std::vector<PhotoFiles>& rejects,
                                const std::vector<PhotoFiles>& candidates,
                                const std::vector<PhotoFiles>& picks,
                                const FileTransfer& transfer) {
  const std::array<FilingList, 3> lists{{
      {rejects, kRejectsFolder, 0, &FinalizeCounts::rejects},
      {candidates, kCandidatesFolder, kCandidateRating, &FinalizeCounts::candidates},
      {picks, kPicksFolder, kPickRating, &FinalizeCounts::picks},
  }};
  if (const auto outside = first_outside(folder, lists)) return Failure{outside_folder_text(*outside)};

  const fs::path base(folder);
  if (const auto error = platform::make_directories(base)) return Failure{os_error_text(error)};
  auto lock = lock_for_filing(folder);
  if (!lock) return Failure{lock.error()};

  platform::remove_stale_temporaries(base);
  std::vector<filing::ListToFile> ready;
  std::optional<Failure> stopped;
  for (const FilingList& list : lists) {
    const auto dest = base / list.subfolder;
    if (const auto error = platform::make_directories(dest)) {
      stopped = Failure{os_error_text(error)};
      break;
    }
    platform::remove_stale_temporaries(dest);
    ready.push_back({&list.photos, dest, list.rating});
  }

  FinalizeCounts counts;
  for (const filing::PlannedPhoto& photo : filing::plan_filing(ready)) {
    const PhotoMove moved = move_photo(photo, transfer);
    if (moved.failure) {
      counts.not_filed.push_back({photo.path, *moved.failure});
      continue;
    }
    if (!moved.filed) continue;
    ++(counts.*lists[photo.list].count);
    if (photo.rating_sidecar) write_rating_sidecar(*photo.rating_sidecar, photo.rating);
  }
  if (stopped) return *stopped;
  if (counts.not_filed.empty()) platform::remove_file(state_file_path(folder));
  return counts;
}

}  // namespace quenvo
