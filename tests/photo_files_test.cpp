// Photo files as the scan reads them: through their files a block at a time, with a plain text
// for every failure, within the decoders' memory limits, and HEIF decoded upright with 10-bit
// samples scaled as 16-bit TIFF samples are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image_codecs.hpp"
#include "platform/photo_file.hpp"
#include "scan/cache_files.hpp"
#include "scan/embedded_jpeg.hpp"
#include "scan/photo.hpp"
#include "tests/support/heif_fixtures.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using platform::ImageFormat;
using testing::as_string;
using testing::pattern_picture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string jpeg_of(const platform::Picture& picture) {
  return as_string(platform::encode_jpeg(picture, 90).value());
}

// A CMYK JPEG, which libjpeg can write but not turn into RGB.
std::string cmyk_jpeg(std::uint32_t width, std::uint32_t height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(std::size_t(width) * 4, 60);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// The JPEG with its frame header claiming another size.
std::string with_jpeg_size(std::string jpeg, std::uint32_t width, std::uint32_t height) {
  std::size_t at = 2;
  while (at + 9 < jpeg.size()) {
    const auto marker = std::uint8_t(jpeg[at + 1]);
    const std::size_t length =
        std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[at + 5] = char(height >> 8), jpeg[at + 6] = char(height & 0xFF);
      jpeg[at + 7] = char(width >> 8), jpeg[at + 8] = char(width & 0xFF);
      return jpeg;
    }
    at += 2 + length;
  }
  return jpeg;
}

// A palette TIFF of size × size zeros, deflate-compressed, every strip sharing one block of data.
std::string palette_bomb(const fs::path& path, std::uint32_t size) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, size);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, size);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, size);
  std::vector<std::uint16_t> map(256, 0);
  TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  // One strip written a row at a time: the encoder streams it, the file stays small.
  std::vector<std::uint8_t> row(size, 0);
  for (std::uint32_t y = 0; y < size; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
  TIFFClose(tif);
  return read_file(path);
}

// A PNG of `width` × `height` RGB zeros, the rows compressed without ever being held together.
std::string zero_png(std::uint32_t width, std::uint32_t height, bool interlaced) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  std::vector<std::uint8_t> row(std::size_t(width) * 3, 0);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A lossless WebP of one colour whose pixels take no bits at all: a few dozen bytes of any size.
std::string lossless_bomb(std::uint32_t width, std::uint32_t height) {
  std::uint64_t bits = 0;
  int count = 0;
  std::string payload = "\x2f";
  const auto put = [&](std::uint64_t value, int length) {
    bits |= value << count;
    count += length;
    while (count >= 8) {
      payload += char(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  put(width - 1, 14), put(height - 1, 14), put(0, 1), put(0, 3);  // size, no alpha, version
  put(0, 1), put(0, 1), put(0, 1);  // no transform, no colour cache, no meta codes
  for (int code = 0; code < 5; ++code) put(0b0001, 4);  // simple code, one 1-bit symbol: 0
  put(0, 8), put(0, 32);
  if (payload.size() & 1) payload += '\0';
  std::string chunk = "VP8L";
  for (int i = 0; i < 4; ++i) chunk += char((payload.size() >> (8 * i)) & 0xFF);
  chunk += payload;
  std::string riff = "RIFF";
  for (int i = 0; i < 4; ++i) riff += char(((chunk.size() + 4) >> (8 * i)) & 0xFF);
  return riff + "WEBP" + chunk;
}

class PhotoFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(cache); }
  // The record's failure text, or "recorded".
  std::string outcome(const fs::path& main) {
    const core::Result<core::Photo> photo = read_photo(1, main, std::nullopt, cache);
    return photo ? "recorded" : testing::english(photo.error());
  }
  TempDir dir;
  fs::path cache = dir / "cache";
};

// Every way a photo can fail gives a short text that names the cause.
TEST_F(PhotoFilesTest, EveryFailureHasAPlainReason) {
  const std::string jpeg = jpeg_of(pattern_picture(320, 200, 3));
  // A marker in the middle of the compressed data: the rows after it cannot be decoded.
  const std::string broken =
      jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD0" + jpeg.substr(jpeg.size() / 2);
  const std::string png = testing::png_file(pattern_picture(64, 48, 3));
  const std::string tiff_bomb = palette_bomb(dir / "bomb.tmp", 10954);
  const std::string sensor(60'000, '\x11');
  const std::string big_jpeg =
      jpeg_of(pattern_picture(800, 600, 3));  // above the smallest embedded JPEG
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"good.jpg", jpeg, "recorded"},
      {"empty.jpg", "", "empty file"},
      {"png.jpg", png, "not JPEG data"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), "truncated JPEG data"},
      {"broken.jpg", broken, "damaged JPEG data"},
      {"cmyk.jpg", cmyk_jpeg(16, 16), "unsupported colour space (CMYK)"},
      {"huge.jpg", with_jpeg_size(jpeg, 60000, 60000), "too large to read"},
      {"jpeg.png", jpeg, "not PNG data"},
      {"cut.png", png.substr(0, png.size() - 30), "truncated PNG data"},
      {"interlaced_bomb.png", zero_png(10954, 10954, true), "too large to read"},
      {"jpeg.webp", jpeg, "not WebP data"},
      {"lossless_bomb.webp", lossless_bomb(10954, 10954), "too large to read"},
      {"jpeg.tif", jpeg, "not TIFF data"},
      {"palette_bomb.tif", tiff_bomb, "too large to read"},
      {"jpeg.heic", jpeg, "not HEIF data"},
      // Without a usable preview the sensor data is tried; LibRaw does not know this file.
      {"no_preview.CR2", sensor, "RAW format not supported by LibRaw: unknown camera"},
      {"huge_preview.CR2", sensor + with_jpeg_size(big_jpeg, 50000, 50000) + sensor,
       "too large to read"},
  };
  for (const Case& c : cases) {
    write_file(dir / c.name, c.bytes);
    EXPECT_EQ(outcome(dir / c.name), c.reason) << c.name;
  }

  // Not a regular file, over the size limit, or impossible to open.
  fs::create_directory(dir / "folder.jpg");
  EXPECT_EQ(outcome(dir / "folder.jpg"), "not a regular file");
  ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  EXPECT_EQ(outcome(dir / "fifo.jpg"), "not a regular file");
  write_file(dir / "vast.tif", "");
  fs::resize_file(dir / "vast.tif", platform::MAX_PHOTO_FILE_BYTES + 1);  // sparse: costs no space
  EXPECT_EQ(outcome(dir / "vast.tif"), "file too large");
  EXPECT_EQ(outcome(dir / "gone.jpg"),
            "cannot open the file: No such file or directory (os error 2)");

  // The cache cannot be written.
  write_file(dir / "good2.jpg", jpeg);
  const core::Result<core::Photo> unwritable =
      read_photo(1, dir / "good2.jpg", std::nullopt, dir / "no-such-folder");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(
      testing::english(unwritable.error()),
      "its preview could not be written to the cache: No such file or directory (os error 2)");

  // A cached preview that does not decode is no failure: the photo is read from its own file.
  write_file(dir / "stale.jpg", jpeg);
  write_file(preview_file(cache, dir / "stale.jpg"), jpeg.substr(0, 100));
  EXPECT_EQ(outcome(dir / "stale.jpg"), "recorded");

  // The JPEG inside a RAW file says what is wrong with it.
  write_file(dir / "cut_preview.NEF", sensor + big_jpeg.substr(0, big_jpeg.size() - 100));
  EXPECT_EQ(outcome(dir / "cut_preview.NEF"),
            "preview image inside the RAW file: truncated JPEG data");
}

// A WebP too large to hold whole is decoded at the preview's size, or refused when no size is
// given to reduce to.
TEST_F(PhotoFilesTest, LargeWebpIsDecodedSmall) {
  // 9000² lossless: libwebp's own picture fits the budget, a whole RGB copy does not, so it is
  // decoded at the preview's size.
  write_file(dir / "reduced.webp", lossless_bomb(9000, 9000));
  const core::Result<platform::PhotoFile> webp = platform::PhotoFile::open(dir / "reduced.webp");
  ASSERT_TRUE(webp);
  core::Result<platform::PictureReader> reader = platform::PictureReader::open(
      platform::whole_file(*webp), ImageFormat::webp, PREVIEW_MAX_EDGE);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->width(), PREVIEW_MAX_EDGE);
  EXPECT_EQ(reader->height(), PREVIEW_MAX_EDGE);
  // Without a box to reduce to, the same file is refused.
  EXPECT_EQ(
      testing::english(
          platform::PictureReader::open(platform::whole_file(*webp), ImageFormat::webp).error()),
      "too large to read");
}

// The search over a file read in blocks finds exactly what the search over the whole data finds,
// however the blocks cut the markers.
TEST(FindEmbeddedJpegInFile, BlocksFindWhatTheWholeDataFinds) {
  TempDir dir;
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"\xFF\xD8\xFF",
                                           "\xFF\xD9",
                                           "\xFF",
                                           "\xD8",
                                           "\xFF\xD8\xFF\xD9",
                                           std::string(37, '\x11'),
                                           std::string(5, '\xFF')};
  int files = 0;
  for (int round = 0; round < 300; ++round) {
    std::string data;
    const int parts = int(random() % 24);
    for (int p = 0; p < parts; ++p) data += pieces[random() % pieces.size()];
    write_file(dir / "raw", data);
    const core::Result<platform::PhotoFile> file = platform::PhotoFile::open(dir / "raw");
    if (!file) continue;  // the empty file
    ++files;
    for (const std::size_t min_length : {std::size_t(0), std::size_t(8)}) {
      const auto whole = find_embedded_jpeg(bytes_of(data), min_length);
      for (const std::size_t block :
           {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), std::size_t(64)}) {
        const auto found = find_embedded_jpeg(platform::whole_file(*file), min_length, block);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, whole) << "round " << round << ", block " << block;
      }
    }
  }
  EXPECT_GT(files, 250);
}

// 10-bit samples come out as round(v × 255 / 1023), the rule of 16-bit TIFF samples, exactly.
TEST_F(PhotoFilesTest, TenBitHeifIsScaledWithRounding) {
  std::vector<std::uint16_t> values(1024);
  for (std::uint16_t v = 0; v < 1024; ++v) values[v] = v;
  write_file(dir / "deep.heic", testing::heif_10bit_grey_file(64, 16, values));
  const core::Result<platform::PhotoFile> file = platform::PhotoFile::open(dir / "deep.heic");
  ASSERT_TRUE(file);
  core::Result<platform::PictureReader> reader =
      platform::PictureReader::open(platform::whole_file(*file), ImageFormat::heif);
  ASSERT_TRUE(reader) << reader.error();
  const core::Result<platform::Picture> picture = reader->read_picture();
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->width, 64u);
  ASSERT_EQ(picture->height, 16u);
  int wrong = 0;
  for (std::uint16_t v = 0; v < 1024; ++v) {
    const auto expected = std::uint8_t(std::lround(v * 255.0 / 1023.0));
    for (int c = 0; c < picture->channels; ++c) {
      if (picture->data[std::size_t(v) * picture->channels + c] != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  const auto grey = [&](std::uint16_t v) {
    return int(picture->data[std::size_t(v) * picture->channels]);
  };
  EXPECT_EQ(grey(2), 0);      // 0.499
  EXPECT_EQ(grey(3), 1);      // 0.75
  EXPECT_EQ(grey(511), 127);  // 127.38
  EXPECT_EQ(grey(512), 128);  // 127.62
  EXPECT_EQ(grey(1022), 255);
}

// A HEIF's own rotation and mirroring are applied: the picture is upright, and its colours are
// the source's within the losses of coding.
TEST_F(PhotoFilesTest, HeifComesOutUprightInItsColours) {
  // Upright: 48 × 32, red, with a green block in the top-left corner.
  platform::Picture upright{48, 32, 3, std::vector<std::uint8_t>(48 * 32 * 3)};
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 48; ++x) {
      std::uint8_t* p = upright.row(y) + x * 3;
      const bool marker = x < 16 && y < 16;
      p[0] = marker ? 20 : 200, p[1] = marker ? 220 : 40, p[2] = 30;
    }
  }
  // libheif stores the orientation as the transformation that turns the coded picture upright;
  // handed the upright picture with orientation 6, the file shows it turned a quarter clockwise.
  write_file(dir / "turned.heic", testing::heif_file(upright, 6));
  const core::Result<platform::PhotoFile> file = platform::PhotoFile::open(dir / "turned.heic");
  ASSERT_TRUE(file);
  core::Result<platform::PictureReader> reader =
      platform::PictureReader::open(platform::whole_file(*file), ImageFormat::heif);
  ASSERT_TRUE(reader) << reader.error();
  const core::Result<platform::Picture> picture = reader->read_picture();
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->width, 32u);
  ASSERT_EQ(picture->height, 48u);
  // Turned a quarter clockwise, the top-left block now stands at the top right.
  const auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
    return int(picture->row(y)[x * 3 + c]);
  };
  EXPECT_NEAR(at(24, 8, 1), 220, 12);
  EXPECT_NEAR(at(24, 8, 0), 20, 12);
  EXPECT_NEAR(at(8, 40, 0), 200, 12);
  EXPECT_NEAR(at(8, 40, 1), 40, 12);
  EXPECT_NEAR(at(8, 40, 2), 30, 12);
}

}  // namespace
}  // namespace quenvo::scan
