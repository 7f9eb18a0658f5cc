// What the filing tests (finalize, undo, export, companions, kills) share: the names of the
// folders and files that filing writes in a photo folder, and photos written as paths relative to
// that folder. The names are spelled out here rather than taken from filing/, so a test notices
// when the program files into the wrong place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filing/photo_files.hpp"
#include "tests/support/file_tree.hpp"

namespace quenvo::testing {

// The three subfolders, as the start of a path relative to the photo folder: P + "IMG.JPG".
inline const std::string R = "1_淘汰废片/";
inline const std::string C = "2_备选/";
inline const std::string P = "3_精选/";
// The same, as plain folder names, in the order the lists are filed.
inline constexpr const char* SUBFOLDER_NAMES[] = {"1_淘汰废片", "2_备选", "3_精选"};

inline const std::string STATE = ".quenvo_state.json";
inline const std::string JOURNAL = ".quenvo_filing.json";

// A photo as a test writes it: its main file and, for a RAW+JPEG pair, its RAW file, relative to
// the photo folder. An empty `path` stands for a path that is not text.
struct PhotoSpec {
  PhotoSpec(std::string main, std::optional<std::string> companion = std::nullopt)
      : path(std::move(main)), raw(std::move(companion)) {}
  std::string path;
  std::optional<std::string> raw;
};

// The photos as the page sends them: absolute paths inside `folder`.
inline std::vector<filing::PhotoFiles> absolute(const std::filesystem::path& folder,
                                                const std::vector<PhotoSpec>& wanted) {
  std::vector<filing::PhotoFiles> photos;
  for (const auto& want : wanted) {
    filing::PhotoFiles photo{want.path.empty() ? "" : (folder / want.path).string(), std::nullopt};
    if (want.raw) photo.raw_path = (folder / *want.raw).string();
    photos.push_back(photo);
  }
  return photos;
}

// The folder's files apart from the filing journal, which the undo tests examine.
inline FileTree filed_tree(const std::filesystem::path& folder) {
  FileTree tree = file_tree(folder);
  tree.erase(JOURNAL);
  return tree;
}

}  // namespace quenvo::testing
