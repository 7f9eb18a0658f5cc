// Copying a file to a new name so that the name only ever holds the complete copy.
//
// The bytes go to a hidden temporary file in the target folder (".quenvo-<pid>-<random>.tmp",
// which discovery skips and remove_stale_temporaries clears once its writer is gone). The copy
// is checked to hold exactly the source's size, gets the source's permissions and times, is
// fsynced, and is then renamed to the target without replacing anything (renameat2 with
// RENAME_NOREPLACE, or link plus unlink). A kill at any moment therefore leaves either nothing
// under the target name or the whole file; at worst a temporary file stays behind, and the
// source is never touched.
//
// The steps are sequenced by a template so that tests can stop or fail the copy between any two
// of them (a "seam"). Production code uses copy_to_new_file (file_ops.hpp), which instantiates it
// with NoCopySeam; the calls to that seam compile to nothing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace quenvo::platform {

// The points between the steps of a copy, in order.
enum class CopyStep {
  temporary_created,  // the source is open and the empty temporary file exists
  block_written,      // one more block of data is in the temporary file
  data_synced,        // all data written, size checked, attributes set, fsynced and closed
  placed,             // the temporary file now has the target name (reported, cannot fail)
};

// A seam answers an error to make the copy fail at that point, as a full disk or a failing
// device would. `copied` is the number of bytes written so far.
struct NoCopySeam {
  std::error_code operator()(CopyStep, std::uint64_t) const { return {}; }
};

namespace copy_detail {

// One copy in flight. The destructor closes what is open and removes the temporary file unless
// it was placed.
struct CopyJob {
  CopyJob() = default;
  CopyJob(const CopyJob&) = delete;
  CopyJob& operator=(const CopyJob&) = delete;
  ~CopyJob();

  int in = -1;                      // the source, open for reading
  int out = -1;                     // the temporary file, open for writing
  struct stat source {};            // the source's size, mode and times
  std::filesystem::path temporary;  // hidden file in the target's folder
  std::filesystem::path target;
  std::uint64_t copied = 0;  // bytes written to the temporary file
  bool placed = false;       // the temporary file has been renamed to the target
};

// Opens the regular file `from` and creates the temporary file beside `to`.
std::error_code open_job(const std::filesystem::path& from, const std::filesystem::path& to,
                         CopyJob& job);
// Copies the next block; `done` turns true at the end of the source.
std::error_code copy_block(CopyJob& job, bool& done);
// Checks the size and applies mode and times; the data may not be on the disk yet.
std::error_code check_data(CopyJob& job);
// check_data, then fsyncs and closes the temporary file.
std::error_code finish_data(CopyJob& job);
// Renames the temporary file to the target without replacing anything, then syncs the folder.
std::error_code place(CopyJob& job);

}  // namespace copy_detail

template <class Seam>
std::error_code copy_via_temporary(const std::filesystem::path& from,
                                   const std::filesystem::path& to, Seam&& seam) {
  copy_detail::CopyJob job;
  std::error_code error = copy_detail::open_job(from, to, job);
  if (!error) error = seam(CopyStep::temporary_created, job.copied);
  for (bool done = false; !error && !done;) {
    error = copy_detail::copy_block(job, done);
    if (!error && !done) error = seam(CopyStep::block_written, job.copied);
  }
  if (!error) error = copy_detail::finish_data(job);
  if (!error) error = seam(CopyStep::data_synced, job.copied);
  if (!error) error = copy_detail::place(job);
  if (!error) seam(CopyStep::placed, job.copied);
  return error;
}

}  // namespace quenvo::platform
