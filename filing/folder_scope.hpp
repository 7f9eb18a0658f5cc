// Which paths a filing run (finalize, undo, the settling of a crashed run) may touch: only
// entries inside the photo folder it was given.
//
// An entry is inside when its path below the folder has no "." or ".." part and every folder on
// the way to it, below the photo folder itself, is a real folder: a symbolic link there could
// lead anywhere, so it is refused rather than followed. (The photo folder may itself be reached
// through a link; the user chose it.) A folder on the way that does not exist holds nothing to
// move, and one created there later is created inside.
//
// The page sends absolute paths, written plainly (lexically normalised) before they are
// compared; the filing journal stores paths relative to the folder, which are taken exactly as
// written, since finalize never writes a "." or ".." into it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quenvo::filing {

// `folder` written plainly: lexically normal, without a trailing separator.
std::filesystem::path plain_folder(const std::string& folder);

class FolderScope {
 public:
  explicit FolderScope(const std::string& folder);

  // The absolute path `path` relative to the folder when it lies inside (see above), else nothing.
  std::optional<std::string> relative(const std::string& path);

  // True when `relative`, a path relative to the folder exactly as a journal stores it, names an
  // entry inside the folder (see above).
  bool holds(const std::string& relative);

 private:
  bool real_folders_on_the_way(const std::filesystem::path& relative);

  std::filesystem::path folder_;                // lexically normal, no trailing separator
  std::map<std::filesystem::path, bool> seen_;  // verdicts per folder on the way, relative
};

}  // namespace quenvo::filing
