// The scan driver with stand-in photo steps: event order and counts per chunk, photos that fail,
// stop and pause at exact moments, and the folder without photos.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/commands.hpp"
#include "host/host_texts.hpp"
#include "scan/scan_driver.hpp"
#include "scan/scan_texts.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

using Json = nlohmann::json;
using testing::chinese;
using testing::english;

// A shoot of `count` photos in bursts of `burst` look-alike shots. The stand-in step makes a
// record from the position alone; every seventh photo (ids 5, 12, 19, ...) is blurred and so
// set aside, ids in `failing` yield no record, ids in `throwing` throw.
struct FakeShoot {
  std::size_t count = 0;
  std::size_t burst = 8;
  std::set<std::uint64_t> failing;
  std::set<std::uint64_t> throwing;
  // Runs inside the step of a photo before its record is made (to stop or pause the scan there).
  std::function<void(std::uint64_t id)> during_step;

  std::atomic<int> prunes{0};
  mutable std::mutex lock;
  std::set<std::uint64_t> began;  // ids whose step passed the gate

  std::set<std::uint64_t> began_ids() const {
    const std::lock_guard guard(lock);
    return began;
  }

  ScanSteps steps(std::function<std::vector<PhotoPair>(const std::filesystem::path&)> find = {}) {
    ScanSteps s;
    s.cache_dir = [] { return std::filesystem::path("/cache"); };
    s.find_pairs = find ? find : [this](const std::filesystem::path& folder) {
      std::vector<PhotoPair> pairs;
      for (std::size_t i = 0; i < count; ++i) {
        pairs.push_back({folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"), std::nullopt});
      }
      return pairs;
    };
    s.process = [this](std::uint64_t id, const PhotoPair& pair,
                       const std::filesystem::path& cache) -> std::optional<core::Photo> {
      {
        const std::lock_guard guard(lock);
        began.insert(id);
      }
      if (during_step) during_step(id);
      if (throwing.count(id)) throw std::runtime_error("decoder blew up");
      if (failing.count(id)) return std::nullopt;
      core::Photo p;
      p.id = id;
      p.path = pair.main.string();
      p.filename = pair.main.filename().string();
      p.thumb_path = (cache / (std::to_string(id) + "_thumb.jpg")).string();
      p.preview_path = (cache / (std::to_string(id) + ".jpg")).string();
      p.taken_at = static_cast<std::int64_t>(id);
      p.quality.score = 50;
      if (id % 7 == 5) p.quality.verdict = core::Verdict::blurry;
      p.dhash = (id / burst) % 2 == 0 ? 0 : ~0ull;  // neighbouring bursts differ in every bit
      return p;
    };
    s.prune = [this](const std::filesystem::path& cache) {
      EXPECT_EQ(cache, "/cache");
      ++prunes;
    };
    return s;
  }
};

// The events as a short text: "S" for scan-start, "P<n>" for a run of n scan-progress events,
// "G<a>-<b>" for a scan-groups carrying the groups a to b. Chunk ends without a scan-groups are
// not visible here; expect_progress checks them.
std::string shape_of(const std::vector<std::pair<std::string, std::string>>& events) {
  std::string shape;
  int run = 0;
  const auto flush = [&] {
    if (run) shape += " P" + std::to_string(run);
    run = 0;
  };
  for (const auto& [name, payload] : events) {
    if (name == "scan-progress") {
      ++run;
      continue;
    }
    flush();
    if (name == "scan-start") {
      shape += " S";
    } else if (name == "scan-groups") {
      const Json groups = Json::parse(payload);
      shape += " G" + groups.front()["id"].dump() + "-" + groups.back()["id"].dump();
    } else {
      shape += " ?" + name;
    }
  }
  flush();
  return shape.empty() ? shape : shape.substr(1);
}

std::vector<Json> payloads(const std::vector<std::pair<std::string, std::string>>& events,
                           const std::string& name) {
  std::vector<Json> out;
  for (const auto& [n, payload] : events) {
    if (n == name) out.push_back(Json::parse(payload));
  }
  return out;
}

// Every done value from 1 to `steps` exactly once, each with the scan's total; the three photo
// fields are null together; and no photo reports before every photo of the chunks before its own
// has reported. Returns how many were null.
std::size_t expect_progress(const std::vector<std::pair<std::string, std::string>>& events,
                            std::size_t steps, std::size_t total) {
  std::multiset<std::uint64_t> done;
  std::size_t nulls = 0;
  for (const Json& p : payloads(events, "scan-progress")) {
    done.insert(p["done"].get<std::uint64_t>());
    if (done.size() % SCAN_CHUNK == 0) {
      EXPECT_EQ(*done.rbegin(), done.size()) << "the first " << done.size() << " reports";
    }
    EXPECT_EQ(p["total"], total);
    const bool null = p["thumb"].is_null();
    EXPECT_EQ(p["file"].is_null(), null);
    EXPECT_EQ(p["verdict"].is_null(), null);
    if (null) ++nulls;
  }
  std::multiset<std::uint64_t> expected;
  for (std::size_t i = 1; i <= steps; ++i) expected.insert(i);
  EXPECT_EQ(done, expected);
  return nulls;
}

std::set<std::uint64_t> result_ids(const core::ScanResult& result) {
  std::set<std::uint64_t> ids;
  std::size_t count = 0;
  for (const core::Group& g : result.groups) {
    for (const core::Photo& p : g.photos) ids.insert(p.id), ++count;
    for (const core::Photo& p : g.culled) ids.insert(p.id), ++count;
  }
  for (const core::Photo& p : result.rejected) ids.insert(p.id), ++count;
  EXPECT_EQ(ids.size(), count) << "no two records share an id";
  return ids;
}

Json alphabetical_json(const core::Group& group) {
  return Json::parse(core::to_json(group, core::KeyOrder::alphabetical));
}

TEST(ScanDriver, EventsPerChunkAndTheResult) {
  struct Case {
    const char* name;
    std::size_t count;
    std::size_t burst;
    std::set<std::uint64_t> failing;
    std::set<std::uint64_t> throwing;
    const char* shape;
    std::size_t groups;
  };
  const std::vector<Case> cases = {
      {"24 photos are one chunk", 24, 8, {}, {}, "S P24 G0-1", 3},
      {"25 photos are two chunks, the second of one", 25, 8, {}, {}, "S P24 G0-1 P1 G2-2", 4},
      {"a single group is sent only in the result", 24, 24, {}, {}, "S P24", 1},
      {"a group completed by the next chunk", 25, 24, {}, {}, "S P25 G0-0", 2},
      {"a chunk that completes nothing sends nothing", 48, 30, {}, {}, "S P48 G0-0", 2},
      {"a failing photo among 30", 30, 8, {7}, {}, "S P24 G0-1 P6 G2-2", 4},
      {"a throwing photo counts as failing", 30, 8, {7}, {13}, "S P24 G0-1 P6 G2-2", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShoot shoot;
    shoot.count = c.count;
    shoot.burst = c.burst;
    shoot.failing = c.failing;
    shoot.throwing = c.throwing;
    core::ScanControl control;
    testing::RecordingSink events;
    const auto scanned = scan_folder("/shoot", control, events.sink(), shoot.steps());
    ASSERT_TRUE(scanned.ok());
    const core::ScanResult& result = scanned.value();
    const auto recorded = events.events();

    EXPECT_EQ(shape_of(recorded), c.shape);
    EXPECT_EQ(payloads(recorded, "scan-start").front(), Json({{"total", c.count}}));
    const std::size_t failed = c.failing.size() + c.throwing.size();
    EXPECT_EQ(expect_progress(recorded, c.count, c.count), failed);

    EXPECT_EQ(result.total, c.count);
    ASSERT_EQ(result.groups.size(), c.groups);
    std::set<std::uint64_t> expected_ids;
    for (std::uint64_t id = 0; id < c.count; ++id) {
      if (!c.failing.count(id) && !c.throwing.count(id)) expected_ids.insert(id);
    }
    EXPECT_EQ(result_ids(result), expected_ids);
    // The records reach the grouping in pair order whatever order the workers finish in; the
    // rejected list keeps that order.
    std::vector<std::uint64_t> rejected, expected_rejected;
    for (const core::Photo& p : result.rejected) rejected.push_back(p.id);
    for (std::uint64_t id : expected_ids) {
      if (id % 7 == 5) expected_rejected.push_back(id);
    }
    EXPECT_EQ(rejected, expected_rejected);
    std::uint64_t kept = 0;
    for (const core::Group& g : result.groups) kept += g.photos.size();
    EXPECT_EQ(result.kept, kept);
    EXPECT_EQ(shoot.prunes, 1);

    // What was streamed is exactly what the result says about those groups.
    for (const Json& batch : payloads(recorded, "scan-groups")) {
      ASSERT_FALSE(batch.empty());
      for (const Json& group : batch) {
        const auto id = group["id"].get<std::size_t>();
        ASSERT_LT(id, result.groups.size());
        EXPECT_EQ(group, alphabetical_json(result.groups[id]));
      }
    }
  }
}

TEST(ScanDriver, StopDuringTheFirstChunkFinishesThatChunkOnly) {
  FakeShoot shoot;
  shoot.count = 30;
  core::ScanControl control;
  shoot.during_step = [&](std::uint64_t id) {
    if (id == 3) control.cancelled.store(true, std::memory_order_relaxed);
  };
  testing::RecordingSink events;
  const auto scanned = scan_folder("/shoot", control, events.sink(), shoot.steps());
  ASSERT_TRUE(scanned.ok());
  const auto recorded = events.events();

  const std::set<std::uint64_t> began = shoot.began_ids();
  EXPECT_TRUE(began.count(3));
  EXPECT_LT(*began.rbegin(), 24u) << "no second chunk starts";
  EXPECT_EQ(result_ids(scanned.value()), began) << "exactly the photos begun before the stop";
  EXPECT_EQ(expect_progress(recorded, 24, 30), 24 - began.size());
  EXPECT_EQ(scanned.value().total, 30u);
  EXPECT_EQ(shoot.prunes, 1);
  EXPECT_TRUE(control.cancelled) << "the end of a scan clears no flag";
}

TEST(ScanDriver, StopWhileDiscoveringStartsNoChunk) {
  FakeShoot shoot;
  core::ScanControl control;
  const auto find = [&](const std::filesystem::path&) {
    control.cancelled.store(true, std::memory_order_relaxed);
    return std::vector<PhotoPair>(40, PhotoPair{"/shoot/a.jpg", std::nullopt});
  };
  testing::RecordingSink events;
  const auto scanned = scan_folder("/shoot", control, events.sink(), shoot.steps(find));
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(shape_of(events.events()), "S");
  EXPECT_TRUE(shoot.began_ids().empty());
  EXPECT_TRUE(scanned.value().groups.empty());
  EXPECT_TRUE(scanned.value().rejected.empty());
  EXPECT_EQ(scanned.value().total, 40u);
  EXPECT_EQ(scanned.value().kept, 0u);
  EXPECT_EQ(shoot.prunes, 1);
}

// A scan's flags are its own: it clears none of them, so a stop that reached it before it started
// (the page may stop a scan it has just asked for) holds, and it reads no photo.
TEST(ScanDriver, AStopSetBeforeTheScanStartsHolds) {
  FakeShoot shoot;
  shoot.count = 30;
  core::ScanControl control;
  control.paused = true;
  control.cancelled = true;
  testing::RecordingSink events;
  const auto scanned = scan_folder("/shoot", control, events.sink(), shoot.steps());
  ASSERT_TRUE(scanned.ok());
  EXPECT_TRUE(shoot.began_ids().empty());
  EXPECT_TRUE(result_ids(scanned.value()).empty());
  EXPECT_EQ(scanned.value().total, 30u);
  EXPECT_EQ(shape_of(events.events()), "S") << "no chunk starts";
  EXPECT_TRUE(control.paused);
  EXPECT_TRUE(control.cancelled);
}

// The first photo pauses the scan; later the test either resumes or stops it without resuming.
TEST(ScanDriver, PauseHoldsPhotosAtTheGateUntilResumedOrStopped) {
  struct Case {
    const char* name;
    bool resume;
  };
  for (const Case c : {Case{"pause then stop", false}, Case{"pause then resume", true}}) {
    SCOPED_TRACE(c.name);
    FakeShoot shoot;
    shoot.count = 30;
    core::ScanControl control;
    std::atomic<bool> paused_by_step{false};
    shoot.during_step = [&](std::uint64_t id) {
      if (id != 0) return;
      control.paused.store(true, std::memory_order_relaxed);
      paused_by_step = true;
    };
    testing::RecordingSink events;
    std::optional<core::Result<core::ScanResult>> scanned;
    std::thread scan(
        [&] { scanned.emplace(scan_folder("/shoot", control, events.sink(), shoot.steps())); });

    while (!paused_by_step) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Photos already past their gate may still finish; after that nothing new may start.
    std::this_thread::sleep_for(PAUSE_POLL_MS);
    const std::set<std::uint64_t> before = shoot.began_ids();
    std::this_thread::sleep_for(3 * PAUSE_POLL_MS);
    EXPECT_EQ(shoot.began_ids(), before) << "no photo starts while paused";
    EXPECT_LT(before.size(), 24u);

    if (c.resume) {
      control.paused.store(false, std::memory_order_relaxed);
    } else {
      control.cancelled.store(true, std::memory_order_relaxed);  // the pause stays set
    }
    scan.join();
    ASSERT_TRUE(scanned && scanned->ok());
    const core::ScanResult& result = scanned->value();
    EXPECT_EQ(result.total, 30u);
    if (c.resume) {
      EXPECT_EQ(result_ids(result).size(), 30u);
      expect_progress(events.events(), 30, 30);
    } else {
      EXPECT_EQ(result_ids(result), before);
      EXPECT_EQ(expect_progress(events.events(), 24, 30), 24 - before.size());
      EXPECT_TRUE(control.paused);
    }
    EXPECT_EQ(shoot.prunes, 1);
  }
}

TEST(ScanDriver, GateAnswersFromTheFlags) {
  struct Case {
    bool paused;
    bool cancelled;
    bool go_ahead;
  };
  for (const Case c :
       {Case{false, false, true}, Case{false, true, false}, Case{true, true, false}}) {
    core::ScanControl control;
    control.paused = c.paused;
    control.cancelled = c.cancelled;
    EXPECT_EQ(wait_while_paused(control), c.go_ahead) << c.paused << c.cancelled;
  }
}

TEST(ScanDriver, FolderWithoutPhotosIsTheOneErrorAndSendsNothing) {
  FakeShoot shoot;
  core::ScanControl control;
  testing::RecordingSink events;
  const auto scanned = scan_folder("/shoot", control, events.sink(), shoot.steps());
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(chinese(scanned.error()), "文件夹里没有找到照片");
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(shoot.prunes, 0);

  // The same through the real discovery, on an empty folder with only a hidden file in it.
  testing::TempDir folder;
  testing::TempDir cache_home;
  testing::write_file(folder / ".hidden.jpg", "not a photo");
  ::setenv("XDG_CACHE_HOME", cache_home.path().c_str(), 1);
  testing::RecordingSink real_events;
  const auto real = scan_folder(folder.path().string(), control, real_events.sink());
  ASSERT_FALSE(real.ok());
  EXPECT_EQ(chinese(real.error()), "文件夹里没有找到照片");
  EXPECT_TRUE(real_events.events().empty());
}

TEST(ScanDriver, AFailingEventSinkDoesNotStopTheScan) {
  FakeShoot shoot;
  shoot.count = 25;
  core::ScanControl control;
  const core::EventSink failing = [](std::string_view, std::string) {
    throw std::runtime_error("gone");
  };
  const auto scanned = scan_folder("/shoot", control, failing, shoot.steps());
  ASSERT_TRUE(scanned.ok());
  EXPECT_EQ(result_ids(scanned.value()).size(), 25u);
}

// Every pair without record stands in `unreadable`, in scan order across chunks, with the reason
// its step gave (or a plain one when it gave none, or threw); a photo stopped while being read
// stands nowhere; a pair whose paths are not valid UTF-8 is never read and each of its misnamed
// files is listed on its own, even when two of them show as the same text.
TEST(ScanDriver, PhotosWithoutRecordAreListedInScanOrderWithTheirReason) {
  FakeShoot shoot;
  ScanSteps steps = shoot.steps([](const std::filesystem::path& folder) {
    std::vector<PhotoPair> pairs;
    for (int i = 0; i < 30; ++i)
      pairs.push_back({folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"), std::nullopt});
    pairs[4] = {folder / "\xB2\xE2.jpg", folder / "\xB2\xE2.CR2"};
    pairs[5] = {folder / "\xC4\xE3.jpg", std::nullopt};
    pairs[6] = {folder / "ok.jpg", folder / "\xC4\xE3.NEF"};
    return pairs;
  });
  const auto fake = steps.process;
  std::set<std::uint64_t> read;
  std::mutex lock;
  steps.process = [&](std::uint64_t id, const PhotoPair& pair, const std::filesystem::path& cache) {
    {
      const std::lock_guard guard(lock);
      read.insert(id);
    }
    switch (id) {
      case 2:
        return PhotoOutcome::unreadable("damaged JPEG data");
      case 9:
        return PhotoOutcome(std::nullopt);
      case 11:
        throw std::runtime_error("reader blew up");
      case 12:
        return PhotoOutcome::stopped_early();
      case 27:
        return PhotoOutcome::unreadable("took too long to read");
      default:
        return fake(id, pair, cache);
    }
  };
  core::ScanControl control;
  testing::RecordingSink events;
  const auto scanned = scan_folder("/shoot", control, events.sink(), steps);
  ASSERT_TRUE(scanned.ok());

  std::vector<std::pair<std::string, std::string>> unreadable;
  for (const core::Unreadable& u : scanned.value().unreadable)
    unreadable.emplace_back(u.path, english(u.reason));
  const std::string misnamed = english(scan_text(ScanText::name_not_utf8));
  const std::string lossy = "/shoot/\xEF\xBF\xBD\xEF\xBF\xBD";
  EXPECT_EQ(unreadable, (std::vector<std::pair<std::string, std::string>>{
                            {"/shoot/IMG_1002.jpg", "damaged JPEG data"},
                            {lossy + ".jpg", misnamed},
                            {lossy + ".CR2", misnamed},
                            {lossy + ".jpg", misnamed},
                            {"/shoot/ok.jpg", english(scan_text(ScanText::raw_name_not_utf8))},
                            {lossy + ".NEF", misnamed},
                            {"/shoot/IMG_1009.jpg", english(scan_text(ScanText::unreadable))},
                            {"/shoot/IMG_1011.jpg", english(scan_text(ScanText::unreadable))},
                            {"/shoot/IMG_1027.jpg", "took too long to read"},
                        }));
  EXPECT_FALSE(read.count(4) || read.count(5) || read.count(6)) << "misnamed pairs are never read";
  std::set<std::uint64_t> expected_ids;
  for (std::uint64_t id = 0; id < 30; ++id) {
    if (!std::set<std::uint64_t>{2, 4, 5, 6, 9, 11, 12, 27}.count(id)) expected_ids.insert(id);
  }
  EXPECT_EQ(result_ids(scanned.value()), expected_ids);
  EXPECT_EQ(expect_progress(events.events(), 30, 30), 8u);
}

// A cache folder that cannot be written ends the scan before discovery, with its text.
TEST(ScanDriver, AnUnwritableCacheFolderIsTheScansError) {
  FakeShoot shoot;
  shoot.count = 5;
  ScanSteps steps = shoot.steps();
  bool listed = false;
  const auto find = steps.find_pairs;
  steps.find_pairs = [&](const std::filesystem::path& folder) {
    listed = true;
    return find(folder);
  };
  steps.cache_dir = [] {
    return core::Result<std::filesystem::path>(core::Failure{"cannot write the cache"});
  };
  core::ScanControl control;
  testing::RecordingSink events;
  const auto scanned = scan_folder("/shoot", control, events.sink(), steps);
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(english(scanned.error()), "cannot write the cache");
  EXPECT_FALSE(listed);
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(shoot.prunes, 0);
}

}  // namespace
}  // namespace quenvo::scan

namespace quenvo::scan {
namespace {

// While a scan runs, finalize refuses its folder, a folder inside it and one holding it, touching
// nothing; another folder files as usual, and the scanned folder files once the scan has ended.
TEST(ScanDriver, ARunningScanKeepsItsFolderFromBeingFiled) {
  testing::TempDir root;
  const std::filesystem::path shoot = root / "shoot";
  testing::make_tree(root.path(), {{"shoot/IMG_1000.jpg", "j"},
                                   {"shoot/day 2/IMG_2000.jpg", "j2"},
                                   {"other/IMG_3000.jpg", "j3"}});
  host::CommandContext context;
  const core::EventSink quiet = [](std::string_view, std::string) {};
  const auto finalize = [&](const std::filesystem::path& folder, const std::string& photo) {
    return host::run_command("finalize",
                             nlohmann::json{{"folder", folder.string()},
                                            {"rejects", nlohmann::json::array()},
                                            {"candidates", nlohmann::json::array()},
                                            {"picks", {{{"path", (folder / photo).string()}}}}}
                                 .dump(),
                             quiet, context);
  };
  FakeShoot fake;
  fake.count = 3;
  std::vector<std::pair<host::AnswerKind, std::string>> during;
  testing::FileTree tree_during;
  fake.during_step = [&](std::uint64_t id) {
    if (id != 1) return;
    const testing::FileTree before = testing::file_tree(root.path());
    for (const auto& [folder, photo] :
         {std::pair{shoot, "IMG_1000.jpg"}, std::pair{shoot / "day 2", "IMG_2000.jpg"},
          std::pair{root.path(), "shoot/IMG_1000.jpg"},
          std::pair{shoot / "." / "day 2" / "..", "IMG_1000.jpg"}}) {
      const host::Answer answer = finalize(folder, photo);
      during.emplace_back(answer.kind, answer.text);
    }
    tree_during = testing::file_tree(root.path());
    EXPECT_EQ(tree_during, before) << "nothing filed while the scan runs";
    const host::Answer elsewhere = finalize(root / "other", "IMG_3000.jpg");
    EXPECT_EQ(elsewhere.kind, host::AnswerKind::result) << elsewhere.text;
  };
  {
    // As the scan_folder command runs it: entered for as long as the scan runs.
    const core::RunningScans::Entry scan = context.scans.enter(shoot.string(), std::nullopt, quiet);
    ASSERT_TRUE(scan_folder(shoot.string(), scan.control(), scan.sink(), fake.steps()).ok());
  }
  ASSERT_EQ(during.size(), 4u);
  for (const auto& [kind, text] : during) {
    EXPECT_EQ(kind, host::AnswerKind::error);
    EXPECT_EQ(text, testing::chinese(host::host_text(host::HostText::scan_running)));
  }
  const host::Answer after = finalize(shoot, "IMG_1000.jpg");
  EXPECT_EQ(after.kind, host::AnswerKind::result) << after.text;
  EXPECT_TRUE(std::filesystem::exists(shoot / "3_精选/IMG_1000.jpg"));
}

}  // namespace
}  // namespace quenvo::scan
