// Order of a move: main file, its sidecar, the RAW companion, the RAW's sidecar. For a RAW+JPEG
// pair both sidecar names are the same file, which is gone once the first moved it.
// Folders are never moved: a photo is files, and a folder path sent by mistake stays put.
#include "filing/move_photo.hpp"

#include "filing/file_names.hpp"
#include "filing/utf8_bytes.hpp"

namespace quenvo {

std::string unique_stem(const std::filesystem::path& dest, std::string_view stem,
                        const std::vector<std::string>& source_names) {
  for (std::uint64_t counter = 0;; ++counter) {
    const std::string candidate = filing::with_suffix(stem, counter);
    bool free = true;
    for (const std::string& name : source_names) {
      if (platform::entry_exists(dest / filing::filed_name(candidate, name))) {
        free = false;
        break;
      }
    }
    if (free) return candidate;
  }
}

bool move_file(const std::filesystem::path& from, const std::filesystem::path& to,
               const FileTransfer& transfer) {
  if (platform::is_real_directory(from)) return false;
  if (!transfer.rename(from, to)) return true;
  // Another volume, or a file system without exclusive rename: copy, then drop the source.
  if (transfer.copy(from, to)) return false;
  platform::remove_file(from);  // a source that stays is a duplicate, never a loss
  return true;
}

std::optional<MovedPhoto> move_photo(const PhotoFiles& photo, const std::filesystem::path& dest,
                                     const FileTransfer& transfer) {
  const std::string main_name = filing::file_name_of(photo.path).value_or("");
  const std::string stem = filing::lossy_utf8(filing::split_name(main_name).stem);

  const std::string sidecar_name = "x." + std::string(filing::kSidecarExtension);
  std::vector<std::string> names{main_name, sidecar_name};
  std::optional<std::string> raw_name;
  if (photo.raw_path) raw_name = filing::file_name_of(*photo.raw_path);
  if (raw_name) names.push_back(*raw_name);
  const std::string new_stem = unique_stem(dest, stem, names);

  bool moved_any = false;
  const auto move_into = [&](const std::string& from, const std::string& source_name) {
    const auto to = dest / filing::filed_name(new_stem, source_name);
    const bool moved = move_file(from, to, transfer);
    moved_any = moved_any || moved;
    return moved;
  };
  const auto move_sidecar_of = [&](const std::string& file) {
    const auto sidecar = filing::sidecar_path_of(file);
    if (sidecar && platform::entry_exists(*sidecar)) move_into(*sidecar, sidecar_name);
  };

  const bool main_moved = move_into(photo.path, main_name);
  move_sidecar_of(photo.path);
  if (photo.raw_path) {
    move_into(*photo.raw_path, raw_name.value_or(""));
    move_sidecar_of(*photo.raw_path);
  }
  if (!moved_any) return std::nullopt;

  MovedPhoto moved;
  moved.path = dest / (main_moved ? filing::filed_name(new_stem, main_name) : new_stem);
  moved.sidecar = dest / filing::filed_name(new_stem, sidecar_name);
  return moved;
}

}  // namespace quenvo
