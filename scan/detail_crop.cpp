// detail_crop: the full-resolution region of the upright original that a 100 % loupe shows.
//
// The region is chosen on the upright picture (EXIF orientation applied) and mapped back to the
// stored pixels: the stored rectangle that holds it is decoded, and each upright pixel is then
// fetched from its stored place. For a JPEG (the main file, or the embedded JPEG of a RAW-only
// photo) only that rectangle is decoded: the rows above it are skipped, the columns beside it are
// not converted and nothing below it is read, so a crop near the top of a 24 MP photo costs a
// fraction of a whole decode. Other formats are decoded whole through the same reader as the scan
// and cropped; that is slower but they are rare in a shoot. A RAW file whose embedded JPEG is
// missing, small or broken is cropped from its sensor data at half size, the picture its preview
// came from.
//
// A loupe worker keeps the whole picture of a progressive JPEG, which has to be read whole for any
// region, and cuts the next regions of the same unchanged photo from it (scan/kept_picture.hpp):
// panning then costs no decode. It keeps one picture, and lets it go when another photo comes.
//
// The file is named after the photo's cache key and the region, so asking twice for the same
// region rewrites the same file and pruning takes crops with the previews.
#include "scan/detail_crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/file_names.hpp"
#include "core/photo_extensions.hpp"
#include "platform/image_codecs.hpp"
#include "platform/reader_texts.hpp"
#include "platform/photo_file.hpp"
#include "platform/picture.hpp"
#include "platform/raw_decoder.hpp"
#include "scan/cache_files.hpp"
#include "scan/discovery.hpp"
#include "scan/embedded_jpeg.hpp"
#include "scan/kept_picture.hpp"
#include "scan/metadata.hpp"
#include "scan/photo.hpp"
#include "scan/scan_texts.hpp"
#include "scan/upright.hpp"

namespace quenvo::scan {

namespace fs = std::filesystem;
using platform::PixelRect;

namespace {

// The start of a span of `length` out of `total` centred as near as allowed on `centre` (0..1).
std::uint32_t centred_start(double centre, std::uint32_t length, std::uint32_t total) {
  if (!(centre >= 0)) centre = 0;  // NaN too
  centre = std::min(centre, 1.0);
  const double start = std::round(centre * total - length / 2.0);
  return std::uint32_t(std::clamp(start, 0.0, double(total - length)));
}

// The stored rectangle that holds the upright rectangle `upright`.
PixelRect stored_rect(int orientation, PixelRect upright, std::uint32_t stored_width,
                      std::uint32_t stored_height) {
  const auto a = stored_point(orientation, upright.x, upright.y, stored_width, stored_height);
  const auto b = stored_point(orientation, upright.x + upright.width - 1,
                              upright.y + upright.height - 1, stored_width, stored_height);
  const std::uint32_t x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
  const std::uint32_t y0 = std::min(a[1], b[1]), y1 = std::max(a[1], b[1]);
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The upright pixels of `upright` out of `stored`, the stored rectangle `held` of a stored picture
// of stored_width × stored_height.
platform::Picture turn_upright(const platform::Picture& stored, PixelRect held, int orientation,
                               PixelRect upright, std::uint32_t stored_width,
                               std::uint32_t stored_height) {
  platform::Picture out = platform::blank_picture(upright.width, upright.height, stored.channels);
  const std::size_t channels = stored.channels;
  for (std::uint32_t v = 0; v < upright.height; ++v) {
    std::uint8_t* row = out.row(v);
    for (std::uint32_t u = 0; u < upright.width; ++u) {
      const auto [x, y] =
          stored_point(orientation, upright.x + u, upright.y + v, stored_width, stored_height);
      std::memcpy(row + u * channels, stored.row(y - held.y) + (x - held.x) * channels, channels);
    }
  }
  return out;
}

// The photo's original as the crop reads it.
struct Original {
  platform::PhotoFile file;
  platform::FileRange range;  // the JPEG or the whole file
  std::optional<platform::ImageFormat> format;
  int orientation = 1;  // still to apply to the decoded pixels
  // A RAW file's sensor data at half size, when its embedded JPEG is missing, small or broken:
  // the same picture the scan made its preview from, and the most detail there is to show.
  std::optional<platform::Picture> sensor;
};

core::Result<Original> open_original(const fs::path& main) {
  core::Result<platform::PhotoFile> file = platform::PhotoFile::open(main);
  if (!file) return core::Failure{file.error()};
  platform::FileRange range = platform::whole_file(*file);
  if (core::is_raw_file(main)) {
    const core::Result<std::optional<ByteRange>> embedded = find_embedded_jpeg(range);
    if (!embedded) return core::Failure{embedded.error()};
    if (*embedded) {
      const platform::FileRange jpeg{range.fd, (*embedded)->offset, (*embedded)->length};
      if (platform::jpeg_size(jpeg)) {
        const int orientation = read_orientation(main);
        return Original{std::move(*file), jpeg, platform::ImageFormat::jpeg, orientation, {}};
      }
    }
    core::Result<platform::RawPicture> sensor = platform::decode_raw_half_size(range);
    if (!sensor) return core::Failure{sensor.error()};
    const int orientation = sensor->orientation;
    return Original{std::move(*file), range, std::nullopt, orientation, std::move(sensor->picture)};
  }
  const std::optional<platform::ImageFormat> format = core::image_format_of(main);
  if (!format) return core::Failure{scan_text(ScanText::unsupported_type)};
  const int orientation = picture_orientation(main, read_orientation(main));
  return Original{std::move(*file), range, format, orientation, {}};
}

}  // namespace

namespace {

core::Result<UprightRegion> read_region(const fs::path& main, double cx, double cy,
                                        std::uint32_t width, std::uint32_t height,
                                        PictureKeep* keep) {
  try {
    core::Result<Original> original = open_original(main);
    if (!original) return core::Failure{original.error()};
    const bool jpeg = original->format == platform::ImageFormat::jpeg;

    // The stored size, and for other formats the whole stored picture.
    std::optional<platform::Picture> whole;
    std::uint32_t stored_width = 0, stored_height = 0;
    if (jpeg) {
      const core::Result<PixelRect> size = platform::jpeg_size(original->range);
      if (!size) return core::Failure{size.error()};
      stored_width = size->width;
      stored_height = size->height;
    } else if (original->sensor) {
      whole = std::move(*original->sensor);
      stored_width = whole->width;
      stored_height = whole->height;
    } else {
      core::Result<platform::PictureReader> reader =
          platform::PictureReader::open(original->range, *original->format);
      if (!reader) return core::Failure{reader.error()};
      core::Result<platform::Picture> picture = reader->read_picture();
      if (!picture) return core::Failure{picture.error()};
      whole = std::move(*picture);
      stored_width = whole->width;
      stored_height = whole->height;
    }

    const int o = original->orientation;
    const std::uint32_t full_width = swaps_sides(o) ? stored_height : stored_width;
    const std::uint32_t full_height = swaps_sides(o) ? stored_width : stored_height;
    PixelRect region;
    region.width = std::clamp<std::uint32_t>(width, 1, std::min(full_width, MAX_DETAIL_EDGE));
    region.height = std::clamp<std::uint32_t>(height, 1, std::min(full_height, MAX_DETAIL_EDGE));
    region.x = centred_start(cx, region.width, full_width);
    region.y = centred_start(cy, region.height, full_height);

    PixelRect held{0, 0, stored_width, stored_height};
    // A picture too large to keep is cut from a region decode as without a keep, which holds only
    // the region's rows beside the decoder's own buffers: a whole picture next to a progressive
    // decoder's coefficients could exceed the worker's memory where a region did not.
    const bool keepable =
        std::uint64_t(stored_width) * stored_height * 3 <= KEPT_PICTURE_BUDGET_BYTES;
    if (jpeg && keep != nullptr && !keepable) keep->kept.reset();  // free for this decode
    if (jpeg && keep != nullptr && keepable) {
      // A progressive JPEG is read whole for any region, so the worker keeps its picture and
      // cuts the next regions of the same photo from it. A region of a whole decode is the one
      // decode_jpeg_region gives, so keeping changes no pixel.
      const std::optional<FileVersion> version = file_version(original->file.fd());
      const platform::Picture* kept = version ? kept_picture(*keep, main, *version) : nullptr;
      if (kept != nullptr) {
        return UprightRegion{turn_upright(*kept, held, o, region, stored_width, stored_height),
                             region.x, region.y, full_width, full_height};
      }
      keep->kept.reset();  // another photo, or this one changed: its memory is free for the next
      platform::JpegRowReader reader(original->range);
      if (version && reader.ok() && reader.progressive()) {
        core::Result<platform::Picture> picture = reader.read_picture();
        if (!picture) return core::Failure{picture.error()};
        UprightRegion cut{turn_upright(*picture, held, o, region, stored_width, stored_height),
                          region.x, region.y, full_width, full_height};
        keep_picture(*keep, main, *version, std::move(*picture));
        return cut;
      }
    }
    platform::Picture stored;
    if (jpeg) {
      held = stored_rect(o, region, stored_width, stored_height);
      core::Result<platform::Picture> part = platform::decode_jpeg_region(original->range, held);
      if (!part) return core::Failure{part.error()};
      stored = std::move(*part);
    } else {
      stored = std::move(*whole);
    }
    return UprightRegion{turn_upright(stored, held, o, region, stored_width, stored_height),
                         region.x, region.y, full_width, full_height};
  } catch (const std::bad_alloc&) {
    return core::Failure{platform::reader_text(platform::ReaderText::too_large)};
  }
}

}  // namespace

core::Result<UprightRegion> read_upright_region(const fs::path& main, double cx, double cy,
                                                std::uint32_t width, std::uint32_t height) {
  return read_region(main, cx, cy, width, height, nullptr);
}

core::Result<UprightRegion> read_upright_region(const fs::path& main, double cx, double cy,
                                                std::uint32_t width, std::uint32_t height,
                                                PictureKeep& keep) {
  return read_region(main, cx, cy, width, height, &keep);
}

core::Result<DetailCrop> detail_crop(const fs::path& main, double cx, double cy,
                                     std::uint32_t width, std::uint32_t height,
                                     const fs::path& cache_dir) {
  PictureKeep nothing_kept;
  return detail_crop(main, cx, cy, width, height, cache_dir, nothing_kept);
}

core::Result<DetailCrop> detail_crop(const fs::path& main, double cx, double cy,
                                     std::uint32_t width, std::uint32_t height,
                                     const fs::path& cache_dir, PictureKeep& keep) {
  const core::Result<UprightRegion> region = read_upright_region(main, cx, cy, width, height, keep);
  if (!region) return core::Failure{region.error()};
  const platform::Picture& crop = region->picture;
  const auto encoded = platform::encode_jpeg(crop, DETAIL_JPEG_QUALITY);
  if (!encoded) return core::Failure{scan_text(ScanText::crop_not_encoded)};
  const fs::path file =
      detail_crop_file(cache_dir, cache_key(main), region->x, region->y, crop.width, crop.height);
  if (core::Status written = write_cache_file(file, *encoded); !written)
    return core::Failure{written.error()};
  return DetailCrop{core::path_text(file), region->x,          region->y,          crop.width,
                    crop.height,           region->full_width, region->full_height};
}

}  // namespace quenvo::scan
