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

// The error texts of a run that cannot start: a path outside the folder (followed by the path),
// a folder that another finalize or undo is working on, and a subfolder name taken by a link or
// by something that is not a folder (followed by the name). The last is refused rather than
// followed: a link planted there would send the photos out of the folder.
inline constexpr std::string_view OUTSIDE_FOLDER_TEXT = "要归档的文件不在所选文件夹里：";
inline constexpr std::string_view FOLDER_BUSY_TEXT = "这个文件夹正在归档或撤销中，请等它结束后再试";
inline constexpr std::string_view SUBFOLDER_NOT_FOLDER_TEXT =
    "归档子文件夹不是这个文件夹里的真实文件夹：";

std::string outside_folder_text(const std::string& path);

// The folder's filing lock (see platform/folder_lock.hpp), or the error text to answer.
core::Result<platform::FolderLock> lock_for_filing(const std::string& folder);

// A photo that finalize left in place because one of its files could not be moved.
struct NotFiled {
  std::string path;    // the photo's main file, as sent
  std::string reason;  // the file that failed and the operating system's error text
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
