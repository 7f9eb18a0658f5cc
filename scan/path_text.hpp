// path_text: the text form of a path, as records and cache keys use it.
#pragma once

#include <filesystem>
#include <string>

namespace quenvo::scan {

// The path's bytes read as UTF-8, every invalid sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace quenvo::scan
