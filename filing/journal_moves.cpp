#include "filing/journal_moves.hpp"

#include <cerrno>

#include "core/os_error.hpp"
#include "filing/rating_sidecar.hpp"
#include "platform/file_ops.hpp"
#include "platform/whole_file.hpp"
#include "platform/sha256.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

// A file (not a folder) has this name.
bool file_at(const fs::path& path) {
  return platform::entry_exists(path) && !platform::is_real_directory(path);
}

}  // namespace

BackResult move_back(const fs::path& folder, const JournalMove& move,
                     const FileTransfer& transfer) {
  const fs::path from = folder / move.from;
  const fs::path to = folder / move.to;
  const bool at_to = file_at(to);
  if (!at_to) return {file_at(from) ? Back::in_place : Back::missing, {}};
  if (platform::entry_exists(from)) {
    if (platform::same_content(from, to)) {
      platform::remove_file(to);  // an identical copy is back already
      return {Back::restored, {}};
    }
    return {Back::kept, std::string(NAME_TAKEN_TEXT)};
  }
  platform::make_directories(from.parent_path());  // its folder may have been removed since
  if (!transfer.rename(to, from)) return {Back::restored, {}};
  const auto error = transfer.copy(to, from);
  if (!error) {
    platform::remove_file(to);  // the copy back is complete
    return {Back::restored, {}};
  }
  if (error.value() == EEXIST) return {Back::kept, std::string(NAME_TAKEN_TEXT)};
  return {Back::kept, core::os_error_text(error)};
}

bool reached_new_paths(const fs::path& folder, const JournalPhoto& photo) {
  bool any = false;
  for (const JournalMove& move : photo.moves) {
    const bool at_to = file_at(folder / move.to);
    if (!at_to && file_at(folder / move.from)) return false;
    any = any || at_to;
  }
  return any;
}

void finish_moves(const fs::path& folder, const JournalPhoto& photo) {
  for (const JournalMove& move : photo.moves) {
    const fs::path from = folder / move.from;
    const fs::path to = folder / move.to;
    if (file_at(from) && file_at(to) && platform::same_content(from, to))
      platform::remove_file(from);
  }
}

std::optional<std::string> remove_rating_sidecar(const fs::path& folder,
                                                 const JournalSidecar& sidecar) {
  const fs::path path = folder / sidecar.path;
  if (!platform::entry_exists(path)) return std::nullopt;
  // A link or a folder under that name is not the file finalize wrote.
  if (!platform::is_regular_file(path)) return std::string(SIDECAR_CHANGED_TEXT);
  const auto bytes = platform::read_whole_text(path);
  const std::string written = rating_sidecar_text(sidecar.rating);
  const bool ours =
      bytes && (platform::sha256_hex(*bytes) == sidecar.sha256 ||
                (platform::sha256_hex(written) == sidecar.sha256 && written.starts_with(*bytes)));
  if (!ours) return std::string(SIDECAR_CHANGED_TEXT);
  platform::remove_file(path);
  return std::nullopt;
}

}  // namespace quenvo::filing
