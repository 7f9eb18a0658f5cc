// Where the platform keeps per-user files. Linux follows the XDG base-directory convention.
#pragma once

#include <filesystem>
#include <string_view>

namespace quenvo::platform {

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; empty when neither is known.
std::filesystem::path user_cache_base();

// The user's home folder ($HOME), or empty.
std::filesystem::path home_dir();

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temp_dir();

// The folder of the preview cache inside the application's cache folder.
inline constexpr std::string_view PREVIEW_CACHE_FOLDER_NAME = "thumbs";

// The application's per-user cache folder, "<user cache>/<app id>"; empty when no user cache
// folder is known.
std::filesystem::path app_cache_dir();

// The preview cache folder: "thumbs" in the application's cache folder, or "thumbs" in the
// temporary folder when there is none. Only the path: nothing is created.
std::filesystem::path preview_cache_dir();

}  // namespace quenvo::platform
