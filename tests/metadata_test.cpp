// Capture time and star rating, read from fixture files made here: TIFF structures built byte by
// byte (so every tag's type, count and directory is exactly as chosen), wrapped in a real JPEG
// where a JPEG is wanted, and one JPEG whose metadata exiv2 itself wrote.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filing/rating_sidecar.hpp"
#include "platform/exif.hpp"
#include "scan/metadata.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// ---- Fixture bytes -------------------------------------------------------------------------

// TIFF value types used by the fixtures.
constexpr std::uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SSHORT = 8,
                        SLONG = 9;

constexpr std::uint16_t TAG_DATE_TIME = 0x0132, TAG_DATE_TIME_ORIGINAL = 0x9003,
                        TAG_RATING = 0x4746, TAG_EXIF_POINTER = 0x8769;

struct Tag {
  std::uint16_t id = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::string value;  // the value's bytes, little-endian
};

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An ASCII tag; `text` may hold NULs of its own, one more ends it.
Tag ascii(std::uint16_t id, std::string text) {
  text.push_back('\0');
  return {id, ASCII, static_cast<std::uint32_t>(text.size()), text};
}

// A numeric tag of `type` with the given elements (rationals get denominator 1).
Tag numbers(std::uint16_t id, std::uint16_t type, std::vector<std::uint32_t> values) {
  Tag tag{id, type, static_cast<std::uint32_t>(values.size()), {}};
  for (std::uint32_t v : values) {
    switch (type) {
      case BYTE:
        tag.value += static_cast<char>(v);
        break;
      case SHORT:
      case SSHORT:
        put16(tag.value, v);
        break;
      case RATIONAL:
        put32(tag.value, v), put32(tag.value, 1);
        break;
      default:
        put32(tag.value, v);
        break;
    }
  }
  return tag;
}

// The directories of a fixture's EXIF block: IFD0, its EXIF sub-directory, the thumbnail's IFD1.
struct Exif {
  std::vector<Tag> ifd0, exif, ifd1;
};

std::size_t ifd_size(const std::vector<Tag>& tags) {
  std::size_t size = 2 + 12 * tags.size() + 4;
  for (const Tag& t : tags) {
    if (t.value.size() > 4) size += t.value.size() + (t.value.size() & 1);
  }
  return size;
}

// Appends one IFD, with its out-of-line values right behind it.
void put_ifd(std::string& out, std::vector<Tag> tags, std::uint32_t next_ifd) {
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });
  const std::size_t data_at = out.size() + 2 + 12 * tags.size() + 4;
  std::string data;
  put16(out, static_cast<std::uint32_t>(tags.size()));
  for (const Tag& t : tags) {
    put16(out, t.id), put16(out, t.type), put32(out, t.count);
    if (t.value.size() <= 4) {
      out += t.value + std::string(4 - t.value.size(), '\0');
    } else {
      put32(out, static_cast<std::uint32_t>(data_at + data.size()));
      data += t.value;
      if (data.size() & 1) data += '\0';
    }
  }
  put32(out, next_ifd);
  out += data;
}

// A little-endian TIFF structure holding `exif`; on its own it is a valid TIFF file.
std::string tiff_bytes(const Exif& exif) {
  std::vector<Tag> ifd0 = exif.ifd0;
  const std::size_t exif_at = 8 + ifd_size(ifd0) + (exif.exif.empty() ? 0 : 12);
  if (!exif.exif.empty())
    ifd0.push_back(numbers(TAG_EXIF_POINTER, LONG, {static_cast<std::uint32_t>(exif_at)}));
  const std::size_t ifd1_at = exif_at + (exif.exif.empty() ? 0 : ifd_size(exif.exif));
  std::string out = "II*";
  out += '\0';
  put32(out, 8);
  put_ifd(out, ifd0, exif.ifd1.empty() ? 0 : static_cast<std::uint32_t>(ifd1_at));
  if (!exif.exif.empty()) put_ifd(out, exif.exif, 0);
  if (!exif.ifd1.empty()) put_ifd(out, exif.ifd1, 0);
  return out;
}

// A real 8 × 8 grey baseline JPEG; its pixels do not matter here.
std::string tiny_jpeg() {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 8;
  cinfo.image_height = 8;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(8, 128);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return jpeg;
}

// The tiny JPEG with `exif` in an APP1 segment right after its start marker.
std::string jpeg_with(const Exif& exif) {
  const std::string jpeg = tiny_jpeg();
  std::string payload = std::string("Exif\0\0", 6) + tiff_bytes(exif);
  std::string segment = "\xFF\xE1";
  const std::size_t length = payload.size() + 2;
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

void set_mtime(const fs::path& file, std::int64_t seconds) {
  const std::chrono::sys_seconds when{std::chrono::seconds(seconds)};
  fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

// 2024-05-01 12:34:56 UTC.
constexpr std::int64_t MAY_FIRST = 1714566896;
// A file time that no fixture date gives: 2001-09-09 01:46:40 UTC.
constexpr std::int64_t FILE_TIME = 1000000000;

// ---- Capture time --------------------------------------------------------------------------

TEST(ExifDate, DayArithmeticAndForm) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"2024:05:01 12:34:56", MAY_FIRST},
      {"1970:01:01 00:00:00", 0},
      {"1969:12:31 23:59:59", -1},
      {"1969:01:01 00:00:00", -31536000},
      {"2000:02:29 23:59:59", 951868799},
      {"2000:03:01 00:00:00", 951868800},
      {"2038:01:19 03:14:08", 2147483648},
      {"2099:12:31 23:59:59", 4102444799},
      // Every fourth year leaps, 2100 included: one day past UNIX time's 4107542400.
      {"2100:03:01 00:00:00", 4107628800},
      // Before 1969 the quarter-day count truncates toward zero.
      {"1968:03:01 00:00:00", -57888000},
      {"0000:00:00 00:00:00", -62168515200},
      // No range checks: month 13 counts as December, day 0 as the day before the 1st.
      {"2024:13:01 00:00:00", 1733011200},
      {"2024:00:00 00:00:00", 1703980800},
      {"9999:99:99 99:99:99", 253413636039},
      // Only the first 19 characters count.
      {"2024:05:01 12:34:56+02:00", MAY_FIRST},
      {"2024:05:01 12:34:56.789", MAY_FIRST},
      // Not of the form.
      {"2024:05:01 12:34:5", std::nullopt},
      {"", std::nullopt},
      {"                   ", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
      {"2024-05-01 12:34:56", std::nullopt},
      {"2024:05:01T12:34:56", std::nullopt},
      {"2024:05:01 12-34:56", std::nullopt},
      {"2024:05:0a 12:34:56", std::nullopt},
      {"+024:05:01 12:34:56", std::nullopt},
      {" 2024:05:01 12:34:56", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exif_date_seconds(c.text), c.seconds) << '"' << c.text << '"';
  }
}

TEST(CaptureTime, ExifTagsOfThePrimaryImage) {
  struct Case {
    const char* name;
    Exif exif;
    std::int64_t expected;
  };
  const std::string may_first = "2024:05:01 12:34:56";
  const Tag valid_date_time = ascii(TAG_DATE_TIME, "2023:01:02 03:04:05");
  constexpr std::int64_t JAN_SECOND = 1672628645;
  const std::vector<Case> cases = {
      {"original", {{}, {ascii(TAG_DATE_TIME_ORIGINAL, may_first)}, {}}, MAY_FIRST},
      {"original before date time",
       {{valid_date_time}, {ascii(TAG_DATE_TIME_ORIGINAL, may_first)}, {}},
       MAY_FIRST},
      {"zero original",
       {{valid_date_time}, {ascii(TAG_DATE_TIME_ORIGINAL, "0000:00:00 00:00:00")}, {}},
       -62168515200},
      {"blank original",
       {{valid_date_time}, {ascii(TAG_DATE_TIME_ORIGINAL, std::string(19, ' '))}, {}},
       JAN_SECOND},
      {"blank original with colons",
       {{valid_date_time}, {ascii(TAG_DATE_TIME_ORIGINAL, "    :  :     :  :  ")}, {}},
       JAN_SECOND},
      {"short original",
       {{valid_date_time}, {ascii(TAG_DATE_TIME_ORIGINAL, "2024:05:01")}, {}},
       JAN_SECOND},
      {"original whose first string ends early",
       {{valid_date_time},
        {ascii(TAG_DATE_TIME_ORIGINAL, std::string("2024:05:01\0 12:34:56", 20))},
        {}},
       JAN_SECOND},
      {"original not ASCII",
       {{valid_date_time},
        {{TAG_DATE_TIME_ORIGINAL, BYTE, 20, may_first + std::string(1, '\0')}},
        {}},
       JAN_SECOND},
      {"date time only", {{valid_date_time}, {}, {}}, JAN_SECOND},
      {"date time in the thumbnail directory only",
       {{numbers(TAG_RATING, SHORT, {1})}, {}, {ascii(TAG_DATE_TIME, may_first)}},
       FILE_TIME},
      {"no usable date",
       {{ascii(TAG_DATE_TIME, "garbage")}, {ascii(TAG_DATE_TIME_ORIGINAL, "")}, {}},
       FILE_TIME},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The same block inside a JPEG and as a TIFF file (the structure of most RAW files).
    const std::pair<const char*, std::string> files[] = {{"photo.jpg", jpeg_with(c.exif)},
                                                         {"photo.tif", tiff_bytes(c.exif)}};
    for (const auto& [name, bytes] : files) {
      write_file(dir / name, bytes);
      set_mtime(dir / name, FILE_TIME);
      EXPECT_EQ(read_capture_time(dir / name), c.expected) << c.name << " in " << name;
    }
  }
}

TEST(CaptureTime, FileTimeWhenExifGivesNone) {
  TempDir dir;
  // No EXIF block at all: the file time, which for this date equals the EXIF reading.
  write_file(dir / "plain.jpg", tiny_jpeg());
  set_mtime(dir / "plain.jpg", MAY_FIRST);
  EXPECT_EQ(read_capture_time(dir / "plain.jpg"), MAY_FIRST);

  // Not an image exiv2 knows.
  write_file(dir / "noise.jpg", "not a picture at all");
  set_mtime(dir / "noise.jpg", FILE_TIME);
  EXPECT_EQ(read_capture_time(dir / "noise.jpg"), FILE_TIME);

  // A symbolic link reads its target's time.
  fs::create_symlink(dir / "plain.jpg", dir / "link.jpg");
  EXPECT_EQ(read_capture_time(dir / "link.jpg"), MAY_FIRST);

  // Before 1970, and nothing to read at all: 0.
  write_file(dir / "old.jpg", tiny_jpeg());
  set_mtime(dir / "old.jpg", -86400 * 365);
  EXPECT_EQ(read_capture_time(dir / "old.jpg"), 0);
  EXPECT_EQ(read_capture_time(dir / "missing.jpg"), 0);

  // Names exiv2 would otherwise take for standard input or a URL are plain files.
  write_file(dir / "-", tiny_jpeg());
  set_mtime(dir / "-", FILE_TIME);
  EXPECT_EQ(read_capture_time(dir / "-"), FILE_TIME);
}

// ---- Rating --------------------------------------------------------------------------------

TEST(SidecarRating, TextRule) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> rating;
  };
  const Case cases[] = {
      {R"(<rdf:Description xmp:Rating="3"/>)", 3},
      {R"(<xmp:Rating>4</xmp:Rating>)", 4},
      // A rejected photo's -1 falls through to the element form, and alone gives nothing.
      {R"(xmp:Rating="-1" <xmp:Rating>2</xmp:Rating>)", 2},
      {R"(xmp:Rating="-1")", std::nullopt},
      {R"(<xmp:Rating>-1</xmp:Rating>)", std::nullopt},
      // A usable attribute settles it, even when the element says more.
      {R"(xmp:Rating="2" <xmp:Rating>5</xmp:Rating>)", 2},
      // Only the first occurrence of each form is looked at.
      {R"(xmp:Rating="" xmp:Rating="4")", std::nullopt},
      {R"(xmp:Rating="x" <xmp:Rating>1</xmp:Rating> <xmp:Rating>5</xmp:Rating>)", 1},
      // The longest digit run, leading zeros allowed, up to 32 bits.
      {R"(xmp:Rating="3.5")", 3},
      {R"(xmp:Rating="0000000000007")", 7},
      {R"(xmp:Rating="4294967295")", 4294967295u},
      {R"(xmp:Rating="4294967296" <xmp:Rating>3</xmp:Rating>)", 3},
      {R"(xmp:Rating="99999999999999999999")", std::nullopt},
      // Exactly these characters: case, quotes and blanks matter.
      {R"(xmp:Rating='3')", std::nullopt},
      {R"(xmp:Rating = "3")", std::nullopt},
      {R"(XMP:Rating="3")", std::nullopt},
      {R"(<xmp:Rating> 3</xmp:Rating>)", std::nullopt},
      {R"(<xmp:Rating>0</xmp:Rating>)", 0},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sidecar_rating(c.text), c.rating) << c.text;
}

// One photo's files: main (and maybe raw) with their EXIF, and the sidecars present beside them.
struct RatingCase {
  const char* name;
  std::optional<Exif> main_exif;  // main is IMG.jpg, a JPEG with this block (or none)
  std::optional<Exif> raw_exif;   // raw is IMG.CR2, TIFF-structured; absent when empty
  std::map<std::string, std::string> sidecars;
  std::uint8_t expected;
};

Exif rating_tag(std::uint16_t type, std::vector<std::uint32_t> values) {
  return {{numbers(TAG_RATING, type, std::move(values))}, {}, {}};
}

std::string attribute(const char* value) {
  return std::string("<rdf:Description xmp:Rating=\"") + value + "\"/>";
}

TEST(Rating, HighestOfExifAndSidecarsOfBothFiles) {
  const std::vector<RatingCase> cases = {
      {"nothing anywhere", Exif{}, std::nullopt, {}, 0},
      {"main EXIF", rating_tag(SHORT, {3}), std::nullopt, {}, 3},
      {"main sidecar", std::nullopt, std::nullopt, {{"IMG.xmp", attribute("3")}}, 3},
      {"raw EXIF beats shared sidecar",
       std::nullopt,
       rating_tag(SHORT, {4}),
       {{"IMG.xmp", attribute("2")}},
       4},
      {"shared sidecar beats both EXIF",
       rating_tag(BYTE, {1}),
       rating_tag(LONG, {2}),
       {{"IMG.xmp", attribute("5")}},
       5},
      {"main EXIF beats raw EXIF", rating_tag(SHORT, {4}), rating_tag(SHORT, {1}), {}, 4},
      {"-1 falls through to the element",
       std::nullopt,
       std::nullopt,
       {{"IMG.xmp", "<x xmp:Rating=\"-1\"/><xmp:Rating>2</xmp:Rating>"}},
       2},
      {"-1 alone counts for nothing",
       rating_tag(SHORT, {1}),
       std::nullopt,
       {{"IMG.xmp", attribute("-1")}},
       1},
      {"sidecar 7 clamped", std::nullopt, std::nullopt, {{"IMG.xmp", attribute("7")}}, 5},
      {"EXIF 7 clamped", rating_tag(SHORT, {7}), std::nullopt, {}, 5},
      {"32-bit sidecar clamped",
       std::nullopt,
       std::nullopt,
       {{"IMG.xmp", attribute("4294967295")}},
       5},
      {"invalid UTF-8 sidecar skipped",
       std::nullopt,
       std::nullopt,
       {{"IMG.xmp", attribute("3") + "\xC3\x28"}},
       0},
      {"UTF-8 text around the rating",
       std::nullopt,
       std::nullopt,
       {{"IMG.xmp", "<dc:title>昆沃</dc:title>" + attribute("2")}},
       2},
      {"sidecars of other names ignored",
       std::nullopt,
       std::nullopt,
       {{"IMG.JPG.xmp", attribute("3")},
        {"IMG.XMP.bak", attribute("3")},
        {"img.xmp", attribute("4")}},
       0},
      {"Rating of the thumbnail directory ignored",
       Exif{{}, {}, {numbers(TAG_RATING, SHORT, {3})}},
       std::nullopt,
       {},
       0},
  };
  for (const RatingCase& c : cases) {
    TempDir dir;
    const fs::path main = dir / "IMG.jpg";
    write_file(main, c.main_exif ? jpeg_with(*c.main_exif) : tiny_jpeg());
    std::optional<fs::path> raw;
    if (c.raw_exif) {
      raw = dir / "IMG.CR2";
      write_file(*raw, tiff_bytes(*c.raw_exif));
    }
    for (const auto& [name, text] : c.sidecars) write_file(dir / name, text);
    EXPECT_EQ(read_rating(main, raw), c.expected) << c.name;
  }
}

TEST(Rating, ExifValueTypes) {
  struct Case {
    const char* name;
    Tag tag;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"BYTE", numbers(TAG_RATING, BYTE, {3}), 3},
      {"SHORT", numbers(TAG_RATING, SHORT, {3}), 3},
      {"LONG", numbers(TAG_RATING, LONG, {3}), 3},
      {"LONG at 32 bits", numbers(TAG_RATING, LONG, {4294967295u}), 5},
      {"first element of several", numbers(TAG_RATING, SHORT, {2, 5, 5}), 2},
      {"no elements", {TAG_RATING, SHORT, 0, {}}, 0},
      {"SSHORT", numbers(TAG_RATING, SSHORT, {3}), 0},
      {"SLONG", numbers(TAG_RATING, SLONG, {3}), 0},
      {"RATIONAL", numbers(TAG_RATING, RATIONAL, {3}), 0},
      {"ASCII", ascii(TAG_RATING, "3"), 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const Exif exif{{c.tag, ascii(TAG_DATE_TIME, "2023:01:02 03:04:05")}, {}, {}};
    write_file(dir / "IMG.jpg", jpeg_with(exif));
    write_file(dir / "IMG.dng", tiff_bytes(exif));
    EXPECT_EQ(read_rating(dir / "IMG.jpg", std::nullopt), c.expected) << c.name << " in JPEG";
    EXPECT_EQ(read_rating(dir / "IMG.dng", std::nullopt), c.expected) << c.name << " in TIFF";
  }
}

TEST(Rating, RawOnlyPhotoReadsItsOwnSidecar) {
  TempDir dir;
  write_file(dir / "IMG_0042.CR2", tiff_bytes(rating_tag(SHORT, {1})));
  write_file(dir / "IMG_0042.xmp", attribute("3"));
  EXPECT_EQ(read_rating(dir / "IMG_0042.CR2", std::nullopt), 3);
  // Unreadable companions and sidecars are skipped, not fatal.
  EXPECT_EQ(read_rating(dir / "gone.jpg", dir / "gone.CR2"), 0);
  fs::create_directory(dir / "folder.xmp");
  write_file(dir / "folder.jpg", jpeg_with(rating_tag(SHORT, {2})));
  EXPECT_EQ(read_rating(dir / "folder.jpg", std::nullopt), 2);
}

TEST(Rating, ReadsTheSidecarThatFilingWrites) {
  // A filed photo's rating must survive a later scan of the filed folder.
  TempDir dir;
  write_file(dir / "IMG.jpg", tiny_jpeg());
  for (std::uint8_t rating = 1; rating <= 5; ++rating) {
    write_file(dir / "IMG.xmp", filing::rating_sidecar_text(rating));
    EXPECT_EQ(read_rating(dir / "IMG.jpg", std::nullopt), rating);
  }
}

// ---- What exiv2 writes, and XMP inside the photo -------------------------------------------

TEST(Metadata, JpegWrittenByExiv2) {
  TempDir dir;
  const fs::path photo = dir / "camera.jpg";
  write_file(photo, tiny_jpeg());
  // exiv2 is set up the way the readers need it before this test uses it directly.
  platform::prepare_exif_reader();
  {
    auto image = Exiv2::ImageFactory::open(photo.string());
    image->readMetadata();
    image->exifData()["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:34:56";
    image->exifData()["Exif.Image.DateTime"] = "2023:01:02 03:04:05";
    image->exifData()["Exif.Image.Rating"] = std::uint16_t{2};
    // A rating embedded as XMP counts too, and here it is the highest.
    image->xmpData()["Xmp.xmp.Rating"] = 5;
    image->writeMetadata();
  }
  set_mtime(photo, FILE_TIME);
  EXPECT_EQ(read_capture_time(photo), MAY_FIRST);
  EXPECT_EQ(read_rating(photo, std::nullopt), 5);
}

// ---- Robustness ----------------------------------------------------------------------------

// The fixtures that the robustness checks start from.
std::vector<std::pair<std::string, std::string>> seed_files() {
  const Exif full{{ascii(TAG_DATE_TIME, "2023:01:02 03:04:05"), numbers(TAG_RATING, SHORT, {3})},
                  {ascii(TAG_DATE_TIME_ORIGINAL, "2024:05:01 12:34:56")},
                  {ascii(TAG_DATE_TIME, "2022:01:01 00:00:00")}};
  return {{"seed.jpg", jpeg_with(full)}, {"seed.tif", tiff_bytes(full)}};
}

TEST(Metadata, DamagedFilesNeverCrash) {
  // Flipped bytes, truncations and junk tails through the EXIF reader; every answer must stay
  // in range, and none may crash or hang (run under the sanitizer build for the full check).
  constexpr int ROUNDS = 200;
  TempDir dir;
  std::mt19937 random(20240501);
  for (const auto& [name, seed] : seed_files()) {
    for (int round = 0; round < ROUNDS; ++round) {
      std::string bytes = seed;
      switch (round % 3) {
        case 0:
          for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
          }
          break;
        case 1:
          bytes.resize(random() % bytes.size());
          break;
        default:
          for (int k = 0; k < 64; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
          bytes += std::string(random() % 64, static_cast<char>(random()));
          break;
      }
      const fs::path file = dir / name;
      write_file(file, bytes);
      set_mtime(file, FILE_TIME);
      (void)read_capture_time(file);
      EXPECT_LE(read_rating(file, std::nullopt), 5) << name << " round " << round;
    }
  }
}

TEST(Metadata, ReadersAgreeAcrossThreads) {
  // The scan calls the readers from its worker threads; exiv2 must give each the same answer.
  TempDir dir;
  std::vector<fs::path> files;
  for (const auto& [name, bytes] : seed_files()) {
    files.push_back(dir / name);
    write_file(files.back(), bytes);
  }
  const fs::path with_xmp = dir / "xmp.jpg";
  write_file(with_xmp, tiny_jpeg());
  platform::prepare_exif_reader();
  {
    auto image = Exiv2::ImageFactory::open(with_xmp.string());
    image->exifData()["Exif.Image.Rating"] = std::uint16_t{4};
    image->xmpData()["Xmp.xmp.Rating"] = 1;
    image->xmpData()["Xmp.dc.title"] = "昆沃";
    image->writeMetadata();
  }
  files.push_back(with_xmp);

  std::vector<std::pair<std::int64_t, int>> expected;
  for (const fs::path& file : files) {
    expected.emplace_back(read_capture_time(file), read_rating(file, std::nullopt));
  }
  constexpr int THREADS = 4, ROUNDS = 50;
  std::vector<int> mismatches(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i) {
          const std::pair<std::int64_t, int> got{read_capture_time(files[i]),
                                                 read_rating(files[i], std::nullopt)};
          if (got != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(expected[0], (std::pair<std::int64_t, int>{MAY_FIRST, 3}));
  EXPECT_EQ(expected[2].second, 4);
  for (int t = 0; t < THREADS; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace quenvo::scan
