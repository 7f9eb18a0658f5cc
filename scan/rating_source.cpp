/*
 * Turns a rating source back into the file name to show. rating_source_name picks the main or RAW
 * path from the enum value; embedded sources give that file's own name, sidecar sources the name
 * of the sidecar found for it, or an empty string. named_sidecar queries the disk on each call, so
 * its answer follows the files present now.
 */
#include "scan/rating_source.hpp"

#include <array>
#include <string_view>
#include <system_error>

#include "core/file_names.hpp"
#include "core/utf8_text.hpp"

namespace quenvo::scan {

std::optional<std::filesystem::path> named_sidecar(const std::filesystem::path& file) {
  const std::string name = file.filename().native();
  // "photos/" has an empty file name; appending would probe "photos/.xmp".
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // Every spelling of "xmp": lower case, upper case, then the mixed ones.
  static constexpr std::array<std::string_view, 8> SPELLINGS{".xmp", ".XMP", ".Xmp", ".xMp",
                                                             ".xmP", ".XMp", ".XmP", ".xMP"};
  for (const std::string_view spelling : SPELLINGS) {
    std::filesystem::path candidate = file;
    // += adds no separator: IMG_0042.CR3 becomes IMG_0042.CR3.xmp, where /= would look inside it.
    candidate += spelling;
    std::error_code error;
    // With the error_code overload, a failed lookup counts as absent instead of throwing.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::string rating_source_name(RatingSource source, const std::filesystem::path& main,
                               const std::optional<std::filesystem::path>& raw) {
  const auto name_of = [](const std::optional<std::filesystem::path>& path) {
    return path ? core::utf8_lossy(path->filename().native()) : std::string();
  };
  const auto sidecar_of = [](const std::filesystem::path& file) {
    const auto sidecar = core::sidecar_path(file.native());
    return sidecar ? std::optional<std::filesystem::path>(*sidecar) : std::nullopt;
  };
  switch (source) {
    case RatingSource::none:
      return {};
    case RatingSource::main_exif:
    case RatingSource::main_xmp:
      return name_of(main);
    case RatingSource::main_sidecar:
      return name_of(sidecar_of(main));
    case RatingSource::main_named_sidecar:
      return name_of(named_sidecar(main));
    case RatingSource::raw_exif:
    case RatingSource::raw_xmp:
      return name_of(raw);
    case RatingSource::raw_sidecar:
      return raw ? name_of(sidecar_of(*raw)) : std::string();
    case RatingSource::raw_named_sidecar:
      return raw ? name_of(named_sidecar(*raw)) : std::string();
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace quenvo::scan
