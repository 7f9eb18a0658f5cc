// FileTransfer: how filing and export put a file into another folder. Production code uses the
// defaults (exclusive rename, exclusive verified copies made durable in batches); tests hand in
// variants that fail the way a full disk or a second volume would, or stop the process at a
// step, without any switch in the production path.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/copy_batch.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {

struct FileTransfer {
  using Step = std::function<std::error_code(const std::filesystem::path& from,
                                             const std::filesystem::path& to)>;

  // Moves a file within one volume; never replaces `to`.
  Step rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return platform::rename_no_replace(from, to);
  };
  // Told every step of every copy (platform/copy_batch.hpp); none in production.
  platform::CopySeam copy_seam;
  // How many copies are made durable together; tests take a few to reach many batches.
  std::size_t batch_files = platform::COPY_BATCH_FILES;

  // Copies of many files, made durable together.
  platform::CopyBatch batch() const { return platform::CopyBatch(copy_seam, batch_files); }

  // One file copied to the new name `to`, complete and flushed, or nothing left at `to`: for the
  // rare file that goes back on its own.
  std::error_code copy(const std::filesystem::path& from, const std::filesystem::path& to) const {
    return platform::copy_via_temporary(
        from, to, [this, &from](platform::CopyStep step, std::uint64_t copied) {
          return copy_seam ? copy_seam(step, from, copied) : std::error_code{};
        });
  }
};

}  // namespace quenvo::filing
