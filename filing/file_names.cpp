/*
 * Works on the bytes of a name alone and never touches the disk. A path is first cut to its last
 * component, and that name is then split at its last dot.
 */
#include "filing/file_names.hpp"

namespace quenvo::filing {
namespace {

// `path` without trailing separators ("/" stays "/").
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::optional<std::string> file_name_of(std::string_view path) {
  path = trim_trailing_slashes(path);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == ".") return std::nullopt;
  return std::string(name);
}

NameParts split_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // "IMG.CR2.xmp" gives "IMG.CR2" and "xmp". Without its own test, ".." would split at position 1
  // into stem "." and an empty extension.
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    // Bytes of multi-byte UTF-8 characters lie outside this range and pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string with_suffix(std::string_view stem, std::uint64_t counter) {
  std::string text(stem);
  if (counter > 0) {
    // Two appends rather than `"_" + to_string(...)`: GCC 12 warns falsely on that temporary.
    text += '_';
    text += std::to_string(counter);
  }
  return text;
}

}  // namespace quenvo::filing
