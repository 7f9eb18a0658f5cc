// export_winners: copies chosen photos, with their RAW files and companions (companions.hpp), to
// another folder.
//
// Copies never replace a file in the destination. A photo whose names are taken there gets a
// suffix, the same one for all its files: "name.ext", then "name_1.ext", "name_2.ext", ... (the
// suffix goes after the part of each name that stands for the photo's stem, so IMG.CR2.xmp
// becomes IMG_1.CR2.xmp), taking the first counter under which all of the photo's files are free.
// Names are otherwise kept byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "filing/file_transfer.hpp"
#include "filing/photo_files.hpp"

namespace quenvo::filing {

// Told after each photo: photos handled so far, and all of them.
using ExportProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The number of photos whose main file was copied. The error is the text of a destination that
// could not be created or of a main file that could not be copied; photos before it stay copied.
core::Result<std::uint64_t> export_winners(const std::vector<PhotoFiles>& photos,
                                           const std::string& dest,
                                           const FileTransfer& transfer = {},
                                           const ExportProgress& progress = {});

}  // namespace quenvo::filing
