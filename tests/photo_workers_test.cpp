// Photos read in worker processes: a file that crashes, hangs or exhausts its reader costs only
// its worker and is listed as unreadable with the right reason while the other photos are
// recorded; a stop acts within half a second even while a worker is stuck, a pause stops the
// worker and its clock; no worker outlives its scan; and a record made in a worker is bit for bit
// the one the same code makes in the scanning process.
//
// Crashing, hanging and memory-hungry readers come from a worker program built for the tests only
// (tests/support/hostile_photo_worker.cpp): photos named crash*, hang* and hog* make it misbehave.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/image_codecs.hpp"
#include "platform/process_limits.hpp"
#include "platform/reader_texts.hpp"
#include "scan/cache_files.hpp"
#include "scan/photo.hpp"
#include "scan/scan_driver.hpp"
#include "scan/scan_texts.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::english;
using testing::TempDir;
using testing::write_file;
using Clock = std::chrono::steady_clock;

const fs::path HOSTILE_WORKER = QUENVO_BINARY_DIR "/hostile_photo_worker";
const fs::path REAL_WORKER = QUENVO_BINARY_DIR "/quenvo-photo-worker";

std::string jpeg_file(std::uint32_t width, std::uint32_t height) {
  return testing::as_string(
      platform::encode_jpeg(testing::pattern_picture(width, height, 3), 75).value());
}

// The processes whose parent is this one, with their state letter from /proc (R, S, T, Z, ...).
std::vector<std::pair<int, char>> child_processes() {
  std::vector<std::pair<int, char>> children;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent == ::getpid()) children.emplace_back(std::stoi(name), state);
  }
  return children;
}

std::set<std::string> children_states() {
  std::set<std::string> states;
  for (const auto& [pid, state] : child_processes()) states.insert(std::string(1, state));
  return states;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<std::string> record_files(const core::ScanResult& result) {
  std::vector<std::string> names;
  for (const core::Group& g : result.groups) {
    for (const core::Photo& p : g.photos) names.push_back(p.filename);
    for (const core::Photo& p : g.culled) names.push_back(p.filename);
  }
  for (const core::Photo& p : result.rejected) names.push_back(p.filename);
  std::sort(names.begin(), names.end());
  return names;
}

// The files without record and their reasons, in English.
std::vector<std::pair<std::string, std::string>> unreadable_of(const core::ScanResult& result) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const core::Unreadable& u : result.unreadable)
    out.emplace_back(fs::path(u.path).filename(), english(u.reason));
  return out;
}

class PhotoWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CACHE_HOME", cache_home.path().c_str(), 1); }

  core::Result<core::ScanResult> scan(const fs::path& program, std::chrono::milliseconds time_limit,
                                      testing::RecordingSink* events = nullptr) {
    testing::RecordingSink ignored;
    testing::RecordingSink& sink = events ? *events : ignored;
    return scan_folder(shoot.path().string(), control, sink.sink(),
                       real_scan_steps(control, PhotoWorkerOptions{program, time_limit}));
  }

  TempDir shoot;
  TempDir cache_home;
  core::ScanControl control;
};

// One scan over good photos and hostile ones: every good photo has its record, every hostile one
// is listed in scan order with the reason for what its worker did, and no worker is left over.
TEST_F(PhotoWorkersTest, HostileFilesCostOnlyTheirWorker) {
  struct Case {
    std::string file;
    std::string bytes;
    std::optional<std::string> reason;  // nothing: the photo gets its record
  };
  const std::string good = jpeg_file(800, 600);
  std::vector<Case> cases = {
      {"a.jpg", good, std::nullopt},
      {"crash_1.jpg", good, english(scan_text(ScanText::reader_failed))},
      {"b.jpg", good, std::nullopt},
      {"crash_2.jpg", good,
       english(scan_text(ScanText::reader_failed))},  // a replacement worker fails again
      {"d.jpg", "", std::string("empty file")},
      {"e.jpg", good.substr(0, good.size() / 3), std::string("truncated JPEG data")},
      {"hang.jpg", good, english(scan_text(ScanText::read_timeout))},
      {"z.jpg", good, std::nullopt},
  };
  if (platform::ADDRESS_SPACE_LIMIT_APPLIES) {  // not under AddressSanitizer (see process_limits)
    cases.push_back(
        {"hog.jpg", good, english(platform::reader_text(platform::ReaderText::too_large))});
  }
  for (const Case& c : cases) write_file(shoot / c.file, c.bytes);

  testing::RecordingSink events;
  const auto scanned = scan(HOSTILE_WORKER, 1500ms, &events);
  ASSERT_TRUE(scanned.ok()) << scanned.error();

  std::vector<std::string> recorded;
  std::vector<std::pair<std::string, std::string>> unreadable;
  for (const Case& c : cases) {  // the files are written in scan order
    if (c.reason) {
      unreadable.emplace_back(c.file, *c.reason);
    } else {
      recorded.push_back(c.file);
    }
  }
  std::sort(recorded.begin(), recorded.end());
  std::sort(unreadable.begin(), unreadable.end());  // scan order is byte order of the names here
  EXPECT_EQ(record_files(scanned.value()), recorded);
  EXPECT_EQ(unreadable_of(scanned.value()), unreadable);
  EXPECT_EQ(scanned.value().total, cases.size());
  std::size_t progress = 0;
  for (const auto& [name, payload] : events.events()) progress += name == "scan-progress";
  EXPECT_EQ(progress, cases.size());
  EXPECT_TRUE(child_processes().empty()) << "no worker outlives its scan";
}

// A stop while a worker loops: the worker is killed and the scan returns within half a second;
// the stuck photo is not reported as unreadable (the user stopped it, the file may be fine).
TEST_F(PhotoWorkersTest, StopWhileAWorkerIsStuckActsWithinHalfASecond) {
  const std::string good = jpeg_file(400, 300);
  for (const char* file : {"a.jpg", "hang.jpg", "b.jpg", "c.jpg"}) write_file(shoot / file, good);
  testing::RecordingSink events;
  std::optional<core::Result<core::ScanResult>> scanned;
  std::thread scanning([&] { scanned.emplace(scan(HOSTILE_WORKER, 60s, &events)); });

  const auto progress = [&] {
    std::size_t count = 0;
    for (const auto& [name, payload] : events.events()) count += name == "scan-progress";
    return count;
  };
  ASSERT_TRUE(wait_for([&] { return progress() == 3; }, 30s));
  std::this_thread::sleep_for(300ms);  // the hanging worker is well into its loop
  ASSERT_EQ(children_states().count("R"), 1u) << "one worker is busy";

  const auto stop = Clock::now();
  control.cancelled.store(true);
  scanning.join();
  const auto took = Clock::now() - stop;
  EXPECT_LT(took, 500ms);
  ASSERT_TRUE(scanned && scanned->ok());
  EXPECT_EQ(record_files(scanned->value()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(scanned->value().unreadable.empty());
  EXPECT_TRUE(child_processes().empty());
}

// A worker ended by another process's signal while it reads is said to be so, not blamed on the
// photo as too large (our memory limit makes allocations fail; it never kills); one that crashes
// stays a reader failure. The other photos are recorded.
TEST_F(PhotoWorkersTest, AWorkerEndedFromOutsideIsNamedAsSuch) {
  struct Case {
    const char* name;
    int signal;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"SIGKILL", SIGKILL, english(scan_text(ScanText::reader_ended_outside))},
      {"SIGTERM", SIGTERM, english(scan_text(ScanText::reader_ended_outside))},
      {"SIGSEGV", SIGSEGV, english(scan_text(ScanText::reader_failed))},
      {"SIGABRT", SIGABRT, english(scan_text(ScanText::reader_failed))},
  };
  const std::string good = jpeg_file(400, 300);
  for (const char* file : {"a.jpg", "hang.jpg"}) write_file(shoot / file, good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingSink events;
    std::optional<core::Result<core::ScanResult>> scanned;
    std::thread scanning([&] { scanned.emplace(scan(HOSTILE_WORKER, 60s, &events)); });
    const auto progress = [&] {
      std::size_t count = 0;
      for (const auto& [name, payload] : events.events()) count += name == "scan-progress";
      return count;
    };
    // a.jpg is done (or was cached): the one running worker is the one looping on hang.jpg.
    const auto busy = [] {
      std::vector<int> running;
      for (const auto& [pid, state] : child_processes())
        if (state == 'R') running.push_back(pid);
      return running;
    };
    ASSERT_TRUE(wait_for([&] { return progress() == 1 && busy().size() == 1; }, 30s));
    std::this_thread::sleep_for(300ms);  // past its start and hello, well into its loop
    ASSERT_EQ(busy().size(), 1u);
    ASSERT_EQ(::kill(busy().front(), c.signal), 0);
    scanning.join();
    ASSERT_TRUE(scanned && scanned->ok());
    EXPECT_EQ(record_files(scanned->value()), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(
        unreadable_of(scanned->value()),
        (std::vector<std::pair<std::string, std::string>>{{"hang.jpg", std::string(c.reason)}}));
    EXPECT_TRUE(child_processes().empty());
  }
}

// A pause stops a worker that is reading (SIGSTOP: it uses no processor) and its time does not
// run meanwhile; after a resume the time limit still applies, after a stop the scan returns.
TEST_F(PhotoWorkersTest, PauseStopsTheWorkerAndItsClock) {
  struct Case {
    const char* name;
    bool resume;
  };
  for (const Case c : {Case{"pause then resume", true}, Case{"pause then stop", false}}) {
    SCOPED_TRACE(c.name);
    write_file(shoot / "hang.jpg", jpeg_file(400, 300));
    control.paused = false;
    control.cancelled = false;
    const auto limit = 1000ms;
    std::optional<core::Result<core::ScanResult>> scanned;
    std::atomic<bool> finished{false};
    const auto start = Clock::now();
    std::thread scanning([&] {
      scanned.emplace(scan(HOSTILE_WORKER, limit));
      finished = true;
    });
    ASSERT_TRUE(wait_for([] { return children_states().count("R") == 1; }, 10s));
    control.paused.store(true);
    const auto paused_at = Clock::now();
    // The reading worker is stopped; one started beside it for want of photos only sleeps.
    EXPECT_TRUE(wait_for(
        [] {
          const std::set<std::string> states = children_states();
          return states.count("T") == 1 && states.count("R") == 0;
        },
        500ms))
        << "the paused worker is stopped within half a second";
    std::this_thread::sleep_for(limit + 500ms);
    EXPECT_FALSE(finished) << "the time limit does not run during a pause";
    const auto paused_for = Clock::now() - paused_at;

    const auto released = Clock::now();
    if (c.resume) {
      control.paused.store(false);
    } else {
      control.cancelled.store(true);
    }
    scanning.join();
    ASSERT_TRUE(scanned && scanned->ok());
    if (c.resume) {
      EXPECT_EQ(unreadable_of(scanned->value()),
                (std::vector<std::pair<std::string, std::string>>{
                    {"hang.jpg", english(scan_text(ScanText::read_timeout))}}));
      // Up to one look at the flags late on each side of the pause.
      EXPECT_GE(Clock::now() - start, paused_for + limit - 2 * WORKER_POLL_MS);
    } else {
      EXPECT_LT(Clock::now() - released, 500ms);
      EXPECT_TRUE(scanned->value().unreadable.empty());
    }
    EXPECT_TRUE(child_processes().empty());
  }
}

// The installed worker's records equal those that read_photo makes in this process, bit for bit,
// for a first scan (decoding the photo) and a later one (decoding the cached preview), for every
// kind of photo file.
TEST_F(PhotoWorkersTest, RecordsFromTheWorkerEqualThoseMadeInProcess) {
  const std::string wide = jpeg_file(3000, 2000);
  const std::string sensor(70'000, '\x11');
  write_file(shoot / "wide.jpg", wide);
  write_file(shoot / "wide.NEF", sensor);
  write_file(shoot / "alone.cr2", sensor + wide + sensor);
  write_file(shoot / "small.png", testing::png_file(testing::pattern_picture(300, 200, 3)));
  write_file(shoot / "tiny.webp", testing::webp_file(testing::pattern_picture(300, 200, 3)));
  testing::write_tiff(shoot / "square.tif", 700, 700, {},
                      testing::pattern_picture(700, 700, 3).data);
  write_file(shoot / "caf\xC3\xA9 \"1\".jpg", jpeg_file(640, 480));

  const fs::path cache = cache_home / "compare";
  const std::vector<PhotoPair> pairs = find_photo_pairs(shoot.path());
  ASSERT_EQ(pairs.size(), 6u);
  PhotoWorkers workers(PhotoWorkerOptions{REAL_WORKER}, control);
  fs::create_directories(cache);
  for (const bool first_scan : {true, false}) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const PhotoPair& pair = pairs[i];
      SCOPED_TRACE(pair.main.filename().string() + (first_scan ? ", first scan" : ", later scan"));
      const auto forget = [&] {  // a first scan starts without this photo's cache files
        fs::remove(preview_file(cache, pair.main));
        fs::remove(thumb_file(cache, pair.main));
      };
      if (first_scan) forget();
      const core::Result<core::Photo> here = read_photo(i, pair.main, pair.raw, cache);
      ASSERT_TRUE(here.ok()) << here.error();
      if (first_scan) forget();
      const PhotoOutcome there = workers.read(i, pair, cache);
      ASSERT_TRUE(there.photo) << there.reason;
      EXPECT_EQ(core::to_json(*there.photo, core::KeyOrder::declaration),
                core::to_json(here.value(), core::KeyOrder::declaration));
      EXPECT_EQ(there.photo->dhash, here.value().dhash);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(there.photo->quality.sharpness),
                std::bit_cast<std::uint64_t>(here.value().quality.sharpness));
    }
  }
}

// A broken install or a worker program that hangs or speaks nonsense: the scan fails at once with
// a text that says so, instead of every photo waiting out its time limit (here 10 s each, which
// the bound below could not fit) and being listed as unreadable. No worker is left behind.
TEST_F(PhotoWorkersTest, AWorkerProgramThatDoesNotAnswerFailsTheScanAtOnce) {
  struct Case {
    const char* name;
    std::optional<std::string> script;  // nothing: the program does not exist
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt,
       english(scan_text(ScanText::reader_start_failed, "No such file or directory (os error 2)"))},
      {"sleeps", "exec sleep 60", english(scan_text(ScanText::reader_silent))},
      {"prints garbage", "echo 'garbage, not a frame' >&3; exec sleep 60",
       english(scan_text(ScanText::reader_garbled))},
      {"answers a frame that is no hello", "printf '\\005\\000\\000\\000hello' >&3; exec sleep 60",
       english(scan_text(ScanText::reader_garbled))},
      {"ends at once", "exit 1", english(scan_text(ScanText::reader_quit))},
  };
  for (const char* file : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    write_file(shoot / file, jpeg_file(200, 100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = cache_home / "fake-worker";
    fs::remove(program);
    if (c.script) {
      write_file(program, "#!/bin/sh\n" + *c.script + "\n");
      fs::permissions(program, fs::perms::owner_all);
    }
    const auto start = Clock::now();
    const auto scanned = scan(program, 10s);
    ASSERT_FALSE(scanned.ok());
    EXPECT_EQ(english(scanned.error()), c.error);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(child_processes().empty());
  }
}

// The first workers start together; one of them that does not come up (here the first to start
// quits at once) costs nothing: the others read every photo and the scan succeeds.
TEST_F(PhotoWorkersTest, AFirstWorkerThatDoesNotStartLeavesTheOthersReading) {
  for (const char* file : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    write_file(shoot / file, jpeg_file(200, 100));
  const fs::path program = cache_home / "sometimes-worker";
  write_file(program, "#!/bin/sh\nmkdir '" + (cache_home / "one-quit").string() +
                          "' 2>/dev/null && exit 1\nexec '" + REAL_WORKER.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  const auto scanned =
      scan_folder(shoot.path().string(), control, testing::RecordingSink().sink(),
                  real_scan_steps(control, PhotoWorkerOptions{program, PHOTO_TIME_LIMIT, 3}));
  ASSERT_TRUE(scanned.ok()) << english(scanned.error());
  EXPECT_EQ(record_files(scanned.value()),
            (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  EXPECT_TRUE(scanned.value().unreadable.empty());
  EXPECT_TRUE(fs::exists(cache_home / "one-quit"));
  EXPECT_TRUE(child_processes().empty());
}

}  // namespace
}  // namespace quenvo::scan
