// Each folder is listed once per run; a photo then looks up its four possible base names
// (main name, main stem, RAW name, RAW stem) in that folder's index of sidecar names.
#include "filing/companions.hpp"

#include <algorithm>

#include "core/file_names.hpp"
#include "core/utf8_text.hpp"
#include "platform/file_ops.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;

// Purely lexical: "a/./b" and "a/x/../b" both give "a/b", but links are not followed and a
// relative path never equals an absolute one.
std::string normal(const fs::path& path) {
  return path.lexically_normal().string();
}

bool is_sidecar_extension(std::string_view extension) {
  const std::string folded = core::to_lower_ascii(extension);
  return std::find(core::COMPANION_EXTENSIONS.begin(), core::COMPANION_EXTENSIONS.end(), folded) !=
         core::COMPANION_EXTENSIONS.end();
}

}  // namespace

PhotoFile whole_file(const std::string& path, FileRole role) {
  const std::string name = core::file_name_of(path).value_or("");
  std::string stem = core::split_name(name).stem;
  // Stem and tail together give back the whole name, which the lookup keys in files_of rely on.
  std::string tail = name.substr(stem.size());
  return {path, role, std::move(stem), std::move(tail)};
}

CompanionFinder::CompanionFinder(const std::vector<PhotoFiles>& photos, bool claim)
    : claim_(claim) {
  // Every photo's paths are gathered before the first lookup, so a file that is a later photo of
  // the run is not taken as an earlier one's companion.
  for (const PhotoFiles& photo : photos) {
    if (!photo.path.empty()) photo_paths_.insert(normal(photo.path));
    if (photo.raw_path && !photo.raw_path->empty()) photo_paths_.insert(normal(*photo.raw_path));
  }
}

// The index is a snapshot: a sidecar created after the folder's first lookup is not found. Map
// nodes stay put, so a returned reference survives the adding of other folders.
const CompanionFinder::SidecarNames& CompanionFinder::sidecar_names(const fs::path& dir) {
  const auto found = folders_.find(dir);
  if (found != folders_.end()) return found->second;
  SidecarNames names;
  for (auto& name : platform::entry_names(dir)) {
    const auto parts = core::split_name(name);
    if (parts.extension && is_sidecar_extension(*parts.extension)) {
      // Only the sidecar extension is cut off: IMG_0001.CR2.xmp is kept under "img_0001.cr2",
      // IMG_0001.XMP under "img_0001".
      names[core::to_lower_ascii(parts.stem)].push_back(std::move(name));
    }
  }
  return folders_.emplace(dir, std::move(names)).first->second;
}

void CompanionFinder::add(std::vector<PhotoFile>& files, PhotoFile file) {
  // Checked on disk at this moment, since the listing may be older and a path from the caller may
  // not exist.
  const bool wanted =
      file.role == FileRole::companion
          ? platform::is_regular_file(file.path)
          : platform::entry_exists(file.path) && !platform::is_real_directory(file.path);
  if (!wanted) return;
  const std::string key = normal(file.path);
  if (claimed_.contains(key)) return;
  for (const PhotoFile& known : files) {
    if (normal(known.path) == key)
      return;  // a pair whose RAW is its main file, a sidecar found twice
  }
  // Without claiming, two photos that share a stem both get the same sidecar; the loop above still
  // keeps it from appearing twice for one photo.
  if (claim_) claimed_.insert(key);
  files.push_back(std::move(file));
}

std::vector<PhotoFile> CompanionFinder::files_of(const PhotoFiles& photo) {
  std::vector<PhotoFile> files;
  // The files whose names companions may extend, with the folder they are looked for in.
  std::vector<std::pair<PhotoFile, fs::path>> bases;
  if (!photo.path.empty())
    bases.emplace_back(whole_file(photo.path, FileRole::main), fs::path(photo.path).parent_path());
  if (photo.raw_path && !photo.raw_path->empty()) {
    bases.emplace_back(whole_file(*photo.raw_path, FileRole::raw),
                       fs::path(*photo.raw_path).parent_path());
  }
  // These go in before any companion, so the main file leads the list when it exists, and a RAW
  // path equal to it is dropped.
  for (const auto& [base, dir] : bases) add(files, base);

  std::vector<PhotoFile> companions;
  for (const auto& [base, dir] : bases) {
    const auto& names = sidecar_names(dir);
    // A base without an extension gives the same key twice; add then drops the repeats.
    for (const std::string& key :
         {core::to_lower_ascii(base.stem + base.tail), core::to_lower_ascii(base.stem)}) {
      const auto found = names.find(key);
      if (found == names.end()) continue;
      for (const std::string& name : found->second) {
        const fs::path path = dir / name;
        if (photo_paths_.contains(normal(path))) continue;  // a photo of the run in its own right
        // ASCII folding keeps byte lengths, so the base's stem length also cuts the companion's
        // name correctly: img_0001.CR2.xmp beside IMG_0001.CR2 splits into "img_0001" and
        // ".CR2.xmp", in its own letter case.
        companions.push_back({path, FileRole::companion, name.substr(0, base.stem.size()),
                              name.substr(base.stem.size())});
      }
    }
  }
  std::sort(companions.begin(), companions.end(),
            [](const PhotoFile& a, const PhotoFile& b) { return a.path < b.path; });
  for (auto& companion : companions) add(files, std::move(companion));
  return files;
}

}  // namespace quenvo::filing
