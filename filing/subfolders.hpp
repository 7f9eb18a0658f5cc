// The three subfolders of a photo folder that finalize files into, in the order the lists are
// filed. The filing journal may name no other place as a file's new home.
#pragma once

#include <array>
#include <string_view>

namespace quenvo::filing {

inline constexpr std::string_view REJECTS_FOLDER = "1_淘汰废片";
inline constexpr std::string_view CANDIDATES_FOLDER = "2_备选";
inline constexpr std::string_view PICKS_FOLDER = "3_精选";

inline constexpr std::array<std::string_view, 3> FILING_SUBFOLDERS{REJECTS_FOLDER,
                                                                   CANDIDATES_FOLDER, PICKS_FOLDER};

}  // namespace quenvo::filing
