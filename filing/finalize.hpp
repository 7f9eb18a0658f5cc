// finalize: files every photo of a culling run into the rejects, candidates and picks subfolders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "filing/file_transfer.hpp"
#include "filing/photo_files.hpp"

namespace quenvo {

// The subfolders of the photo folder, in the order the lists are filed.
inline constexpr std::string_view kRejectsFolder = "1_淘汰废片";
inline constexpr std::string_view kCandidatesFolder = "2_备选";
inline constexpr std::string_view kPicksFolder = "3_精选";

// Star ratings written beside filed candidates and picks that have no sidecar.
inline constexpr std::uint8_t kCandidateRating = 3;
inline constexpr std::uint8_t kPickRating = 5;

// Moves each list into its subfolder, writes the rating sidecars and deletes the state file.
// The error is the text of a subfolder that could not be created; lists before it stay filed.
Result<FinalizeCounts> finalize(const std::string& folder, const std::vector<PhotoFiles>& rejects,
                                const std::vector<PhotoFiles>& candidates,
                                const std::vector<PhotoFiles>& picks,
                                const FileTransfer& transfer = {});

}  // namespace quenvo
