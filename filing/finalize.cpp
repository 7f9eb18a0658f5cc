// finalize works through the lists strictly in order, one file after another. A file that
// cannot be moved stays where it is (silently, as single-item failures are); only a subfolder
// that cannot be created stops the run, before any file of that list is touched.
#include "filing/finalize.hpp"

#include <array>
#include <filesystem>

#include "core/os_error.hpp"
#include "filing/move_photo.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/session_state.hpp"
#include "platform/file_ops.hpp"

namespace quenvo {
namespace {

struct FilingList {
  const std::vector<PhotoFiles>& photos;
  std::string_view subfolder;
  std::uint8_t rating;  // 0: no rating sidecar
  std::uint64_t FinalizeCounts::*count;
};

}  // namespace

Result<FinalizeCounts> finalize(const std::string& folder, const std::vector<PhotoFiles>& rejects,
                                const std::vector<PhotoFiles>& candidates,
                                const std::vector<PhotoFiles>& picks,
                                const FileTransfer& transfer) {
  const std::array<FilingList, 3> lists{{
      {rejects, kRejectsFolder, 0, &FinalizeCounts::rejects},
      {candidates, kCandidatesFolder, kCandidateRating, &FinalizeCounts::candidates},
      {picks, kPicksFolder, kPickRating, &FinalizeCounts::picks},
  }};
  const std::filesystem::path base(folder);
  FinalizeCounts counts;
  for (const FilingList& list : lists) {
    const auto dest = base / list.subfolder;
    if (const auto error = platform::make_directories(dest)) return Failure{os_error_text(error)};
    for (const PhotoFiles& photo : list.photos) {
      const auto moved = move_photo(photo, dest, transfer);
      if (!moved) continue;
      ++(counts.*list.count);
      write_rating_sidecar(*moved, list.rating);
    }
  }
  platform::remove_file(state_file_path(folder));  // absent or not removable: nothing to do
  return counts;
}

}  // namespace quenvo
