/*
 * Path rules worked out on the text alone, without looking at the disk: sidecar_path builds on
 * file_name_of and split_name, and trims trailing slashes just as file_name_of does.
 */
#include "core/file_names.hpp"

#include "core/utf8_text.hpp"

namespace quenvo::core {
namespace {

// `path` without trailing separators ("/" stays "/").
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::optional<std::string> file_name_of(std::string_view path) {
  path = trim_trailing_slashes(path);
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "/" survives the trimming, so its name comes out empty here; ".." still passes as a name.
  if (name.empty() || name == ".") return std::nullopt;
  return std::string(name);
}

NameParts split_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::optional<std::string> sidecar_path(std::string_view path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::string_view trimmed = trim_trailing_slashes(path);
  // The name is the tail of the trimmed path, so cutting off its length leaves the folder with its
  // slash: "a/b.jpg/" gives "a/", then "a/b.xmp".
  const std::string_view folder = trimmed.substr(0, trimmed.size() - name->size());
  return std::string(folder) + split_name(*name).stem + "." + std::string(SIDECAR_EXTENSION);
}

}  // namespace quenvo::core
