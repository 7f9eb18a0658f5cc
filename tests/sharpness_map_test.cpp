// sharpness_map: the 64 tile values behind a photo's sharpness, placed as the photo is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "scan/photo.hpp"
#include "scan/sharpness_map.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/orientation_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

constexpr std::uint32_t WIDTH = 800, HEIGHT = 600;

// A smooth upright scene with one patch of fine noise inside the tile at column `tile_x`, row
// `tile_y` of the 8 × 8 grid, the only sharp place in the frame (the faint grain elsewhere keeps
// the JPEG as large as a RAW file's embedded preview must be).
platform::Picture scene_with_sharp_tile(std::uint32_t tile_x, std::uint32_t tile_y, unsigned seed) {
  platform::Picture picture = platform::blank_picture(WIDTH, HEIGHT, 3);
  std::mt19937 random(seed);
  const std::uint32_t tile_w = WIDTH / 8, tile_h = HEIGHT / 8;
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    for (std::uint32_t x = 0; x < WIDTH; ++x) {
      const bool sharp = x >= tile_x * tile_w + 10 && x < (tile_x + 1) * tile_w - 10 &&
                         y >= tile_y * tile_h + 10 && y < (tile_y + 1) * tile_h - 10;
      const std::uint8_t level =
          sharp ? std::uint8_t(random() % 256) : std::uint8_t(60 + (x + y) / 20 + random() % 16);
      std::fill_n(picture.row(y) + x * 3, 3, level);
    }
  }
  return picture;
}

// Photos stored in each orientation, with the sharp patch in another tile each time: the map's
// largest tile is the record's sharpness, and it sits where the patch shows in the upright photo.
TEST(SharpnessMapTest, LargestTileIsTheRecordsSharpnessWhereThePhotoShowsIt) {
  TempDir dir;
  const fs::path cache = dir / "cache";
  fs::create_directory(cache);
  struct Case {
    int orientation;
    std::uint32_t tile_x, tile_y;
  };
  const Case cases[] = {{1, 0, 0}, {1, 5, 2}, {3, 7, 7}, {6, 1, 6}, {8, 6, 1}, {5, 3, 4}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    const std::string name = "IMG_" + std::to_string(seed) + ".jpg";
    const platform::Picture upright = scene_with_sharp_tile(c.tile_x, c.tile_y, seed++);
    write_file(dir / name, testing::jpeg_with_orientation(
                               testing::stored_for(upright, c.orientation), c.orientation));
    const core::Result<core::Photo> photo = read_photo(1, dir / name, std::nullopt, cache);
    ASSERT_TRUE(photo) << name << ": " << photo.error();
    const core::Result<SharpnessMap> map = sharpness_map(dir / name);
    ASSERT_TRUE(map) << name << ": " << map.error();
    EXPECT_EQ(*std::max_element(map->tiles.begin(), map->tiles.end()), photo->quality.sharpness)
        << name;
    EXPECT_EQ(map->sharpest, c.tile_y * 8 + c.tile_x) << name << " orientation " << c.orientation;
    EXPECT_EQ(map->tiles[map->sharpest], photo->quality.sharpness) << name;
  }
}

// A RAW-only photo is measured from its embedded JPEG, like the scan measures it.
TEST(SharpnessMapTest, RawOnlyPhotoIsMeasuredFromItsEmbeddedJpeg) {
  TempDir dir;
  const fs::path cache = dir / "cache";
  fs::create_directory(cache);
  const platform::Picture upright = scene_with_sharp_tile(2, 5, 9);
  write_file(dir / "IMG.NEF",
             testing::orientation_tiff(6) +
                 testing::jpeg_with_orientation(testing::stored_for(upright, 6), -1));
  const core::Result<core::Photo> photo = read_photo(1, dir / "IMG.NEF", std::nullopt, cache);
  ASSERT_TRUE(photo) << photo.error();
  const core::Result<SharpnessMap> map = sharpness_map(dir / "IMG.NEF");
  ASSERT_TRUE(map) << map.error();
  EXPECT_EQ(map->tiles[map->sharpest], photo->quality.sharpness);
  EXPECT_EQ(map->sharpest, 5u * 8 + 2);
}

TEST(SharpnessMapTest, UnreadablePhotoIsAnError) {
  TempDir dir;
  write_file(dir / "broken.jpg", "nothing");
  EXPECT_FALSE(sharpness_map(dir / "broken.jpg"));
  EXPECT_FALSE(sharpness_map(dir / "missing.jpg"));
}

}  // namespace
}  // namespace quenvo::scan
