// move_photo: files one planned photo as a unit. Either every file of the photo that is still
// there ends up under its planned name, or none does.
//
// Each file is renamed into place without replacing anything. When the rename fails (another
// volume, or a file system without exclusive rename), the file is copied instead (complete
// under its name or absent, see platform/file_copy.hpp), and its source stays until the whole
// photo is in place: only then are the sources of copied files deleted. When any file cannot be
// placed, the files placed so far go back (renamed back; copies removed, their sources being
// untouched), so a photo's companions never part from it. A file that vanished since planning is
// simply left out.
#pragma once

#include <optional>
#include <string>

#include "filing/file_transfer.hpp"
#include "filing/filing_plan.hpp"

namespace quenvo::filing {

struct PhotoMove {
  bool filed = false;                  // at least one file was placed (the photo counts)
  std::optional<std::string> failure;  // why the photo stayed where it was, when a file failed
};

PhotoMove move_photo(const filing::PlannedPhoto& photo, const FileTransfer& transfer = {});

}  // namespace quenvo::filing
