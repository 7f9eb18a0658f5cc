// photo_info: the shooting information of generated JPEGs whose EXIF data exiv2 itself writes, a
// JPEG without EXIF data, damaged and cut-off files, names that are not photos, and the answers
// kept per photo until the file changes.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <functional>
#include <random>
#include <optional>
#include <string>

#include "host/commands.hpp"
#include "host/photo_info_cache.hpp"
#include "platform/exif.hpp"
#include "platform/image_codecs.hpp"
#include "scan/photo_info.hpp"
#include "scan/photo_info_worker.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::host {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::TempDir;
using testing::write_file;

std::string plain_jpeg() {
  const auto bytes = platform::encode_jpeg(testing::pattern_picture(96, 64, 3), 85);
  return std::string(bytes->begin(), bytes->end());
}

using ExifWriter = std::function<void(Exiv2::ExifData&)>;

// A JPEG at `file` whose EXIF data `write` fills in, through exiv2's own writer.
void jpeg_with_exif(const fs::path& file, const ExifWriter& write) {
  write_file(file, plain_jpeg());
  platform::prepare_exif_reader();
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  write(image->exifData());
  image->writeMetadata();
}

// What a camera writes: every field the answer has.
void camera_exif(Exiv2::ExifData& exif) {
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "Canon EOS R5";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t{400};
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(85, 1);
  exif["Exif.Photo.LensModel"] = "RF85mm F1.2 L USM";
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:34:56";
  exif["Exif.Image.DateTime"] = "2024:06:01 08:00:00";
  exif["Exif.Photo.PixelXDimension"] = std::uint32_t{6000};
  exif["Exif.Photo.PixelYDimension"] = std::uint32_t{4000};
}

void set_ascii_bytes(Exiv2::ExifData& exif, const char* key, const std::string& bytes) {
  Exiv2::AsciiValue value;
  value.read(bytes);
  exif.add(Exiv2::ExifKey(key), &value);
}

std::string size_of(const fs::path& file) {
  return std::to_string(fs::file_size(file));
}

Answer run(std::string_view name, const std::string& args) {
  testing::RecordingSink events;
  return run_command(name, args, events.sink());
}

std::string path_args(const fs::path& file) {
  return Json{{"path", file.string()}}.dump();
}

TEST(PhotoInfo, ACameraJpegAnswersEveryFieldInItsForm) {
  TempDir dir;
  const fs::path photo = dir / "IMG_0001.JPG";
  jpeg_with_exif(photo, camera_exif);
  const Answer answer = run("photo_info", path_args(photo));
  ASSERT_EQ(answer.kind, AnswerKind::result);
  EXPECT_EQ(answer.text,
            R"({"exposure":"1/250","aperture":"f/2.8","iso":400,"focal_length":"85 mm",)"
            R"("lens":"RF85mm F1.2 L USM","camera":"Canon EOS R5","taken":"2024-05-01 12:34:56",)"
            R"("width":6000,"height":4000,"file_size":)" +
                size_of(photo) + "}");
}

TEST(PhotoInfo, UnusualButValidExifIsReadTheWayAPhotographerReadsIt) {
  struct Case {
    const char* name;
    ExifWriter write;
    const char* field;
    Json expected;
  };
  const Case cases[] = {
      {"a long exposure in seconds",
       [](auto& e) { e["Exif.Photo.ExposureTime"] = Exiv2::URational(2, 1); }, "exposure", "2 s"},
      {"a third of a second stays a fraction",
       [](auto& e) { e["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 3); }, "exposure", "1/3"},
      {"0.3 s is not rounded to 1/3",
       [](auto& e) { e["Exif.Photo.ExposureTime"] = Exiv2::URational(3, 10); }, "exposure",
       "0.3 s"},
      {"a reduced fraction",
       [](auto& e) { e["Exif.Photo.ExposureTime"] = Exiv2::URational(10, 5000); }, "exposure",
       "1/500"},
      {"a whole f-number has no decimal",
       [](auto& e) { e["Exif.Photo.FNumber"] = Exiv2::URational(80, 10); }, "aperture", "f/8"},
      {"without FNumber the APEX value gives the aperture",
       [](auto& e) { e["Exif.Photo.ApertureValue"] = Exiv2::URational(4, 1); }, "aperture", "f/4"},
      {"a zero FNumber falls back to the APEX value",
       [](auto& e) {
         e["Exif.Photo.FNumber"] = Exiv2::URational(0, 1);
         e["Exif.Photo.ApertureValue"] = Exiv2::URational(6, 1);
       },
       "aperture", "f/8"},
      {"ISO beyond a SHORT comes from the recommended exposure index",
       [](auto& e) {
         e["Exif.Photo.ISOSpeedRatings"] = std::uint16_t{65535};
         e["Exif.Photo.RecommendedExposureIndex"] = std::uint32_t{102400};
       },
       "iso", 102400},
      {"a fractional focal length",
       [](auto& e) { e["Exif.Photo.FocalLength"] = Exiv2::URational(185, 10); }, "focal_length",
       "18.5 mm"},
      {"the unset camera clock gives way to DateTime",
       [](auto& e) {
         e["Exif.Photo.DateTimeOriginal"] = "0000:00:00 00:00:00";
         e["Exif.Image.DateTime"] = "2023:01:02 03:04:05";
       },
       "taken", "2023-01-02 03:04:05"},
      {"a date out of range is no date",
       [](auto& e) { e["Exif.Photo.DateTimeOriginal"] = "2024:13:01 12:00:00"; }, "taken", nullptr},
      {"a company name is said once",
       [](auto& e) {
         e["Exif.Image.Make"] = "NIKON CORPORATION";
         e["Exif.Image.Model"] = "NIKON Z 6_2";
       },
       "camera", "NIKON Z 6_2"},
      {"a model without its make gets it",
       [](auto& e) {
         e["Exif.Image.Make"] = "SONY";
         e["Exif.Image.Model"] = "ILCE-7M4";
       },
       "camera", "SONY ILCE-7M4"},
      {"padding and control characters are dropped",
       [](auto& e) { set_ascii_bytes(e, "Exif.Photo.LensModel", "  EF 50mm\x07 f/1.8   "); },
       "lens", "EF 50mm f/1.8"},
      {"a lens name that is not UTF-8 keeps its ASCII",
       [](auto& e) { set_ascii_bytes(e, "Exif.Photo.LensModel", "Zoom \xff\xfe 24-70"); }, "lens",
       "Zoom  24-70"},
      {"a blank lens name is none", [](auto& e) { e["Exif.Photo.LensModel"] = "    "; }, "lens",
       nullptr},
      {"a zero denominator is no exposure",
       [](auto& e) { e["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 0); }, "exposure", nullptr},
      {"a pixel size stored as SHORT",
       [](auto& e) { e["Exif.Photo.PixelXDimension"] = std::uint16_t{4032}; }, "width", 4032},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A name of its own per case: answers are kept per photo.
    const fs::path photo = dir / ("case" + std::to_string(n++) + ".jpg");
    jpeg_with_exif(photo, [&](Exiv2::ExifData& exif) {
      exif["Exif.Image.Make"] = "Canon";  // every case has some EXIF data
      c.write(exif);
    });
    const Json answer = Json::parse(run("photo_info", path_args(photo)).text);
    EXPECT_EQ(answer.at(c.field), c.expected);
  }
}

// Every key, in the answer's order, and each null where `known` does not name it.
void expect_only(const Json& answer, const std::vector<std::string>& known) {
  const std::vector<std::string> keys{"exposure", "aperture", "iso",   "focal_length", "lens",
                                      "camera",   "taken",    "width", "height",       "file_size"};
  std::vector<std::string> got;
  for (const auto& [key, value] : answer.items()) got.push_back(key);
  ASSERT_EQ(got.size(), keys.size());
  for (const std::string& key : keys) {
    const bool expected = std::find(known.begin(), known.end(), key) != known.end();
    EXPECT_EQ(!answer.at(key).is_null(), expected) << key << " in " << answer.dump();
  }
}

TEST(PhotoInfo, AFileWithoutExifAnswersItsSizeAndNullElsewhere) {
  TempDir dir;
  const fs::path photo = dir / "plain.jpg";
  write_file(photo, plain_jpeg());
  const Json answer = Json::parse(run("photo_info", path_args(photo)).text);
  expect_only(answer, {"file_size"});
  EXPECT_EQ(answer.at("file_size"), fs::file_size(photo));
}

TEST(PhotoInfo, NamesThatAreNotPhotosAndMissingFilesAreNotRead) {
  TempDir dir;
  jpeg_with_exif(dir / "camera.jpg", camera_exif);
  fs::copy_file(dir / "camera.jpg", dir / "notes.txt");
  fs::create_directory(dir / "folder.jpg");
  for (const fs::path& path : {dir / "notes.txt", dir / "gone.jpg", dir / "folder.jpg"}) {
    SCOPED_TRACE(path.string());
    const Answer answer = run("photo_info", path_args(path));
    ASSERT_EQ(answer.kind, AnswerKind::result);
    expect_only(Json::parse(answer.text), {});
  }
}

TEST(PhotoInfo, DamagedAndCutOffFilesAnswerWithoutCrashing) {
  TempDir dir;
  const fs::path seed_file = dir / "seed.jpg";
  jpeg_with_exif(seed_file, camera_exif);
  const std::string seed = testing::read_file(seed_file);
  const auto app1 = seed.find("Exif");
  ASSERT_NE(app1, std::string::npos);

  // Cut inside the EXIF block: no field can be trusted, the size still can.
  const fs::path cut = dir / "cut.jpg";
  write_file(cut, seed.substr(0, app1 + 40));
  const Json answer = Json::parse(run("photo_info", path_args(cut)).text);
  expect_only(answer, {"file_size"});
  EXPECT_EQ(answer.at("file_size"), app1 + 40);

  // Flipped bytes in the EXIF block and truncations anywhere; every answer is a whole answer.
  constexpr int ROUNDS = 150;
  std::mt19937 random(20240501);
  for (int round = 0; round < ROUNDS; ++round) {
    std::string bytes = seed;
    if (round % 2 == 0) {
      for (int flips = 1 + int(random() % 12); flips > 0; --flips) {
        bytes[app1 + random() % 400] = static_cast<char>(random());
      }
    } else {
      bytes.resize(random() % bytes.size());
    }
    const fs::path file = dir / ("hostile" + std::to_string(round) + ".jpg");
    write_file(file, bytes);
    const Answer hostile = run("photo_info", path_args(file));
    ASSERT_EQ(hostile.kind, AnswerKind::result) << "round " << round;
    const Json parsed = Json::parse(hostile.text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << hostile.text;
    EXPECT_EQ(parsed.size(), 10u);
    fs::remove(file);
  }
}

// Children of this process, from /proc (every thread's list: a child belongs to the thread that
// started it).
std::vector<int> child_pids() {
  std::vector<int> pids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::istringstream list(testing::read_file(task.path() / "children"));
    for (int pid = 0; list >> pid;) pids.push_back(pid);
  }
  return pids;
}

// A cache whose worker can be taken away: then only the answers it kept know anything.
struct CacheWithWorker {
  TempDir dir;
  fs::path program = dir / "worker";
  std::optional<PhotoInfoCache> cache;
  CacheWithWorker() {
    fs::copy_file(scan::photo_worker_program(), program);
    cache.emplace(scan::InfoWorkerOptions{program, scan::INFO_TIME_LIMIT});
  }
  void take_worker_away() {
    fs::remove(program);
    for (const int pid : child_pids()) ::kill(pid, SIGKILL);
  }
};

TEST(PhotoInfo, AnswersAreKeptUntilTheFileChanges) {
  TempDir dir;
  const fs::path photo = dir / "IMG.jpg";
  jpeg_with_exif(photo, camera_exif);
  {
    CacheWithWorker c;
    const std::string first = c.cache->json(photo);
    EXPECT_EQ(Json::parse(first).at("iso"), 400);
    c.take_worker_away();
    EXPECT_EQ(c.cache->json(photo), first) << "kept";
  }

  PhotoInfoCache cache;
  EXPECT_EQ(Json::parse(cache.json(photo)).at("lens"), "RF85mm F1.2 L USM");
  // Other EXIF data of the same size under the same modification time (a copy tool that keeps
  // the time): the file's change time tells, and it is read again.
  const auto written = fs::last_write_time(photo);
  std::string edited = testing::read_file(photo);
  const auto at = edited.find("RF85mm");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 6, "XF23mm");
  write_file(photo, edited);
  fs::last_write_time(photo, written);
  EXPECT_EQ(Json::parse(cache.json(photo)).at("lens"), "XF23mm F1.2 L USM");

  // Another photo saved under the name: read again.
  jpeg_with_exif(photo,
                 [](Exiv2::ExifData& e) { e["Exif.Photo.ISOSpeedRatings"] = std::uint16_t{3200}; });
  EXPECT_EQ(Json::parse(cache.json(photo)).at("iso"), 3200);
}

TEST(PhotoInfo, TheCacheStaysWithinItsBound) {
  // More photos than the cache holds: the first is dropped, the last is kept.
  TempDir dir;
  const fs::path first = dir / "first.jpg";
  jpeg_with_exif(first, camera_exif);
  CacheWithWorker c;
  EXPECT_EQ(Json::parse(c.cache->json(first)).at("camera"), "Canon EOS R5");
  jpeg_with_exif(dir / "filler.jpg", camera_exif);
  fs::path last;
  for (std::size_t i = 0; i < PHOTO_INFO_CACHE_ENTRIES; ++i) {
    last = dir / (std::to_string(i) + "-filler.jpg");
    fs::create_hard_link(dir / "filler.jpg", last);
    (void)c.cache->json(last);
  }
  c.take_worker_away();
  EXPECT_EQ(Json::parse(c.cache->json(last)).at("camera"), "Canon EOS R5") << "kept";
  EXPECT_TRUE(Json::parse(c.cache->json(first)).at("camera").is_null()) << "dropped";
}

// The EXIF data is read in a worker process: a file that makes the reader crash, loop for ever or
// eat memory takes only that worker down, and the answer is every field unknown, in time. The
// test worker misbehaves on files named crash*, hang* and hog*; with another name it is the real
// reader, so the same worker also shows that a good answer comes through.
TEST(PhotoInfo, AWorkerThatCrashesHangsOrRunsOutOfMemoryAnswersNulls) {
  using namespace std::chrono_literals;
  const fs::path hostile_worker = QUENVO_BINARY_DIR "/hostile_photo_worker";
  constexpr auto TIME_LIMIT = 1500ms;
  struct Case {
    const char* name;
    fs::path program;
    std::vector<std::string> known;
  };
  const Case cases[] = {
      {"crash.jpg", hostile_worker, {}},
      {"hang.jpg", hostile_worker, {}},
      {"hog.jpg", hostile_worker, {}},
      {"good.jpg", QUENVO_BINARY_DIR "/no-such-worker", {}},
      {"good.jpg",
       hostile_worker,
       {"exposure", "aperture", "iso", "focal_length", "lens", "camera", "taken", "width", "height",
        "file_size"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + c.program.string());
    TempDir dir;  // a folder per case: answers are kept per path
    const fs::path photo = dir / c.name;
    jpeg_with_exif(photo, camera_exif);
    const auto started = std::chrono::steady_clock::now();
    PhotoInfoCache cache({c.program, TIME_LIMIT});
    const std::string answer = cache.json(photo);
    // Bounded by the limit, not by the worker: a hung worker is killed, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, TIME_LIMIT + 3s);
    expect_only(Json::parse(answer), c.known);
  }
}

// The worker kept between requests may die while it waits (the system's memory killer, a user's
// kill): the next request is answered by a fresh one, not with nulls.
TEST(PhotoInfo, AKeptWorkerThatDiedIsReplaced) {
  PhotoInfoCache cache;
  TempDir dir;
  jpeg_with_exif(dir / "first.jpg", camera_exif);
  jpeg_with_exif(dir / "second.jpg", camera_exif);
  EXPECT_EQ(Json::parse(cache.json(dir / "first.jpg")).at("iso"), 400);
  const std::vector<int> kept = child_pids();
  ASSERT_FALSE(kept.empty());
  for (const int pid : kept) ::kill(pid, SIGKILL);
  EXPECT_EQ(Json::parse(cache.json(dir / "second.jpg")).at("iso"), 400);
}

TEST(PhotoInfo, FormattingRules) {
  EXPECT_EQ(scan::exposure_text(1, 4000), "1/4000");
  EXPECT_EQ(scan::exposure_text(1, 1), "1 s");
  EXPECT_EQ(scan::exposure_text(13, 10), "1.3 s");
  EXPECT_EQ(scan::exposure_text(0, 1), std::nullopt);
  EXPECT_EQ(scan::aperture_text(1.4), "f/1.4");
  EXPECT_EQ(scan::aperture_text(11.0), "f/11");
  EXPECT_EQ(scan::aperture_text(0), std::nullopt);
  EXPECT_EQ(scan::aperture_text(1e9), std::nullopt);
  EXPECT_EQ(scan::apex_f_number(1, 0), std::nullopt);
  EXPECT_EQ(scan::apex_f_number(4000000000u, 1), std::nullopt);
  EXPECT_EQ(scan::focal_length_text(24, 1), "24 mm");
  EXPECT_EQ(scan::focal_length_text(5, 0), std::nullopt);
  EXPECT_EQ(scan::taken_text("2024:02:29 23:59:60"), "2024-02-29 23:59:60");
  EXPECT_EQ(scan::taken_text("2024:05:01 24:00:00"), std::nullopt);
  EXPECT_EQ(scan::taken_text("2024-05-01 12:00:00"), std::nullopt);
  EXPECT_EQ(scan::camera_text("OLYMPUS IMAGING CORP.", "E-M1"), "OLYMPUS E-M1");
  EXPECT_EQ(scan::camera_text("", "X100V"), "X100V");
  EXPECT_EQ(scan::camera_text("FUJIFILM", ""), "FUJIFILM");
  EXPECT_EQ(scan::camera_text("", ""), std::nullopt);
  // A long text is cut at a character boundary, never inside one.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "镜";
  const auto cut = scan::info_text(long_name);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), scan::MAX_INFO_TEXT_BYTES);
  EXPECT_EQ(cut->size() % 3, 0u);
}

}  // namespace
}  // namespace quenvo::host
