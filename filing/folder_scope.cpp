#include "filing/folder_scope.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

fs::path normal(const fs::path& path) {
  fs::path out = path.lexically_normal();
  // "a/b/" normalises to "a/b/" (an empty last part); drop it so prefixes compare by parts.
  if (!out.empty() && !out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// `path` relative to `base`, when it lies strictly below it; both lexically normal.
std::optional<fs::path> below(const fs::path& base, const fs::path& path) {
  auto b = base.begin();
  auto p = path.begin();
  for (; b != base.end(); ++b, ++p) {
    if (p == path.end() || *b != *p) return std::nullopt;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  if (rest.empty()) return std::nullopt;
  return rest;
}

// Every part a plain name: not empty, not "." or "..", and the whole not absolute.
bool plain_parts(const fs::path& relative) {
  if (relative.empty() || relative.has_root_path()) return false;
  for (const auto& part : relative) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace

fs::path plain_folder(const std::string& folder) {
  return normal(folder);
}

FolderScope::FolderScope(const std::string& folder) : folder_(normal(folder)) {}

std::optional<std::string> FolderScope::relative(const std::string& path) {
  const auto rest = below(folder_, normal(path));
  if (!rest || !plain_parts(*rest) || !real_folders_on_the_way(*rest)) return std::nullopt;
  return rest->string();
}

bool FolderScope::holds(const std::string& relative) {
  // A trailing separator ("a/") shows as an empty last part and is refused with the rest.
  const fs::path path(relative);
  return plain_parts(path) && real_folders_on_the_way(path);
}

bool FolderScope::real_folders_on_the_way(const fs::path& relative) {
  fs::path on_the_way;
  const fs::path holder = relative.parent_path();
  for (const auto& part : holder) {
    on_the_way /= part;
    const auto known = seen_.find(on_the_way);
    if (known != seen_.end()) {
      if (!known->second) return false;
      continue;
    }
    struct stat info {};
    const bool absent = ::lstat((folder_ / on_the_way).c_str(), &info) != 0 && errno == ENOENT;
    // A missing folder holds nothing; what is created there later is created inside.
    if (absent) return true;
    const bool real = S_ISDIR(info.st_mode);  // lstat: a link to a folder is not one
    seen_.emplace(on_the_way, real);
    if (!real) return false;
  }
  return true;
}

}  // namespace quenvo::filing
