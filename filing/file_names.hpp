// File names as filing sees them: the last component of a path, its stem and extension, and the
// names a file gets in its new folder.
//
// Paths are byte strings with "/" as separator. The extension is the part after the last "."
// of the name unless that dot is the first character (".hidden" is all stem; ".." is its own
// stem); "IMG." has an empty extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvo::filing {

// The extension of the rating sidecar that finalize writes.
inline constexpr std::string_view SIDECAR_EXTENSION = "xmp";

// The last component of `path`, trailing "/" ignored; nothing for "", "/" or a last ".".
std::optional<std::string> file_name_of(std::string_view path);

struct NameParts {
  std::string stem;
  std::optional<std::string> extension;  // without the dot
};

NameParts split_name(std::string_view name);

// `name` with ASCII letters in lower case: how names are compared where a file system might not
// tell letter cases apart (FAT and exFAT volumes, macOS), and how sidecars are recognised.
std::string fold_case(std::string_view name);

// `stem`, followed by "_" and `counter` unless the counter is 0.
std::string with_suffix(std::string_view stem, std::uint64_t counter);

}  // namespace quenvo::filing
