// The measurement cache: an unchanged photo gets exactly its first record back without being
// decoded; any change to what the record depends on, a missing preview or a damaged measurement
// file makes the photo be read and measured again from its own files.
#include "scan/measurement_cache.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/scan_control.hpp"
#include "platform/image_codecs.hpp"
#include "scan/luma.hpp"
#include "core/file_names.hpp"
#include "scan/cache_files.hpp"
#include "scan/cached_photo.hpp"
#include "scan/metrics.hpp"
#include "scan/photo.hpp"
#include "scan/resample.hpp"
#include "scan/scan_driver.hpp"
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

// A picture with strong pixel noise, like a high-ISO photo: measuring the JPEG-compressed
// preview instead of the original pixels gives clearly other values for it.
platform::Picture noisy_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  platform::Picture picture = testing::pattern_picture(width, height, 3);
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 12.0f);
  for (std::uint8_t& value : picture.data) {
    value = std::uint8_t(std::clamp(float(value) + noise(random), 0.0f, 255.0f));
  }
  return picture;
}

std::string jpeg_of(const platform::Picture& picture) {
  return as_string(platform::encode_jpeg(picture, 92).value());
}

// Everything a record says, the never-sent hash included.
std::string everything(const core::Photo& photo) {
  return core::to_json(photo, core::KeyOrder::declaration) + " dhash " +
         std::to_string(photo.dhash);
}

const fs::file_time_type LONG_AGO = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr std::int64_t INT64_LOWEST = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_HIGHEST = std::numeric_limits<std::int64_t>::max();

const std::string XMP_RATING_4 =
    "<x:xmpmeta><rdf:RDF><rdf:Description xmp:Rating=\"4\"/></rdf:RDF></x:xmpmeta>";

class MeasurementCacheTest : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directory(cache);
    write_file(main, photo_bytes());
    write_file(raw, "a RAW companion without anything readable in it");
  }
  // Turned, as a camera held upright stores it: the record's orientation is measured too.
  static std::string photo_bytes() {
    return testing::jpeg_with_orientation(noisy_picture(3000, 2000, 1), 6);
  }
  std::optional<core::Photo> process() { return process_one(3, main, raw, cache); }
  // Makes the cache files look old, so a rewrite shows in their times.
  void age_cache_files() {
    for (const fs::path& file : {preview_file(cache, main), thumb_file(cache, main)}) {
      fs::last_write_time(file, LONG_AGO);
    }
  }
  bool previews_rewritten() const {
    return fs::last_write_time(preview_file(cache, main)) != LONG_AGO &&
           fs::last_write_time(thumb_file(cache, main)) != LONG_AGO;
  }

  TempDir dir;
  fs::path cache = dir / "cache";
  fs::path main = dir / "IMG_0001.JPG";
  fs::path raw = dir / "IMG_0001.CR2";
};

TEST(MeasurementFile, RoundTripsAndRefusesAnythingDamaged) {
  Measurement m;
  m.sources.main = {true, 123456789, 1714554750, 999999999, 0xFFFFFFFFFFFFFFFEULL, 1714554751, 5};
  m.sources.raw = {true, 42, -5, 1};
  m.sources.main_sidecar = {false, 0, 0, 0};
  m.sources.raw_sidecar = {true, 7, 8, 9};
  m.taken_at = -86400;
  m.quality = {1234.5678, 117.25, 0.015625, 76.09221, core::Verdict::underexposed};
  m.rating = 5;
  m.rating_source = RatingSource::raw_named_sidecar;
  m.sources.main_named_sidecar = {true, 11, 12, 13};
  m.orientation = 7;
  m.dhash = 0xFEDCBA9876543210ULL;
  const std::vector<std::uint8_t> bytes = encode_measurement(m);
  const auto decoded = decode_measurement(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(encode_measurement(*decoded), bytes);  // every field back, bit for bit
  EXPECT_TRUE(decoded->sources == m.sources);
  EXPECT_EQ(decoded->quality.verdict, core::Verdict::underexposed);
  EXPECT_EQ(decoded->quality.score, 76.09221);
  EXPECT_EQ(decoded->dhash, m.dhash);
  EXPECT_EQ(decoded->orientation, 7);

  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(decode_measurement(std::span(bytes).first(length))) << "cut to " << length;
  }
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(decode_measurement(longer));
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::vector<std::uint8_t> damaged = bytes;
    damaged[at] ^= 0x10;
    EXPECT_FALSE(decode_measurement(damaged)) << "byte " << at << " changed";
  }

  // Values no scan gives are refused even in a file whose check sum holds.
  const std::vector<std::pair<std::string, std::function<void(Measurement&)>>> out_of_range = {
      {"verdict", [](Measurement& v) { v.quality.verdict = core::Verdict(4); }},
      {"rating 6", [](Measurement& v) { v.rating = 6; }},
      {"rating source past the last",
       [](Measurement& v) {
         v.rating_source = RatingSource(std::uint8_t(LAST_RATING_SOURCE) + 1);
       }},
      {"a rating from nowhere", [](Measurement& v) { v.rating_source = RatingSource::none; }},
      {"no rating from somewhere", [](Measurement& v) { v.rating = 0; }},
      {"orientation 0", [](Measurement& v) { v.orientation = 0; }},
      {"orientation 9", [](Measurement& v) { v.orientation = 9; }},
      {"sharpness NaN", [](Measurement& v) { v.quality.sharpness = NAN_VALUE; }},
      {"sharpness infinite", [](Measurement& v) { v.quality.sharpness = INFINITE; }},
      {"sharpness negative", [](Measurement& v) { v.quality.sharpness = -1; }},
      {"brightness NaN", [](Measurement& v) { v.quality.brightness = NAN_VALUE; }},
      {"brightness 256", [](Measurement& v) { v.quality.brightness = 256; }},
      {"brightness negative", [](Measurement& v) { v.quality.brightness = -0.5; }},
      {"clipped NaN", [](Measurement& v) { v.quality.clipped_high = NAN_VALUE; }},
      {"clipped 1.5", [](Measurement& v) { v.quality.clipped_high = 1.5; }},
      {"score NaN", [](Measurement& v) { v.quality.score = NAN_VALUE; }},
      {"score -infinite", [](Measurement& v) { v.quality.score = -INFINITE; }},
      {"score 101", [](Measurement& v) { v.quality.score = 101; }},
      {"taken_at INT64_MIN", [](Measurement& v) { v.taken_at = INT64_LOWEST; }},
      {"taken_at INT64_MAX", [](Measurement& v) { v.taken_at = INT64_HIGHEST; }},
      {"size beyond off_t", [](Measurement& v) { v.sources.main.size = 1ULL << 63; }},
      {"nanoseconds a whole second", [](Measurement& v) { v.sources.raw.mtime_ns = 1000000000; }},
      {"nanoseconds negative", [](Measurement& v) { v.sources.raw_sidecar.mtime_ns = -1; }},
      {"change nanoseconds a whole second",
       [](Measurement& v) { v.sources.main.ctime_ns = 1000000000; }},
      {"change nanoseconds negative", [](Measurement& v) { v.sources.raw.ctime_ns = -1; }},
  };
  for (const auto& [name, spoil] : out_of_range) {
    Measurement bad = m;
    spoil(bad);
    EXPECT_FALSE(decode_measurement(encode_measurement(bad))) << name;
  }
  // The ends of each range are values a scan gives, and are kept.
  Measurement edges = m;
  edges.quality = {0, 255, 1, 100, core::Verdict::overexposed};
  edges.sources.main.mtime_ns = 999999999;
  edges.taken_at = -62167219200;  // 0000-01-01, the earliest EXIF date
  EXPECT_TRUE(decode_measurement(encode_measurement(edges)));
  edges.quality = {0, 0, 0, 0, core::Verdict::ok};
  edges.taken_at = 253402300799;  // 9999-12-31 23:59:59
  EXPECT_TRUE(decode_measurement(encode_measurement(edges)));

  // A file of the earlier layout, without the orientation, is ignored whatever it holds.
  std::vector<std::uint8_t> earlier(bytes.begin(), bytes.end() - 8);
  earlier[7] = '1';
  earlier.erase(earlier.end() - 9);  // the orientation byte, before the hash
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (const std::uint8_t byte : earlier) sum = (sum ^ byte) * 0x100000001b3ULL;
  for (int shift = 0; shift < 64; shift += 8) earlier.push_back(std::uint8_t(sum >> shift));
  EXPECT_FALSE(decode_measurement(earlier));
}

// The stored record is the first scan's, measured from the original pixels, and comes back
// without the photo being decoded: the previews are not written again.
TEST_F(MeasurementCacheTest, AnUnchangedPhotoGetsItsFirstRecordWithoutBeingRead) {
  const auto first = process();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->orientation, 6);
  EXPECT_TRUE(fs::exists(measurement_file(cache, main)));
  EXPECT_EQ(fs::status(measurement_file(cache, main)).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);

  // Measuring the cached preview, as later scans once did, would not give the first values.
  const std::string preview_bytes = read_file(preview_file(cache, main));
  const auto preview = platform::decode_jpeg(
      std::span(reinterpret_cast<const std::uint8_t*>(preview_bytes.data()), preview_bytes.size()));
  ASSERT_TRUE(preview);
  EXPECT_NE(measure_quality(to_luma(resize_to_fit(*preview, 640, 640))).sharpness,
            first->quality.sharpness);

  age_cache_files();
  const auto again = process();
  ASSERT_TRUE(again);
  EXPECT_EQ(everything(*again), everything(*first));
  const auto hit = cached_photo(3, main, raw, cache);
  ASSERT_TRUE(hit);
  EXPECT_EQ(everything(*hit), everything(*first));
  EXPECT_EQ(fs::last_write_time(preview_file(cache, main)), LONG_AGO);
  EXPECT_EQ(fs::last_write_time(thumb_file(cache, main)), LONG_AGO);
}

// Every change that can alter the record, and every sign that the cache is not whole, makes the
// photo be read again from its files: the previews are rewritten, the record is measured afresh
// (the same values where the pixels did not change), and the next call reuses it again.
TEST_F(MeasurementCacheTest, AnyChangeMakesThePhotoBeMeasuredAgain) {
  struct Case {
    std::string name;
    std::function<void(MeasurementCacheTest&)> change;
    std::uint8_t rating;       // of the new record
    bool same_pixels;          // the new record's measurements equal the first ones
    std::uint8_t orientation;  // of the new record
  };
  const auto touch = [](const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
  };
  // Other pixels in exactly as many bytes (zeros after the end of the picture), with the
  // modification time set back to the nanosecond: only the inode or the change time tells.
  const auto same_size_other_pixels = [](const fs::path& file) {
    std::string other = as_string(platform::encode_jpeg(noisy_picture(3000, 2000, 2), 50).value());
    const std::uintmax_t size = fs::file_size(file);
    EXPECT_LT(other.size(), size);
    other.resize(size, '\0');
    return other;
  };
  const auto set_back_time = [](const fs::path& file, const struct stat& before) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  };
  const std::vector<Case> cases = {
      {"main file rewritten",
       [](auto& t) { write_file(t.main, jpeg_of(noisy_picture(3000, 2000, 2))); }, 0, false, 1},
      {"main file touched", [&](auto& t) { touch(t.main); }, 0, true, 6},
      {"main file a byte longer",
       [](auto& t) {
         const auto time = fs::last_write_time(t.main);
         write_file(t.main, read_file(t.main) + std::string(1, '\0'));
         fs::last_write_time(t.main, time);
       },
       0, true, 6},
      {"main file's bytes replaced in place, same size and time",
       [&](auto& t) {
         struct stat before {};
         ASSERT_EQ(::stat(t.main.c_str(), &before), 0);
         write_file(t.main, same_size_other_pixels(t.main));
         set_back_time(t.main, before);
       },
       0, false, 1},
      {"main file replaced by another file, same size and time",
       [&](auto& t) {
         struct stat before {};
         ASSERT_EQ(::stat(t.main.c_str(), &before), 0);
         const fs::path other = t.dir / "other.tmp";
         write_file(other, same_size_other_pixels(t.main));
         set_back_time(other, before);
         fs::rename(other, t.main);
       },
       0, false, 1},
      {"RAW companion changed", [](auto& t) { write_file(t.raw, "another RAW companion"); }, 0,
       true, 6},
      {"RAW companion removed", [](auto& t) { fs::remove(t.raw); }, 0, true, 6},
      {"sidecar added",
       [](auto& t) { write_file(*core::sidecar_path(t.main.native()), XMP_RATING_4); }, 4, true, 6},
      {"RAW file's darktable-style sidecar added",
       [](auto& t) { write_file(t.raw.native() + ".XMP", XMP_RATING_4); }, 4, true, 6},
      {"preview missing", [](auto& t) { fs::remove(preview_file(t.cache, t.main)); }, 0, true, 6},
      {"thumbnail missing", [](auto& t) { fs::remove(thumb_file(t.cache, t.main)); }, 0, true, 6},
      {"measurement missing", [](auto& t) { fs::remove(measurement_file(t.cache, t.main)); }, 0,
       true, 6},
      {"measurement truncated",
       [](auto& t) {
         const fs::path file = measurement_file(t.cache, t.main);
         write_file(file, read_file(file).substr(0, 60));
       },
       0, true, 6},
      {"measurement damaged",
       [](auto& t) {
         const fs::path file = measurement_file(t.cache, t.main);
         std::string bytes = read_file(file);
         bytes[bytes.size() / 2] ^= 1;
         write_file(file, bytes);
       },
       0, true, 6},
      {"measurement with a NaN score and a sound sum",
       [](auto& t) {
         const fs::path file = measurement_file(t.cache, t.main);
         const std::string bytes = read_file(file);
         auto m = decode_measurement(
             std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
         ASSERT_TRUE(m);
         m->quality.score = NAN_VALUE;
         const std::vector<std::uint8_t> crafted = encode_measurement(*m);
         write_file(file, std::string(crafted.begin(), crafted.end()));
       },
       0, true, 6},
      {"measurement of another photo",
       [](auto& t) {
         const fs::path other = t.dir / "IMG_0002.JPG";
         write_file(other, read_file(t.main));
         fs::last_write_time(other, LONG_AGO);  // identical bytes, another time
         ASSERT_TRUE(process_one(4, other, std::nullopt, t.cache));
         fs::copy_file(measurement_file(t.cache, other), measurement_file(t.cache, t.main),
                       fs::copy_options::overwrite_existing);
       },
       0, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cache);
    fs::create_directory(cache);
    write_file(main, photo_bytes());
    write_file(raw, "a RAW companion without anything readable in it");
    fs::remove(*core::sidecar_path(main.native()));
    fs::remove(raw.native() + ".XMP");
    const auto first = process();
    ASSERT_TRUE(first);
    ASSERT_TRUE(cached_photo(3, main, raw, cache));
    for (const fs::path& file : {preview_file(cache, main), thumb_file(cache, main)}) {
      if (fs::exists(file)) fs::last_write_time(file, LONG_AGO);
    }

    c.change(*this);
    EXPECT_FALSE(cached_photo(3, main, raw, cache));
    const std::optional<fs::path> companion = fs::exists(raw) ? std::optional(raw) : std::nullopt;
    const auto again = process_one(3, main, companion, cache);
    ASSERT_TRUE(again);
    EXPECT_TRUE(previews_rewritten());
    EXPECT_EQ(again->rating, c.rating);
    EXPECT_EQ(again->orientation, c.orientation);
    EXPECT_EQ(again->quality.sharpness == first->quality.sharpness, c.same_pixels);
    if (c.same_pixels) {
      EXPECT_EQ(again->dhash, first->dhash);
    }
    const auto hit = cached_photo(3, main, companion, cache);
    ASSERT_TRUE(hit);
    EXPECT_EQ(everything(*hit), everything(*again));
  }
}

// A damaged preview without a valid measurement no longer makes its photo unreadable: the photo
// is read again and the preview made anew.
TEST_F(MeasurementCacheTest, ADamagedPreviewIsMadeAgainFromThePhoto) {
  const auto first = process();
  ASSERT_TRUE(first);
  write_file(preview_file(cache, main), "broken");
  fs::remove(measurement_file(cache, main));
  const auto again = process();
  ASSERT_TRUE(again);
  EXPECT_EQ(everything(*again), everything(*first));
  EXPECT_NE(read_file(preview_file(cache, main)), "broken");
}

// Three scans of an unchanged folder through the real driver give the same answer. The two later
// ones write nothing and start no photo reader: their worker program does not exist, so a photo
// handed to a worker would come back unreadable.
TEST(MeasurementCacheScan, ThreeScansGiveIdenticalAnswersAndLaterOnesNeedNoWorker) {
  TempDir folder;
  TempDir cache_home;
  const fs::path cache = cache_home / "thumbs";
  fs::create_directory(cache);
  for (std::uint32_t i = 0; i < 6; ++i) {
    write_file(
        folder / ("IMG_000" + std::to_string(i) + ".JPG"),
        testing::jpeg_with_orientation(noisy_picture(2600 + 100 * i, 1800, i + 10), int(i) + 1));
  }
  write_file(folder / "IMG_0001.xmp", XMP_RATING_4);
  const fs::path real_worker = QUENVO_BINARY_DIR "/quenvo-photo-worker";

  std::vector<std::string> answers;
  for (int scan = 0; scan < 3; ++scan) {
    core::ScanControl control;
    ScanSteps steps = real_scan_steps(
        control, PhotoWorkerOptions{scan == 0 ? real_worker : folder / "no-such-worker"});
    steps.cache_dir = [&cache] { return cache; };
    testing::RecordingSink events;
    const auto result = scan_folder(folder.path().string(), control, events.sink(), steps);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().unreadable.empty()) << "scan " << scan;
    answers.push_back(core::to_json(result.value(), core::Language::english));
    if (scan == 0) {
      for (const auto& entry : fs::directory_iterator(cache))
        fs::last_write_time(entry.path(), LONG_AGO);
    }
  }
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(answers[2], answers[0]);
  EXPECT_NE(answers[0].find("\"rating\":4"), std::string::npos);
  EXPECT_NE(answers[0].find("\"orientation\":6"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(cache)) {
    EXPECT_EQ(fs::last_write_time(entry.path()), LONG_AGO) << entry.path();
  }
}

}  // namespace
}  // namespace quenvo::scan
