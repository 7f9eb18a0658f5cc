// Linux implementation of the exclusive file operations (see file_ops.hpp and file_copy.hpp for
// the guarantees).
#include "platform/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/file_copy.hpp"

namespace quenvo::platform {
namespace {

// Copy in blocks of this size: large enough for full disk bandwidth, small enough to stay cheap.
constexpr std::size_t COPY_BLOCK_BYTES = std::size_t{1} << 20;

// How often a fresh random name is tried when a temporary name happens to be taken.
constexpr int TEMP_NAME_ATTEMPTS = 16;

std::error_code errno_code(int code) {
  return {code, std::system_category()};
}
std::error_code last_error() {
  return errno_code(errno);
}

// Closes `fd`, keeping the first error seen.
std::error_code close_fd(int fd) {
  return ::close(fd) == 0 ? std::error_code{} : last_error();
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

std::string random_hex() {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::random_device random;
  std::string text;
  for (int i = 0; i < 2; ++i) {
    const auto word = random();
    for (int shift = 0; shift < 32; shift += 4) text += DIGITS[(word >> shift) & 0xF];
  }
  return text;
}

// Temporary names: TEMPORARY_PREFIX, the writer's process id, "-", TEMPORARY_RANDOM_DIGITS hex
// digits, TEMPORARY_SUFFIX.
constexpr std::string_view TEMPORARY_PREFIX = ".quenvo-";
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr std::size_t TEMPORARY_RANDOM_DIGITS = 16;
// Earlier versions named a state file's temporary file after it, with 32 random hex digits.
constexpr std::string_view LEGACY_STATE_PREFIX = ".quenvo_state.json.";
constexpr std::size_t LEGACY_RANDOM_DIGITS = 32;

bool all_hex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// The writer's process id of one of our temporary names, 0 for a legacy name, nothing for any
// other name.
std::optional<long> temporary_owner(std::string_view name) {
  if (!name.ends_with(TEMPORARY_SUFFIX)) return std::nullopt;
  name.remove_suffix(TEMPORARY_SUFFIX.size());
  if (name.starts_with(LEGACY_STATE_PREFIX)) {
    const auto digits = name.substr(LEGACY_STATE_PREFIX.size());
    if (digits.size() == LEGACY_RANDOM_DIGITS && all_hex(digits)) return 0;
    return std::nullopt;
  }
  if (!name.starts_with(TEMPORARY_PREFIX)) return std::nullopt;
  name.remove_prefix(TEMPORARY_PREFIX.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 10) return std::nullopt;
  const auto pid = name.substr(0, dash);
  if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto digits = name.substr(dash + 1);
  if (digits.size() != TEMPORARY_RANDOM_DIGITS || !all_hex(digits)) return std::nullopt;
  return std::stol(std::string(pid));
}

bool process_runs(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Creates a fresh temporary file in `dir`, answering its descriptor and path.
std::error_code create_temporary(const std::filesystem::path& dir, mode_t mode, int& fd,
                                 std::filesystem::path& path) {
  for (int attempt = 0;; ++attempt) {
    path = temporary_path_in(dir);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return {};
    if (errno != EEXIST || attempt + 1 == TEMP_NAME_ATTEMPTS) return last_error();
  }
}

}  // namespace

void sync_directory(const std::filesystem::path& dir) {
  const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
  const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // a failure only weakens crash safety
  ::close(fd);
}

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

namespace copy_detail {

CopyJob::~CopyJob() {
  if (out >= 0) ::close(out);
  if (in >= 0) ::close(in);
  if (!placed && !temporary.empty()) ::unlink(temporary.c_str());  // ours: created exclusively
}

std::error_code open_job(const std::filesystem::path& from, const std::filesystem::path& to,
                         CopyJob& job) {
  job.target = to;
  // O_NONBLOCK keeps a FIFO in the source's place from blocking the open; it is no regular file.
  job.in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (job.in < 0) return last_error();
  if (::fstat(job.in, &job.source) != 0) return last_error();
  if (S_ISDIR(job.source.st_mode)) return errno_code(EISDIR);
  if (!S_ISREG(job.source.st_mode)) return errno_code(EINVAL);
  // A taken target fails here already, before any byte is written.
  if (entry_exists(to)) return errno_code(EEXIST);
  return create_temporary(to.parent_path(), job.source.st_mode & 0777, job.out, job.temporary);
}

std::error_code copy_block(CopyJob& job, bool& done) {
  thread_local std::vector<char> block(COPY_BLOCK_BYTES);
  for (;;) {
    const ssize_t got = ::read(job.in, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done = got == 0;
    if (done) return {};
    if (const auto error = write_all(job.out, block.data(), static_cast<std::size_t>(got)))
      return error;
    job.copied += static_cast<std::uint64_t>(got);
    return {};
  }
}

std::error_code check_data(CopyJob& job) {
  // The copy must hold every byte of the source before the source may go.
  struct stat target {};
  if (::fstat(job.out, &target) != 0) return last_error();
  if (job.copied != static_cast<std::uint64_t>(job.source.st_size) ||
      target.st_size != job.source.st_size) {
    return errno_code(EIO);
  }
  ::fchmod(job.out, job.source.st_mode & 0777);  // O_CREAT applied the umask
  const struct timespec times[2] = {job.source.st_atim, job.source.st_mtim};
  ::futimens(job.out, times);  // a lost timestamp is no reason to fail the move
  return {};
}

std::error_code finish_data(CopyJob& job) {
  if (const auto error = check_data(job)) return error;
  if (::fsync(job.out) != 0) return last_error();
  const int out = job.out;
  job.out = -1;
  return close_fd(out);
}

std::error_code place(CopyJob& job) {
  if (const auto error = rename_no_replace(job.temporary, job.target)) return error;
  job.placed = true;
  sync_directory(job.target.parent_path());
  return {};
}

}  // namespace copy_detail

std::error_code copy_to_new_file(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  return copy_via_temporary(from, to, NoCopySeam{});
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
  int fd = -1;
  std::filesystem::path temp;
  if (const auto error = create_temporary(dir, 0666, fd, temp)) return error;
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
  if (entry_exists(file)) return errno_code(EEXIST);
  int fd = -1;
  std::filesystem::path temp;
  if (const auto error = create_temporary(file.parent_path(), 0666, fd, temp)) return error;
  std::error_code error = write_all(fd, bytes.data(), bytes.size());
  const auto closed = close_fd(fd);
  if (!error) error = closed;
  if (!error) error = rename_no_replace(temp, file);
  if (error) ::unlink(temp.c_str());
  return error;
}

std::filesystem::path temporary_path_in(const std::filesystem::path& dir) {
  std::string name(TEMPORARY_PREFIX);
  name += std::to_string(::getpid());
  name += '-';
  name += random_hex();
  name += TEMPORARY_SUFFIX;
  return dir / name;
}

void remove_stale_temporaries(const std::filesystem::path& dir) {
  for (const auto& name : entry_names(dir)) {
    const auto owner = temporary_owner(name);
    if (owner && !process_runs(*owner) && !is_real_directory(dir / name)) {
      ::unlink((dir / name).c_str());
    }
  }
}

bool same_content(const std::filesystem::path& a, const std::filesystem::path& b) {
  // O_NOFOLLOW: a link to the other file is no copy of it, and deleting either would lose it.
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fa < 0) return false;
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fb < 0) {
    ::close(fa);
    return false;
  }
  struct stat ia {
  }, ib{};
  // One file under two names (the same path twice, a hard link) is no copy either.
  bool same = ::fstat(fa, &ia) == 0 && ::fstat(fb, &ib) == 0 && S_ISREG(ia.st_mode) &&
              S_ISREG(ib.st_mode) && ia.st_size == ib.st_size &&
              !(ia.st_dev == ib.st_dev && ia.st_ino == ib.st_ino);
  if (same) {
    std::vector<char> ba(64 * 1024), bb(64 * 1024);
    for (;;) {
      const ssize_t ga = ::read(fa, ba.data(), ba.size());
      if (ga < 0) {
        same = false;
        break;
      }
      std::size_t have = 0;
      while (have < static_cast<std::size_t>(ga)) {
        const ssize_t gb = ::read(fb, bb.data() + have, static_cast<std::size_t>(ga) - have);
        if (gb <= 0) break;
        have += static_cast<std::size_t>(gb);
      }
      if (have != static_cast<std::size_t>(ga) || std::memcmp(ba.data(), bb.data(), have) != 0) {
        same = false;
        break;
      }
      if (ga == 0) {
        char extra = 0;
        same = ::read(fb, &extra, 1) == 0;
        break;
      }
    }
  }
  ::close(fa);
  ::close(fb);
  return same;
}

std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

bool is_regular_file(const std::filesystem::path& entry) {
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool entry_exists(const std::filesystem::path& entry) {
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0;
}

bool target_exists(const std::filesystem::path& entry) {
  struct stat info {};
  return ::stat(entry.c_str(), &info) == 0;
}

bool is_real_directory(const std::filesystem::path& entry) {
  struct stat info {};
  return ::lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::error_code remove_empty_directory(const std::filesystem::path& dir) {
  return ::rmdir(dir.c_str()) == 0 ? std::error_code{} : last_error();
}

std::error_code remove_file(const std::filesystem::path& file) {
  return ::unlink(file.c_str()) == 0 ? std::error_code{} : last_error();
}

}  // namespace quenvo::platform
