// Settling the moves of a filing journal, from where the files are now (see filing_journal.hpp):
// putting a file back, finishing a move whose copy is in place, deciding whether a photo was
// filed, and removing a rating sidecar that is still exactly what finalize wrote.
//
// Nothing is ever overwritten, and a file is deleted only where an identical copy exists: a
// copy whose source is still there, or a source whose copy is complete.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filing/file_transfer.hpp"
#include "filing/filing_journal.hpp"

namespace quenvo::filing {

enum class Back {
  restored,  // the file is back at its old path (moved, or its duplicate at the new path removed)
  in_place,  // it was at its old path already (never moved, or put back before)
  missing,   // it is at neither path
  kept,      // it stays at its new path; see the reason
};

struct BackResult {
  Back back;
  core::Text reason;  // for kept (filing/filing_texts.hpp)
};

// Puts the file of `move` back at its old path, without replacing anything there.
BackResult move_back(const std::filesystem::path& folder, const JournalMove& move,
                     const FileTransfer& transfer);

// move_back for many files, the copies back (from another volume) made durable in batches:
// each is staged under a temporary name beside its old path, and once its batch is on the disk
// it takes the old name, the folders are flushed, and only then is the filed file deleted.
class MovesBack {
 public:
  MovesBack(const std::filesystem::path& folder, const FileTransfer& transfer);

  // Puts the file of `move` back, or stages its copy back; answers the move's number, whose
  // result `result` tells after `finish`.
  std::size_t add(const JournalMove& move);
  // Settles every staged copy.
  void finish();
  const BackResult& result(std::size_t number) const { return results_[number]; }

 private:
  struct Staged {
    std::size_t number;  // of the move
    std::size_t copy;    // in the batch
  };
  void settle();

  std::filesystem::path folder_;
  const FileTransfer& transfer_;
  platform::CopyBatch batch_;
  std::vector<Staged> staged_;
  std::vector<BackResult> results_;
};

// True when every file of the photo that still exists has reached its new path (and one has):
// the photo was filed, and only deleting the sources of finished copies may be left to do.
bool reached_new_paths(const std::filesystem::path& folder, const JournalPhoto& photo);

// Deletes the old path of every file of the photo whose new path holds the same bytes.
void finish_moves(const std::filesystem::path& folder, const JournalPhoto& photo);

// Removes the rating sidecar if it holds what finalize wrote (or a cut-short part of it, as a
// power cut can leave); answers the reason when a changed file stays. Nothing when absent.
std::optional<core::Text> remove_rating_sidecar(const std::filesystem::path& folder,
                                                const JournalSidecar& sidecar);

}  // namespace quenvo::filing
