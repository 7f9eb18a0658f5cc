#include "filing/folder_scope.hpp"

#include <cstdlib>

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

fs::path normal(const fs::path& path) {
  fs::path out = path.lexically_normal();
  // "a/b/" normalises to "a/b/" (an empty last part); drop it so prefixes compare by parts.
  if (!out.empty() && !out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

std::optional<fs::path> real_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path out(resolved);
  std::free(resolved);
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
  for (; p != path.end(); ++p) {
    if (*p == "..") return std::nullopt;
    rest /= *p;
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace

fs::path plain_folder(const std::string& folder) {
  return normal(folder);
}

FolderScope::FolderScope(const std::string& folder)
    : folder_(normal(folder)), real_(real_path(folder)) {}

std::optional<std::string> FolderScope::relative(const std::string& path) {
  const fs::path plain = normal(path);
  const auto rest = below(folder_, plain);
  if (!rest) return std::nullopt;
  if (!resolved_inside(plain.parent_path())) return std::nullopt;
  return rest->string();
}

bool FolderScope::resolved_inside(const fs::path& dir) {
  if (!real_) return true;  // no folder: nothing of it exists to be moved
  const auto known = seen_.find(dir);
  if (known != seen_.end()) return known->second;
  const auto real = real_path(dir);
  // A holding folder that does not exist holds nothing to move; the lexical check decides.
  const bool inside = !real || *real == *real_ || below(*real_, *real).has_value();
  seen_.emplace(dir, inside);
  return inside;
}

}  // namespace quenvo::filing
