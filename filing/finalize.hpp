// finalize: files every photo of a culling run into the rejects, candidates and picks subfolders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/filing_folders.hpp"
#include "core/result.hpp"
#include "filing/file_transfer.hpp"
#include "filing/photo_files.hpp"
#include "platform/folder_lock.hpp"

namespace quenvo::filing {

// Star ratings written beside filed candidates and picks that have no sidecar.
inline constexpr std::uint8_t CANDIDATE_RATING = 3;
inline constexpr std::uint8_t PICK_RATING = 5;

// A run cannot start (filing/filing_texts.hpp) for a path outside the folder, a folder that
// another finalize or undo is working on, or a subfolder name taken by a link or by something
// that is not a folder. The last is refused rather than followed: a link planted there would
// send the photos out of the folder.

// The folder's filing lock (see platform/folder_lock.hpp), or the error text to answer.
core::Result<platform::FolderLock> lock_for_filing(const std::string& folder);

// A photo that finalize left in place because one of its files could not be moved.
struct NotFiled {
  std::string path;   // the photo's main file, as sent
  core::Text reason;  // the file that failed and the operating system's error text
};

// What finalize answers.
struct FinalizeCounts {
  std::uint64_t candidates = 0;     // photos moved into core::CANDIDATES_FOLDER
  std::uint64_t picks = 0;          // photos moved into core::PICKS_FOLDER
  std::uint64_t rejects = 0;        // photos moved into core::REJECTS_FOLDER
  std::vector<NotFiled> not_filed;  // in list order; the state file is kept when any is here
  // The picks whose main file was filed, at their new paths (the RAW file's too, when it moved),
  // in list order: what the page copies when the user exports the picks after filing.
  std::vector<PhotoFiles> filed_picks;
};

// Moves each list into its subfolder, writes the rating sidecars and, when every photo was
// filed, deletes the state file. Photos that could not be filed stay in place with all their
// files and are listed in the answer. The error is the text of a path outside the folder, of a
// busy folder, a subfolder that is no real folder or a refused journal of a run that did not
// end (nothing touched in these), or of a subfolder that could not be created (lists before it
// stay filed).
core::Result<FinalizeCounts> finalize(const std::string& folder,
                                      const std::vector<PhotoFiles>& rejects,
                                      const std::vector<PhotoFiles>& candidates,
                                      const std::vector<PhotoFiles>& picks,
                                      const FileTransfer& transfer = {});

}  // namespace quenvo::filing
