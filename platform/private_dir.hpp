// Folders only their owner may enter, as the XDG base-directory convention asks of per-user data:
// the preview cache shows what the user's photos hold, so other users of the machine must not
// list or read it.
#pragma once

#include <filesystem>
#include <system_error>

namespace quenvo::platform {

// The mode of a private folder: owner read, write, search; nothing for anyone else.
inline constexpr unsigned PRIVATE_DIR_MODE = 0700;

// Makes `dir` a folder of mode PRIVATE_DIR_MODE. Missing parents are created with that mode too
// (the umask cannot loosen it); parents that exist keep theirs, since they may be shared
// ($XDG_CACHE_HOME, /tmp). An existing `dir` is tightened when it belongs to the user; one that
// belongs to someone else fails with EACCES and is left alone, as is anything that is not a folder
// (ENOTDIR or EEXIST). A symbolic link at `dir` fails with ELOOP and its target is left as it is:
// following it would make whatever it names private, a home folder as readily as a cache.
std::error_code make_private_directory(const std::filesystem::path& dir);

}  // namespace quenvo::platform
