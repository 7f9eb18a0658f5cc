// The measurement cache.
//
// Why it exists: a photo's record used to be measured again on every scan, and after the first one
// from the decoded cached preview instead of the original pixels, so scores moved by a few points
// and a photo near a limit could change verdict or group between two scans of unchanged files.
// Now the scan that decodes a photo stores what it measured in "<key>_m.bin" beside the two
// previews, and a later scan reuses it exactly as long as nothing it depends on has changed.
//
// What it depends on: the main file, the RAW companion and the XMP sidecars of both, each taken as
// present or absent with its size, modification time, inode and change time (nanoseconds) before
// the scan reads it, so a file changed during the scan is seen as changed by the next one; and
// both previews being present. A file that appears, disappears or changes makes the measurement
// stale, also when its new bytes kept the old size and modification time. Moving a photo away
// and back (filing, then undo) changes its change time too: it is measured again, to the same
// values.
//
// The file is small and binary, little-endian, in this order:
//   8 bytes marker "quenvoM5" (the 5 is the layout's version; files of another version are
//   ignored, and their photos measured again)
//   6 stamps (main, raw, main sidecar, raw sidecar, main named sidecar, raw named sidecar): u8
//   present, u64 size, i64 seconds, i64 nanos (modification time), u64 inode, i64 seconds, i64
//   nanos (change time)
//   i64 taken_at, f64 sharpness, f64 brightness, f64 clipped_high, f64 score (bit patterns),
//   u8 verdict, u8 rating, u8 rating source, u8 orientation, u64 dhash
//   the shot settings, each optional one as u8 present and its value (0 when absent): exposure
//   bias f64, u8 dated, sub-second u16, f-number f64, focal length f64, bracket mark u8
//   u64 FNV-1a check sum of everything before it
// Anything else — shorter, longer, another marker, a wrong sum, a value out of range — is
// ignored, and the photo is measured again. The file is written like the previews: under a
// temporary name, then renamed (scan/photo.cpp).
#include "scan/measurement_cache.hpp"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/file_names.hpp"
#include "platform/file_ops.hpp"
#include "platform/whole_file.hpp"
#include "scan/cache_files.hpp"

namespace quenvo::scan {

namespace fs = std::filesystem;

namespace {

// Every measured field of a Photo is stored. A field added to Photo changes its size here and
// stops the build until it is stored (or shown not to need storing) and the marker is bumped.
#if defined(__GLIBCXX__) && __SIZEOF_POINTER__ == 8
static_assert(sizeof(core::Photo) == 352, "a new Photo field must be kept in the measurement file");
#endif

constexpr std::string_view MEASUREMENT_MARKER = "quenvoM5";
constexpr std::size_t STAMP_BYTES = 1 + 6 * 8;
constexpr std::size_t SHOT_BYTES = (1 + 8) + 1 + (1 + 2) + (1 + 8) + (1 + 8) + (1 + 1);
constexpr std::size_t MEASUREMENT_BYTES =
    MEASUREMENT_MARKER.size() + 6 * STAMP_BYTES + 8 + 4 * 8 + 1 + 1 + 1 + 1 + 8 + SHOT_BYTES + 8;
constexpr std::uint16_t MAX_SUBSEC_MS = 999;
constexpr std::uint8_t LAST_VERDICT = static_cast<std::uint8_t>(core::Verdict::overexposed);
constexpr std::uint8_t MAX_STORED_RATING = 5;
constexpr std::uint8_t MIN_ORIENTATION = 1;  // EXIF orientations run from 1 to 8
constexpr std::uint8_t MAX_ORIENTATION = 8;
constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;
// Beyond any four-digit EXIF year or file time by millennia, and far enough from the ends of
// int64 that grouping's differences of two capture times cannot overflow.
constexpr std::int64_t TAKEN_AT_LIMIT = 400'000'000'000;
constexpr double MAX_BRIGHTNESS = 255;  // a mean grey level
constexpr double MAX_SCORE = 100;

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct Writer {
  std::vector<std::uint8_t> bytes;
  void u8(std::uint8_t value) { bytes.push_back(value); }
  void u64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) bytes.push_back(std::uint8_t(value >> shift));
  }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
  void u16(std::uint16_t value) {
    u8(std::uint8_t(value));
    u8(std::uint8_t(value >> 8));
  }
  // A presence byte, then the value or zeros: every file has the same length.
  void maybe_f64(const std::optional<double>& value) {
    u8(value ? 1 : 0);
    f64(value.value_or(0));
  }
  void shot(const std::optional<double>& bias, const core::ShotSettings& shot) {
    maybe_f64(bias);
    u8(shot.dated ? 1 : 0);
    u8(shot.subsec_ms ? 1 : 0);
    u16(shot.subsec_ms.value_or(0));
    maybe_f64(shot.f_number);
    maybe_f64(shot.focal_length);
    u8(shot.bracket_mark ? 1 : 0);
    u8(shot.bracket_mark.value_or(false) ? 1 : 0);
  }
  void stamp(const FileStamp& stamp) {
    u8(stamp.present ? 1 : 0);
    u64(stamp.size);
    i64(stamp.mtime_s);
    i64(stamp.mtime_ns);
    u64(stamp.inode);
    i64(stamp.ctime_s);
    i64(stamp.ctime_ns);
  }
};

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool ok = true;  // every value read was in range
  std::uint8_t u8() { return bytes[at++]; }
  std::uint64_t u64() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 8) value |= std::uint64_t(bytes[at++]) << shift;
    return value;
  }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double f64() { return std::bit_cast<double>(u64()); }
  std::uint16_t u16() {
    const std::uint16_t low = u8();
    return std::uint16_t(low | (u8() << 8));
  }
  bool flag() {
    const std::uint8_t value = u8();
    if (value > 1) ok = false;
    return value == 1;
  }
  // What Writer::maybe_f64 wrote; a value that is there must be finite.
  std::optional<double> maybe_f64() {
    const bool present = flag();
    const double value = f64();
    if (!present) return std::nullopt;
    if (!std::isfinite(value)) ok = false;
    return value;
  }
  void shot(std::optional<double>& bias, core::ShotSettings& shot) {
    bias = maybe_f64();
    shot.dated = flag();
    const bool has_subsec = flag();
    const std::uint16_t subsec = u16();
    if (subsec > MAX_SUBSEC_MS) ok = false;
    if (has_subsec) shot.subsec_ms = subsec;
    shot.f_number = maybe_f64();
    shot.focal_length = maybe_f64();
    const bool has_mark = flag();
    const bool mark = flag();
    if (has_mark) shot.bracket_mark = mark;
  }
  FileStamp stamp() {
    FileStamp stamp;
    stamp.present = flag();
    stamp.size = u64();
    stamp.mtime_s = i64();
    stamp.mtime_ns = i64();
    stamp.inode = u64();
    stamp.ctime_s = i64();
    stamp.ctime_ns = i64();
    return stamp;
  }
};

bool in_range(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;  // NaN fails every comparison
}

bool stamp_in_range(const FileStamp& stamp) {
  return stamp.size <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) &&
         stamp.mtime_ns >= 0 && stamp.mtime_ns < NANOS_PER_SECOND && stamp.ctime_ns >= 0 &&
         stamp.ctime_ns < NANOS_PER_SECOND;
}

// Only what a scan can measure: a file whose sum holds may still have been written by something
// else, and a NaN or an extreme time would be believed by every later comparison.
bool measurement_in_range(const Measurement& m) {
  const core::Quality& q = m.quality;
  return stamp_in_range(m.sources.main) && stamp_in_range(m.sources.raw) &&
         stamp_in_range(m.sources.main_sidecar) && stamp_in_range(m.sources.raw_sidecar) &&
         m.taken_at >= -TAKEN_AT_LIMIT && m.taken_at <= TAKEN_AT_LIMIT &&
         in_range(q.sharpness, 0, std::numeric_limits<double>::max()) &&
         in_range(q.brightness, 0, MAX_BRIGHTNESS) && in_range(q.clipped_high, 0, 1) &&
         in_range(q.score, 0, MAX_SCORE);
}

// The sidecar "<name>.xmp" of `file` as it stands, in whichever spelling the rating reader takes.
std::optional<FileStamp> named_sidecar_stamp(const fs::path& file) {
  const std::optional<fs::path> sidecar = named_sidecar(file);
  return sidecar ? file_stamp(*sidecar) : FileStamp{};
}

// The sidecar of `file` as it stands; absent when the file's path names no sidecar.
std::optional<FileStamp> sidecar_stamp(const fs::path& file) {
  const std::optional<std::string> sidecar = core::sidecar_path(file.native());
  return sidecar ? file_stamp(*sidecar) : FileStamp{};
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileStamp{};
    return std::nullopt;
  }
  return FileStamp{true,
                   static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec),
                   static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::int64_t>(info.st_ctim.tv_sec),
                   static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

std::optional<PhotoSources> photo_sources(const fs::path& main,
                                          const std::optional<fs::path>& raw) {
  PhotoSources sources;
  const auto main_stamp = file_stamp(main);
  const auto main_sidecar = sidecar_stamp(main);
  if (!main_stamp || !main_sidecar) return std::nullopt;
  sources.main = *main_stamp;
  sources.main_sidecar = *main_sidecar;
  const auto main_named = named_sidecar_stamp(main);
  if (!main_named) return std::nullopt;
  sources.main_named_sidecar = *main_named;
  if (raw) {
    const auto raw_named = named_sidecar_stamp(*raw);
    if (!raw_named) return std::nullopt;
    sources.raw_named_sidecar = *raw_named;
    const auto raw_stamp = file_stamp(*raw);
    if (!raw_stamp) return std::nullopt;
    sources.raw = *raw_stamp;
    if (core::sidecar_path(raw->native()) != core::sidecar_path(main.native())) {
      const auto raw_sidecar = sidecar_stamp(*raw);
      if (!raw_sidecar) return std::nullopt;
      sources.raw_sidecar = *raw_sidecar;
    }
  }
  return sources;
}

std::vector<std::uint8_t> encode_measurement(const Measurement& m) {
  Writer out;
  out.bytes.reserve(MEASUREMENT_BYTES);
  out.bytes.insert(out.bytes.end(), MEASUREMENT_MARKER.begin(), MEASUREMENT_MARKER.end());
  out.stamp(m.sources.main);
  out.stamp(m.sources.raw);
  out.stamp(m.sources.main_sidecar);
  out.stamp(m.sources.raw_sidecar);
  out.stamp(m.sources.main_named_sidecar);
  out.stamp(m.sources.raw_named_sidecar);
  out.i64(m.taken_at);
  out.f64(m.quality.sharpness);
  out.f64(m.quality.brightness);
  out.f64(m.quality.clipped_high);
  out.f64(m.quality.score);
  out.u8(static_cast<std::uint8_t>(m.quality.verdict));
  out.u8(m.rating);
  out.u8(static_cast<std::uint8_t>(m.rating_source));
  out.u8(m.orientation);
  out.u64(m.dhash);
  out.shot(m.exposure_bias, m.shot);
  out.u64(fnv1a(out.bytes));
  return out.bytes;
}

std::optional<Measurement> decode_measurement(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != MEASUREMENT_BYTES) return std::nullopt;
  if (std::memcmp(bytes.data(), MEASUREMENT_MARKER.data(), MEASUREMENT_MARKER.size()) != 0) {
    return std::nullopt;
  }
  Reader in{bytes, MEASUREMENT_BYTES - 8};
  if (in.u64() != fnv1a(bytes.first(MEASUREMENT_BYTES - 8))) return std::nullopt;

  in.at = MEASUREMENT_MARKER.size();
  Measurement m;
  m.sources.main = in.stamp();
  m.sources.raw = in.stamp();
  m.sources.main_sidecar = in.stamp();
  m.sources.raw_sidecar = in.stamp();
  m.sources.main_named_sidecar = in.stamp();
  m.sources.raw_named_sidecar = in.stamp();
  m.taken_at = in.i64();
  m.quality.sharpness = in.f64();
  m.quality.brightness = in.f64();
  m.quality.clipped_high = in.f64();
  m.quality.score = in.f64();
  const std::uint8_t verdict = in.u8();
  m.rating = in.u8();
  const std::uint8_t rating_source = in.u8();
  m.orientation = in.u8();
  m.dhash = in.u64();
  in.shot(m.exposure_bias, m.shot);
  if (!in.ok || verdict > LAST_VERDICT || m.rating > MAX_STORED_RATING ||
      rating_source > static_cast<std::uint8_t>(LAST_RATING_SOURCE) ||
      (rating_source == 0) != (m.rating == 0) || m.orientation < MIN_ORIENTATION ||
      m.orientation > MAX_ORIENTATION || !measurement_in_range(m)) {
    return std::nullopt;
  }
  m.quality.verdict = static_cast<core::Verdict>(verdict);
  m.rating_source = static_cast<RatingSource>(rating_source);
  return m;
}

std::optional<Measurement> reusable_measurement(const fs::path& cache_dir, const fs::path& main,
                                                const std::optional<fs::path>& raw) {
  const auto now = photo_sources(main, raw);
  if (!now || !now->main.present) return std::nullopt;
  const CacheFiles files = cache_files(cache_dir, cache_key(main));
  // "Present" as the previews' writer means it: a dangling link counts as missing.
  if (!platform::target_exists(files.preview) || !platform::target_exists(files.thumb))
    return std::nullopt;
  const core::Result<platform::FileBytes> file =
      platform::read_whole_file(files.measurement, MEASUREMENT_BYTES);
  if (!file) return std::nullopt;
  auto stored = decode_measurement(file.value().bytes());
  if (!stored || stored->sources != *now) return std::nullopt;
  return stored;
}

}  // namespace quenvo::scan
