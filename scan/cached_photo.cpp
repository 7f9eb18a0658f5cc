/*
 * Rebuilds a photo's record from a stored measurement: the name is checked, the measurement looked
 * up, and only if one is found are the path-derived fields filled in and the measured ones added.
 */
#include "scan/cached_photo.hpp"

#include "core/file_names.hpp"
#include "core/photo_extensions.hpp"
#include "scan/measurement_cache.hpp"
#include "scan/rating_source.hpp"

namespace quenvo::scan {

namespace fs = std::filesystem;

// Expects a last component, not a whole path: "shots/" has an empty filename() and is refused.
bool names_a_file(const fs::path& name) {
  return !name.empty() && name != "." && name != "..";
}

core::Photo photo_frame(std::uint64_t id, const fs::path& main, const std::optional<fs::path>& raw,
                        const CacheFiles& files) {
  core::Photo photo;
  photo.id = id;
  photo.path = core::path_text(main);
  if (raw) photo.raw_path = core::path_text(*raw);
  photo.filename = core::path_text(main.filename());
  // Judged by the main file alone, so a JPEG with a RAW companion gives false although raw_path is
  // set.
  photo.is_raw = core::is_raw_file(main);
  photo.thumb_path = core::path_text(files.thumb);
  photo.preview_path = core::path_text(files.preview);
  photo.cull_state = core::CullState::ok;
  return photo;
}

std::optional<core::Photo> cached_photo(std::uint64_t id, const fs::path& main,
                                        const std::optional<fs::path>& raw,
                                        const fs::path& cache_dir) {
  if (!names_a_file(main.filename())) return std::nullopt;
  const std::optional<Measurement> stored = reusable_measurement(cache_dir, main, raw);
  if (!stored) return std::nullopt;
  // The key comes from `main` only, so a RAW companion does not change the preview paths.
  core::Photo photo = photo_frame(id, main, raw, cache_files(cache_dir, cache_key(main)));
  // photo_frame leaves these fields at their defaults; a measured field not copied here would be
  // missing from reused records.
  photo.taken_at = stored->taken_at;
  photo.quality = stored->quality;
  photo.rating = stored->rating;
  photo.rating_source = rating_source_name(stored->rating_source, main, raw);
  photo.orientation = stored->orientation;
  photo.dhash = stored->dhash;
  photo.exposure_bias = stored->exposure_bias;
  photo.shot = stored->shot;
  return photo;
}

}  // namespace quenvo::scan
