/*
 * Finds the faces of one photo in a grey picture turned upright, trying the cheapest source first.
 * Faces kept in the cache end the work at once; otherwise the picture comes from the cached
 * preview, or from the photo's own files when that preview is absent, stale or undecodable. Either
 * way it travels with the orientation still to be applied, because pixels are held as stored until
 * upright_grey turns them. One file stamp, taken at the start, ties the cached preview and the
 * newly stored faces to the same state of the file.
 */
#include "scan/photo_faces.hpp"

#include <optional>

#include "core/photo_extensions.hpp"
#include "platform/image_codecs.hpp"
#include "platform/whole_file.hpp"
#include "scan/cache_files.hpp"
#include "scan/discovery.hpp"
#include "scan/face_cache.hpp"
#include "scan/luma.hpp"
#include "scan/measurement_cache.hpp"
#include "scan/metadata.hpp"
#include "scan/photo.hpp"
#include "scan/scan_texts.hpp"
#include "scan/upright.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

// A cache preview is at most 2048 × 2048 pixels of JPEG; anything far larger is not one.
constexpr std::uint64_t MAX_PREVIEW_FILE_BYTES = 64 << 20;

struct StoredPreview {
  platform::Picture picture;  // stored orientation
  int orientation = 1;        // still to apply
};

// The cache's preview, when the measurement beside it was made from `main` as it is now.
std::optional<StoredPreview> cached_preview(const fs::path& cache_dir, const fs::path& main,
                                            const FileStamp& stamp) {
  const auto measured = platform::read_whole_file(measurement_file(cache_dir, main), 1 << 16);
  if (!measured) return std::nullopt;
  const std::optional<Measurement> measurement = decode_measurement(measured->bytes());
  // The preview carries no stamp of its own. The measurement is written after it, so a matching
  // stamp here vouches for the preview too.
  if (!measurement || measurement->sources.main != stamp) return std::nullopt;
  const auto preview =
      platform::read_whole_file(preview_file(cache_dir, main), MAX_PREVIEW_FILE_BYTES);
  if (!preview) return std::nullopt;
  core::Result<platform::Picture> picture = platform::decode_jpeg(preview->bytes());
  if (!picture) return std::nullopt;
  return StoredPreview{std::move(picture).value(), measurement->orientation};
}

core::Result<StoredPreview> preview_of(const fs::path& cache_dir, const fs::path& main,
                                       const FileStamp& stamp) {
  if (auto cached = cached_preview(cache_dir, main, stamp)) return std::move(*cached);
  core::Result<platform::Picture> picture = preview_from_files(main);
  if (!picture) return core::Failure{picture.error()};
  const std::uint8_t exif = read_orientation(main);
  // HEIF pixels are already turned while decoding, so applying their EXIF value here would turn
  // them twice; picture_orientation gives 1 for them.
  const int orientation = core::is_raw_file(main) ? exif : picture_orientation(main, exif);
  return StoredPreview{std::move(picture).value(), orientation};
}

}  // namespace

platform::Picture upright_grey(const platform::Picture& grey, int orientation) {
  // Orientation 1 needs no turning, and values outside 1..8 are treated like it.
  if (orientation < 2 || orientation > 8 || !grey.is_whole()) return grey;
  const std::uint32_t width = swaps_sides(orientation) ? grey.height : grey.width;
  const std::uint32_t height = swaps_sides(orientation) ? grey.width : grey.height;
  platform::Picture upright = platform::blank_picture(width, height, 1);
  for (std::uint32_t v = 0; v < height; ++v) {
    std::uint8_t* row = upright.row(v);
    for (std::uint32_t u = 0; u < width; ++u) {
      // Walks the upright picture and looks up the stored pixel for each place, so every target
      // pixel is written exactly once. With orientation 6, a stored 640 × 480 picture becomes 480
      // × 640, and its upright corner (0, 0) comes from stored column 0, row 479.
      const auto [x, y] = stored_point(orientation, u, v, grey.width, grey.height);
      row[u] = grey.row(y)[x];
    }
  }
  return upright;
}

core::Result<PhotoFaces> read_photo_faces(const fs::path& main, const fs::path& cache_dir,
                                          platform::FaceFinder& finder) {
  // Taken before any pixels are read: if the file changes during the search, the faces are stored
  // under the old stamp and do not pass for those of the new file.
  const std::optional<FileStamp> stamp = main_stamp(main);
  if (!stamp || !stamp->present) return core::Failure{scan_text(ScanText::file_not_found)};
  if (auto kept = stored_faces(cache_dir, main)) return std::move(*kept);
  core::Result<StoredPreview> preview = preview_of(cache_dir, main, *stamp);
  if (!preview) return core::Failure{preview.error()};
  const platform::Picture grey =
      upright_grey(to_luma(preview.value().picture), preview.value().orientation);
  core::Result<std::vector<platform::FoundFace>> found = finder.find(grey);
  if (!found) return core::Failure{found.error()};
  PhotoFaces faces = faces_of(grey, found.value());
  // Without landmarks every eye is "unsure": not kept, so installing the model takes effect.
  if (finder.has_landmarks()) store_faces(cache_dir, main, *stamp, faces);
  return faces;
}

}  // namespace quenvo::scan
