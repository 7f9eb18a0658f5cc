// Where the EXIF reader finds a photo's EXIF block, and what it refuses to hand to exiv2.
//
// Each container carries the same small TIFF structure (DateTimeOriginal 2024:05:01 12:34:56,
// Rating 3, Orientation 6), put there by exiv2 itself where it can write the format, by libheif
// for HEIF, and byte by byte for the rest. Files of types outside the list of still-image
// formats read as files without EXIF data, even where exiv2 would find some.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/exif.hpp"
#include "platform/image_codecs.hpp"
#include "scan/metadata.hpp"
#include "tests/support/heif_fixtures.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::pattern_picture;
using testing::TempDir;
using testing::write_file;

// 2024-05-01 12:34:56 UTC, the date in every block; and a file time no block gives.
constexpr std::int64_t MAY_FIRST = 1714566896;
constexpr std::int64_t FILE_TIME = 1000000000;

void put16(std::string& out, std::uint32_t v) {
  out += char(v & 0xFF), out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF), put16(out, v >> 16);
}
void put32be(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// IFD0 (Orientation 6, Rating 3, a pointer to the EXIF directory) and the EXIF directory
// (DateTimeOriginal), little-endian.
std::string tiff_block() {
  const std::string date = std::string("2024:05:01 12:34:56") + '\0';
  std::string out("II*\0", 4);
  put32(out, 8);
  // IFD0 at 8: three entries, then the EXIF directory at 8 + 2 + 36 + 4 = 50.
  put16(out, 3);
  put16(out, 0x0112), put16(out, 3), put32(out, 1), put16(out, 6), put16(out, 0);
  put16(out, 0x4746), put16(out, 3), put32(out, 1), put16(out, 3), put16(out, 0);
  put16(out, 0x8769), put16(out, 4), put32(out, 1), put32(out, 50);
  put32(out, 0);
  // EXIF directory at 50: one entry, its value right behind it at 50 + 2 + 12 + 4 = 68.
  put16(out, 1);
  put16(out, 0x9003), put16(out, 2), put32(out, std::uint32_t(date.size())), put32(out, 68);
  put32(out, 0);
  return out + date;
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  put32be(out, std::uint32_t(data.size()));
  out += type + data;
  const std::string crc_input = type + data;
  put32be(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()),
                                   uInt(crc_input.size()))));
  return out;
}

// A PNG with `chunk` just before its image data.
std::string png_with(const std::string& chunk) {
  const std::string png = testing::png_file(pattern_picture(8, 8, 3));
  const std::size_t idat = png.find("IDAT") - 4;
  return png.substr(0, idat) + chunk + png.substr(idat);
}

// The block as a "Raw profile" text: name line, length, hexadecimal lines.
std::string raw_profile(const std::string& bytes) {
  static const char* HEX = "0123456789abcdef";
  std::string text = "\nexif\n      " + std::to_string(bytes.size()) + "\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += HEX[std::uint8_t(bytes[i]) >> 4], text += HEX[std::uint8_t(bytes[i]) & 15];
    if (i % 36 == 35) text += '\n';
  }
  return text + "\n";
}

std::string deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           uLong(text.size()));
  out.resize(size);
  return out;
}

std::string jpeg_with_block(const std::string& block) {
  const std::string jpeg = as_string(platform::encode_jpeg(pattern_picture(16, 16, 3), 90).value());
  const std::string payload = std::string("Exif\0\0", 6) + block;
  std::string segment = "\xFF\xE1";
  segment += char((payload.size() + 2) >> 8), segment += char((payload.size() + 2) & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

// A Fujifilm RAF: its header points (big-endian offset and length at byte 84) to a JPEG.
std::string raf_with(const std::string& jpeg) {
  std::string out = "FUJIFILMCCD-RAW 0201FF383501";
  out.resize(84, '\0');
  put32be(out, 160);
  put32be(out, std::uint32_t(jpeg.size()));
  out.resize(160, '\0');
  return out + jpeg;
}

// A Minolta MRW: an MRM block holding a PRD block and the TTW block with the TIFF structure.
std::string mrw_with(const std::string& tiff) {
  std::string blocks;
  blocks += std::string("\0PRD", 4);
  put32be(blocks, 8);
  blocks += std::string(8, '\0');
  blocks += std::string("\0TTW", 4);
  put32be(blocks, std::uint32_t(tiff.size()));
  blocks += tiff;
  std::string out("\0MRM", 4);
  put32be(out, std::uint32_t(blocks.size()));
  return out + blocks;
}

// Writes the date, rating and orientation into `file` with exiv2 itself.
void write_with_exiv2(const fs::path& file) {
  platform::prepare_exif_reader();
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  image->exifData()["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:34:56";
  image->exifData()["Exif.Image.Rating"] = std::uint16_t{3};
  image->exifData()["Exif.Image.Orientation"] = std::uint16_t{6};
  image->writeMetadata();
}

void set_mtime(const fs::path& file, std::int64_t seconds) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds{std::chrono::seconds(seconds)}));
}

struct Found {
  std::int64_t taken_at;
  int rating;
  int orientation;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{" << f.taken_at << ", " << f.rating << ", " << f.orientation << "}";
}

Found found_in(const fs::path& file) {
  set_mtime(file, FILE_TIME);
  const PhotoMetadata metadata = read_photo_metadata(file, std::nullopt);
  return {metadata.taken_at, metadata.rating, metadata.orientation};
}

const Found IN_BLOCK{MAY_FIRST, 3, 6};
const Found NOTHING{FILE_TIME, 0, 1};

TEST(ExifContainers, EveryStillFormatGivesItsBlock) {
  TempDir dir;
  const std::string block = tiff_block();
  struct Case {
    std::string name;
    std::string bytes;
    bool exiv2_writes;  // the bytes are a plain picture; exiv2 adds the metadata
  };
  const platform::Picture picture = pattern_picture(32, 24, 3);
  const Case cases[] = {
      {"a.jpg", jpeg_with_block(block), false},
      {"a.tif", block, false},
      {"a.NEF", block + std::string(64, '\0'), false},
      {"exif_chunk.png", png_with(png_chunk("eXIf", block)), false},
      {"text.png",
       png_with(png_chunk("tEXt", std::string("Raw profile type exif\0", 22) + raw_profile(block))),
       false},
      {"ztxt.png",
       png_with(png_chunk(
           "zTXt", std::string("Raw profile type exif\0\0", 23) + deflated(raw_profile(block)))),
       false},
      {"itxt.png",
       png_with(png_chunk("iTXt", std::string("Raw profile type APP1\0\1\0\0\0", 26) +
                                      deflated(raw_profile(std::string("Exif\0\0", 6) + block)))),
       false},
      {"exiv2.png", testing::png_file(picture), true},
      {"exiv2.webp", testing::webp_file(picture), true},
      {"a.heic", testing::heif_file(picture, 1, std::string("Exif\0\0", 6) + block), false},
      {"a.RAF", raf_with(jpeg_with_block(block)), false},
      {"a.MRW", mrw_with(block), false},
  };
  for (const Case& c : cases) {
    write_file(dir / c.name, c.bytes);
    if (c.exiv2_writes) write_with_exiv2(dir / c.name);
    EXPECT_EQ(found_in(dir / c.name), IN_BLOCK) << c.name;
  }
}

// EXIF and XMP read together (one exiv2 parse for the formats it reads itself) are what the two
// readers find on their own: a TIFF-structured RAW with both, a JPEG with both, a PNG with EXIF
// only, and a file without either.
TEST(ExifContainers, ReadTogetherAsEachOnItsOwn) {
  TempDir dir;
  platform::prepare_exif_reader();
  const std::string block = tiff_block();
  write_file(dir / "both.NEF", block + std::string(64, '\0'));
  write_file(dir / "both.jpg", jpeg_with_block(block));
  write_file(dir / "exif.png", png_with(png_chunk("eXIf", block)));
  write_file(dir / "plain.png", testing::png_file(pattern_picture(8, 8, 3)));
  for (const char* name : {"both.NEF", "both.jpg"}) {
    auto image = Exiv2::ImageFactory::open((dir / name).string());
    image->readMetadata();
    image->xmpData()["Xmp.xmp.Rating"] = 4;
    image->writeMetadata();
  }
  const std::vector<platform::ExifTagId> wanted = {
      {platform::ExifDirectory::exif, 0x9003},   // DateTimeOriginal
      {platform::ExifDirectory::ifd0, 0x4746},   // Rating
      {platform::ExifDirectory::ifd0, 0x0112}};  // Orientation
  const auto summary = [](const std::optional<std::vector<std::optional<platform::ExifField>>>& f) {
    std::string out = f ? "" : "none";
    if (f)
      for (const auto& field : *f)
        out += field ? field->text + "/" + std::to_string(field->first.value_or(0)) + " " : "- ";
    return out;
  };
  for (const char* name : {"both.NEF", "both.jpg", "exif.png", "plain.png"}) {
    SCOPED_TRACE(name);
    const platform::EmbeddedMetadata together =
        platform::read_embedded_metadata(dir / name, wanted);
    EXPECT_EQ(summary(together.fields), summary(platform::read_exif_fields(dir / name, wanted)));
    EXPECT_EQ(together.xmp, platform::read_xmp_packet(dir / name));
  }
  EXPECT_TRUE(platform::read_embedded_metadata(dir / "both.NEF", wanted).xmp.has_value());
  EXPECT_TRUE(platform::read_embedded_metadata(dir / "both.NEF", wanted).fields.has_value());
}

// exiv2 would read EXIF data from its own EXV format, and from video containers it parses
// itself; neither is a still photo, so neither is handed to it.
TEST(ExifContainers, FilesOutsideTheStillFormatsGiveNothing) {
  TempDir dir;
  platform::prepare_exif_reader();
  {
    auto exv = Exiv2::ImageFactory::create(Exiv2::ImageType::exv, (dir / "meta.exv").string());
    exv->exifData()["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:34:56";
    exv->writeMetadata();
  }
  fs::copy_file(dir / "meta.exv", dir / "IMG_EXV.CR3");
  EXPECT_EQ(found_in(dir / "IMG_EXV.CR3"), NOTHING);

  const std::string jpeg = jpeg_with_block(tiff_block());
  const auto box = [](const std::string& kind, const std::string& payload) {
    std::string out;
    put32be(out, std::uint32_t(8 + payload.size()));
    return out + kind + payload;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"quicktime.CR3", box("ftyp", "qt  \0\0\0\0qt  ") + jpeg},
      {"mp4.CR3", box("ftyp", std::string("isom\0\0\2\0isommp41", 16)) + jpeg},
      {"avi.NEF", std::string("RIFF\xF0\xFF\xFF\xFF"
                              "AVI LIST\x04\0\0\0hdrl",
                              24) +
                      jpeg},
      {"matroska.ARW", std::string("\x1A\x45\xDF\xA3\x80", 5) + jpeg},
  };
  for (const auto& [name, bytes] : cases) {
    write_file(dir / name, bytes);
    EXPECT_EQ(found_in(dir / name), NOTHING) << name;
  }
}

}  // namespace
}  // namespace quenvo::scan
