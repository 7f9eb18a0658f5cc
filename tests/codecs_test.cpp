// The platform image codecs, SHA-256 and the text form of paths.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image_codecs.hpp"
#include "platform/sha256.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::platform {
namespace {

using platform::decode_image;
using platform::encode_jpeg;
using platform::ImageFormat;
using testing::as_string;
using testing::pattern_picture;
using testing::TempDir;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string jpeg_of(const platform::Picture& picture) {
  return as_string(encode_jpeg(picture, 75).value());
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(platform::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(platform::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Decoded pictures keep the stored values: grey stays one channel, alpha is dropped (not
// blended), 16-bit samples are scaled with rounding, palettes and low bit depths are expanded.
TEST(Decoders, ChannelsAndSampleValues) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string file;
    ImageFormat format;
    std::uint32_t width;
    std::uint8_t channels;
    std::vector<std::uint8_t> expected;
  };
  std::vector<Case> cases;

  cases.push_back({"png grey",
                   testing::png_file(2, 1, 8, PNG_COLOR_TYPE_GRAY, {7, 250}),
                   ImageFormat::png,
                   2,
                   1,
                   {7, 250}});
  cases.push_back({"png grey+alpha",
                   testing::png_file(2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {7, 0, 250, 128}),
                   ImageFormat::png,
                   2,
                   1,
                   {7, 250}});
  cases.push_back({"png rgba, transparent pixel keeps its colour",
                   testing::png_file(2, 1, 8, PNG_COLOR_TYPE_RGBA, {200, 100, 50, 0, 1, 2, 3, 255}),
                   ImageFormat::png,
                   2,
                   3,
                   {200, 100, 50, 1, 2, 3}});
  // Big-endian 16-bit samples: 0, 100 × 257, 65535, 65280 (254.5 → 254 when scaled, 255 when cut).
  cases.push_back(
      {"png 16-bit rgb",
       testing::png_file(2, 1, 16, PNG_COLOR_TYPE_RGB,
                         {0x00, 0x00, 0x64, 0x64, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}),
       ImageFormat::png,
       2,
       3,
       {0, 100, 255, 254, 0, 0}});
  cases.push_back({"png palette with transparency",
                   testing::png_file(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0},
                                     {{10, 20, 30}, {40, 50, 60}}, {0, 255}),
                   ImageFormat::png,
                   2,
                   3,
                   {40, 50, 60, 10, 20, 30}});
  cases.push_back({"png 1-bit grey",
                   testing::png_file(3, 1, 1, PNG_COLOR_TYPE_GRAY, {0b10100000}),
                   ImageFormat::png,
                   3,
                   1,
                   {255, 0, 255}});

  platform::Picture rgba{
      2, 1, 4, {9, 8, 7, 1, 90, 80, 70, 255}};  // nearly transparent, colour kept
  cases.push_back({"webp lossless rgba",
                   testing::webp_file(rgba),
                   ImageFormat::webp,
                   2,
                   3,
                   {9, 8, 7, 90, 80, 70}});

  const auto tiff = [&](const std::string& name, std::uint32_t width, std::uint32_t height,
                        const testing::TiffLayout& layout,
                        const std::vector<std::uint8_t>& samples) {
    testing::write_tiff(dir / name, width, height, layout, samples);
    return testing::read_file(dir / name);
  };
  cases.push_back({"tiff 8-bit rgb",
                   tiff("a.tif", 2, 1, {}, {1, 2, 3, 4, 5, 6}),
                   ImageFormat::tiff,
                   2,
                   3,
                   {1, 2, 3, 4, 5, 6}});
  std::vector<std::uint8_t> grey16(4);
  const std::uint16_t grey_values[] = {65280, 257 * 9};
  std::memcpy(grey16.data(), grey_values, 4);
  cases.push_back({"tiff 16-bit grey",
                   tiff("b.tif", 2, 1,
                        {.samples = 1, .bits = 16, .photometric = PHOTOMETRIC_MINISBLACK}, grey16),
                   ImageFormat::tiff,
                   2,
                   1,
                   {254, 9}});
  cases.push_back(
      {"tiff rgb with alpha",
       tiff("c.tif", 2, 1, {.samples = 4, .extra_alpha = true}, {200, 100, 50, 0, 1, 2, 3, 255}),
       ImageFormat::tiff,
       2,
       3,
       {200, 100, 50, 1, 2, 3}});
  const platform::Picture tiled =
      pattern_picture(20, 18, 3);  // two by two tiles of 16, partly filled
  cases.push_back({"tiff tiled rgb", tiff("d.tif", 20, 18, {.tiled = true}, tiled.data),
                   ImageFormat::tiff, 20, 3, tiled.data});

  for (const Case& c : cases) {
    const auto picture = decode_image(bytes_of(c.file), c.format);
    ASSERT_TRUE(picture) << c.name;
    EXPECT_EQ(picture->width, c.width) << c.name;
    EXPECT_EQ(picture->channels, c.channels) << c.name;
    EXPECT_EQ(picture->data, c.expected) << c.name;
  }
}

// Smooth colour ramps: what survives JPEG's chroma subsampling almost unchanged.
platform::Picture ramp_picture(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  platform::Picture picture{width, height, channels,
                            std::vector<std::uint8_t>(std::size_t(width) * height * channels)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint8_t c = 0; c < channels; ++c) {
        const std::uint32_t value = c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : 128 + c;
        picture.row(y)[std::size_t(x) * channels + c] = std::uint8_t(value);
      }
    }
  }
  return picture;
}

TEST(Decoders, JpegRoundTripKeepsSizeAndColours) {
  struct Case {
    platform::Picture picture;
    std::uint8_t decoded_channels;
  };
  const Case cases[] = {
      {ramp_picture(37, 23, 3), 3},
      {ramp_picture(37, 23, 1), 3},  // written as RGB, so read back as RGB
      {ramp_picture(37, 23, 4), 3},  // alpha dropped
  };
  for (const Case& c : cases) {
    const auto decoded = platform::decode_jpeg(bytes_of(jpeg_of(c.picture)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 37u);
    EXPECT_EQ(decoded->height, 23u);
    ASSERT_EQ(decoded->channels, c.decoded_channels);
    // Mean absolute error against the source colours (grey replicated): small at quality 75.
    double error = 0;
    for (std::size_t i = 0; i < std::size_t(37) * 23; ++i) {
      for (int k = 0; k < 3; ++k) {
        const int source_channel = c.picture.channels == 1 ? 0 : k;
        error += std::abs(int(decoded->data[i * 3 + k]) -
                          int(c.picture.data[i * c.picture.channels + source_channel]));
      }
    }
    EXPECT_LT(error / (37 * 23 * 3), 2.0) << int(c.picture.channels);
  }
}

// The encoder's file: SOI, JFIF APP0, no EXIF (APP1), baseline SOF0 with three 8-bit
// components, and the Annex K example tables scaled to 50 %: (entry × 50 + 50) / 100.
TEST(JpegEncoder, BaselineJfifWithAnnexKTablesAtQuality75) {
  const std::string file = jpeg_of(pattern_picture(64, 48, 1));
  const auto byte = [&](std::size_t i) { return std::uint8_t(file[i]); };
  ASSERT_GT(file.size(), 4u);
  EXPECT_EQ(byte(0), 0xFF);
  EXPECT_EQ(byte(1), 0xD8);
  EXPECT_EQ(byte(2), 0xFF);
  EXPECT_EQ(byte(3), 0xE0);  // APP0 first
  EXPECT_EQ(file.substr(6, 5), std::string("JFIF\0", 5));

  constexpr std::array<int, 64> LUMINANCE = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  constexpr std::array<int, 64> CHROMINANCE = {
      17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
      99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  constexpr std::array<int, 64> ZIGZAG = {
      // natural index of each zigzag position
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
      41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
      30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

  std::map<int, std::array<int, 64>> tables;
  bool saw_sof0 = false;
  std::size_t i = 2;
  while (i + 4 <= file.size()) {
    ASSERT_EQ(byte(i), 0xFF);
    const std::uint8_t marker = byte(i + 1);
    if (marker == 0xDA) break;  // entropy-coded data follows
    const std::size_t length = std::size_t(byte(i + 2)) << 8 | byte(i + 3);
    EXPECT_NE(marker, 0xE1) << "EXIF block";
    EXPECT_NE(marker, 0xC2) << "progressive";
    if (marker == 0xC0) {
      saw_sof0 = true;
      EXPECT_EQ(byte(i + 4), 8);  // sample precision
      EXPECT_EQ(byte(i + 9), 3);  // components
    }
    if (marker == 0xDB) {
      for (std::size_t p = i + 4; p < i + 2 + length; p += 65) {
        ASSERT_EQ(byte(p) >> 4, 0) << "8-bit table entries";
        for (int k = 0; k < 64; ++k) tables[byte(p) & 15][ZIGZAG[k]] = byte(p + 1 + k);
      }
    }
    i += 2 + length;
  }
  EXPECT_TRUE(saw_sof0);
  ASSERT_EQ(tables.size(), 2u);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(tables[0][k], (LUMINANCE[k] * 50 + 50) / 100) << k;
    EXPECT_EQ(tables[1][k], (CHROMINANCE[k] * 50 + 50) / 100) << k;
  }
}

// Patches the first SOF0 segment's height and width.
std::string with_jpeg_size(std::string file, std::uint16_t width, std::uint16_t height) {
  const std::size_t sof = file.find("\xFF\xC0");
  file[sof + 5] = char(height >> 8);
  file[sof + 6] = char(height & 0xFF);
  file[sof + 7] = char(width >> 8);
  file[sof + 8] = char(width & 0xFF);
  return file;
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= std::uint8_t(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Patches the IHDR size of a PNG and repairs the chunk's CRC, so only the size is wrong.
std::string with_png_size(std::string file, std::uint32_t width, std::uint32_t height) {
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) file[at + k] = char(v >> (24 - 8 * k));
  };
  put32(16, width);
  put32(20, height);
  put32(29, crc32(std::string_view(file).substr(12, 17)));
  return file;
}

// Damaged, truncated, forged and mislabelled data gives nothing, quickly and without a crash.
TEST(Decoders, RejectDamagedAndForgedData) {
  TempDir dir;
  const platform::Picture picture = pattern_picture(96, 64, 3);
  const std::string jpeg = jpeg_of(picture);
  const std::string png = testing::png_file(picture);
  const std::string webp = testing::webp_file(picture);
  testing::write_tiff(dir / "t.tif", 96, 64, {}, picture.data);
  const std::string tiff = testing::read_file(dir / "t.tif");
  std::mt19937 random(7);
  std::string noise(20000, '\0');
  for (char& c : noise) c = char(random());

  struct Case {
    std::string name;
    std::string bytes;
    ImageFormat format;
  };
  const Case cases[] = {
      {"empty jpeg", "", ImageFormat::jpeg},
      {"empty png", "", ImageFormat::png},
      {"empty webp", "", ImageFormat::webp},
      {"empty tiff", "", ImageFormat::tiff},
      {"noise as jpeg", noise, ImageFormat::jpeg},
      {"noise as png", noise, ImageFormat::png},
      {"noise as webp", noise, ImageFormat::webp},
      {"noise as tiff", noise, ImageFormat::tiff},
      {"noise behind a jpeg start", "\xFF\xD8\xFF" + noise, ImageFormat::jpeg},
      {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2), ImageFormat::jpeg},
      {"jpeg header only", jpeg.substr(0, jpeg.find("\xFF\xDA")), ImageFormat::jpeg},
      {"png cut in half", png.substr(0, png.size() / 2), ImageFormat::png},
      {"webp cut in half", webp.substr(0, webp.size() / 2), ImageFormat::webp},
      {"tiff cut in half", tiff.substr(0, tiff.size() / 2), ImageFormat::tiff},
      {"png data as jpeg", png, ImageFormat::jpeg},
      {"jpeg data as png", jpeg, ImageFormat::png},
      {"jpeg data as webp", jpeg, ImageFormat::webp},
      {"jpeg data as tiff", jpeg, ImageFormat::tiff},
      {"jpeg claiming 60000 x 60000", with_jpeg_size(jpeg, 60000, 60000), ImageFormat::jpeg},
      {"jpeg claiming 65535 x 65535", with_jpeg_size(jpeg, 65535, 65535), ImageFormat::jpeg},
      {"jpeg claiming 0 x 64", with_jpeg_size(jpeg, 0, 64), ImageFormat::jpeg},
      {"png claiming 60000 x 60000", with_png_size(png, 60000, 60000), ImageFormat::png},
      {"png claiming 2^31 - 1 wide", with_png_size(png, 0x7FFFFFFF, 1), ImageFormat::png},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_image(bytes_of(c.bytes), c.format)) << c.name;

  // The forged PNG is otherwise intact: with its true size it decodes.
  EXPECT_TRUE(decode_image(bytes_of(with_png_size(png, 96, 64)), ImageFormat::png));
}

// A JPEG whose data stops right after the last row (no end marker) is whole; one that stops
// inside the pixel data is not, and never comes back padded with grey.
TEST(Decoders, JpegWithoutEndMarkerIsWholeButCutDataIsNot) {
  const std::string jpeg = jpeg_of(pattern_picture(64, 64, 3));
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  EXPECT_TRUE(platform::decode_jpeg(bytes_of(jpeg.substr(0, jpeg.size() - 2))));
  EXPECT_FALSE(platform::decode_jpeg(bytes_of(jpeg.substr(0, jpeg.size() - 40))));
}

// The row reader gives decode_jpeg's rows batch by batch, refuses to read past the last row, and
// still judges the rows nobody asked for when it is finished.
TEST(JpegRowReader, RowsInBatchesAndDamageBelowTheRowsRead) {
  const platform::Picture picture = pattern_picture(48, 40, 3);
  const std::string jpeg = jpeg_of(picture);
  const auto whole = platform::decode_jpeg(bytes_of(jpeg));
  ASSERT_TRUE(whole);

  platform::JpegRowReader reader(bytes_of(jpeg));
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.width(), 48u);
  EXPECT_EQ(reader.height(), 40u);
  EXPECT_EQ(reader.channels(), 3);
  std::vector<std::uint8_t> rows_read(whole->data.size());
  std::uint32_t next = 0;
  for (const std::uint32_t batch : {1u, 7u, 16u, 16u}) {  // 40 rows in uneven batches
    std::vector<std::uint8_t*> rows;
    for (std::uint32_t i = 0; i < batch; ++i)
      rows.push_back(rows_read.data() + (next + i) * 48 * 3);
    ASSERT_TRUE(reader.read(rows)) << next;
    next += batch;
  }
  EXPECT_EQ(rows_read, whole->data);
  std::uint8_t spare[48 * 3];
  std::uint8_t* past_end[] = {spare};
  EXPECT_FALSE(reader.read(past_end));
  EXPECT_FALSE(reader.ok());

  // Half the rows read: an intact file finishes well, one cut in its last rows does not.
  for (const bool cut : {false, true}) {
    const std::string data = cut ? jpeg.substr(0, jpeg.size() - 40) : jpeg;
    platform::JpegRowReader half(bytes_of(data));
    ASSERT_TRUE(half.ok());
    std::vector<std::uint8_t> buffer(20 * 48 * 3);
    std::vector<std::uint8_t*> rows;
    for (std::uint32_t i = 0; i < 20; ++i) rows.push_back(buffer.data() + i * 48 * 3);
    ASSERT_TRUE(half.read(rows));
    EXPECT_EQ(half.finish(), !cut);
  }
  EXPECT_FALSE(platform::JpegRowReader(bytes_of(jpeg.substr(0, 100))).ok());
  EXPECT_FALSE(platform::JpegRowReader({}).ok());
}

// A progressive file that stops early may lack whole scans without any damaged data in what is
// there: every cut gives nothing, the whole file decodes.
TEST(Decoders, CutProgressiveJpegGivesNothing) {
  const std::string jpeg = testing::progressive_jpeg(pattern_picture(96, 64, 3));
  ASSERT_TRUE(platform::decode_jpeg(bytes_of(jpeg)));
  for (const double share : {0.3, 0.6, 0.9}) {
    const auto cut = std::size_t(double(jpeg.size()) * share);
    EXPECT_FALSE(platform::decode_jpeg(bytes_of(jpeg.substr(0, cut)))) << share;
  }
  // The last scan ends, then the data ends: only the end marker is missing, yet which scans came
  // is unknowable from the data, so it is refused too.
  EXPECT_FALSE(platform::decode_jpeg(bytes_of(jpeg.substr(0, jpeg.size() - 2))));
}

}  // namespace
}  // namespace quenvo::platform
