// File operations that never replace an existing file, for filing and exporting user photos.
//
// Every function here creates its target exclusively: a name that is taken makes the call fail
// with EEXIST instead of replacing what is there. Errors are returned as std::error_code in the
// system category, so callers turn them into the "{description} (os error {code})" text.
//
// - rename_no_replace: renameat2 with RENAME_NOREPLACE. A file system that does not know the
//   flag (EINVAL) gets a hard link plus unlink instead, which is exclusive as well.
// - copy_to_new_file: one copy on its own. The bytes go to a hidden temporary file beside the
//   target, are checked, fsynced and only then renamed to the target without replacing anything
//   (file_copy.hpp), so the target name never holds a partial copy, not even after a kill. The
//   source is never touched, so the caller may delete the source only after a success. Filing
//   and export copy many files at once, with the same promises, through CopyBatch
//   (copy_batch.hpp), which makes them durable together.
// - replace_file_atomically: writes a hidden temporary file beside the target, fsyncs it and
//   renames it over the target, so a reader sees the old or the new content, never a mix.
// - write_new_file: the same through a temporary file, but placed without replacing anything.
//
// Temporary files are named ".quenvo-<pid>-<random>.tmp" after the process that writes them. A
// kill leaves one behind; remove_stale_temporaries clears those whose process has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quenvo::platform {

// Moves `from` to `to` unless something exists at `to`.
std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Copies the regular file `from` to the new file `to` (permissions and modification time kept).
std::error_code copy_to_new_file(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// Creates `dir` and any missing parent; an existing folder (or a link to one) is fine, anything
// else in its place fails with EEXIST.
std::error_code make_directories(const std::filesystem::path& dir);

// Replaces `target` with `bytes` through a hidden temporary file in the same folder (its name
// starts with "." and the target's name). A failure leaves the old file as it was and no
// temporary file behind.
std::error_code replace_file_atomically(const std::filesystem::path& target,
                                        std::string_view bytes);

// Creates the new file `file` holding `bytes`; a taken name fails with EEXIST. The name appears
// only with all the bytes behind it; a failed write leaves nothing. Not fsynced: callers that
// need the bytes on the disk sync the folder's file system when their batch is done.
std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes);

// A fresh hidden temporary name in `dir` for this process.
std::filesystem::path temporary_path_in(const std::filesystem::path& dir);

// Removes from `dir` the temporary files of processes that no longer run (a kill's leftovers),
// and those of earlier versions, which named a state file's temporary after it. Others' live
// temporary files are left alone. Failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& dir);

// True when one is a copy of the other: two distinct regular files (neither a link, not one file
// under two names) with the same bytes. Only then may either be deleted without losing anything.
bool same_content(const std::filesystem::path& a, const std::filesystem::path& b);

// Flushes a folder's entries (creations, renames, removals in it) to the disk; best effort.
void sync_directory(const std::filesystem::path& dir);

// The names in a folder ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> entry_names(const std::filesystem::path& dir);

// True when `entry` is a regular file itself (a link to one does not count).
bool is_regular_file(const std::filesystem::path& entry);

// True when anything (file, folder, link, even a dangling one) has this name.
bool entry_exists(const std::filesystem::path& entry);

// True when `entry` leads to something whose status can be read: a link counts only when its
// target does. (The cache treats a dangling link like a missing file and writes over it.)
bool target_exists(const std::filesystem::path& entry);

// True when `entry` is a folder itself (a link to a folder does not count).
bool is_real_directory(const std::filesystem::path& entry);

// Removes a folder when it is empty; anything in it keeps it.
std::error_code remove_empty_directory(const std::filesystem::path& dir);

// Removes one non-folder entry.
std::error_code remove_file(const std::filesystem::path& file);

}  // namespace quenvo::platform
