// process_one: one photo from its files to its record.
//
// A photo measured before, whose files are unchanged and whose previews are both in the cache, gets
// the stored record back (scan/cached_photo.cpp) without decoding anything; the scan asks for it
// before a worker is involved. Every other photo is read from its own files: the longest embedded
// JPEG of a RAW file without companion image (its sensor data at half size, through LibRaw, when
// that JPEG is missing, small or broken), or the decoder that the main file's extension names (no
// sniffing). The preview is the working picture reduced to fit 2048 × 2048 (kept as is when it
// already fits), the thumbnail is always made from the preview picture, and the measurements use
// the in-memory thumbnail, never the file. Both previews and then the measurement are written, the
// measurement last, so it never stands beside previews of another picture.
//
// Memory: no photo file is read whole. Decoders read their file a block at a time, and a picture
// larger than the preview is resampled row by row as it is decoded (JPEG, PNG and plain TIFF), so
// the full-size picture never exists; the formats that must decode whole keep within the
// decoders' limits. A RAW file is searched for its embedded JPEG a block at a time, and the JPEG
// is then decoded straight from its place in the file.
//
// Orientation: the record carries the EXIF orientation of the file whose pixels make the working
// picture (the main file; for a RAW-only photo the RAW file, whose embedded preview is stored
// unturned), so the page can show the stored previews upright. Where the decoder has turned the
// pixels itself it is what remains to be done: 1 for HEIF, and for a TIFF what libtiff's RGBA
// conversion leaves; for decoded sensor data it is the turn LibRaw read from the RAW file. It is
// stored with the measurement, so later scans give the same value.
//
// Every failure is a short plain text that the scan reports with the photo's path.
//
// Two choices keep the cache honest:
// - Cache files are written under a temporary name in the cache folder and renamed into place, so
//   a crash or a full disk never leaves a truncated preview that every later scan would reuse.
// - A cached preview is reused only together with a valid measurement; otherwise the photo is
//   read again from its files and both previews are rewritten. Measuring the decoded preview
//   JPEG gave other values than the first scan (verdicts and groups could change between two
//   scans of unchanged files), a photo edited in place kept showing its old pictures, and a
//   damaged preview made its photo unreadable until someone cleared the cache by hand.
#include "scan/photo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/file_names.hpp"
#include "core/os_error.hpp"
#include "core/photo_extensions.hpp"
#include "core/utf8_text.hpp"
#include "platform/codec_input.hpp"
#include "platform/image_codecs.hpp"
#include "platform/photo_file.hpp"
#include "platform/picture.hpp"
#include "platform/raw_decoder.hpp"
#include "platform/reader_texts.hpp"
#include "scan/cache_files.hpp"
#include "scan/cached_photo.hpp"
#include "scan/discovery.hpp"
#include "scan/embedded_jpeg.hpp"
#include "scan/luma.hpp"
#include "scan/measurement_cache.hpp"
#include "scan/metadata.hpp"
#include "scan/metrics.hpp"
#include "scan/resample.hpp"
#include "scan/scan_texts.hpp"

namespace quenvo::scan {

namespace fs = std::filesystem;
using platform::ImageFormat;

namespace {

core::Status encode_and_write(const platform::Picture& picture, const fs::path& path) {
  const auto jpeg = platform::encode_jpeg(picture, CACHE_JPEG_QUALITY);
  if (!jpeg) return core::Failure{scan_text(ScanText::preview_not_encoded)};
  return write_cache_file(path, *jpeg);
}

// The preview picture of a picture being decoded: one that fits the preview box is the picture
// itself; a larger one is reduced straight from the decoder's rows, the same pixels as reducing
// the whole picture, which then never exists (72 MB for 24 megapixels).
core::Result<platform::Picture> preview_of(platform::PictureReader& reader) {
  if (std::max(reader.width(), reader.height()) <= PREVIEW_MAX_EDGE) return reader.read_picture();
  // Larger than the box on one side, so never exactly the box: resize_to_fit would resample.
  const FittedSize size =
      fitted_size(reader.width(), reader.height(), PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
  std::optional<platform::Picture> preview = resample_rows_to(
      reader.width(), reader.height(), reader.channels(),
      [&reader](std::span<std::uint8_t* const> rows) { return reader.read(rows); }, size.width,
      size.height);
  // Damage below the last row read fails the picture too.
  if (!preview || !reader.finish())
    return core::Failure{reader.error().empty() ? scan_text(ScanText::picture_unreadable)
                                                : reader.error()};
  return std::move(*preview);
}

core::Result<platform::Picture> decode_preview(const platform::FileRange& range,
                                               ImageFormat format) {
  core::Result<platform::PictureReader> reader =
      platform::PictureReader::open(range, format, PREVIEW_MAX_EDGE);
  if (!reader) return core::Failure{reader.error()};
  return preview_of(*reader);
}

core::Result<platform::Picture> main_file_preview(const fs::path& main) {
  const auto format = core::image_format_of(main);
  if (!format) return core::Failure{scan_text(ScanText::unsupported_type)};
  const core::Result<platform::PhotoFile> file = platform::PhotoFile::open(main);
  if (!file) return core::Failure{file.error()};
  return decode_preview(platform::whole_file(*file), *format);
}

// The working picture reduced to fit the preview box, and the orientation of its pixels when that
// is not the file's own EXIF orientation.
struct FilePreview {
  platform::Picture picture;
  std::optional<std::uint8_t> orientation;
};

// The embedded JPEG of a RAW-only photo; only the longest candidate is decoded, and when it
// fails no shorter one is tried. Without a candidate of MIN_EMBEDDED_JPEG_BYTES, or when it does
// not decode (phones and some older cameras embed only a small thumbnail, and 12- and 14-bit
// sensor data holds JPEG markers by chance), the sensor data itself is decoded at half size.
core::Result<FilePreview> raw_file_preview(const fs::path& raw_file) {
  const core::Result<platform::PhotoFile> file = platform::PhotoFile::open(raw_file);
  if (!file) return core::Failure{file.error()};
  const platform::FileRange whole = platform::whole_file(*file);
  const core::Result<std::optional<ByteRange>> range = find_embedded_jpeg(whole);
  if (!range) return core::Failure{range.error()};
  core::Text embedded_failure;
  if (*range) {
    const platform::FileRange jpeg{whole.fd, (*range)->offset, (*range)->length};
    core::Result<platform::Picture> preview = decode_preview(jpeg, ImageFormat::jpeg);
    if (preview) return FilePreview{std::move(preview).value(), std::nullopt};
    embedded_failure = preview.error() == platform::reader_text(platform::ReaderText::too_large)
                           ? preview.error()
                           : scan_text(ScanText::embedded_jpeg_failed, preview.error());
  }
  core::Result<platform::RawPicture> sensor = platform::decode_raw_half_size(whole);
  if (!sensor) {
    // A file LibRaw does not know at all is better described by what was wrong with its JPEG.
    if (!embedded_failure.empty() && platform::is_unsupported_raw(sensor.error()))
      return core::Failure{embedded_failure};
    return core::Failure{sensor.error()};
  }
  platform::RawPicture& decoded = *sensor;
  if (std::max(decoded.picture.width, decoded.picture.height) > PREVIEW_MAX_EDGE)
    decoded.picture = resize_to_fit(decoded.picture, PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
  return FilePreview{std::move(decoded.picture), decoded.orientation};
}

core::Result<FilePreview> file_preview(const fs::path& main) {
  if (core::is_raw_file(main)) return raw_file_preview(main);
  core::Result<platform::Picture> preview = main_file_preview(main);
  if (!preview) return core::Failure{preview.error()};
  return FilePreview{std::move(preview).value(), std::nullopt};
}

// The preview picture, freshly decoded from the photo's own files and reduced to fit the preview
// box, and written to the cache.
core::Result<FilePreview> make_preview(const fs::path& main, const fs::path& preview_path) {
  core::Result<FilePreview> preview = file_preview(main);
  if (!preview) return preview;
  if (core::Status written = encode_and_write(preview->picture, preview_path); !written)
    return core::Failure{written.error()};
  return preview;
}

core::Result<core::Photo> make_record(std::uint64_t id, const fs::path& main,
                                      const std::optional<fs::path>& raw,
                                      const fs::path& cache_dir) {
  const std::string key = cache_key(main);
  if (key.empty() || !names_a_file(main.filename()))
    return core::Failure{platform::reader_text(platform::ReaderText::not_a_file)};
  const CacheFiles files = cache_files(cache_dir, key);
  // Taken before anything is read, so a file that changes while it is read counts as changed.
  const std::optional<PhotoSources> sources = photo_sources(main, raw);

  platform::Picture thumbnail;
  std::optional<std::uint8_t> decoded_orientation;
  {
    const core::Result<FilePreview> preview = make_preview(main, files.preview);
    if (!preview) return core::Failure{preview.error()};
    thumbnail = resize_to_fit(preview->picture, THUMB_EDGE, THUMB_EDGE);
    decoded_orientation = preview->orientation;
  }
  if (core::Status written = encode_and_write(thumbnail, files.thumb); !written)
    return core::Failure{written.error()};
  const platform::Picture grey = to_luma(thumbnail);
  const PhotoMetadata metadata = read_photo_metadata(main, raw);

  core::Photo photo = photo_frame(id, main, raw, files);
  photo.taken_at = metadata.taken_at;
  photo.quality = measure_quality(grey);
  photo.rating = metadata.rating;
  photo.rating_source = rating_source_name(metadata.rating_source, main, raw);
  photo.orientation = decoded_orientation.value_or(picture_orientation(main, metadata.orientation));
  photo.dhash = difference_hash(grey);
  photo.exposure_bias = metadata.exposure_bias;
  photo.shot = metadata.shot;
  // A measurement that cannot be written only means this photo is read again next time.
  if (sources) {
    const Measurement measurement{*sources,     photo.taken_at,         photo.quality,
                                  photo.rating, metadata.rating_source, photo.orientation,
                                  photo.dhash,  photo.exposure_bias,    photo.shot};
    (void)write_cache_file(files.measurement, encode_measurement(measurement));
  }
  return photo;
}

}  // namespace

// The orientation of the working picture (see the file header).
std::uint8_t picture_orientation(const fs::path& main, std::uint8_t exif_orientation) {
  const std::optional<ImageFormat> format = core::image_format_of(main);
  if (format == ImageFormat::heif) return 1;
  if (format == ImageFormat::tiff) {
    const core::Result<platform::PhotoFile> file = platform::PhotoFile::open(main);
    return file ? std::uint8_t(platform::tiff_picture_orientation(platform::whole_file(*file))) : 1;
  }
  return exif_orientation;
}

core::Result<platform::Picture> preview_from_files(const fs::path& main) {
  core::Result<FilePreview> preview = file_preview(main);
  if (!preview) return core::Failure{preview.error()};
  return std::move(preview->picture);
}

core::Result<core::Photo> read_photo(std::uint64_t id, const fs::path& main,
                                     const std::optional<fs::path>& raw,
                                     const fs::path& cache_dir) {
  try {
    return make_record(id, main, raw, cache_dir);
  } catch (const std::bad_alloc&) {
    return core::Failure{platform::reader_text(platform::ReaderText::too_large)};
  }
}

std::optional<core::Photo> process_one(std::uint64_t id, const fs::path& main,
                                       const std::optional<fs::path>& raw,
                                       const fs::path& cache_dir) {
  if (std::optional<core::Photo> hit = cached_photo(id, main, raw, cache_dir)) return hit;
  core::Result<core::Photo> photo = read_photo(id, main, raw, cache_dir);
  if (!photo) return std::nullopt;
  return std::move(photo).value();
}

}  // namespace quenvo::scan
