// Linux implementation of the exclusive file operations (see file_ops.hpp for the guarantees).
#include "platform/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace quenvo::platform {
namespace {

// Copy in blocks of this size: large enough for full disk bandwidth, small enough to stay cheap.
constexpr std::size_t kCopyBlockBytes = std::size_t{1} << 20;

// How often a fresh random name is tried when a temporary name happens to be taken.
constexpr int kTempNameAttempts = 16;

std::error_code errno_code(int code) { return {code, std::system_category()}; }
std::error_code last_error() { return errno_code(errno); }

// Closes `fd`, keeping the first error seen.
std::error_code close_fd(int fd) { return ::close(fd) == 0 ? std::error_code{} : last_error(); }

// Makes a directory entry durable; a failure only weakens crash safety, so it is ignored.
void sync_directory(const std::filesystem::path& dir) {
  const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
  const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

// Copies the open `in` into the open `out`, answering the number of bytes written.
std::error_code pump(int in, int out, std::optional<CopyFault> fault, std::uint64_t& copied) {
  std::vector<char> block(kCopyBlockBytes);
  copied = 0;
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (got == 0) return {};
    std::size_t size = static_cast<std::size_t>(got);
    bool fail_now = false;
    if (fault && copied + size > fault->fail_after_bytes) {
      size = static_cast<std::size_t>(fault->fail_after_bytes - copied);
      fail_now = true;
    }
    if (const auto error = write_all(out, block.data(), size)) return error;
    copied += size;
    if (fail_now) return errno_code(ENOSPC);
  }
}

std::string random_hex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const auto word = random();
    for (int shift = 0; shift < 32; shift += 4) text += kDigits[(word >> shift) & 0xF];
  }
  return text;
}

}  // namespace

std::error_code rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL) return last_error();
  // The file system does not support the flag. link() fails on a taken name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  if (::unlink(from.c_str()) != 0) {
    const auto error = last_error();
    ::unlink(to.c_str());  // back to one name for the file, as before the call
    return error;
  }
  return {};
}

std::error_code copy_to_new_file(const std::filesystem::path& from,
                                 const std::filesystem::path& to, std::optional<CopyFault> fault) {
  // O_NONBLOCK keeps a FIFO in the source's place from blocking the open; it is no regular file.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return last_error();
  struct stat source {};
  if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
    const auto error = S_ISDIR(source.st_mode) ? errno_code(EISDIR) : errno_code(EINVAL);
    ::close(in);
    return error;
  }
  const mode_t mode = source.st_mode & 0777;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    const auto error = last_error();
    ::close(in);
    return error;
  }

  std::uint64_t copied = 0;
  std::error_code error = pump(in, out, fault, copied);
  if (!error) {
    // The copy must hold every byte of the source before the source may go.
    struct stat target {};
    if (::fstat(out, &target) != 0) {
      error = last_error();
    } else if (copied != static_cast<std::uint64_t>(source.st_size) ||
               target.st_size != source.st_size) {
      error = errno_code(EIO);
    }
  }
  if (!error) {
    ::fchmod(out, mode);  // O_CREAT applied the umask; the copy keeps the source's permissions
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(out, times);  // a lost timestamp is no reason to fail the move
    if (::fsync(out) != 0) error = last_error();
  }
  const auto closed = close_fd(out);
  if (!error) error = closed;
  ::close(in);
  if (error) {
    ::unlink(to.c_str());  // ours: created exclusively above
    return error;
  }
  sync_directory(to.parent_path());
  return {};
}

std::error_code make_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  int code = errno;
  if (code == ENOENT) {
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (const auto error = make_directories(parent)) return error;
      if (::mkdir(dir.c_str(), 0777) == 0) return {};
      code = errno;
    }
  }
  if (code == EEXIST) {
    struct stat existing {};
    if (::stat(dir.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return {};
  }
  return errno_code(code);
}

std::error_code replace_file_atomically(const std::filesystem::path& target,
                                        std::string_view bytes) {
  const auto dir = target.parent_path();
  const std::string target_name = target.filename().string();
  std::string name;  // hidden: discovery skips it
  if (target_name.empty() || target_name.front() != '.') name += '.';
  name += target_name;

  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = dir / (name + "." + random_hex() + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt + 1 == kTempNameAttempts)) return last_error();
  }

  std::error_code error = write_all(fd, bytes.data(), bytes.size());
  if (!error && ::fsync(fd) != 0) error = last_error();
  const auto closed = close_fd(fd);
  if (!error) error = closed;
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = last_error();
  if (error) {
    ::unlink(temp.c_str());
    return error;
  }
  sync_directory(dir);
  return {};
}

std::error_code write_new_file(const std::filesystem::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, bytes.data(), bytes.size());
  const auto closed = close_fd(fd);
  if (!error) error = closed;
  if (error) ::unlink(file.c_str());  // ours: created exclusively above
  return error;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

bool entry_exists(const std::filesystem::path& entry) {
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0;
}

bool is_real_directory(const std::filesystem::path& entry) {
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::error_code remove_file(const std::filesystem::path& file) {
  return ::unlink(file.c_str()) == 0 ? std::error_code{} : last_error();
}

}  // namespace quenvo::platform
