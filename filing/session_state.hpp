// The per-folder state file ".quenvo_state.json": the page's decisions, stored byte for byte.
#pragma once

#include <optional>
#include <string>

#include "host/result.hpp"

namespace quenvo {

// The file's whole text, or nothing when it cannot be read for any reason.
std::optional<std::string> load_session(const std::string& folder);

// Replaces the file with `data`; the error is the operating system's text.
Status save_session(const std::string& folder, const std::string& data);

}  // namespace quenvo
