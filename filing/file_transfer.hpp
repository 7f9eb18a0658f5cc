// FileTransfer: how filing and export put a file into another folder. Production code uses the
// defaults (exclusive rename, exclusive verified copy); tests hand in variants that fail the
// way a full disk or a second volume would, without any switch in the production path.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/file_ops.hpp"

namespace quenvo::filing {

struct FileTransfer {
  using Step = std::function<std::error_code(const std::filesystem::path& from,
                                             const std::filesystem::path& to)>;

  // Moves a file within one volume; never replaces `to`.
  Step rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return platform::rename_no_replace(from, to);
  };
  // Copies a file to the new name `to`, complete and flushed, or leaves nothing at `to`.
  Step copy = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return platform::copy_to_new_file(from, to);
  };
};

}  // namespace quenvo::filing
