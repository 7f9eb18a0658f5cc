// An exclusive lock on a folder, so that two filing runs (finalize, undo) never work on the same
// photo folder at once, whether they come from one process or two.
//
// The lock is flock() on the folder itself, opened read-only: no lock file is written into the
// user's folder, and the kernel drops the lock when its holder ends, also after a kill. flock
// locks belong to the open file description, so two opens in one process exclude each other too.
#pragma once

#include <filesystem>
#include <system_error>

namespace quenvo::platform {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Takes the lock without waiting. EWOULDBLOCK: another run holds it; other errors: the folder
  // cannot be opened.
  std::error_code try_lock(const std::filesystem::path& folder);

 private:
  int fd_ = -1;  // the open folder that carries the lock; -1 when not held
};

}  // namespace quenvo::platform
