// detail_crop: the region of the upright original at full resolution.
//
// Every region is checked pixel for pixel against the same region cut out of the whole decoded
// original turned upright by the test's own turning code, so skipping rows, cropping columns and
// turning can neither shift nor alter a pixel. The scene is coloured noise, which makes any
// change in chroma upsampling at the edges of a partial decode show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/image_codecs.hpp"
#include "scan/cache_files.hpp"
#include "scan/detail_crop.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/orientation_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint32_t WIDTH = 600, HEIGHT = 400;  // the upright scene

platform::Picture noise_scene() {
  platform::Picture picture = platform::blank_picture(WIDTH, HEIGHT, 3);
  std::mt19937 random(7);
  for (std::uint8_t& sample : picture.data) sample = std::uint8_t(random() % 256);
  return picture;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

platform::Picture cut(const platform::Picture& picture, std::uint32_t x, std::uint32_t y,
                      std::uint32_t w, std::uint32_t h) {
  platform::Picture out = platform::blank_picture(w, h, picture.channels);
  for (std::uint32_t row = 0; row < h; ++row) {
    std::copy_n(picture.row(y + row) + std::size_t(x) * picture.channels, out.row_bytes(),
                out.row(row));
  }
  return out;
}

struct RegionCase {
  double cx, cy;
  std::uint32_t width, height;
  std::uint32_t x, y, got_width, got_height;  // the region expected in the upright picture
};

// Centred, at each corner, pushed against two borders, larger than the picture, odd sizes.
constexpr RegionCase REGIONS[] = {
    {0.5, 0.5, 100, 50, 250, 175, 100, 50},
    {0, 0, 64, 64, 0, 0, 64, 64},
    {1, 1, 64, 64, 536, 336, 64, 64},
    {0.02, 0.98, 40, 30, 0, 370, 40, 30},
    {0.5, 0.5, 1000, 1000, 0, 0, 600, 400},
    {0.375, 0.625, 37, 19, 207, 241, 37, 19},
    {-3, 7, 1, 1, 0, 399, 1, 1},
};

void expect_regions(const fs::path& main, const platform::Picture& upright_reference,
                    const std::string& label) {
  for (const RegionCase& c : REGIONS) {
    const core::Result<UprightRegion> region =
        read_upright_region(main, c.cx, c.cy, c.width, c.height);
    ASSERT_TRUE(region) << label << ": " << region.error();
    EXPECT_EQ(region->full_width, WIDTH) << label;
    EXPECT_EQ(region->full_height, HEIGHT) << label;
    EXPECT_EQ(region->x, c.x) << label << " at " << c.cx << "," << c.cy;
    EXPECT_EQ(region->y, c.y) << label << " at " << c.cx << "," << c.cy;
    ASSERT_EQ(region->picture.width, c.got_width) << label;
    ASSERT_EQ(region->picture.height, c.got_height) << label;
    EXPECT_TRUE(region->picture.data ==
                cut(upright_reference, c.x, c.y, c.got_width, c.got_height).data)
        << label << ": region " << c.x << "," << c.y << " " << c.got_width << "x" << c.got_height
        << " differs from the whole decode";
  }
}

TEST(DetailCropTest, JpegRegionIsTheWholeDecodesRegionInEveryOrientation) {
  TempDir dir;
  const platform::Picture scene = noise_scene();
  for (int o = 1; o <= 8; ++o) {
    const fs::path main = dir / ("IMG_" + std::to_string(o) + ".jpg");
    write_file(main, testing::jpeg_with_orientation(testing::stored_for(scene, o), o));
    const auto whole = platform::decode_jpeg(bytes_of(read_file(main)));
    ASSERT_TRUE(whole);
    expect_regions(main, testing::shown(*whole, o), "orientation " + std::to_string(o));
  }
}

// A RAW file without a companion image: its embedded JPEG, turned by the RAW file's own tag.
TEST(DetailCropTest, RawOnlyPhotoIsCutFromItsEmbeddedJpeg) {
  TempDir dir;
  const platform::Picture scene = noise_scene();
  const std::string embedded = testing::jpeg_with_orientation(testing::stored_for(scene, 6), -1);
  ASSERT_GE(embedded.size(), 50'000u);
  write_file(dir / "IMG_R.NEF", testing::orientation_tiff(6) + embedded);
  const auto whole = platform::decode_jpeg(bytes_of(embedded));
  ASSERT_TRUE(whole);
  expect_regions(dir / "IMG_R.NEF", testing::shown(*whole, 6), "RAW");
}

// Formats without partial decoding are decoded whole and cut the same way; a TIFF's tag turns it.
TEST(DetailCropTest, OtherFormatsAreCutFromTheWholePicture) {
  TempDir dir;
  const platform::Picture scene = noise_scene();
  write_file(dir / "IMG.png", testing::png_file(scene));
  expect_regions(dir / "IMG.png", scene, "PNG");

  testing::TiffLayout layout;
  layout.orientation = 8;
  testing::write_tiff(dir / "IMG.tif", HEIGHT, WIDTH, layout, testing::stored_for(scene, 8).data);
  expect_regions(dir / "IMG.tif", scene, "TIFF");
}

// The crop file: in the cache folder, named after the photo and the region, the region's pixels.
TEST(DetailCropTest, WritesTheRegionAsAJpegInTheCache) {
  TempDir dir;
  const fs::path cache = dir / "cache";
  fs::create_directory(cache);
  const platform::Picture scene = testing::pattern_picture(WIDTH, HEIGHT, 3);
  write_file(dir / "IMG.jpg", testing::jpeg_with_orientation(testing::stored_for(scene, 3), 3));

  const core::Result<DetailCrop> crop = detail_crop(dir / "IMG.jpg", 0.5, 0.5, 120, 80, cache);
  ASSERT_TRUE(crop) << crop.error();
  EXPECT_EQ(crop->path, (cache / (cache_key(dir / "IMG.jpg") + "_d240_160_120x80.jpg")).string());
  EXPECT_EQ(std::vector<std::uint32_t>({crop->x, crop->y, crop->width, crop->height}),
            std::vector<std::uint32_t>({240, 160, 120, 80}));
  const auto written = platform::decode_jpeg(bytes_of(read_file(crop->path)));
  ASSERT_TRUE(written);
  const core::Result<UprightRegion> region =
      read_upright_region(dir / "IMG.jpg", 0.5, 0.5, 120, 80);
  ASSERT_TRUE(region);
  ASSERT_EQ(written->width, 120u);
  ASSERT_EQ(written->height, 80u);
  double difference = 0;
  for (std::size_t i = 0; i < written->data.size(); ++i)
    difference += std::abs(int(written->data[i]) - int(region->picture.data[i]));
  EXPECT_LT(difference / double(written->data.size()), 2.0) << "quality 90 keeps the pixels close";
}

// Every region of a progressive JPEG that a worker cuts from its kept picture is the region a
// fresh decode gives; the picture is decoded once, at the first region.
TEST(DetailCropTest, RegionsOfTheKeptPictureAreThoseOfAFreshDecode) {
  TempDir dir;
  const fs::path main = dir / "IMG.jpg";
  write_file(main, testing::progressive_jpeg(noise_scene()));
  PictureKeep keep;
  for (const RegionCase& c : REGIONS) {
    const core::Result<UprightRegion> kept =
        read_upright_region(main, c.cx, c.cy, c.width, c.height, keep);
    const core::Result<UprightRegion> fresh =
        read_upright_region(main, c.cx, c.cy, c.width, c.height);
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ(
        std::vector<std::uint32_t>({kept->x, kept->y, kept->full_width, kept->full_height}),
        std::vector<std::uint32_t>({fresh->x, fresh->y, fresh->full_width, fresh->full_height}));
    EXPECT_TRUE(kept->picture.data == fresh->picture.data) << "at " << c.cx << "," << c.cy;
    ASSERT_TRUE(keep.kept);
    EXPECT_EQ(keep.kept->main, main);
  }
  // The next region comes from the kept picture, not from the file: spoiling the kept pixels
  // shows in it.
  std::fill(keep.kept->stored.data.begin(), keep.kept->stored.data.end(), std::uint8_t(0));
  const core::Result<UprightRegion> panned = read_upright_region(main, 0.25, 0.75, 50, 40, keep);
  ASSERT_TRUE(panned);
  EXPECT_TRUE(std::all_of(panned->picture.data.begin(), panned->picture.data.end(),
                          [](std::uint8_t level) { return level == 0; }));
}

// One picture is kept: a region of another photo lets it go, a baseline JPEG (whose regions are
// decoded on their own) keeps none, and a photo rewritten on disk is decoded anew.
TEST(DetailCropTest, TheKeptPictureGoesWhenThePhotoChanges) {
  TempDir dir;
  const platform::Picture scene = noise_scene();
  const platform::Picture other = testing::pattern_picture(WIDTH, HEIGHT, 3);
  write_file(dir / "A.jpg", testing::progressive_jpeg(scene));
  write_file(dir / "B.jpg", testing::progressive_jpeg(other));
  write_file(dir / "C.jpg", testing::jpeg_with_orientation(scene, 1));
  PictureKeep keep;
  const auto region = [&](const fs::path& main) {
    const core::Result<UprightRegion> got = read_upright_region(main, 0.5, 0.5, 64, 48, keep);
    EXPECT_TRUE(got) << main;
    return got ? got->picture.data : std::vector<std::uint8_t>{};
  };

  region(dir / "A.jpg");
  ASSERT_TRUE(keep.kept);
  EXPECT_EQ(keep.kept->main, dir / "A.jpg");
  region(dir / "B.jpg");
  ASSERT_TRUE(keep.kept);
  EXPECT_EQ(keep.kept->main, dir / "B.jpg");
  EXPECT_EQ(keep.kept->stored.data.size(), std::size_t(WIDTH) * HEIGHT * 3);
  region(dir / "C.jpg");
  EXPECT_FALSE(keep.kept) << "a baseline JPEG's region needs no whole decode";

  const std::vector<std::uint8_t> before = region(dir / "A.jpg");
  ASSERT_TRUE(keep.kept);
  const FileVersion old_version = keep.kept->version;
  // The same name with other pixels: its size and times differ from the kept version's.
  write_file(dir / "A.jpg", testing::progressive_jpeg(other));
  const std::vector<std::uint8_t> after = region(dir / "A.jpg");
  const core::Result<UprightRegion> fresh = read_upright_region(dir / "A.jpg", 0.5, 0.5, 64, 48);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(after == fresh->picture.data) << "the rewritten file is decoded anew";
  EXPECT_FALSE(after == before);
  ASSERT_TRUE(keep.kept);
  EXPECT_FALSE(keep.kept->version == old_version);
}

TEST(DetailCropTest, UnreadablePhotosAreErrors) {
  TempDir dir;
  write_file(dir / "broken.jpg", "not a jpeg at all");
  write_file(dir / "notes.txt", "text");
  write_file(dir / "IMG.NEF", std::string(60'000, 'x'));
  for (const char* name : {"broken.jpg", "notes.txt", "IMG.NEF", "missing.jpg"}) {
    EXPECT_FALSE(detail_crop(dir / name, 0.5, 0.5, 10, 10, dir.path())) << name;
  }
}

}  // namespace
}  // namespace quenvo::scan
