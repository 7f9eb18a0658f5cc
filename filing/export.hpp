// export_winners: copies chosen photos, with their RAW companions and sidecars, to another folder.
//
// Copies never replace a file in the destination. A photo whose names are taken there gets a
// suffix, the same one for all its files: "name.ext", then "name_1.ext", "name_2.ext", ... (the
// suffix goes before the extension, each file keeping its own stem and extension), taking the
// first counter under which the main file, the RAW companion and the sidecar are all free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "filing/file_transfer.hpp"
#include "filing/photo_files.hpp"

namespace quenvo {

// The number of photos whose main file was copied. The error is the text of a destination that
// could not be created or of a main file that could not be copied; photos before it stay copied.
Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>& photos, const std::string& dest,
                                     const FileTransfer& transfer = {});

}  // namespace quenvo
