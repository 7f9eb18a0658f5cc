// File names: the text form of a path, the last component of a path, its stem and extension, and
// the sidecar that belongs to a file. Discovery, the metadata reader, finalize and export all
// name files through these functions, so one rule holds everywhere.
//
// Paths are byte strings with "/" as separator. The extension is the part after the last "."
// of the name unless that dot is the first character (".hidden" is all stem; ".." is its own
// stem); "IMG." has an empty extension.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenvo::core {

// The path's bytes read as UTF-8, every ill-formed sequence replaced by U+FFFD: how records,
// cache keys and answers show a path.
std::string path_text(const std::filesystem::path& path);

// The last component of `path`, trailing "/" ignored; nothing for "", "/" or a last ".".
std::optional<std::string> file_name_of(std::string_view path);

struct NameParts {
  std::string stem;                      // the name up to the extension's dot
  std::optional<std::string> extension;  // without the dot; none when the name has no dot
};

NameParts split_name(std::string_view name);

// ---- sidecars ----------------------------------------------------------------------------------

// The extension of the sidecar that the scan reads a rating from and finalize writes one into.
inline constexpr std::string_view SIDECAR_EXTENSION = "xmp";

// `path` with its extension replaced by "xmp", or ".xmp" appended when it has none; nothing
// when the path has no file name.
std::optional<std::string> sidecar_path(std::string_view path);

// ---- companions --------------------------------------------------------------------------------
// Files that photo programs keep beside a photo (edits, ratings, thumbnails, voice memos) travel
// with it when it is filed or exported; filing/companions.hpp says which names make a companion.

// The extensions of companions; compared in lower case.
inline constexpr std::array<std::string_view, 7> COMPANION_EXTENSIONS{"xmp", "pp3", "dop", "on1",
                                                                      "aae", "thm", "wav"};

}  // namespace quenvo::core
