// CopyBatch: many copies to new names, made durable together instead of one fsync each.
//
// A copy of its own (copy_to_new_file) waits for the disk once per file: a few milliseconds each,
// which for thousands of photos is most of the time of filing to another disk. A batch keeps the
// same promises in a different order:
//   1. stage: each file's bytes go to a hidden temporary file beside its target (as in
//      file_copy.hpp: checked to hold the source's size, with its permissions and times), not yet
//      flushed; the temporary file stays open;
//   2. make_durable: one syncfs per file system the batch writes to flushes all of them at once.
//      When it reports a write-back error (a failing device, a full disk found late), or the
//      kernel is too old to report one, each temporary file is fsynced as well, which finds
//      nothing left to write but answers that very file's error to its copy;
//   3. place: each durable copy is renamed to its target without replacing anything;
//   4. sync_folders: the folders that gained names are flushed, so the names are on the disk.
// Only after step 4 may a caller delete a source. A kill at any moment leaves nothing partial
// under a target name: before step 3 a copy exists only under its temporary name, which
// remove_stale_temporaries clears once this process is gone.
//
// Tests reach every step through a seam (CopySeam) that may fail a copy or stop the process
// there; production code passes none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/file_copy.hpp"

namespace quenvo::platform {

// Called at each step of each copy with the copy's source and the bytes written so far; an error
// fails that copy there. The steps are those of file_copy.hpp, data_synced coming once the
// batch is durable.
using CopySeam = std::function<std::error_code(CopyStep step, const std::filesystem::path& from,
                                               std::uint64_t copied)>;

// A batch is made durable when it holds this many copies or bytes: enough to make one flush
// serve hundreds of files, few enough open files for any limit, and a bounded amount of work that
// a failing flush puts back.
inline constexpr std::size_t COPY_BATCH_FILES = 256;
inline constexpr std::uint64_t COPY_BATCH_BYTES = std::uint64_t{256} << 20;

class CopyBatch {
 public:
  // `files`: how many copies make the batch full (COPY_BATCH_FILES; tests take fewer).
  explicit CopyBatch(CopySeam seam = {}, std::size_t files = COPY_BATCH_FILES);
  ~CopyBatch();  // removes every temporary file not placed
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;

  // Copies the regular file `from` into a new temporary file beside `to` and answers its number
  // in the batch. A taken `to` fails with EEXIST before any byte is written; on any failure
  // nothing of this copy is left.
  std::error_code stage(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::size_t& index);

  // Flushes every staged copy to the disk and answers the copies whose flush failed (their
  // temporary files are removed) with their errors, as `error(index)` tells afterwards.
  void make_durable();
  std::error_code error(std::size_t index) const;

  // Renames durable copy `index` to its target, or to `to` when given, without replacing
  // anything; a taken name fails with EEXIST and the copy stays staged.
  std::error_code place(std::size_t index);
  std::error_code place_as(std::size_t index, const std::filesystem::path& to);
  // Removes the temporary file of a copy that is not wanted any more (not placed yet).
  void discard(std::size_t index);

  // Flushes the folders that received placed copies. Sources may be deleted after this.
  void sync_folders();
  // Empties the batch for the next one; temporary files not placed are removed.
  void clear();

  const std::filesystem::path& source(std::size_t index) const;
  const std::filesystem::path& target(std::size_t index) const;
  std::size_t size() const { return copies_.size(); }
  // True when the batch should be made durable before more is staged.
  bool full() const;

 private:
  struct Copy {
    std::filesystem::path source;
    std::unique_ptr<copy_detail::CopyJob> job;  // not movable: it owns the open files
    std::error_code error;                      // of a flush that failed
  };
  std::error_code seam(CopyStep step, const Copy& copy) const;

  CopySeam seam_;
  std::size_t max_files_;
  std::vector<Copy> copies_;
  std::uint64_t bytes_ = 0;
};

}  // namespace quenvo::platform
