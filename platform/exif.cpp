// exiv2 behind a narrow door: open a file once, read its metadata, copy out the wanted tags.
//
// The file is opened through exiv2's plain file I/O rather than by path string, so a name such
// as "-" or "http://..." is always a file and never standard input or a download. exiv2 reports
// every problem by exception (and the bundled XMP toolkit by its own exception type); all of
// them end here as "no EXIF block".
//
// The BMFF container (CR3, HEIF) is switched on so the RAW formats built on it are read too.
#include "platform/exif.hpp"

#include <exiv2/exiv2.hpp>

#include <memory>
#include <mutex>
#include <utility>

namespace quenvo::platform {
namespace {

// exiv2 group names of the primary image's directories.
constexpr const char* IFD0_GROUP = "Image";
constexpr const char* EXIF_GROUP = "Photo";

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
    case Exiv2::unsignedByte: return ExifValueType::byte;
    case Exiv2::asciiString: return ExifValueType::ascii;
    case Exiv2::unsignedShort: return ExifValueType::short_int;
    case Exiv2::unsignedLong: return ExifValueType::long_int;
    default: return ExifValueType::other;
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
    case ExifValueType::other:
      break;
  }
  return field;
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
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(file.string()));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::move(io));
    if (image.get() == nullptr) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) return std::nullopt;

    std::vector<std::optional<ExifField>> fields;
    fields.reserve(wanted.size());
    for (const ExifTagId& id : wanted) {
      const Exiv2::ExifKey key(id.tag,
                               id.directory == ExifDirectory::ifd0 ? IFD0_GROUP : EXIF_GROUP);
      const auto found = exif.findKey(key);
      fields.push_back(found == exif.end() ? std::nullopt : std::optional(copy_field(*found)));
    }
    return fields;
  } catch (...) {
    // exiv2's own errors, std::bad_alloc on absurd sizes, and the XMP toolkit's exceptions.
    return std::nullopt;
  }
}

}  // namespace quenvo::platform
