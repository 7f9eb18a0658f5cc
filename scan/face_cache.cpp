// The file: 8 bytes marker "quenvoF2"; the main file's stamp (u8 present, u64 size, i64 seconds,
// i64 nanos, u64 inode, i64 seconds, i64 nanos); then the faces as encode_photo_faces writes them:
// u32 width, u32 height, u32 count, and per face four f64 box fractions, u8 eyes, the two eye
// ratios as u8 present and f64 (0 when absent), f64 sharpness. Numbers in the machine's order:
// the cache is never shared between machines.
#include "scan/face_cache.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/whole_file.hpp"
#include "scan/cache_files.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

// The number changes with anything that changes which faces are found or how they are judged (the
// detector's score limit, the eye limits), so that faces kept by an earlier version are found anew.
constexpr std::string_view FACES_MARKER = "quenvoF2";
constexpr std::string_view FACES_SUFFIX = "_f.bin";
constexpr std::size_t FACE_BYTES = 4 * 8 + 1 + 2 * 9 + 8;
constexpr std::size_t STAMP_BYTES = 1 + 6 * 8;
// Larger files are not ours: a marker, a stamp and MAX_FACES faces.
constexpr std::size_t MAX_FILE_BYTES = 8 + STAMP_BYTES + 12 + MAX_FACES * FACE_BYTES;

struct Writer {
  std::vector<std::uint8_t> bytes;
  template <class T>
  requires std::is_trivially_copyable_v<T>
  void put(T value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  void optional(const std::optional<double>& value) {
    put(std::uint8_t(value ? 1 : 0));
    put(value.value_or(0.0));
  }
};

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  template <class T>
  requires std::is_trivially_copyable_v<T>
  bool take(T& value) {
    if (bytes.size() - at < sizeof value) return false;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return true;
  }
  bool finite(double& value) { return take(value) && std::isfinite(value); }
  bool fraction(double& value) { return finite(value) && value >= 0 && value <= 1; }
  bool optional(std::optional<double>& value) {
    std::uint8_t present = 2;
    double number = 0;
    if (!take(present) || present > 1 || !finite(number)) return false;
    value = present ? std::optional<double>(number) : std::nullopt;
    return true;
  }
  bool stamp(FileStamp& s) {
    std::uint8_t present = 2;
    if (!take(present) || present > 1) return false;
    s.present = present == 1;
    return take(s.size) && take(s.mtime_s) && take(s.mtime_ns) && take(s.inode) &&
           take(s.ctime_s) && take(s.ctime_ns);
  }
};

void put_faces(Writer& out, const PhotoFaces& faces) {
  out.put(faces.width);
  out.put(faces.height);
  out.put(std::uint32_t(faces.faces.size()));
  for (const Face& face : faces.faces) {
    for (const double value : {face.box.x, face.box.y, face.box.width, face.box.height})
      out.put(value);
    out.put(std::uint8_t(face.eyes));
    out.optional(face.left_eye);
    out.optional(face.right_eye);
    out.put(face.sharpness);
  }
}

bool take_faces(Reader& in, PhotoFaces& faces) {
  std::uint32_t count = 0;
  if (!in.take(faces.width) || !in.take(faces.height) || !in.take(count) || count > MAX_FACES)
    return false;
  faces.faces.resize(count);
  for (Face& face : faces.faces) {
    std::uint8_t eyes = 0;
    if (!in.fraction(face.box.x) || !in.fraction(face.box.y) || !in.fraction(face.box.width) ||
        !in.fraction(face.box.height) || !in.take(eyes) || eyes > std::uint8_t(Eyes::unsure) ||
        !in.optional(face.left_eye) || !in.optional(face.right_eye) || !in.finite(face.sharpness) ||
        face.sharpness < 0)
      return false;
    face.eyes = Eyes(eyes);
  }
  return true;
}

}  // namespace

fs::path faces_file(const fs::path& cache_dir, const fs::path& main) {
  return cache_dir / (cache_key(main) + std::string(FACES_SUFFIX));
}

std::vector<std::uint8_t> encode_photo_faces(const PhotoFaces& faces) {
  Writer out;
  put_faces(out, faces);
  return std::move(out.bytes);
}

std::optional<PhotoFaces> decode_photo_faces(std::span<const std::uint8_t> bytes) {
  Reader in{bytes};
  PhotoFaces faces;
  if (!take_faces(in, faces) || in.at != bytes.size()) return std::nullopt;
  return faces;
}

std::optional<FileStamp> main_stamp(const fs::path& main) {
  const std::optional<PhotoSources> sources = photo_sources(main, std::nullopt);
  if (!sources) return std::nullopt;
  return sources->main;
}

std::optional<PhotoFaces> stored_faces(const fs::path& cache_dir, const fs::path& main) {
  const auto file = platform::read_whole_file(faces_file(cache_dir, main), MAX_FILE_BYTES);
  if (!file) return std::nullopt;
  const std::span<const std::uint8_t> bytes = file->bytes();
  if (bytes.size() < FACES_MARKER.size() ||
      std::memcmp(bytes.data(), FACES_MARKER.data(), FACES_MARKER.size()) != 0)
    return std::nullopt;
  Reader in{bytes, FACES_MARKER.size()};
  FileStamp stamp;
  PhotoFaces faces;
  if (!in.stamp(stamp) || !take_faces(in, faces) || in.at != bytes.size()) return std::nullopt;
  const std::optional<FileStamp> now = main_stamp(main);
  if (!stamp.present || !now || *now != stamp) return std::nullopt;
  return faces;
}

core::Status store_faces(const fs::path& cache_dir, const fs::path& main, const FileStamp& stamp,
                         const PhotoFaces& faces) {
  Writer out;
  out.bytes.reserve(FACES_MARKER.size() + STAMP_BYTES + 12 + faces.faces.size() * FACE_BYTES);
  out.bytes.resize(FACES_MARKER.size());
  std::memcpy(out.bytes.data(), FACES_MARKER.data(), FACES_MARKER.size());
  out.put(std::uint8_t(stamp.present ? 1 : 0));
  out.put(stamp.size);
  out.put(stamp.mtime_s);
  out.put(stamp.mtime_ns);
  out.put(stamp.inode);
  out.put(stamp.ctime_s);
  out.put(stamp.ctime_ns);
  put_faces(out, faces);
  return write_cache_file(faces_file(cache_dir, main), out.bytes);
}

}  // namespace quenvo::scan
