// read_photo_faces: the faces of one photo, found in its upright preview (what the page shows, so
// the boxes fall on the faces there). A photo worker runs it; the worker owns the finder.
#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "platform/face_finder.hpp"
#include "platform/picture.hpp"
#include "scan/faces.hpp"

namespace quenvo::scan {

// The grey picture turned as EXIF orientation `orientation` (1..8) says to show it.
platform::Picture upright_grey(const platform::Picture& grey, int orientation);

// The faces of `main`: kept ones when its file is unchanged, else found in the cache's preview
// (when the measurement beside it was made from the file as it is now) or in a preview decoded
// from the photo's own files, and then kept. Fails only when no preview can be had.
core::Result<PhotoFaces> read_photo_faces(const std::filesystem::path& main,
                                          const std::filesystem::path& cache_dir,
                                          platform::FaceFinder& finder);

}  // namespace quenvo::scan
