// The folder names the system itself gives inside a photo folder: one list, so that finalize
// files into exactly the folders that discovery then leaves out of the next scan.
#pragma once

#include <array>
#include <string_view>

namespace quenvo::core {

// The three subfolders that finalize files into, in the order the lists are filed. The filing
// journal may name no other place as a file's new home.
inline constexpr std::string_view REJECTS_FOLDER = "1_淘汰废片";
inline constexpr std::string_view CANDIDATES_FOLDER = "2_备选";
inline constexpr std::string_view PICKS_FOLDER = "3_精选";

inline constexpr std::array<std::string_view, 3> FILING_SUBFOLDERS{REJECTS_FOLDER,
                                                                   CANDIDATES_FOLDER, PICKS_FOLDER};

// A folder users keep their chosen photos in; like the filing folders, a scan never enters it.
inline constexpr std::string_view WINNERS_FOLDER = "winners";

}  // namespace quenvo::core
