// Which paths a filing run may touch: only entries inside the photo folder it was given.
//
// A path is inside when, written plainly (lexically normalised), it lies below the folder and no
// ".." leads back out; and when the folder holding it, with symbolic links resolved, lies below
// the folder's own resolved location. So neither "../" nor a link to another place lets a run
// move files from elsewhere. The journal stores paths relative to the folder, which this also
// answers.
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

  // `path` relative to the folder when it lies inside (see above), else nothing.
  std::optional<std::string> relative(const std::string& path);

 private:
  bool resolved_inside(const std::filesystem::path& dir);

  std::filesystem::path folder_;                // lexically normal, no trailing separator
  std::optional<std::filesystem::path> real_;   // the folder with links resolved, when it exists
  std::map<std::filesystem::path, bool> seen_;  // resolved verdicts per holding folder
};

}  // namespace quenvo::filing
