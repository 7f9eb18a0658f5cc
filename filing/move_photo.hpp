// move_photos: files planned photos, each as a unit. Either every file of a photo that is still
// there ends up under its planned name, or none does.
//
// Each file is renamed into place without replacing anything. When the rename fails (another
// volume, or a file system without exclusive rename), the file is copied instead, and its source
// stays until the whole photo is in place. Copies go in batches (platform/copy_batch.hpp): the
// bytes of many photos are written to hidden temporary files, flushed to the disk together, then
// renamed to their planned names, the folders flushed, and only then are the sources of the
// photos now whole at their new names deleted. When any file of a photo cannot be placed (its
// copy failed, its flush failed, its name was taken meanwhile), the photo's other files go back
// (renamed back; copies removed, their sources being untouched), so a photo's companions never
// part from it. A file that vanished since planning is simply left out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filing/file_transfer.hpp"
#include "filing/filing_plan.hpp"

namespace quenvo::filing {

struct PhotoMove {
  bool filed = false;                  // at least one file was placed (the photo counts)
  std::optional<std::string> failure;  // why the photo stayed where it was, when a file failed
};

// One answer per planned photo, in plan order.
std::vector<PhotoMove> move_photos(const std::vector<filing::PlannedPhoto>& plan,
                                   const FileTransfer& transfer = {});

}  // namespace quenvo::filing
