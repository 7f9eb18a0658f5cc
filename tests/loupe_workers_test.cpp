// The loupe's decodes (detail_crop, sharpness_map) run in photo worker processes: a decompression
// bomb costs the caller nothing however many calls come at once, a hostile file costs a worker,
// and a readable photo is answered exactly as a decode in the calling process answers it.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/commands.hpp"
#include "platform/image_codecs.hpp"
#include "platform/reader_texts.hpp"
#include "scan/detail_crop.hpp"
#include "scan/loupe_workers.hpp"
#include "scan/scan_texts.hpp"
#include "scan/sharpness_map.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::host {
namespace {

namespace fs = std::filesystem;
using testing::english;
using testing::TempDir;

// The peak resident memory of this process so far (VmHWM), in bytes.
std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// A PNG of width × height RGB zeros, cut short before its last rows: a few hundred KB that a
// decoder unpacks into width × height × 3 bytes before it finds the end missing. Written one
// row at a time so that making it costs this process no memory either.
void write_png_bomb(const fs::path& file, std::uint32_t width, std::uint32_t height) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(std::size_t(width) * 3, 0);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  fs::resize_file(file, fs::file_size(file) * 9 / 10);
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

// The bomb unpacks to 243 MB; decoded in the calling process, six calls at once took 1.4 GB.
constexpr std::uint32_t BOMB_SIDE = 9000;
constexpr int CONCURRENT_CALLS = 6;
// What the caller may grow by: threads and answers only.
constexpr std::uint64_t CALLER_GROWTH_LIMIT_BYTES = std::uint64_t(150) << 20;

TEST(LoupeWorkers, ConcurrentCropsOfADecompressionBombLeaveTheCallersMemoryAlone) {
  TempDir dir;
  const fs::path bomb = dir / "bomb.png";
  write_png_bomb(bomb, BOMB_SIDE, BOMB_SIDE);
  ASSERT_LT(fs::file_size(bomb), 1u << 20);

  const std::string args =
      R"({"path": ")" + bomb.string() + R"(", "cx": 0.5, "cy": 0.5, "width": 512, "height": 512})";
  CommandContext context;
  const std::uint64_t before = peak_resident_bytes();
  std::vector<Answer> answers(CONCURRENT_CALLS);
  std::atomic<bool> done{false};
  std::size_t most_workers = 0;
  {
    // Counts the workers alive while the calls run: never more than the loupe's turns.
    std::jthread watch([&] {
      while (!done) {
        most_workers = std::max(most_workers, child_pids().size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    {
      std::vector<std::jthread> calls;
      for (Answer& answer : answers) {
        calls.emplace_back([&answer, &args, &context] {
          testing::RecordingSink events;
          answer = run_command("detail_crop", args, events.sink(), context);
        });
      }
    }
    done = true;
  }
  const std::uint64_t growth = peak_resident_bytes() - before;
  std::printf("peak resident memory grew by %llu MB; at most %zu workers\n",
              (unsigned long long)(growth >> 20), most_workers);
  EXPECT_LT(growth, CALLER_GROWTH_LIMIT_BYTES);
  EXPECT_GE(most_workers, 1u);
  EXPECT_LE(most_workers, scan::LOUPE_WORKERS);
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.kind, AnswerKind::error) << answer.text;
    EXPECT_EQ(answer.text, answers.front().text);
  }
  EXPECT_FALSE(answers.front().text.empty());
}

std::string jpeg_bytes(std::uint32_t width, std::uint32_t height) {
  return testing::as_string(
      platform::encode_jpeg(testing::pattern_picture(width, height, 3), 90).value());
}

// For readable and unreadable photos alike, the worker answers what the decode in this process
// answers: the same region and crop file bytes, the same tiles bit for bit, the same error texts.
TEST(LoupeWorkers, AnswerAsTheDecodeInThisProcessDoes) {
  TempDir dir;
  testing::write_file(dir / "IMG.jpg", jpeg_bytes(300, 200));
  testing::write_file(dir / "IMG.png", testing::png_file(testing::pattern_picture(120, 90, 3)));
  testing::write_file(dir / "broken.jpg", "\xFF\xD8\xFF\xE0 not a JPEG");
  testing::write_file(dir / "notes.txt", "text");
  const fs::path cache = dir / "cache";
  fs::create_directories(cache);
  scan::LoupeWorkers workers;
  for (const char* name : {"IMG.jpg", "IMG.png", "broken.jpg", "notes.txt", "missing.jpg"}) {
    SCOPED_TRACE(name);
    const fs::path photo = dir / name;
    const core::Result<scan::DetailCrop> here = scan::detail_crop(photo, 0.8, 0.1, 64, 48, cache);
    const std::string here_bytes = here ? testing::read_file(here->path) : "";
    if (here) fs::remove(here->path);
    const core::Result<scan::DetailCrop> there = workers.crop(photo, 0.8, 0.1, 64, 48, cache);
    ASSERT_EQ(bool(there), bool(here)) << (here ? there.error() : here.error());
    if (here) {
      EXPECT_EQ(there->path, here->path);
      EXPECT_EQ(std::tie(there->x, there->y, there->width, there->height, there->full_width,
                         there->full_height),
                std::tie(here->x, here->y, here->width, here->height, here->full_width,
                         here->full_height));
      EXPECT_EQ(testing::read_file(there->path), here_bytes);
    } else {
      EXPECT_EQ(there.error(), here.error());
    }

    const core::Result<scan::SharpnessMap> map_here = scan::sharpness_map(photo);
    const core::Result<scan::SharpnessMap> map_there = workers.sharpness(photo);
    ASSERT_EQ(bool(map_there), bool(map_here));
    if (map_here) {
      EXPECT_EQ(map_there->tiles, map_here->tiles);
      EXPECT_EQ(map_there->sharpest, map_here->sharpest);
    } else {
      EXPECT_EQ(map_there.error(), map_here.error());
    }
  }
}

// A photo that makes the decoder crash, loop or eat memory, or a worker program that does not
// start, answers the scan's reason for such a photo, in time; the same workers then go on to
// answer a good photo. The test worker misbehaves on files named crash*, hang* and hog*.
TEST(LoupeWorkers, AWorkerThatCrashesHangsOrRunsOutOfMemoryAnswersItsReason) {
  using namespace std::chrono_literals;
  const fs::path hostile_worker = QUENVO_BINARY_DIR "/hostile_photo_worker";
  constexpr auto TIME_LIMIT = 1500ms;
  struct Case {
    const char* name;
    fs::path program;
    std::string reason;  // the start of the error
  };
  const Case cases[] = {
      {"crash.jpg", hostile_worker, english(scan::scan_text(scan::ScanText::reader_failed))},
      {"hang.jpg", hostile_worker, english(scan::scan_text(scan::ScanText::read_timeout))},
      {"hog.jpg", hostile_worker, english(platform::reader_text(platform::ReaderText::too_large))},
      {"good.jpg", QUENVO_BINARY_DIR "/no-such-worker",
       english(scan::scan_text(scan::ScanText::reader_not_started))},
  };
  TempDir dir;
  for (const Case& c : cases) testing::write_file(dir / c.name, jpeg_bytes(64, 48));
  testing::write_file(dir / "good.jpg", jpeg_bytes(64, 48));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + c.program.string());
    scan::LoupeWorkers workers({c.program, TIME_LIMIT});
    const fs::path photo = dir / c.name;
    const auto crop = workers.crop(photo, 0.5, 0.5, 16, 16, dir.path());
    ASSERT_FALSE(crop);
    EXPECT_EQ(english(crop.error()).rfind(c.reason, 0), 0u) << crop.error();
    const auto map = workers.sharpness(photo);
    ASSERT_FALSE(map);
    EXPECT_EQ(english(map.error()).rfind(c.reason, 0), 0u) << map.error();
    if (c.program == hostile_worker) {
      EXPECT_TRUE(workers.crop(dir / "good.jpg", 0.5, 0.5, 16, 16, dir.path()));
      EXPECT_TRUE(workers.sharpness(dir / "good.jpg"));
    }
  }
}

// A kept worker may die while it waits (the system's memory killer, a user's kill): the next
// request is answered by a fresh one, not with an error.
TEST(LoupeWorkers, AKeptWorkerThatDiedIsReplaced) {
  TempDir dir;
  testing::write_file(dir / "IMG.jpg", jpeg_bytes(64, 48));
  scan::LoupeWorkers workers;
  ASSERT_TRUE(workers.sharpness(dir / "IMG.jpg"));
  const std::vector<int> kept = child_pids();
  ASSERT_FALSE(kept.empty());
  for (const int pid : kept) ::kill(pid, SIGKILL);
  const auto crop = workers.crop(dir / "IMG.jpg", 0.5, 0.5, 16, 16, dir.path());
  EXPECT_TRUE(crop) << crop.error();
}

}  // namespace
}  // namespace quenvo::host
