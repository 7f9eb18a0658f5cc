#include "platform/exif_blocks.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/heif_file.hpp"

namespace quenvo::platform {
namespace {

// The APP1 payload prefix of an EXIF block; some WebP and HEIF writers put it before theirs too.
constexpr std::string_view EXIF_PREFIX{"Exif\0\0", 6};
// Segments walked before a JPEG's first scan; real files have a few dozen.
constexpr int MAX_JPEG_SEGMENTS = 1000;
// Chunks walked in a PNG or WebP; a PNG of many small IDAT chunks has thousands.
constexpr int MAX_CONTAINER_CHUNKS = 100'000;
// Bytes a HEIF EXIF item may hold in front of the TIFF header beyond the offset it states.
constexpr std::size_t HEIF_TIFF_SEARCH = 64;
// Where a Fujifilm RAF header keeps its JPEG's offset and length.
constexpr std::uint64_t RAF_JPEG_POINTER = 84;

std::optional<ExifBlock> read_exact(const FileRange& range, std::uint64_t at,
                                    std::uint64_t length) {
  if (length > MAX_EXIF_BLOCK_BYTES || at > range.length || length > range.length - at)
    return std::nullopt;
  ExifBlock bytes(length);
  if (read_range(range, at, bytes) != std::int64_t(length)) return std::nullopt;
  return bytes;
}

template <std::size_t N>
bool read_header(const FileRange& range, std::uint64_t at, std::array<std::uint8_t, N>& out) {
  return read_range(range, at, out) == std::int64_t(N);
}

std::uint32_t be16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 8 | p[1];
}
std::uint32_t be32(const std::uint8_t* p) {
  return be16(p) << 16 | be16(p + 2);
}
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

bool starts_with(const ExifBlock& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The block without an "Exif\0\0" prefix, if it has one.
ExifBlock without_prefix(ExifBlock bytes) {
  if (starts_with(bytes, EXIF_PREFIX))
    bytes.erase(bytes.begin(), bytes.begin() + EXIF_PREFIX.size());
  return bytes;
}

bool is_tiff_header(const std::uint8_t* p) {
  return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

// ---- PNG text chunks ------------------------------------------------------------------------

// zlib data inflated, at most `limit` bytes; nothing when it is damaged or longer.
std::optional<std::string> inflate_bounded(std::string_view data, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::string out(limit + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int status = inflate(&stream, Z_FINISH);
  const std::size_t produced = out.size() - stream.avail_out;
  inflateEnd(&stream);
  if (status != Z_STREAM_END || produced > limit) return std::nullopt;
  out.resize(produced);
  return out;
}

// The bytes of a "Raw profile" text: a line with the profile's name, its length in decimal,
// then that many bytes as hexadecimal digits broken into lines.
std::optional<ExifBlock> raw_profile_bytes(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == '\n' || text[i] == ' ')) ++i;
  while (i < text.size() && text[i] != '\n') ++i;  // the name
  while (i < text.size() && (text[i] == '\n' || text[i] == ' ')) ++i;
  std::uint64_t length = 0;
  const std::size_t digits_at = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && length <= MAX_EXIF_BLOCK_BYTES) {
    length = length * 10 + std::uint64_t(text[i++] - '0');
  }
  if (i == digits_at || length == 0 || length > MAX_EXIF_BLOCK_BYTES) return std::nullopt;
  ExifBlock bytes;
  bytes.reserve(length);
  int high = -1;
  for (; i < text.size() && bytes.size() < length; ++i) {
    const char c = text[i];
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) continue;  // line breaks
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(std::uint8_t(high << 4 | nibble));
      high = -1;
    }
  }
  if (bytes.size() != length) return std::nullopt;
  return bytes;
}

// The EXIF block of a tEXt, zTXt or iTXt chunk's data, when it is an EXIF raw profile.
std::optional<ExifBlock> png_text_exif(std::string_view type, std::string_view data) {
  const std::size_t keyword_end = data.find('\0');
  if (keyword_end == std::string_view::npos) return std::nullopt;
  const std::string_view keyword = data.substr(0, keyword_end);
  if (keyword != "Raw profile type exif" && keyword != "Raw profile type APP1") return std::nullopt;
  std::string_view rest = data.substr(keyword_end + 1);
  // Hex text is twice the bytes plus line breaks.
  const std::size_t text_limit = MAX_EXIF_BLOCK_BYTES * 3;
  std::optional<std::string> inflated;
  if (type == "zTXt") {
    if (rest.empty() || rest[0] != 0) return std::nullopt;  // method 0: zlib
    inflated = inflate_bounded(rest.substr(1), text_limit);
    if (!inflated) return std::nullopt;
    rest = *inflated;
  } else if (type == "iTXt") {
    if (rest.size() < 2) return std::nullopt;
    const bool compressed = rest[0] != 0;
    rest.remove_prefix(2);
    for (int skip = 0; skip < 2; ++skip) {  // language tag, translated keyword
      const std::size_t end = rest.find('\0');
      if (end == std::string_view::npos) return std::nullopt;
      rest.remove_prefix(end + 1);
    }
    if (compressed) {
      inflated = inflate_bounded(rest, text_limit);
      if (!inflated) return std::nullopt;
      rest = *inflated;
    }
  }
  std::optional<ExifBlock> bytes = raw_profile_bytes(rest);
  if (!bytes) return std::nullopt;
  return without_prefix(std::move(*bytes));
}

// ---- the containers' parts, shared by the EXIF and XMP readers ----------------------------------
// Each walker answers the next part of its container, or nothing at the end: the container's own
// end, a header that cannot be read, or the limit on parts. The caller decides what a part means.

// A part: its kind (a JPEG marker, or a PNG or RIFF chunk's four letters), where its payload
// starts and how many bytes it holds.
struct Part {
  std::uint8_t marker = 0;
  std::string_view type;
  std::uint64_t at = 0;
  std::uint32_t length = 0;
};

// A JPEG's marker segments that carry a payload, up to its first scan.
class JpegSegments {
 public:
  explicit JpegSegments(const FileRange& range) : range_(range) {
    std::array<std::uint8_t, 2> soi;
    done_ = !read_header(range_, 0, soi) || soi[0] != 0xFF || soi[1] != 0xD8;
  }
  std::optional<Part> next() {
    while (!done_ && segments_++ < MAX_JPEG_SEGMENTS) {
      std::array<std::uint8_t, 4> head;
      if (!read_header(range_, at_, head) || head[0] != 0xFF) break;
      const std::uint8_t marker = head[1];
      if (marker == 0xFF) {  // fill byte before a marker
        at_ += 1;
        continue;
      }
      if (marker == 0xDA || marker == 0xD9) break;                 // scan data or the end
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
        at_ += 2;
        continue;
      }
      const std::uint32_t length = be16(head.data() + 2);
      if (length < 2) break;
      const Part part{marker, {}, at_ + 4, length - 2};
      at_ += 2 + length;
      return part;
    }
    done_ = true;
    return std::nullopt;
  }

 private:
  const FileRange& range_;
  std::uint64_t at_ = 2;
  int segments_ = 0;
  bool done_ = false;
};

// A PNG's chunks, up to IEND.
class PngChunks {
 public:
  explicit PngChunks(const FileRange& range) : range_(range) {
    static constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 8> signature;
    done_ = !read_header(range_, 0, signature) || signature != SIGNATURE;
  }
  std::optional<Part> next() {
    if (done_ || chunks_++ >= MAX_CONTAINER_CHUNKS || !read_header(range_, at_, head_) ||
        std::memcmp(head_.data() + 4, "IEND", 4) == 0) {
      done_ = true;
      return std::nullopt;
    }
    const std::uint32_t length = be32(head_.data());
    const Part part{0, std::string_view(reinterpret_cast<const char*>(head_.data() + 4), 4),
                    at_ + 8, length};
    at_ += 12 + std::uint64_t(length);  // length, type, data, CRC
    return part;
  }

 private:
  const FileRange& range_;
  std::array<std::uint8_t, 8> head_{};  // the current chunk's header, which its type points into
  std::uint64_t at_ = 8;
  int chunks_ = 0;
  bool done_ = false;
};

// A WebP file's RIFF chunks.
class WebpChunks {
 public:
  explicit WebpChunks(const FileRange& range) : range_(range) {
    std::array<std::uint8_t, 12> riff;
    done_ = !read_header(range_, 0, riff) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
            std::memcmp(riff.data() + 8, "WEBP", 4) != 0;
  }
  std::optional<Part> next() {
    if (done_ || chunks_++ >= MAX_CONTAINER_CHUNKS || !read_header(range_, at_, head_)) {
      done_ = true;
      return std::nullopt;
    }
    const std::uint32_t length = le32(head_.data() + 4);
    const Part part{0, std::string_view(reinterpret_cast<const char*>(head_.data()), 4), at_ + 8,
                    length};
    at_ += 8 + std::uint64_t(length) + (length & 1);  // chunks are padded to even lengths
    return part;
  }

 private:
  const FileRange& range_;
  std::array<std::uint8_t, 8> head_{};
  std::uint64_t at_ = 12;
  int chunks_ = 0;
  bool done_ = false;
};

// The JPEG inside a Fujifilm RAF file, whose header points to it; nothing when it is no RAF.
std::optional<FileRange> raf_jpeg(const FileRange& range) {
  std::array<std::uint8_t, 16> magic;
  if (!read_header(range, 0, magic) || std::memcmp(magic.data(), "FUJIFILMCCD-RAW ", 16) != 0)
    return std::nullopt;
  std::array<std::uint8_t, 8> pointer;
  if (!read_header(range, RAF_JPEG_POINTER, pointer)) return std::nullopt;
  const std::uint64_t offset = be32(pointer.data());
  const std::uint64_t length = be32(pointer.data() + 4);
  if (offset > range.length || length > range.length - offset) return std::nullopt;
  return FileRange{range.fd, range.offset + offset, length};
}

}  // namespace

std::optional<ExifBlock> jpeg_exif_block(const FileRange& range) {
  JpegSegments segments(range);
  while (const std::optional<Part> part = segments.next()) {
    if (part->marker != 0xE1 || part->length < EXIF_PREFIX.size()) continue;
    std::optional<ExifBlock> payload = read_exact(range, part->at, part->length);
    if (payload && starts_with(*payload, EXIF_PREFIX)) return without_prefix(std::move(*payload));
  }
  return std::nullopt;
}

std::optional<ExifBlock> png_exif_block(const FileRange& range) {
  PngChunks chunks(range);
  while (const std::optional<Part> chunk = chunks.next()) {
    const std::string_view type = chunk->type;
    if (type != "eXIf" && type != "tEXt" && type != "zTXt" && type != "iTXt") continue;
    std::optional<ExifBlock> data = read_exact(range, chunk->at, chunk->length);
    if (data && type == "eXIf") return without_prefix(std::move(*data));
    if (data) {
      const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
      if (std::optional<ExifBlock> block = png_text_exif(type, text)) return block;
    }
  }
  return std::nullopt;
}

std::optional<ExifBlock> webp_exif_block(const FileRange& range) {
  WebpChunks chunks(range);
  while (const std::optional<Part> chunk = chunks.next()) {
    if (chunk->type != "EXIF") continue;
    std::optional<ExifBlock> data = read_exact(range, chunk->at, chunk->length);
    if (!data) return std::nullopt;
    return without_prefix(std::move(*data));
  }
  return std::nullopt;
}

std::optional<ExifBlock> heif_exif_block(const FileRange& range) {
  core::Result<heif::File> file = heif::open_file(range);
  if (!file) return std::nullopt;
  heif_image_handle* primary = file->primary.get();
  heif_item_id id = 0;
  if (heif::library().heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", &id, 1) < 1)
    return std::nullopt;
  const std::size_t size = heif::library().heif_image_handle_get_metadata_size(primary, id);
  if (size < 4 + 8 || size > MAX_EXIF_BLOCK_BYTES) return std::nullopt;
  ExifBlock item(size);
  if (heif::library().heif_image_handle_get_metadata(primary, id, item.data()).code !=
      heif_error_Ok)
    return std::nullopt;
  // The item starts with the offset of the TIFF header after these four bytes; some writers
  // get it wrong, so the header is also looked for a little further on.
  const std::uint64_t stated = 4 + std::uint64_t(be32(item.data()));
  std::optional<std::size_t> start;
  if (stated + 4 <= item.size() && is_tiff_header(item.data() + stated))
    start = std::size_t(stated);
  for (std::size_t i = 4; !start && i + 4 <= std::min(item.size(), HEIF_TIFF_SEARCH); ++i) {
    if (is_tiff_header(item.data() + i)) start = i;
  }
  if (!start) return std::nullopt;
  item.erase(item.begin(), item.begin() + std::ptrdiff_t(*start));
  return item;
}

std::optional<ExifBlock> raf_exif_block(const FileRange& range) {
  const std::optional<FileRange> jpeg = raf_jpeg(range);
  return jpeg ? jpeg_exif_block(*jpeg) : std::nullopt;
}

std::optional<ExifBlock> mrw_exif_block(const FileRange& range) {
  std::array<std::uint8_t, 8> head;
  if (!read_header(range, 0, head) || std::memcmp(head.data(), "\0MRM", 4) != 0)
    return std::nullopt;
  const std::uint64_t end =
      std::min<std::uint64_t>(8 + std::uint64_t(be32(head.data() + 4)), range.length);
  std::uint64_t at = 8;
  for (int block = 0; block < MAX_CONTAINER_CHUNKS && at + 8 <= end; ++block) {
    if (!read_header(range, at, head)) return std::nullopt;
    const std::uint32_t length = be32(head.data() + 4);
    if (std::memcmp(head.data(), "\0TTW", 4) == 0) return read_exact(range, at + 8, length);
    at += 8 + std::uint64_t(length);
  }
  return std::nullopt;
}

}  // namespace quenvo::platform

// ---- XMP packets --------------------------------------------------------------------------------

namespace quenvo::platform {
namespace {

// The APP1 payload prefix of an XMP packet in a JPEG, and the PNG keyword of one.
constexpr std::string_view XMP_APP1_PREFIX{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view XMP_PNG_KEYWORD = "XML:com.adobe.xmp";
constexpr std::string_view XMP_CONTENT_TYPE = "application/rdf+xml";

std::optional<XmpPacket> read_packet(const FileRange& range, std::uint64_t at,
                                     std::uint64_t length) {
  if (length > MAX_XMP_PACKET_BYTES || at > range.length || length > range.length - at)
    return std::nullopt;
  XmpPacket text(length, '\0');
  const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  if (read_range(range, at, out) != std::int64_t(length)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<XmpPacket> jpeg_xmp_packet(const FileRange& range) {
  JpegSegments segments(range);
  while (const std::optional<Part> part = segments.next()) {
    if (part->marker != 0xE1 || part->length < XMP_APP1_PREFIX.size()) continue;
    std::optional<XmpPacket> payload = read_packet(range, part->at, part->length);
    if (payload && payload->starts_with(XMP_APP1_PREFIX))
      return payload->substr(XMP_APP1_PREFIX.size());
  }
  return std::nullopt;
}

std::optional<XmpPacket> webp_xmp_packet(const FileRange& range) {
  WebpChunks chunks(range);
  while (const std::optional<Part> chunk = chunks.next()) {
    if (chunk->type == "XMP ") return read_packet(range, chunk->at, chunk->length);
  }
  return std::nullopt;
}

std::optional<XmpPacket> png_xmp_packet(const FileRange& range) {
  PngChunks chunks(range);
  while (const std::optional<Part> chunk = chunks.next()) {
    const std::uint32_t length = chunk->length;
    if (chunk->type == "iTXt" && length > XMP_PNG_KEYWORD.size()) {
      std::optional<XmpPacket> data = read_packet(range, chunk->at, length);
      if (data && data->starts_with(XMP_PNG_KEYWORD) && (*data)[XMP_PNG_KEYWORD.size()] == '\0') {
        std::string_view rest = std::string_view(*data).substr(XMP_PNG_KEYWORD.size() + 1);
        if (rest.size() < 2) return std::nullopt;
        const bool compressed = rest[0] != 0;
        rest.remove_prefix(2);
        for (int skip = 0; skip < 2; ++skip) {  // language tag, translated keyword
          const std::size_t end = rest.find('\0');
          if (end == std::string_view::npos) return std::nullopt;
          rest.remove_prefix(end + 1);
        }
        if (compressed) return inflate_bounded(rest, MAX_XMP_PACKET_BYTES);
        return XmpPacket(rest);
      }
    }
  }
  return std::nullopt;
}

std::optional<XmpPacket> heif_xmp_packet(const FileRange& range) {
  core::Result<heif::File> file = heif::open_file(range);
  if (!file) return std::nullopt;
  heif_image_handle* primary = file->primary.get();
  const int count =
      heif::library().heif_image_handle_get_number_of_metadata_blocks(primary, "mime");
  if (count <= 0 || count > MAX_CONTAINER_CHUNKS) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  if (heif::library().heif_image_handle_get_list_of_metadata_block_IDs(primary, "mime", ids.data(),
                                                                       count) != count)
    return std::nullopt;
  for (const heif_item_id id : ids) {
    const char* content_type =
        heif::library().heif_image_handle_get_metadata_content_type(primary, id);
    if (content_type == nullptr || std::string_view(content_type) != XMP_CONTENT_TYPE) continue;
    const std::size_t size = heif::library().heif_image_handle_get_metadata_size(primary, id);
    if (size == 0 || size > MAX_XMP_PACKET_BYTES) return std::nullopt;
    XmpPacket packet(size, '\0');
    if (heif::library().heif_image_handle_get_metadata(primary, id, packet.data()).code !=
        heif_error_Ok)
      return std::nullopt;
    return packet;
  }
  return std::nullopt;
}

std::optional<XmpPacket> raf_xmp_packet(const FileRange& range) {
  const std::optional<FileRange> jpeg = raf_jpeg(range);
  return jpeg ? jpeg_xmp_packet(*jpeg) : std::nullopt;
}

}  // namespace quenvo::platform
