// A photo's files: its main file, its RAW file, and every companion that photo programs keep
// beside it (edits, ratings, thumbnails, voice memos). Filing and export treat them as one unit.
//
// A companion of a photo is a regular file in the folder of the main or the RAW file whose name,
// compared without regard to (ASCII) letter case, is
//   - the main file's or the RAW file's full name, "." and a sidecar extension
//     (IMG_0001.CR2.xmp, as several raw editors write), or
//   - the photo's stem (or the RAW file's), "." and a sidecar extension
//     (IMG_0001.XMP, IMG_0001.on1, IMG_0001.AAE, ...).
// A file that is itself one of the photos of the run is never a companion, and a file is a
// companion of the first photo that claims it only.
//
// Every file is split into the part of its name that stands for the photo's stem and the rest,
// its tail, kept byte for byte: a photo filed under a new stem takes each file's tail along
// (IMG_0001.CR2.xmp → IMG_0001_1.CR2.xmp).
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "filing/photo_files.hpp"

namespace quenvo::filing {

enum class FileRole {
  main,       // the main file
  raw,        // the RAW file of a RAW+image pair
  companion,  // a sidecar of either
};

struct PhotoFile {
  std::filesystem::path path;
  FileRole role;
  std::string stem;  // the leading part of the name that stands for the photo's stem
  std::string tail;  // the rest of the name, byte for byte: ".JPG", ".CR2.xmp", ".XMP"
};

// A main or RAW file as a PhotoFile: its stem, and "." and its extension (or nothing) as tail.
PhotoFile whole_file(const std::string& path, FileRole role);

class CompanionFinder {
 public:
  // `photo_paths`: the main and RAW paths of every photo of the run. With `claim`, each file is
  // handed to the first photo that asks for it only.
  CompanionFinder(const std::vector<PhotoFiles>& photos, bool claim);

  // The photo's files that are there (folders left out): main, RAW, then companions by name.
  std::vector<PhotoFile> files_of(const PhotoFiles& photo);

 private:
  // The names of one folder that end in a sidecar extension, by their folded name without it.
  using SidecarNames = std::map<std::string, std::vector<std::string>>;
  const SidecarNames& sidecar_names(const std::filesystem::path& dir);
  // Adds `path` unless it is no regular file (main and RAW: unless it is missing or a folder)
  // or already handed out.
  void add(std::vector<PhotoFile>& files, PhotoFile file);

  std::map<std::filesystem::path, SidecarNames> folders_;
  std::set<std::string> photo_paths_;  // lexically normal
  std::set<std::string> claimed_;      // lexically normal
  bool claim_;
};

}  // namespace quenvo::filing
