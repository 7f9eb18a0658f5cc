// Where the platform keeps per-user files. Linux follows the XDG base-directory convention.
#pragma once

#include <filesystem>

namespace quenvo::platform {

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; empty when neither is known.
std::filesystem::path user_cache_base();

// The user's home folder ($HOME), or empty.
std::filesystem::path home_dir();

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temp_dir();

}  // namespace quenvo::platform
