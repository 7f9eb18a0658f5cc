#include "platform/private_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quenvo::platform {
namespace {

namespace fs = std::filesystem;

std::error_code os_error(int code) {
  return {code, std::system_category()};
}

}  // namespace

std::error_code make_private_directory(const fs::path& dir) {
  // The missing part of the path, deepest first; the walk stops at the first existing entry.
  std::vector<fs::path> missing;
  for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) == 0) break;
    if (errno != ENOENT) return os_error(errno);
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may create the same folder at the same moment; that is fine.
    if (::mkdir(it->c_str(), PRIVATE_DIR_MODE) != 0 && errno != EEXIST) return os_error(errno);
  }

  struct stat entry {};
  if (::lstat(dir.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) return os_error(ELOOP);
  // Opened, not looked up by name again, so the folder checked is the folder changed; a link put
  // there since the look above fails the open (ENOTDIR) instead of being followed.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  std::error_code result;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    result = os_error(errno);
  } else if (status.st_uid != ::geteuid()) {
    result = os_error(EACCES);
  } else if ((status.st_mode & 07777) != PRIVATE_DIR_MODE && ::fchmod(fd, PRIVATE_DIR_MODE) != 0) {
    result = os_error(errno);
  }
  ::close(fd);
  return result;
}

}  // namespace quenvo::platform
