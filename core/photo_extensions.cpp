/*
 * Classifies a path by its extension alone. One shared helper takes the extension from the file
 * name, checks it and lower-cases it; the result is then looked up in the image and RAW tables. A
 * path without a usable extension matches neither table and so is no photo.
 */
#include "core/photo_extensions.hpp"

#include <algorithm>
#include <string>

#include "core/file_names.hpp"
#include "core/utf8_text.hpp"

namespace quenvo::core {
namespace {

// The lower-cased extension of the path's file name; nothing without one or when it is not text.
std::optional<std::string> lower_extension(const std::filesystem::path& path) {
  const auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  const auto extension = split_name(*name).extension;
  // The UTF-8 check stands before the lower-casing, so to_lower_unicode() is handed valid text
  // only.
  if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
  return to_lower_unicode(*extension);
}

}  // namespace

std::optional<ImageFormat> image_format_of(const std::filesystem::path& path) {
  const auto extension = lower_extension(path);
  if (!extension) return std::nullopt;
  for (const ImageExtension& known : IMAGE_EXTENSIONS) {
    if (*extension == known.name) return known.format;
  }
  return std::nullopt;
}

bool is_raw_file(const std::filesystem::path& path) {
  const auto extension = lower_extension(path);
  return extension && std::find(RAW_EXTENSIONS.begin(), RAW_EXTENSIONS.end(), *extension) !=
                          RAW_EXTENSIONS.end();
}

bool is_photo_file(const std::filesystem::path& path) {
  return image_format_of(path).has_value() || is_raw_file(path);
}

}  // namespace quenvo::core
