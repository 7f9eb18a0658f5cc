// Export copies with the same exclusive, verified copy as the cross-volume move; the sources are
// only read. A name taken between the check and the copy makes the exclusive copy fail with
// EEXIST, and the photo simply tries the next counter.
#include "filing/export.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>

#include "core/os_error.hpp"
#include "filing/file_names.hpp"
#include "platform/file_ops.hpp"

namespace quenvo {
namespace {

struct ExportFile {
  std::string source;
  std::string name;  // the source's own file name
};

// `name` with the counter before its extension: IMG.JPG, IMG_1.JPG, ...; bytes kept as they are.
std::string numbered_name(std::string_view name, std::uint64_t counter) {
  const auto parts = filing::split_name(name);
  std::string numbered = filing::with_suffix(parts.stem, counter);
  if (parts.extension) numbered += "." + *parts.extension;
  return numbered;
}

// The first counter from `from` on under which every file's numbered name is free in `dest`.
std::uint64_t free_counter(const std::filesystem::path& dest,
                           const std::vector<const ExportFile*>& files, std::uint64_t from) {
  for (std::uint64_t counter = from;; ++counter) {
    bool free = true;
    for (const ExportFile* file : files) {
      if (platform::entry_exists(dest / numbered_name(file->name, counter))) {
        free = false;
        break;
      }
    }
    if (free) return counter;
  }
}

std::optional<ExportFile> export_file(const std::string& source) {
  auto name = filing::file_name_of(source);
  if (!name) return std::nullopt;
  return ExportFile{source, std::move(*name)};
}

}  // namespace

Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>& photos, const std::string& dest,
                                     const FileTransfer& transfer) {
  const std::filesystem::path folder(dest);
  if (const auto error = platform::make_directories(folder)) return Failure{os_error_text(error)};

  std::uint64_t copied = 0;
  for (const PhotoFiles& photo : photos) {
    const auto main = export_file(photo.path);
    const auto raw = photo.raw_path ? export_file(*photo.raw_path) : std::nullopt;
    std::optional<ExportFile> sidecar;
    if (main) {
      const auto sidecar_path = filing::sidecar_path_of(photo.path);
      if (sidecar_path && platform::entry_exists(*sidecar_path)) sidecar = export_file(*sidecar_path);
    }
    std::vector<const ExportFile*> files;
    if (main) files.push_back(&*main);
    if (raw) files.push_back(&*raw);
    if (sidecar) files.push_back(&*sidecar);

    std::uint64_t counter = free_counter(folder, files, 0);
    if (main) {
      for (;;) {
        const auto error = transfer.copy(main->source, folder / numbered_name(main->name, counter));
        if (!error) break;
        if (error.value() != EEXIST) return Failure{os_error_text(error)};
        counter = free_counter(folder, files, counter + 1);  // taken meanwhile: next free one
      }
      ++copied;
    }
    // Companion and sidecar failures are silent; the main file decides the answer.
    if (raw) transfer.copy(raw->source, folder / numbered_name(raw->name, counter));
    if (sidecar) transfer.copy(sidecar->source, folder / numbered_name(sidecar->name, counter));
  }
  return copied;
}

}  // namespace quenvo
