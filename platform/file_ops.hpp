// File operations that never replace an existing file, for filing and exporting user photos.
//
// Every function here creates its target exclusively: a name that is taken makes the call fail
// with EEXIST instead of replacing what is there. Errors are returned as std::error_code in the
// system category, so callers turn them into the "{description} (os error {code})" text.
//
// - rename_no_replace: renameat2 with RENAME_NOREPLACE. A file system that does not know the
//   flag (EINVAL) gets a hard link plus unlink instead, which is exclusive as well.
// - copy_to_new_file: the cross-volume fallback of a move, and the copy of an export. The target
//   is created with O_EXCL, filled, checked to hold exactly the source's size, fsynced and closed;
//   only then does the call succeed. On any failure the partial target is removed, and the source
//   is never touched, so the caller may delete the source only after a success.
// - replace_file_atomically: writes a hidden temporary file beside the target, fsyncs it and
//   renames it over the target, so a reader sees the old or the new content, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quenvo::platform {

// Moves `from` to `to` unless something exists at `to`.
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Test seam for copy_to_new_file: stop with ENOSPC once this many bytes have been written,
// as a full disk would. Production callers leave it empty.
struct CopyFault {
  std::uint64_t fail_after_bytes = 0;
};

// Copies the regular file `from` to the new file `to` (permissions and modification time kept).
std::error_code copy_to_new_file(const std::filesystem::path& from,
                                 const std::filesystem::path& to,
                                 std::optional<CopyFault> fault = std::nullopt);

// Creates `dir` and any missing parent; an existing folder (or a link to one) is fine, anything
// else in its place fails with EEXIST.
std::error_code make_directories(const std::filesystem::path& dir);

// Replaces `target` with `bytes` through a hidden temporary file in the same folder (its name
// starts with "." and the target's name). A failure leaves the old file as it was and no
// temporary file behind.
std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Creates the new file `file` holding `bytes`; a taken name fails with EEXIST, and a failed
// write removes what was created.
std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes);

// The whole content of a regular file, or nothing when it cannot be read (a folder included).
std::optional<std::string> read_regular_file(const std::filesystem::path& file);

// True when anything (file, folder, link, even a dangling one) has this name.
bool entry_exists(const std::filesystem::path& entry);

// True when `entry` is a folder itself (a link to a folder does not count).
bool is_real_directory(const std::filesystem::path& entry);

// Removes one non-folder entry.
std::error_code remove_file(const std::filesystem::path& file);

}  // namespace quenvo::platform
