// A small file system of its own (tmpfs) for tests that need another volume or a full disk.
// Mounting needs root (CAP_SYS_ADMIN); elsewhere `why_not` says why, and the test skips with it.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace quenvo::testing {

class ScratchVolume {
 public:
  ScratchVolume(const std::filesystem::path& where, std::uint64_t bytes) : where_(where) {
    std::filesystem::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("quenvo-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
        0) {
      mounted_ = true;
    } else {
      why_not_ = "cannot mount a small tmpfs here (" + std::string(std::strerror(errno)) +
                 "); run the tests as root to cover a full destination";
    }
  }
  ~ScratchVolume() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  ScratchVolume(const ScratchVolume&) = delete;
  ScratchVolume& operator=(const ScratchVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return where_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace quenvo::testing
