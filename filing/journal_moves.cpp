/*
 * Moves filed files back to their old paths, or completes a filing that was cut short, going by
 * what the disk holds now. `move_back` and `MovesBack::add` share a first step that settles a file
 * by checks or a rename. When that fails, the first copies at once, while the second stages the
 * copy in a batch for `settle`. In both, the filed file is deleted after its copy back has
 * succeeded. Results of staged moves are final once `finish` has run.
 */
#include "filing/journal_moves.hpp"

#include <cerrno>
#include <optional>

#include "core/os_error.hpp"
#include "filing/filing_texts.hpp"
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

// What is left when the copy of a file back failed.
BackResult not_copied_back(const std::error_code& error) {
  // The old name was free when checked, so this means something took it in the meantime.
  if (error.value() == EEXIST) return {Back::kept, filing_text(FilingText::name_taken)};
  return {Back::kept, core::os_error_text(error)};
}

// Settles `move` where no copy is needed; nothing when the file has to be copied back.
std::optional<BackResult> back_without_copy(const fs::path& from, const fs::path& to,
                                            const FileTransfer& transfer) {
  const bool at_to = file_at(to);
  // A folder at the new path counts as no file there.
  if (!at_to) return BackResult{file_at(from) ? Back::in_place : Back::missing, {}};
  if (platform::entry_exists(from)) {
    // Both names can exist when a run stopped between copying a file and deleting its source.
    if (platform::same_content(from, to)) {
      platform::remove_file(to);  // an identical copy is back already
      return BackResult{Back::restored, {}};
    }
    return BackResult{Back::kept, filing_text(FilingText::name_taken)};
  }
  platform::make_directories(from.parent_path());  // its folder may have been removed since
  // An error code converts to true on failure, so any failed rename, not just one across volumes,
  // leads to the copy.
  if (!transfer.rename(to, from)) return BackResult{Back::restored, {}};
  return std::nullopt;
}

}  // namespace

BackResult move_back(const fs::path& folder, const JournalMove& move,
                     const FileTransfer& transfer) {
  const fs::path from = folder / move.from;
  const fs::path to = folder / move.to;
  if (auto done = back_without_copy(from, to, transfer)) return std::move(*done);
  const auto error = transfer.copy(to, from);
  if (error) return not_copied_back(error);
  platform::remove_file(to);  // the copy back is complete
  return {Back::restored, {}};
}

// `transfer_` is a reference, so the caller's `FileTransfer` must outlive this object.
MovesBack::MovesBack(const fs::path& folder, const FileTransfer& transfer)
    : folder_(folder), transfer_(transfer), batch_(transfer.batch()) {}

std::size_t MovesBack::add(const JournalMove& move) {
  const std::size_t number = results_.size();
  const fs::path from = folder_ / move.from;
  const fs::path to = folder_ / move.to;
  if (auto done = back_without_copy(from, to, transfer_)) {
    results_.push_back(std::move(*done));
    return number;
  }
  // Holds the slot so that move numbers stay equal to indexes in `results_`. If move 0 is renamed
  // and move 1 staged, `settle` later overwrites `results_[1]`.
  results_.push_back({Back::kept, {}});  // until its copy is settled
  std::size_t copy = 0;
  if (const auto error = batch_.stage(to, from, copy)) {
    results_[number] = not_copied_back(error);
    return number;
  }
  staged_.push_back({number, copy});
  if (batch_.full()) settle();
  return number;
}

void MovesBack::finish() {
  if (!staged_.empty()) settle();
}

void MovesBack::settle() {
  batch_.make_durable();
  for (const Staged& staged : staged_) {
    std::error_code error = batch_.error(staged.copy);
    if (!error) error = batch_.place(staged.copy);
    results_[staged.number] = error ? not_copied_back(error) : BackResult{Back::restored, {}};
  }
  // The old names are on the disk before the filed copies go.
  batch_.sync_folders();
  // A second pass, because deleting inside the first would come before the folders are flushed.
  // Kept files retain their filed copy.
  for (const Staged& staged : staged_) {
    if (results_[staged.number].back == Back::restored)
      platform::remove_file(batch_.source(staged.copy));
  }
  // Cleared together, since `staged_` holds copy numbers of this batch.
  batch_.clear();
  staged_.clear();
}

bool reached_new_paths(const fs::path& folder, const JournalPhoto& photo) {
  bool any = false;
  for (const JournalMove& move : photo.moves) {
    const bool at_to = file_at(folder / move.to);
    // A file at neither path doesn't count against the photo: one at its new path and one gone
    // gives true, all gone gives false.
    if (!at_to && file_at(folder / move.from)) return false;
    any = any || at_to;
  }
  return any;
}

void finish_moves(const fs::path& folder, const JournalPhoto& photo) {
  for (const JournalMove& move : photo.moves) {
    const fs::path from = folder / move.from;
    const fs::path to = folder / move.to;
    // If the bytes differ, both files stay.
    if (file_at(from) && file_at(to) && platform::same_content(from, to))
      platform::remove_file(from);
  }
}

std::optional<core::Text> remove_rating_sidecar(const fs::path& folder,
                                                const JournalSidecar& sidecar) {
  const fs::path path = folder / sidecar.path;
  if (!platform::entry_exists(path)) return std::nullopt;
  // A link or a folder under that name is not the file finalize wrote.
  if (!platform::is_regular_file(path)) return filing_text(FilingText::sidecar_changed);
  const auto bytes = platform::read_whole_text(path);
  const std::string written = rating_sidecar_text(sidecar.rating);
  // A shortened file is accepted if it is a prefix of the text, even an empty one. The text is
  // rebuilt from the rating, so its hash must first match the journal's. An unreadable file is
  // kept.
  const bool ours =
      bytes && (platform::sha256_hex(*bytes) == sidecar.sha256 ||
                (platform::sha256_hex(written) == sidecar.sha256 && written.starts_with(*bytes)));
  if (!ours) return filing_text(FilingText::sidecar_changed);
  platform::remove_file(path);
  return std::nullopt;
}

}  // namespace quenvo::filing
