// Copies that fail the way a full disk does, through the copy routine's test seam.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/copy_batch.hpp"
#include "platform/file_copy.hpp"

namespace quenvo::testing {

// Copies `from` to `to` like platform::copy_to_new_file, but fails with ENOSPC as soon as more
// than `limit` bytes have been written.
inline std::error_code copy_with_space_for(const std::filesystem::path& from,
                                           const std::filesystem::path& to, std::uint64_t limit) {
  return platform::copy_via_temporary(
      from, to, [limit](platform::CopyStep step, std::uint64_t copied) {
        if (step == platform::CopyStep::block_written && copied > limit) {
          return std::error_code(ENOSPC, std::system_category());
        }
        return std::error_code{};
      });
}

// A copy seam for filing and export (FileTransfer::copy_seam) that fails a copy with ENOSPC as
// soon as more than `limit` bytes of it have been written; only the copies whose source `fails`
// picks, when given.
inline platform::CopySeam space_for(
    std::uint64_t limit, std::function<bool(const std::filesystem::path& from)> fails = {}) {
  return [limit, fails](platform::CopyStep step, const std::filesystem::path& from,
                        std::uint64_t copied) {
    if (step == platform::CopyStep::block_written && copied > limit && (!fails || fails(from))) {
      return std::error_code(ENOSPC, std::system_category());
    }
    return std::error_code{};
  };
}

}  // namespace quenvo::testing
