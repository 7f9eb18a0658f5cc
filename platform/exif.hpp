// The EXIF reader: a few tags of a file's primary image (IFD0 and its EXIF sub-directory, and the
// few maker-note directories named below) with their value types, read through exiv2. The
// thumbnail directory (IFD1) is never looked at.
//
// Only still-image formats are read (JPEG, PNG, WebP, HEIF, TIFF and the RAW formats built on
// TIFF or on Canon's CR3 container); exiv2 sees only the EXIF block where the container can be
// read without it, and never a video container. Every exiv2 failure stays in here: a file that
// is not on that list, or that exiv2 cannot parse, reads as a file without an EXIF block. exiv2 is
// prepared once per process (muted log, XMP toolkit set up with a lock for its namespace registry)
// before the first read, whichever thread makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvo::platform {

// The directory of the primary image that holds a tag. The maker-note ones are exiv2's decoding of
// the camera maker's own block: Canon's shot information, Sony's (both header forms) and Nikon's
// (type 3).
enum class ExifDirectory { ifd0, exif, canon_shot_info, sony1, sony2, nikon3 };

struct ExifTagId {
  ExifDirectory directory = ExifDirectory::ifd0;
  std::uint16_t tag = 0;
};

// The TIFF value types; `other` stands for every type the readers have no use for.
enum class ExifValueType {
  byte,
  ascii,
  short_int,
  long_int,
  rational,
  signed_short,
  signed_rational,
  other
};

// An unsigned TIFF RATIONAL as stored; the denominator may be 0.
struct ExifRational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

// A TIFF SRATIONAL as stored; the denominator may be 0.
struct ExifSignedRational {
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
};

// One tag as found in the file.
struct ExifField {
  ExifValueType type = ExifValueType::other;
  std::size_t count = 0;               // number of elements (for ASCII: bytes, NULs included)
  std::string text;                    // ASCII only: the first string, up to the first NUL
  std::optional<std::uint32_t> first;  // BYTE, SHORT, LONG only: the first element, if any
  std::optional<ExifRational> ratio;   // RATIONAL only: the first element, if any
  std::optional<ExifSignedRational> signed_ratio;  // SRATIONAL only: the first element, if any
  std::optional<std::int32_t> signed_first;        // SSHORT only: the first element, if any
};

// Prepares exiv2 for use from many threads. Safe to call from any thread, any number of times;
// the readers call it themselves, a scan may call it up front.
void prepare_exif_reader();

// Opens `file` once and looks up each wanted tag. One entry per wanted tag, in the same order,
// empty where the tag is absent. Nothing when the file cannot be opened or holds no readable
// EXIF block.
std::optional<std::vector<std::optional<ExifField>>> read_exif_fields(
    const std::filesystem::path& file, std::span<const ExifTagId> wanted);

// The XMP packet embedded in `file`, found through the same list of still-image formats as the
// EXIF block (exif_blocks.hpp for the containers read by framing; exiv2's own reader for TIFF,
// the TIFF-structured RAW formats and CR3). Nothing when the file holds none or cannot be read.
std::optional<std::string> read_xmp_packet(const std::filesystem::path& file);

// What read_exif_fields and read_xmp_packet give for `file`, read together. For the formats exiv2
// reads itself that is one parse instead of two, which matters for RAW files: each parse copies
// a TIFF's large data areas (the embedded preview, megabytes) several times over.
struct EmbeddedMetadata {
  std::optional<std::vector<std::optional<ExifField>>> fields;
  std::optional<std::string> xmp;
};
EmbeddedMetadata read_embedded_metadata(const std::filesystem::path& file,
                                        std::span<const ExifTagId> wanted);

// xmp:Rating of an XMP packet (a sidecar's text, or a packet read above), as exiv2's XMP toolkit
// parses it: attribute and element forms alike. Nothing when the packet cannot be parsed or
// holds no whole-number rating.
std::optional<std::int64_t> xmp_packet_rating(std::string_view packet);

}  // namespace quenvo::platform
