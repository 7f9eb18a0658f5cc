// The record's orientation: turning the stored preview by it shows the photo upright.
//
// Every case starts from one upright scene, a landscape picture with a bright block in its
// top-left corner, stores it turned as a camera would for an EXIF orientation, and checks that
// the record names the orientation that turns the preview (stored pixels, never turned by the
// scan) back: the block lands in the top-left corner and the picture is landscape again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/image_codecs.hpp"
#include "scan/photo.hpp"
#include "tests/support/heif_fixtures.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/orientation_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::jpeg_with_orientation;
using testing::orientation_tiff;
using testing::read_file;
using testing::shown;
using testing::stored_for;
using testing::TempDir;
using testing::write_file;

constexpr std::uint32_t SCENE_WIDTH = 600, SCENE_HEIGHT = 400;
constexpr std::uint32_t BLOCK_WIDTH = 150, BLOCK_HEIGHT = 100;

// The upright scene: a noisy dark background (so its JPEG passes the smallest embedded size)
// and a bright block in the top-left corner.
platform::Picture scene() {
  platform::Picture picture{SCENE_WIDTH, SCENE_HEIGHT, 3,
                            std::vector<std::uint8_t>(SCENE_WIDTH * SCENE_HEIGHT * 3)};
  std::mt19937 random(11);
  for (std::uint32_t y = 0; y < SCENE_HEIGHT; ++y) {
    for (std::uint32_t x = 0; x < SCENE_WIDTH; ++x) {
      const bool block = x < BLOCK_WIDTH && y < BLOCK_HEIGHT;
      for (int c = 0; c < 3; ++c)
        picture.row(y)[x * 3 + c] = std::uint8_t(block ? 250 : 60 + random() % 40);
    }
  }
  return picture;
}

class OrientationTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(cache); }

  // The record's orientation, after checking that it turns the preview upright.
  int upright_orientation(const fs::path& main, const std::optional<fs::path>& raw = std::nullopt) {
    const core::Result<core::Photo> photo = read_photo(1, main, raw, cache);
    if (!photo) {
      ADD_FAILURE() << main << ": " << photo.error();
      return 0;
    }
    const auto preview = platform::decode_jpeg(bytes_of(read_file(photo->preview_path)));
    if (!preview) {
      ADD_FAILURE() << main << ": no preview";
      return 0;
    }
    const platform::Picture upright = shown(*preview, photo->orientation);
    EXPECT_EQ(upright.width, SCENE_WIDTH) << main;
    EXPECT_EQ(upright.height, SCENE_HEIGHT) << main;
    if (upright.width == SCENE_WIDTH && upright.height == SCENE_HEIGHT) {
      // The block fills the top-left corner and nothing of it shows in the other corners.
      const auto brightness = [&](std::uint32_t x, std::uint32_t y) {
        return int(upright.row(y)[x * 3]);
      };
      EXPECT_GT(brightness(BLOCK_WIDTH / 2, BLOCK_HEIGHT / 2), 200) << main;
      EXPECT_LT(brightness(SCENE_WIDTH - BLOCK_WIDTH / 2, BLOCK_HEIGHT / 2), 140) << main;
      EXPECT_LT(brightness(BLOCK_WIDTH / 2, SCENE_HEIGHT - BLOCK_HEIGHT / 2), 140) << main;
      EXPECT_LT(brightness(SCENE_WIDTH - BLOCK_WIDTH / 2, SCENE_HEIGHT - BLOCK_HEIGHT / 2), 140)
          << main;
    }
    // A later scan decodes only the cached preview and must say the same.
    const core::Result<core::Photo> again = read_photo(1, main, raw, cache);
    EXPECT_TRUE(again && again->orientation == photo->orientation) << main;
    return photo->orientation;
  }

  static std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  TempDir dir;
  fs::path cache = dir / "cache";
};

// The eight EXIF orientations of a JPEG; the record carries the tag, the pixels stay as stored.
TEST_F(OrientationTest, JpegRecordsItsOrientationTag) {
  const platform::Picture upright = scene();
  for (int o = 1; o <= 8; ++o) {
    const fs::path main = dir / ("IMG_" + std::to_string(o) + ".jpg");
    write_file(main, jpeg_with_orientation(stored_for(upright, o), o));
    EXPECT_EQ(upright_orientation(main), o) << "orientation " << o;
  }
}

// A missing, empty or out-of-range tag counts as 1.
TEST_F(OrientationTest, NoUsableTagIsOne) {
  const platform::Picture upright = scene();
  const std::pair<const char*, int> cases[] = {
      {"none.jpg", -1}, {"zero.jpg", 0}, {"nine.jpg", 9}, {"large.jpg", 65535}};
  for (const auto& [name, tag] : cases) {
    write_file(dir / name, jpeg_with_orientation(upright, tag));
    const core::Result<core::Photo> photo = read_photo(1, dir / name, std::nullopt, cache);
    ASSERT_TRUE(photo) << name;
    EXPECT_EQ(photo->orientation, 1) << name;
  }
}

// A RAW-only photo is shown from its embedded preview, stored unturned: the RAW file's tag
// applies. With a main image beside it, the main image's tag applies.
TEST_F(OrientationTest, RawOnlyPhotoUsesTheRawFilesTag) {
  const platform::Picture upright = scene();
  write_file(dir / "IMG_R.NEF",
             orientation_tiff(6) + jpeg_with_orientation(stored_for(upright, 6), -1));
  EXPECT_EQ(upright_orientation(dir / "IMG_R.NEF"), 6);

  write_file(dir / "IMG_P.jpg", jpeg_with_orientation(stored_for(upright, 3), 3));
  write_file(dir / "IMG_P.NEF",
             orientation_tiff(6) + jpeg_with_orientation(stored_for(upright, 6), -1));
  EXPECT_EQ(upright_orientation(dir / "IMG_P.jpg", dir / "IMG_P.NEF"), 3);
}

// HEIF applies its own rotation while decoding, whatever its EXIF block says: orientation 1.
TEST_F(OrientationTest, HeifIsDecodedUpright) {
  const platform::Picture upright = scene();
  const std::string exif = std::string("Exif\0\0", 6) + orientation_tiff(6);
  // Stored turned for orientation 6, with the file's own transformation turning it back.
  write_file(dir / "IMG_H.HEIC", testing::heif_file(stored_for(upright, 6), 6, exif));
  EXPECT_EQ(upright_orientation(dir / "IMG_H.HEIC"), 1);
}

// A plain strip TIFF comes out as stored, so its tag applies; a TIFF that needs libtiff's RGBA
// conversion comes out flipped for tags 2-8 but not turned, so the record carries what is left.
TEST_F(OrientationTest, TiffRecordsWhatDecodingLeavesUndone) {
  const platform::Picture upright = scene();
  const int after_rgba[9] = {0, 1, 1, 1, 1, 5, 7, 5, 7};
  for (int o = 1; o <= 8; ++o) {
    const platform::Picture stored = stored_for(upright, o);
    const fs::path plain = dir / ("plain_" + std::to_string(o) + ".tif");
    const fs::path tiled = dir / ("tiled_" + std::to_string(o) + ".tif");
    testing::write_tiff(plain, stored.width, stored.height, {.orientation = std::uint16_t(o)},
                        stored.data);
    testing::write_tiff(tiled, stored.width, stored.height,
                        {.tiled = true, .orientation = std::uint16_t(o)}, stored.data);
    EXPECT_EQ(upright_orientation(plain), o) << "plain, orientation " << o;
    EXPECT_EQ(upright_orientation(tiled), after_rgba[o]) << "tiled, orientation " << o;
  }
}

}  // namespace
}  // namespace quenvo::scan
