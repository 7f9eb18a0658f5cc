// The per-folder state file ".quenvo_state.json": the page's decisions, stored byte for byte.
//
// The core never parses the text. Saving replaces the file atomically (hidden temporary file in
// the same folder, flushed, renamed over the old one), so a crash mid-write leaves the previous
// content whole, and a failed save leaves no temporary file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quenvo::filing {

// The state file's name inside the photo folder; the leading "." hides it from discovery.
inline constexpr std::string_view STATE_FILE_NAME = ".quenvo_state.json";

// `folder` joined with the state file's name; a trailing separator makes no difference.
std::filesystem::path state_file_path(const std::string& folder);

// The file's whole text, or nothing when it cannot be read for any reason (missing, a folder,
// not UTF-8). Removes stale temporary files of earlier runs from the folder first.
std::optional<std::string> load_session(const std::string& folder);

// Replaces the file with `data`; the error is the operating system's text.
core::Status save_session(const std::string& folder, const std::string& data);

}  // namespace quenvo::filing
