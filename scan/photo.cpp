// process_one: one photo from its files to its record.
//
// The working picture comes from one of three places: the cached preview when a file of its name
// exists (later scans), the longest embedded JPEG of a RAW file without companion image, or the
// decoder that the main file's extension names (no sniffing). The preview is the working picture
// reduced to fit 2048 × 2048 (kept as is when it already fits), the thumbnail is always made from
// the preview picture, and the measurements use the in-memory thumbnail, never the file. A JPEG
// larger than the preview is resampled row by row as it is decoded, never held whole.
//
// Deliberate departure: cache files are written under a temporary name in the cache folder and
// renamed into place, so a crash or a full disk never leaves a truncated preview that every later
// scan would reuse (and fail on) until someone deletes it by hand.
#include "scan/photo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/os_error.hpp"
#include "platform/image_codecs.hpp"
#include "platform/picture.hpp"
#include "platform/sha256.hpp"
#include "scan/discovery.hpp"
#include "scan/luma.hpp"
#include "scan/metadata.hpp"
#include "scan/metrics.hpp"
#include "scan/path_text.hpp"
#include "scan/resample.hpp"

namespace quenvo {

namespace fs = std::filesystem;
using platform::ImageFormat;

namespace {

// Largest photo file read into memory; far above any camera's RAW or TIFF, far below the RAM.
constexpr std::uint64_t MAX_PHOTO_FILE_BYTES = std::uint64_t(1) << 30;

// Reasons for a photo without record that this file gives itself; decoders may say more.
constexpr std::string_view FILE_TOO_LARGE_TEXT = "file too large";
constexpr std::string_view NOT_A_FILE_TEXT = "not a regular file";
constexpr std::string_view CACHED_PREVIEW_DAMAGED_TEXT =
    "its cached preview is damaged; delete the preview cache to read the photo again";
constexpr std::string_view CACHE_WRITE_FAILED_TEXT = "its preview could not be written to the cache";

// A file's bytes. The buffer is not zeroed before the file is read into it: for a photo of
// several megabytes that would be one more pass over memory for nothing.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

// The whole file, or why not: it cannot be opened or read, is no regular file, or exceeds the
// size limit.
Result<FileBytes> read_whole_file(const fs::path& path) {
  // O_NONBLOCK: a FIFO named like a photo must not stall the scan; regular files ignore it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure{"cannot open the file: " + os_error_text(errno)};
  Result<FileBytes> result = Failure{std::string(NOT_A_FILE_TEXT)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result = Failure{"cannot read the file: " + os_error_text(errno)};
  } else if (S_ISREG(info.st_mode) && info.st_size >= 0 &&
             std::uint64_t(info.st_size) > MAX_PHOTO_FILE_BYTES) {
    result = Failure{std::string(FILE_TOO_LARGE_TEXT)};
  } else if (S_ISREG(info.st_mode) && info.st_size >= 0) {
    const auto capacity = static_cast<std::size_t>(info.st_size);
    FileBytes file{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0};
    int failed = 0;
    while (file.size < capacity) {
      const ssize_t got = ::read(fd, file.data.get() + file.size, capacity - file.size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed = errno;
        break;
      }
      if (got == 0) break;  // the file shrank while being read: take what is there
      file.size += std::size_t(got);
    }
    if (failed != 0) {
      result = Failure{"cannot read the file: " + os_error_text(failed)};
    } else {
      result = std::move(file);
    }
  }
  ::close(fd);
  return result;
}

// Writes `bytes` as `path` through a temporary file in the same folder and a rename. The file
// keeps the 0600 that mkostemp gives it: a preview is as private as the photo it shows.
bool write_cache_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::string temp = path.native() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      break;
    }
    written += std::size_t(put);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool encode_and_write(const Picture& picture, const fs::path& path) {
  const auto jpeg = platform::encode_jpeg(picture, CACHE_JPEG_QUALITY);
  return jpeg && write_cache_file(path, *jpeg);
}

// Why a decoder gave nothing, as far as this layer can tell.
Failure damaged(ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg: return Failure{"damaged or unsupported JPEG data"};
    case ImageFormat::png: return Failure{"damaged or unsupported PNG data"};
    case ImageFormat::webp: return Failure{"damaged or unsupported WebP data"};
    case ImageFormat::tiff: return Failure{"damaged or unsupported TIFF data"};
  }
  return Failure{"damaged or unsupported image data"};
}

// "Exists" for the cache files: any entry of that name whose status can be read.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  [[maybe_unused]] const fs::file_status status = fs::status(path, error);
  return !error;
}

std::string lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
  });
  return text;
}

// The decoder named by the file's extension, compared case-insensitively.
std::optional<ImageFormat> format_of(const fs::path& path) {
  const std::string ext = lower_ascii(path.extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return ImageFormat::jpeg;
  if (ext == ".png") return ImageFormat::png;
  if (ext == ".webp") return ImageFormat::webp;
  if (ext == ".tif" || ext == ".tiff") return ImageFormat::tiff;
  return std::nullopt;
}

// The preview picture of a decoded working picture: reduced to fit the preview box when its
// longer side exceeds it, else the picture itself.
Picture reduce_to_preview(Picture working) {
  if (std::max(working.width, working.height) <= PREVIEW_MAX_EDGE) return working;
  return resize_to_fit(working, PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
}

// The preview picture of a JPEG. A picture larger than the preview box is reduced straight from
// the decoder's rows, so the full-size picture (72 MB for 24 megapixels) never exists: the same
// pixels as decoding it whole and resizing it, in less time and memory. A smaller one is the
// preview picture as decoded.
std::optional<Picture> jpeg_preview(std::span<const std::uint8_t> bytes) {
  platform::JpegRowReader reader(bytes);
  if (!reader.ok()) return std::nullopt;
  if (std::max(reader.width(), reader.height()) <= PREVIEW_MAX_EDGE) return reader.read_picture();
  // Larger than the box on one side, so never exactly the box: resize_to_fit would resample.
  const FittedSize size =
      fitted_size(reader.width(), reader.height(), PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
  std::optional<Picture> preview = resample_rows_to(
      reader.width(), reader.height(), reader.channels(),
      [&reader](std::span<std::uint8_t* const> rows) { return reader.read(rows); }, size.width,
      size.height);
  if (!preview || !reader.finish()) return std::nullopt;  // damage below the last row read too
  return preview;
}

Result<Picture> main_file_preview(const fs::path& main) {
  const auto format = format_of(main);
  if (!format) return Failure{"unsupported file type"};
  const auto file = read_whole_file(main);
  if (!file) return Failure{file.error()};
  if (file.value().size == 0) return Failure{"empty file"};
  std::optional<Picture> preview;
  if (*format == ImageFormat::jpeg) {
    preview = jpeg_preview(file.value().bytes());
  } else if (std::optional<Picture> working = platform::decode_image(file.value().bytes(), *format)) {
    preview = reduce_to_preview(std::move(*working));
  }
  if (!preview) return damaged(*format);
  return std::move(*preview);
}

// Only the longest candidate is decoded; when it fails, no shorter one is tried.
Result<Picture> embedded_jpeg_preview(const fs::path& raw_file) {
  const auto file = read_whole_file(raw_file);
  if (!file) return Failure{file.error()};
  const auto range = find_embedded_jpeg(file.value().bytes());
  if (!range) return Failure{"no preview image inside the RAW file"};
  auto preview = jpeg_preview(file.value().bytes().subspan(range->offset, range->length));
  if (!preview) return Failure{"damaged preview image inside the RAW file"};
  return std::move(*preview);
}

// The preview picture: the decoded cached preview, or the freshly decoded working picture
// reduced to fit the preview box and written to the cache.
Result<Picture> obtain_preview(const fs::path& main, bool is_raw, const fs::path& preview_path) {
  if (entry_exists(preview_path)) {
    const auto file = read_whole_file(preview_path);
    std::optional<Picture> cached;
    if (file) cached = platform::decode_jpeg(file.value().bytes());
    if (!cached) return Failure{std::string(CACHED_PREVIEW_DAMAGED_TEXT)};
    return std::move(*cached);
  }
  Result<Picture> preview = is_raw ? embedded_jpeg_preview(main) : main_file_preview(main);
  if (preview && !encode_and_write(preview.value(), preview_path)) {
    return Failure{std::string(CACHE_WRITE_FAILED_TEXT)};
  }
  return preview;
}

// A last path component that names a file (not empty, ".", or "..").
bool names_a_file(const fs::path& name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

std::string cache_key(const fs::path& main) { return platform::sha256_hex(path_text(main)); }

fs::path thumb_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_dir / (cache_key(main) + ".jpg");
}

fs::path preview_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_dir / (cache_key(main) + "_p.jpg");
}

std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file) {
  return find_embedded_jpeg(raw_file, MIN_EMBEDDED_JPEG_BYTES);
}

std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file, std::size_t min_length) {
  const std::uint8_t* bytes = raw_file.data();
  const std::size_t n = raw_file.size();
  if (n < 4) return std::nullopt;
  std::optional<ByteRange> best;
  std::size_t i = 0;
  while (i + 3 < n) {
    // memchr skips the long stretches of sensor data without an FF byte at memory speed.
    const void* ff = std::memchr(bytes + i, 0xFF, n - 3 - i);  // start positions i .. n-4
    if (ff == nullptr) break;
    i = std::size_t(static_cast<const std::uint8_t*>(ff) - bytes);
    if (bytes[i + 1] != 0xD8 || bytes[i + 2] != 0xFF) {
      ++i;
      continue;
    }
    // The first end marker FF D9 at p with i + 2 <= p <= n - 2, else the end of the data.
    std::size_t end = n;
    std::size_t p = i + 2;
    while (p + 1 < n) {
      const void* hit = std::memchr(bytes + p, 0xFF, n - 1 - p);  // positions p .. n-2
      if (hit == nullptr) break;
      p = std::size_t(static_cast<const std::uint8_t*>(hit) - bytes);
      if (bytes[p + 1] == 0xD9) {
        end = p + 2;
        break;
      }
      ++p;
    }
    const std::size_t length = end - i;
    if (!best || length > best->length) best = ByteRange{i, length};  // ties keep the earlier
    i = end;  // candidates never overlap
  }
  if (best && best->length >= min_length) return best;
  return std::nullopt;
}

std::optional<Photo> process_one(std::uint64_t id, const fs::path& main, const std::optional<fs::path>& raw,
                                 const fs::path& cache_dir) {
  Result<Photo> photo = read_photo(id, main, raw, cache_dir);
  if (!photo) return std::nullopt;
  return std::move(photo).value();
}

Result<Photo> read_photo(std::uint64_t id, const fs::path& main, const std::optional<fs::path>& raw,
                         const fs::path& cache_dir) {
  const bool is_raw = is_ext(main, RAW_EXTS);
  const std::string key = cache_key(main);
  const fs::path name = main.filename();
  if (key.empty() || !names_a_file(name)) return Failure{std::string(NOT_A_FILE_TEXT)};
  const fs::path thumb_path = cache_dir / (key + ".jpg");
  const fs::path preview_path = cache_dir / (key + "_p.jpg");

  Picture thumbnail;
  {
    const Result<Picture> preview = obtain_preview(main, is_raw, preview_path);
    if (!preview) return Failure{preview.error()};
    // Made on every call, also when the file exists: the measurements need the pixels.
    thumbnail = resize_to_fit(preview.value(), THUMB_EDGE, THUMB_EDGE);
  }
  if (!entry_exists(thumb_path) && !encode_and_write(thumbnail, thumb_path)) {
    return Failure{std::string(CACHE_WRITE_FAILED_TEXT)};
  }
  const Picture grey = to_luma(thumbnail);

  Photo photo;
  photo.id = id;
  photo.path = path_text(main);
  if (raw) photo.raw_path = path_text(*raw);
  photo.filename = path_text(name);
  photo.is_raw = is_raw;
  photo.taken_at = read_capture_time(main);
  photo.thumb_path = path_text(thumb_path);
  photo.preview_path = path_text(preview_path);
  photo.quality = measure_quality(grey);
  photo.cull_state = CullState::ok;
  photo.rating = read_rating(main, raw);
  photo.dhash = difference_hash(grey);
  return photo;
}

}  // namespace quenvo
