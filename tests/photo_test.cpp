// process_one: from photo files to records and cache files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/image_codecs.hpp"
#include "platform/sha256.hpp"
#include "scan/luma.hpp"
#include "scan/metrics.hpp"
#include "scan/cache_files.hpp"
#include "scan/photo.hpp"
#include "scan/resample.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::as_string;
using testing::pattern_picture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The span only borrows the string's memory, so the string must outlive every use of it. Passing a
// temporary is fine while the decoder returns before the full expression ends, as in jpeg_size.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Encodes the shared test pattern with the same quality argument, 75, that the preview comparisons
// below use. value() throws if encoding fails, so a broken fixture stops the test there.
std::string jpeg_file(std::uint32_t width, std::uint32_t height) {
  return as_string(platform::encode_jpeg(pattern_picture(width, height, 3), 75).value());
}

// The JPEG grown to exactly `length` bytes by comment segments right after its start marker;
// the padding holds no FF byte, so the first end marker is still the JPEG's own.
std::string padded_jpeg(const std::string& jpeg, std::size_t length) {
  // The subtraction is unsigned, so `length` must not be below the JPEG's size. A gap of 1 to 3
  // bytes can't be filled either, because an empty comment segment already takes 4.
  std::size_t missing = length - jpeg.size();
  std::string padding;
  while (missing > 0) {
    std::size_t segment = std::min<std::size_t>(missing, 65537);  // marker + length + 65533 bytes
    // A remainder of 1 to 3 bytes would be too small for another segment, so this one gives up a
    // few bytes to leave exactly 4. With 65539 missing, a full segment would leave 2; it shrinks
    // to 65535 and the last segment is 4 bytes with no text.
    if (missing - segment > 0 && missing - segment < 4) segment = missing - 4;
    // A JPEG segment's length field counts its own two bytes but not the marker, hence minus 2.
    // The longest segment, 65537 bytes, gives 65535, the most that 16 bits hold.
    const std::size_t field = segment - 2;
    padding += "\xFF\xFE";
    // JPEG stores the length with the high byte first.
    padding += char(field >> 8);
    padding += char(field & 0xFF);
    padding += std::string(segment - 4, 'c');
    missing -= segment;
  }
  // The first two bytes are the start marker, which has to stay in front for the result to be
  // found and decoded as a JPEG.
  std::string out = jpeg.substr(0, 2) + padding + jpeg.substr(2);
  EXPECT_EQ(out.size(), length);
  return out;
}

// Width and height compared as one value, so that a mismatch is reported once with both numbers.
// The 0 x 0 default doubles as the answer for a file that does not decode.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints a failed comparison as,
// say, 640 x 427 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Size& size) {
  return out << size.width << " x " << size.height;
}

// Reads the size from the decoded pixels, so a matching result also proves that the cache file is
// a complete, decodable JPEG. Failure to decode gives 0 x 0, which equals no expected size here.
Size jpeg_size(const fs::path& file) {
  const auto picture = platform::decode_jpeg(bytes_of(read_file(file)));
  return picture ? Size{picture->width, picture->height} : Size{};
}

// Lists one level only and in no particular order, so callers should rely on the count, not on
// positions. A folder that does not exist makes the iterator throw.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

// Each test gets a new fixture object and so its own folder and empty cache. `dir` has to stay
// declared before `cache`, because members are initialised in declaration order and the cache path
// is built from it.
class PhotoTest : public ::testing::Test {
 protected:
  // The cache folder must exist before the first photo is processed: process_one yields nothing
  // without it, as MissingCacheFolderYieldsNothing checks.
  void SetUp() override { fs::create_directory(cache); }
  std::optional<core::Photo> process(const fs::path& main,
                                     const std::optional<fs::path>& raw = std::nullopt) {
    // The fixed id 7 is what RecordFields expects to find in the record.
    return process_one(7, main, raw, cache);
  }
  TempDir dir;
  fs::path cache = dir / "cache";
};

// Both files keep the aspect ratio, but the limits work differently: the preview is reduced to
// 2048 on its longer side and never enlarged in these cases, while the thumbnail is brought to 640
// either way. For 6000 x 4000 the preview height is 4000 * 2048 / 6000 = 1365.3, rounded to 1365;
// for 300 x 200 the preview stays as it is and the thumbnail height is 426.7, rounded to 427.
TEST_F(PhotoTest, PreviewAndThumbnailSizes) {
  const platform::Picture small = pattern_picture(300, 200, 3);
  testing::write_tiff(dir / "square.tif", 700, 700, {}, pattern_picture(700, 700, 3).data);
  struct Case {
    std::string name;
    std::string bytes;  // empty: already written
    Size preview;
    Size thumbnail;
  };
  // The cases cover both orientations, an upper-case extension, a picture exactly at the 2048
  // limit, pictures smaller than the thumbnail, and one between the two limits.
  const Case cases[] = {
      {"wide.jpg", jpeg_file(6000, 4000), {2048, 1365}, {640, 427}},
      {"tall.JPEG", jpeg_file(4000, 6000), {1365, 2048}, {427, 640}},
      {"kept.jpg", jpeg_file(2048, 1536), {2048, 1536}, {640, 480}},
      {"small.png", testing::png_file(small), {300, 200}, {640, 427}},
      {"small.webp", testing::webp_file(small), {300, 200}, {640, 427}},
      {"square.tif", "", {700, 700}, {640, 640}},
  };
  for (const Case& c : cases) {
    const fs::path main = dir / c.name;
    if (!c.bytes.empty()) write_file(main, c.bytes);
    const auto photo = process(main);
    ASSERT_TRUE(photo) << c.name;
    EXPECT_EQ(jpeg_size(preview_file(cache, main)), c.preview) << c.name;
    EXPECT_EQ(jpeg_size(thumb_file(cache, main)), c.thumbnail) << c.name;
  }
}

// The record's fields, and measurements taken from the in-memory thumbnail of the freshly
// decoded picture.
TEST_F(PhotoTest, RecordFields) {
  const platform::Picture picture = pattern_picture(300, 200, 3);
  // A lone E9 byte is not valid UTF-8. The file keeps that name on disk, while the texts in the
  // record carry the replacement character EF BF BD in its place.
  const fs::path main = dir / "caf\xE9.png";
  const fs::path raw = dir / "caf\xE9.cr2";
  write_file(main, testing::png_file(picture));
  // The companion holds no image data at all. The record still succeeds, which shows that the
  // pixels come from the main file and the RAW is merely noted by path.
  write_file(raw, "raw");
  const auto when = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(1'500'000'000)));
  // Set after the file is written, since writing would move the modification time to now.
  fs::last_write_time(main, when);

  const auto photo = process(main, raw);
  ASSERT_TRUE(photo);
  const std::string text_dir = dir.path().string();
  EXPECT_EQ(photo->id, 7u);
  EXPECT_EQ(photo->path, text_dir + "/caf\xEF\xBF\xBD.png");
  EXPECT_EQ(photo->raw_path, text_dir + "/caf\xEF\xBF\xBD.cr2");
  EXPECT_EQ(photo->filename, "caf\xEF\xBF\xBD.png");
  EXPECT_FALSE(photo->is_raw);
  // The cache name is the hash of the path as it stands in the record, with the replacement
  // character, not of the raw bytes on disk. Both files share the key and differ by the _p suffix.
  const std::string key = platform::sha256_hex(photo->path);
  EXPECT_EQ(photo->thumb_path, cache.string() + "/" + key + ".jpg");
  EXPECT_EQ(photo->preview_path, cache.string() + "/" + key + "_p.jpg");
  EXPECT_TRUE(fs::exists(photo->thumb_path));
  EXPECT_TRUE(fs::exists(photo->preview_path));
  for (const std::string& written : {photo->thumb_path, photo->preview_path}) {
    // Equality over the whole permission mask means that a single extra bit for group or others
    // fails the test, whatever the umask is.
    EXPECT_EQ(fs::status(written).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write)
        << "a preview is as private as its photo: " << written;
  }
  EXPECT_EQ(photo->cull_state, core::CullState::ok);
  EXPECT_EQ(photo->rating, 0);
  EXPECT_EQ(photo->taken_at, 1'500'000'000);  // no EXIF: the modification time

  // PNG is lossless, so the generated picture equals the decoded one. At 300 x 200 it needs no
  // preview reduction first, and one resize gives the thumbnail pixels. The comparisons below are
  // exact, without tolerance, so measuring the JPEG-compressed thumbnail instead would not do.
  const platform::Picture grey = to_luma(resize_to_fit(picture, 640, 640));
  const core::Quality expected = measure_quality(grey);
  EXPECT_EQ(photo->quality.sharpness, expected.sharpness);
  EXPECT_EQ(photo->quality.brightness, expected.brightness);
  EXPECT_EQ(photo->quality.clipped_high, expected.clipped_high);
  EXPECT_EQ(photo->quality.score, expected.score);
  EXPECT_EQ(photo->quality.verdict, expected.verdict);
  EXPECT_EQ(photo->dhash, difference_hash(grey));
}

// A JPEG larger than the preview is reduced while it is decoded: the preview is exactly the one
// made from the whole decoded picture, and damage anywhere in the data still yields nothing.
TEST_F(PhotoTest, LargeJpegPreviewEqualsTheWholePictureReducedAndDamageStillFails) {
  // One picture is limited by its width and one by its height: 3000 x 2000 becomes 2048 x 1365,
  // and 1200 x 2100, barely over the limit, becomes 1170 x 2048.
  const std::string wide = jpeg_file(3000, 2000);
  const std::string tall = jpeg_file(1200, 2100);
  // The filler has no FF byte, so it can't be mistaken for a JPEG marker before or after the
  // embedded picture.
  const std::string sensor(5000, '\x11');
  struct Case {
    std::string name;
    std::string bytes;
    std::string jpeg;  // the JPEG decoded for the photo; empty when it yields nothing
  };
  const Case cases[] = {
      {"wide.jpg", wide, wide},
      {"tall.jpg", tall, tall},
      {"embedded.cr2", sensor + wide + sensor, wide},
      {"half.jpg", wide.substr(0, wide.size() / 2), ""},
      {"last_rows_cut.jpg", wide.substr(0, wide.size() - 40), ""},
      {"embedded_cut.cr2", sensor + wide.substr(0, wide.size() - 40), ""},
  };
  // Damaged cases must give neither a record nor a preview. Losing only the last 40 bytes matters
  // most: nearly all rows decode by then, so the check has to reach the end of the data.
  for (const Case& c : cases) {
    const fs::path main = dir / c.name;
    write_file(main, c.bytes);
    const auto photo = process(main);
    ASSERT_EQ(photo.has_value(), !c.jpeg.empty()) << c.name;
    if (!photo) {
      EXPECT_FALSE(fs::exists(preview_file(cache, main))) << c.name;
      continue;
    }
    const auto whole = platform::decode_jpeg(bytes_of(c.jpeg));
    ASSERT_TRUE(whole);
    // The expected result follows the production order: whole picture to preview, preview to
    // thumbnail. Going straight from the whole picture to 640 would round differently and could
    // change the hash and the sharpness.
    const platform::Picture preview = resize_to_fit(*whole, 2048, 2048);
    // Comparing the encoded bytes, not just the size, makes any difference in the pixels handed to
    // the encoder that survives compression show up.
    EXPECT_EQ(read_file(preview_file(cache, main)),
              as_string(platform::encode_jpeg(preview, 75).value()))
        << c.name;
    const platform::Picture thumbnail = resize_to_fit(preview, 640, 640);
    EXPECT_EQ(photo->dhash, difference_hash(to_luma(thumbnail))) << c.name;
    EXPECT_EQ(photo->quality.sharpness, measure_quality(to_luma(thumbnail)).sharpness) << c.name;
  }
}

// Every format larger than the preview gives exactly the preview of its whole decoded picture,
// whether its rows stream into the resampler (PNG, plain TIFF) or it is decoded whole first
// (interlaced PNG, tiled TIFF through libtiff's RGBA conversion, WebP).
TEST_F(PhotoTest, LargePreviewOfEveryFormatEqualsTheWholePictureReduced) {
  const platform::Picture rgb = pattern_picture(2500, 1700, 3);
  const platform::Picture grey = pattern_picture(1900, 2300, 1);
  // Three 16-bit samples per pixel, two bytes each. The size_t cast comes first so that the whole
  // product is computed in that type.
  std::vector<std::uint8_t> deep(std::size_t(2100) * 2200 * 3 * 2);
  for (std::size_t i = 0; i < deep.size() / 2; ++i) {
    // Multiplication binds before the shift, so this keeps bits 16 to 31 of the product. Samples
    // 0, 1 and 2 become 0, 0x9E37 and 0x3C6E: neighbours differ strongly in both bytes, and a
    // dropped or swapped low byte has something to alter.
    const auto v = std::uint16_t(i * 2654435761u >> 16);
    std::memcpy(deep.data() + 2 * i, &v, 2);
  }
  testing::write_tiff(dir / "plain.tif", rgb.width, rgb.height, {}, rgb.data);
  testing::write_tiff(dir / "deep.tiff", 2100, 2200, {.bits = 16}, deep);
  testing::write_tiff(dir / "tiled.tif", rgb.width, rgb.height, {.tiled = true}, rgb.data);
  write_file(dir / "rgb.png", testing::png_file(rgb));
  write_file(dir / "grey.png", testing::png_file(grey));
  write_file(dir / "interlaced.png", testing::png_file(rgb.width, rgb.height, 8, PNG_COLOR_TYPE_RGB,
                                                       rgb.data, {}, {}, true));
  write_file(dir / "lossless.webp", testing::webp_file(rgb));
  for (const char* name : {"plain.tif", "deep.tiff", "tiled.tif", "rgb.png", "grey.png",
                           "interlaced.png", "lossless.webp"}) {
    const fs::path main = dir / name;
    const std::string bytes = read_file(main);
    const std::string ext = main.extension().string();
    // The format is picked from the extension, with TIFF as the fallback for both .tif and .tiff.
    // A new file type added to the list needs its own branch here.
    const platform::ImageFormat format = ext == ".png"    ? platform::ImageFormat::png
                                         : ext == ".webp" ? platform::ImageFormat::webp
                                                          : platform::ImageFormat::tiff;
    const auto whole = platform::decode_image(bytes_of(bytes), format);
    ASSERT_TRUE(whole) << name;
    const auto photo = process(main);
    ASSERT_TRUE(photo) << name;
    const platform::Picture preview = resize_to_fit(*whole, 2048, 2048);
    EXPECT_EQ(read_file(preview_file(cache, main)),
              as_string(platform::encode_jpeg(preview, 75).value()))
        << name;
    EXPECT_EQ(photo->dhash, difference_hash(to_luma(resize_to_fit(preview, 640, 640)))) << name;
  }
}

// Later scans of an unchanged photo take its stored record and rewrite neither file; a deleted
// thumbnail makes the photo be read again, and both files are made anew from its pixels.
TEST_F(PhotoTest, CachedFilesAreReusedAndAMissingThumbnailIsRemadeFromThePhoto) {
  const fs::path main = dir / "IMG_1.jpg";
  const std::string photo_bytes = jpeg_file(3000, 2000);
  write_file(main, photo_bytes);
  const auto first = process(main);
  ASSERT_TRUE(first);
  const fs::path preview = preview_file(cache, main);
  const fs::path thumb = thumb_file(cache, main);
  // A time 400 days back can't be confused with a fresh write, even on a file system with coarse
  // timestamps. Both files are dated back before the second run, so an unchanged time proves that
  // they were not rewritten.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(preview, old_time);
  fs::last_write_time(thumb, old_time);
  const std::string preview_bytes = read_file(preview);
  const std::string thumb_bytes = read_file(thumb);

  const auto again = process(main);
  ASSERT_TRUE(again);
  EXPECT_EQ(fs::last_write_time(preview), old_time);
  EXPECT_EQ(fs::last_write_time(thumb), old_time);
  EXPECT_EQ(read_file(preview), preview_bytes);
  EXPECT_EQ(read_file(thumb), thumb_bytes);
  // The first record, measured from the photo's own pixels.
  EXPECT_EQ(again->quality.sharpness, first->quality.sharpness);
  EXPECT_EQ(again->dhash, first->dhash);

  // Only the thumbnail goes; the preview is still intact. That the preview's time changes below
  // shows that the pair is remade together.
  fs::remove(thumb);
  ASSERT_TRUE(process(main));
  EXPECT_NE(fs::last_write_time(preview), old_time);
  EXPECT_EQ(read_file(preview), preview_bytes);  // the same picture, written again
  EXPECT_EQ(read_file(thumb), thumb_bytes);
  const auto whole = platform::decode_jpeg(bytes_of(photo_bytes));
  ASSERT_TRUE(whole);
  // 3000 x 2000 goes to 2048 x 1365 and then to 640 x 427 without JPEG compression in between. A
  // thumbnail made from the cached preview file would carry the loss of a first compression and is
  // not what these bytes describe.
  const platform::Picture thumbnail = resize_to_fit(resize_to_fit(*whole, 2048, 2048), 640, 640);
  EXPECT_EQ(read_file(thumb), as_string(platform::encode_jpeg(thumbnail, 75).value()));
  EXPECT_EQ(jpeg_size(thumb), (Size{640, 427}));
}

// A cached preview that does not decode no longer matters: without a valid measurement beside
// it, the photo is read from its file and the preview replaced.
TEST_F(PhotoTest, UndecodableCachedPreviewIsReplaced) {
  const fs::path main = dir / "IMG_2.jpg";
  write_file(main, jpeg_file(200, 100));
  // The preview's name depends on the cache folder and the photo's path alone, so the broken file
  // can be planted before the first run.
  write_file(preview_file(cache, main), "broken");
  EXPECT_TRUE(process(main));
  EXPECT_EQ(jpeg_size(preview_file(cache, main)), (Size{200, 100}));
  EXPECT_EQ(jpeg_size(thumb_file(cache, main)), (Size{640, 320}));
}

// The photo itself is valid, so the absent folder is the one reason for failure. The fixture's
// process() is bypassed because it passes the existing cache.
TEST_F(PhotoTest, MissingCacheFolderYieldsNothing) {
  const fs::path main = dir / "IMG_3.jpg";
  write_file(main, jpeg_file(200, 100));
  EXPECT_FALSE(process_one(1, main, std::nullopt, dir / "no-such-folder"));
}

// The same file reached through two folder paths is two photos to the cache.
TEST_F(PhotoTest, TwoPathsToOneFileGiveTwoSetsOfCacheFiles) {
  write_file(dir / "real" / "IMG_4.jpg", jpeg_file(200, 100));
  // The link makes the two path texts differ while the file behind them is the same. Cache names
  // follow the text, with no resolving of links.
  fs::create_directory_symlink(dir / "real", dir / "link");
  const auto first = process(dir / "real" / "IMG_4.jpg");
  const auto second = process(dir / "link" / "IMG_4.jpg");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->thumb_path, second->thumb_path);
  EXPECT_EQ(files_in(cache).size(), 6u);  // thumbnail, preview and measurement of each
}

// Joins the parts in order, so a RAW file can be written as filler, JPEG, filler.
std::vector<std::uint8_t> bytes_from(const std::vector<std::string>& parts) {
  std::vector<std::uint8_t> out;
  for (const std::string& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// RAW files without companion image are decoded from their longest embedded JPEG.
TEST_F(PhotoTest, RawFilesUseTheirLongestEmbeddedJpeg) {
  const std::string small = jpeg_file(120, 80);
  const std::string large = jpeg_file(300, 200);
  // Cuts off the two-byte end marker and leaves the picture data complete.
  const std::string unterminated = large.substr(0, large.size() - 2);
  const std::string sensor(5000, '\x11');
  struct Case {
    std::string name;
    std::vector<std::string> parts;
    std::optional<Size> preview;
  };
  // An embedded JPEG counts from 50,000 bytes on, so 49,999 yields nothing. The longest wins, as
  // 1,200,000 over 80,000, and at equal length the first one does, which is why equal.arw gives
  // 120 x 80. A JPEG without end marker runs to the end of the file: its 100,000 bytes beat the
  // finished one of 60,000.
  const Case cases[] = {
      {"49999.cr2", {sensor, padded_jpeg(large, 49'999), sensor}, std::nullopt},
      {"50000.cr2", {sensor, padded_jpeg(large, 50'000), sensor}, Size{300, 200}},
      {"two.nef",
       {sensor, padded_jpeg(small, 80'000), sensor, padded_jpeg(large, 1'200'000), sensor},
       Size{300, 200}},
      {"equal.arw",
       {sensor, padded_jpeg(small, 90'000), sensor, padded_jpeg(large, 90'000), sensor},
       Size{120, 80}},
      {"open_end.DNG",
       {sensor, padded_jpeg(small, 60'000), sensor, padded_jpeg(unterminated, 100'000)},
       Size{300, 200}},
  };
  for (const Case& c : cases) {
    const fs::path main = dir / c.name;
    const std::vector<std::uint8_t> bytes = bytes_from(c.parts);
    write_file(main, std::string(bytes.begin(), bytes.end()));
    const auto photo = process(main);
    ASSERT_EQ(photo.has_value(), c.preview.has_value()) << c.name;
    if (!photo) continue;
    EXPECT_TRUE(photo->is_raw) << c.name;
    // Here the RAW is the main file, so is_raw is set and there is no companion path.
    EXPECT_FALSE(photo->raw_path) << c.name;
    EXPECT_EQ(jpeg_size(preview_file(cache, main)), *c.preview) << c.name;
    EXPECT_EQ(jpeg_size(thumb_file(cache, main)).width, 640u) << c.name;
  }
}

// Damaged, empty, forged and mislabelled files yield no record and leave no cache file behind.
TEST_F(PhotoTest, DamagedFilesYieldNothing) {
  // The fixed seed makes the noise the same on each run, since the standard defines this
  // generator's output.
  std::mt19937 random(11);
  std::string noise(300'000, '\0');
  for (char& c : noise) c = char(random());
  std::string no_ff(80'000, '\0');
  // The remainder is at most 254, so no FF byte occurs. The garbage candidate below thus has a
  // single start and no end marker, and at 80,003 bytes it passes the 50,000 minimum: it has to be
  // refused by the decoder, not by its length.
  for (char& c : no_ff) c = char(random() % 255);
  // 100,000 start markers in a row and no end marker, the worst case for a search that pairs each
  // start with an end.
  std::string markers;
  while (markers.size() < 300'000) markers += "\xFF\xD8\xFF";
  const std::string jpeg = jpeg_file(400, 300);
  std::string forged = jpeg;
  // FF C0 opens the baseline frame header: marker, two length bytes, one precision byte, then
  // height and width of two bytes each. Offset 5 is therefore the height, and EA 60 is 60000. The
  // pixel data still belongs to 400 x 300.
  const std::size_t sof = forged.find("\xFF\xC0");
  forged.replace(sof + 5, 4, "\xEA\x60\xEA\x60");  // 60000 × 60000
  const std::string png = testing::png_file(pattern_picture(64, 64, 3));

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated.jpg", jpeg.substr(0, jpeg.size() / 2)},
      {"noise.jpg", noise},
      {"noise.png", noise},
      {"noise.webp", noise},
      {"noise.tif", noise},
      {"noise.cr2", noise},
      {"forged.jpg", forged},
      {"empty.jpg", ""},
      {"empty.cr2", ""},
      {"markers.cr2", markers},
      {"garbage_candidate.cr2", "\xFF\xD8\xFF" + no_ff},
      {"photo.jpg", png},   // PNG data under a JPEG name
      {"photo.png", jpeg},  // and the other way round
      {"photo.webp", jpeg},
      {"photo.tiff", jpeg},
      {"photo.bmp", jpeg},  // no decoder for this name
  };
  for (const auto& [name, bytes] : cases) {
    write_file(dir / "in" / name, bytes);
    EXPECT_FALSE(process(dir / "in" / name)) << name;
  }
  // A folder with an image's name exists but can't be read as a file; the next case does not exist
  // at all.
  fs::create_directory(dir / "in" / "folder.jpg");
  EXPECT_FALSE(process(dir / "in" / "folder.jpg"));
  EXPECT_FALSE(process(dir / "in" / "missing.jpg"));
  // Checked once after all inputs, which live under `in`, so anything found in the cache was left
  // by a failed photo.
  EXPECT_TRUE(files_in(cache).empty());
}

}  // namespace
}  // namespace quenvo::scan
