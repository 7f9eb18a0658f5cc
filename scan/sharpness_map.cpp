// sharpness_map: the 64 tile values behind a photo's sharpness, placed as the photo is shown.
//
// The values come from the same pixels and arithmetic as the scan's measurement: the preview
// picture decoded from the photo's own files (never the re-encoded cache file, whose pixels differ
// slightly), reduced to the thumbnail, turned grey and resampled to the analysis image. The scan
// measures the stored picture; the page shows it upright, so tile (u, v) of the answer is the
// stored tile that the photo's orientation shows there.
#include "scan/sharpness_map.hpp"

#include <algorithm>

#include "core/photo_extensions.hpp"
#include "platform/reader_texts.hpp"
#include "scan/discovery.hpp"
#include "scan/luma.hpp"
#include "scan/metadata.hpp"
#include "scan/photo.hpp"
#include "scan/resample.hpp"
#include "scan/upright.hpp"

namespace quenvo::scan {

namespace {

constexpr std::uint32_t TILES_PER_SIDE = 8;  // the analysis image's 8 × 8 tiles

}  // namespace

core::Result<SharpnessMap> sharpness_map(const std::filesystem::path& main) {
  try {
    const core::Result<platform::Picture> preview = preview_from_files(main);
    if (!preview) return core::Failure{preview.error()};
    const platform::Picture grey = to_luma(resize_to_fit(*preview, THUMB_EDGE, THUMB_EDGE));
    const SharpnessTiles stored = sharpness_tiles(grey);
    const bool raw_only = core::is_raw_file(main);
    const std::uint8_t exif = read_orientation(main);
    const int orientation = raw_only ? exif : picture_orientation(main, exif);

    SharpnessMap map;
    for (std::uint32_t v = 0; v < TILES_PER_SIDE; ++v) {
      for (std::uint32_t u = 0; u < TILES_PER_SIDE; ++u) {
        const auto [x, y] = stored_point(orientation, u, v, TILES_PER_SIDE, TILES_PER_SIDE);
        map.tiles[v * TILES_PER_SIDE + u] = stored[y * TILES_PER_SIDE + x];
      }
    }
    map.sharpest =
        std::uint32_t(std::max_element(map.tiles.begin(), map.tiles.end()) - map.tiles.begin());
    return map;
  } catch (const std::bad_alloc&) {
    return core::Failure{platform::reader_text(platform::ReaderText::too_large)};
  }
}

}  // namespace quenvo::scan
