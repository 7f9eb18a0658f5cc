// exiv2 behind a narrow door: find a photo's EXIF data, copy out the wanted tags; find its embedded
// XMP packet the same way, and read the rating of a packet with exiv2's XMP toolkit.
//
// exiv2 parses far more than the scan needs, and its parsers for video containers (QuickTime and
// MP4, RIFF/AVI, Matroska) have crashed and hung on crafted files that a RAW name had brought
// into a scan. So the file's type is first checked with exiv2's detection (a look at its first
// bytes) against a list of still-image formats, and exiv2 gets only what it needs:
// - JPEG, PNG, WebP, HEIF, RAF and MRW: the EXIF block is found by our own reading of the
//   container's framing (exif_blocks) and only that block goes to exiv2's EXIF parser;
// - TIFF and the TIFF-structured RAW formats (CR2, NEF, ARW, DNG, ORF, RW2, PEF, ...): the file
//   itself, through exiv2's TIFF reader;
// - CR3 (Canon's BMFF container, brand "crx "): the file, through exiv2's BMFF reader, when this
//   exiv2 was built with it.
// Everything else, videos, CRW and unknown data included, reads as a file without EXIF data.
//
// The file is opened through exiv2's plain file I/O rather than by path string, so a name such
// as "-" or "http://..." is always a file and never standard input or a download. exiv2 reports
// every problem by exception (and the bundled XMP toolkit by its own exception type); all of
// them end here as "no EXIF block".
#include "platform/exif.hpp"

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/exif_blocks.hpp"
#include "platform/photo_file.hpp"

namespace quenvo::platform {
namespace {

// How the EXIF data of each kind of file is read.
enum class ExifRoute { none, exiv2_file, jpeg, png, webp, heif, raf, mrw };

// BMFF brands of still pictures: Canon's CR3, and HEIF (image, image collection, 10-bit).
constexpr std::array<std::string_view, 1> CR3_BRANDS{"crx "};
constexpr std::array<std::string_view, 6> HEIF_BRANDS{"heic", "heix", "heim",
                                                      "heis", "mif1", "avif"};

template <std::size_t N>
bool among(std::string_view value, const std::array<std::string_view, N>& list) {
  for (std::string_view entry : list) {
    if (entry == value) return true;
  }
  return false;
}

// The major brand of a BMFF file ("ftyp" box first), or empty.
std::string major_brand(const FileRange& range) {
  std::array<std::uint8_t, 12> head;
  if (read_range(range, 0, head) != 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return {};
  return std::string(reinterpret_cast<const char*>(head.data() + 8), 4);
}

// The route for exiv2's idea of the file's type: the allow-list.
ExifRoute route_for(int type, const FileRange& range) {
  switch (type) {
    case Exiv2::ImageType::jpeg:
      return ExifRoute::jpeg;
    case Exiv2::ImageType::png:
      return ExifRoute::png;
    case Exiv2::ImageType::webp:
      return ExifRoute::webp;
    case Exiv2::ImageType::raf:
      return ExifRoute::raf;
    case Exiv2::ImageType::mrw:
      return ExifRoute::mrw;
    // TIFF stands for DNG, NEF, PEF, ARW, SR2 and SRW as well.
    case Exiv2::ImageType::tiff:
    case Exiv2::ImageType::cr2:
    case Exiv2::ImageType::orf:
    case Exiv2::ImageType::rw2:
      return ExifRoute::exiv2_file;
#ifdef EXV_ENABLE_BMFF
    case Exiv2::ImageType::bmff: {
      const std::string brand = major_brand(range);
      if (among(brand, CR3_BRANDS)) return ExifRoute::exiv2_file;
      if (among(brand, HEIF_BRANDS)) return ExifRoute::heif;
      return ExifRoute::none;  // movies and anything else in a BMFF box
    }
#endif
    default:
      return ExifRoute::none;
  }
}

// A photo file opened once, with exiv2's idea of its type and the route that follows from it.
struct RoutedFile {
  PhotoFile opened;
  int type;
  ExifRoute route;
};

// `file` opened and routed; nothing when it is not a regular file of sensible size (so no FIFO
// reaches exiv2). exiv2's exceptions pass through to the caller.
std::optional<RoutedFile> routed_file(const std::filesystem::path& file) {
  core::Result<PhotoFile> opened = PhotoFile::open(file);
  if (!opened) return std::nullopt;
  Exiv2::FileIo io(file.string());
  const int type = Exiv2::ImageFactory::getType(io);
  const ExifRoute route = route_for(type, whole_file(*opened));
  return RoutedFile{std::move(opened).value(), type, route};
}

// A file that exiv2 reads itself, its metadata read, if it is still the type that was checked.
Exiv2::Image::AutoPtr exiv2_image(const std::filesystem::path& file, int type) {
  Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(file.string()));
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::move(io));
  if (image.get() == nullptr || image->imageType() != type) return Exiv2::Image::AutoPtr();
  image->readMetadata();
  return image;
}

// The XMP packet exiv2 found in an image, or nothing when it is empty. Through the non-const
// accessor: for TIFF-structured files exiv2 keeps the decoded XMP data and writes the packet
// from it only there; the const one answers the raw packet, which those files leave empty.
// That accessor encodes the packet anew on every call, so it is asked once.
std::optional<std::string> packet_of(Exiv2::Image& image) {
  const std::string& packet = image.xmpPacket();
  if (packet.empty()) return std::nullopt;
  return packet;
}

std::optional<Exiv2::ExifData> block_exif(const std::optional<ExifBlock>& block) {
  if (!block || block->empty()) return std::nullopt;
  Exiv2::ExifData exif;
  Exiv2::ExifParser::decode(exif, block->data(), static_cast<std::uint32_t>(block->size()));
  return exif;
}

// The EXIF data of `file`, routed, or nothing. exiv2's exceptions pass through to the caller.
std::optional<Exiv2::ExifData> exif_data(const std::filesystem::path& file,
                                         const RoutedFile& routed) {
  const FileRange range = whole_file(routed.opened);
  switch (routed.route) {
    case ExifRoute::none:
      return std::nullopt;
    case ExifRoute::exiv2_file: {
      const Exiv2::Image::AutoPtr image = exiv2_image(file, routed.type);
      if (image.get() == nullptr) return std::nullopt;
      return image->exifData();
    }
    case ExifRoute::jpeg:
      return block_exif(jpeg_exif_block(range));
    case ExifRoute::png:
      return block_exif(png_exif_block(range));
    case ExifRoute::webp:
      return block_exif(webp_exif_block(range));
    case ExifRoute::heif:
      return block_exif(heif_exif_block(range));
    case ExifRoute::raf:
      return block_exif(raf_exif_block(range));
    case ExifRoute::mrw:
      return block_exif(mrw_exif_block(range));
  }
  return std::nullopt;
}

// The XMP packet of `file`, routed, or nothing; the same routes as exif_data.
std::optional<std::string> xmp_packet(const std::filesystem::path& file, const RoutedFile& routed) {
  const FileRange range = whole_file(routed.opened);
  switch (routed.route) {
    case ExifRoute::none:
    case ExifRoute::mrw:
      return std::nullopt;
    case ExifRoute::exiv2_file: {
      const Exiv2::Image::AutoPtr image = exiv2_image(file, routed.type);
      if (image.get() == nullptr) return std::nullopt;
      return packet_of(*image);
    }
    case ExifRoute::jpeg:
      return jpeg_xmp_packet(range);
    case ExifRoute::png:
      return png_xmp_packet(range);
    case ExifRoute::webp:
      return webp_xmp_packet(range);
    case ExifRoute::heif:
      return heif_xmp_packet(range);
    case ExifRoute::raf:
      return raf_xmp_packet(range);
  }
  return std::nullopt;
}

// exiv2's group name of each directory.
const char* group_name(ExifDirectory directory) {
  switch (directory) {
    case ExifDirectory::ifd0:
      return "Image";
    case ExifDirectory::exif:
      return "Photo";
    case ExifDirectory::canon_shot_info:
      return "CanonSi";
    case ExifDirectory::sony1:
      return "Sony1";
    case ExifDirectory::sony2:
      return "Sony2";
    case ExifDirectory::nikon3:
      return "Nikon3";
  }
  return "Image";
}

// The XMP toolkit registers unknown namespaces in a process-wide table while it parses a
// packet embedded in a photo; this lock serialises those registrations between workers.
void lock_xmp_registry(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock) {
    mutex->lock();
  } else {
    mutex->unlock();
  }
}

struct Exiv2Setup {
  std::mutex xmp_registry;

  Exiv2Setup() {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(&lock_xmp_registry, &xmp_registry);
    Exiv2::enableBMFF(true);
  }
};

ExifValueType value_type(Exiv2::TypeId id) {
  switch (id) {
    case Exiv2::unsignedByte:
      return ExifValueType::byte;
    case Exiv2::asciiString:
      return ExifValueType::ascii;
    case Exiv2::unsignedShort:
      return ExifValueType::short_int;
    case Exiv2::unsignedLong:
      return ExifValueType::long_int;
    case Exiv2::unsignedRational:
      return ExifValueType::rational;
    case Exiv2::signedShort:
      return ExifValueType::signed_short;
    case Exiv2::signedRational:
      return ExifValueType::signed_rational;
    default:
      return ExifValueType::other;
  }
}

ExifField copy_field(const Exiv2::Exifdatum& datum) {
  ExifField field;
  field.type = value_type(datum.typeId());
  field.count = datum.count() > 0 ? static_cast<std::size_t>(datum.count()) : 0;
  switch (field.type) {
    case ExifValueType::ascii:
      // exiv2 prints an ASCII value up to its first NUL.
      field.text = datum.toString();
      break;
    case ExifValueType::byte:
    case ExifValueType::short_int:
    case ExifValueType::long_int:
      if (field.count > 0) {
        // All three are unsigned and at most 32 bits wide; exiv2 hands them out as long.
        field.first = static_cast<std::uint32_t>(datum.toLong(0));
      }
      break;
    case ExifValueType::rational:
      // Read from the stored pair itself: exiv2's generic conversion goes through signed values.
      if (const auto* value = dynamic_cast<const Exiv2::URationalValue*>(&datum.value());
          value != nullptr && !value->value_.empty()) {
        field.ratio = ExifRational{value->value_[0].first, value->value_[0].second};
      }
      break;
    case ExifValueType::signed_short:
      if (field.count > 0) field.signed_first = static_cast<std::int32_t>(datum.toLong(0));
      break;
    case ExifValueType::signed_rational:
      if (const auto* value = dynamic_cast<const Exiv2::RationalValue*>(&datum.value());
          value != nullptr && !value->value_.empty()) {
        field.signed_ratio = ExifSignedRational{value->value_[0].first, value->value_[0].second};
      }
      break;
    case ExifValueType::other:
      break;
  }
  return field;
}

// The wanted tags of `exif`, one entry each; nothing when it holds no tag at all. exiv2's
// exceptions pass through to the caller.
std::optional<std::vector<std::optional<ExifField>>> fields_of(const Exiv2::ExifData& exif,
                                                               std::span<const ExifTagId> wanted) {
  if (exif.empty()) return std::nullopt;
  std::vector<std::optional<ExifField>> fields;
  fields.reserve(wanted.size());
  for (const ExifTagId& id : wanted) {
    const Exiv2::ExifKey key(id.tag, group_name(id.directory));
    const auto found = exif.findKey(key);
    fields.push_back(found == exif.end() ? std::nullopt : std::optional(copy_field(*found)));
  }
  return fields;
}

}  // namespace

void prepare_exif_reader() {
  // A function-local static: built once, and every other caller waits until it is built.
  static Exiv2Setup setup;
  (void)setup;
}

std::optional<std::vector<std::optional<ExifField>>> read_exif_fields(
    const std::filesystem::path& file, std::span<const ExifTagId> wanted) {
  prepare_exif_reader();
  try {
    const std::optional<RoutedFile> routed = routed_file(file);
    if (!routed) return std::nullopt;
    const std::optional<Exiv2::ExifData> found = exif_data(file, *routed);
    if (!found) return std::nullopt;
    return fields_of(*found, wanted);
  } catch (...) {
    // exiv2's own errors, std::bad_alloc on absurd sizes, and the XMP toolkit's exceptions.
    return std::nullopt;
  }
}

std::optional<std::string> read_xmp_packet(const std::filesystem::path& file) {
  prepare_exif_reader();
  try {
    const std::optional<RoutedFile> routed = routed_file(file);
    if (!routed) return std::nullopt;
    return xmp_packet(file, *routed);
  } catch (...) {
    return std::nullopt;
  }
}

EmbeddedMetadata read_embedded_metadata(const std::filesystem::path& file,
                                        std::span<const ExifTagId> wanted) {
  prepare_exif_reader();
  std::optional<RoutedFile> routed;
  try {
    routed = routed_file(file);
  } catch (...) {
    return {};
  }
  if (!routed) return {};
  if (routed->route == ExifRoute::exiv2_file) {
    try {
      const Exiv2::Image::AutoPtr image = exiv2_image(file, routed->type);
      if (image.get() == nullptr) return {};
      return {fields_of(image->exifData(), wanted), packet_of(*image)};
    } catch (...) {
      return {};
    }
  }
  // The formats read by framing find each block on its own, and one may fail without the other.
  EmbeddedMetadata found;
  try {
    if (const std::optional<Exiv2::ExifData> exif = exif_data(file, *routed))
      found.fields = fields_of(*exif, wanted);
  } catch (...) {
    // found.fields stays empty
  }
  try {
    found.xmp = xmp_packet(file, *routed);
  } catch (...) {
    // found.xmp stays empty
  }
  return found;
}

std::optional<std::int64_t> xmp_packet_rating(std::string_view packet) {
  prepare_exif_reader();
  try {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, std::string(packet)) != 0) return std::nullopt;
    const auto found = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    if (found == xmp.end()) return std::nullopt;
    // The value is text; only a whole number (with an optional sign) is a rating.
    const std::string text = found->toString();
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (...) {
    // A rating that is no number, or out of range, states nothing; so does a packet that the
    // XMP toolkit cannot parse.
    return std::nullopt;
  }
}

}  // namespace quenvo::platform
