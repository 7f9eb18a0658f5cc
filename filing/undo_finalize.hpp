// undo_finalize: puts a folder back as it was before its last finalize, from the filing journal.
//
// Every moved file goes back to its old path with its bytes; the rating sidecars finalize wrote
// go, but only while they hold exactly what it wrote (a sidecar another program has changed
// since stays, and is reported); the subfolders finalize created go when empty; the state file
// gets its old text back (or goes, when there was none); the journal goes last. Files go back in
// the reverse order of filing. Nothing is overwritten: a file whose old name is taken meanwhile
// stays where it is and is reported. A file is deleted only where an identical copy exists.
//
// A crash in the middle of finalize or of an earlier undo changes nothing of this: where each
// file is tells what is left to do (filing_journal.hpp), and temporary files of killed copies
// are removed first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "filing/file_transfer.hpp"
#include "filing/filing_journal.hpp"

namespace quenvo::filing {

struct KeptFile {
  std::string path;   // absolute: where the file stays
  core::Text reason;  // why it did not go back
};

struct UndoResult {
  std::uint64_t restored = 0;  // files now back at their old paths that undo brought back
  std::vector<KeptFile> kept;
};

core::Result<UndoResult> undo_finalize(const std::string& folder,
                                       const FileTransfer& transfer = {});

// A summary of the folder's journal, for the page to offer undo: nothing when there is none.
struct FilingSummary {
  std::uint64_t photos = 0;  // photos the journal lists as filed
  bool complete = false;     // the run ended (false: a crash cut it short)
};
std::optional<FilingSummary> filing_summary(const std::string& folder);

}  // namespace quenvo::filing
