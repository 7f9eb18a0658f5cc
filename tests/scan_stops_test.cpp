// One control per scan: a pause or stop reaches the scan it names and no other, starting a scan
// clears nobody's flags, and once a newer scan has begun an older one's events never reach the
// front end; a stopped scan keeps its folder from being filed until it has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/running_scans.hpp"
#include "host/commands.hpp"
#include "platform/image_codecs.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::host {
namespace {

using Json = nlohmann::json;
using Events = std::vector<std::pair<std::string, std::string>>;

const core::EventSink quiet = [](std::string_view, std::string) {};

TEST(RunningScans, AnOlderScansEventsStopOnceANewerOneBegins) {
  core::RunningScans scans;
  testing::RecordingSink events;
  const core::RunningScans::Entry first = scans.enter("/a", 1, events.sink());
  first.sink()("scan-start", "1");
  const core::RunningScans::Entry second = scans.enter("/b", 2, events.sink());
  first.sink()("scan-progress", "dropped");
  second.sink()("scan-start", "2");
  first.sink()("scan-groups", "dropped");
  {
    // A scan without a number is a newer scan like any other.
    const core::RunningScans::Entry third = scans.enter("/c", std::nullopt, events.sink());
    second.sink()("scan-progress", "dropped");
    third.sink()("scan-start", "3");
  }
  second.sink()("scan-progress", "dropped: the newest scan has ended, but it is still newer");
  EXPECT_EQ(events.events(),
            (Events{{"scan-start", "1"}, {"scan-start", "2"}, {"scan-start", "3"}}));
}

TEST(RunningScans, StartingAScanClearsNoOtherScansFlags) {
  core::RunningScans scans;
  const core::RunningScans::Entry first = scans.enter("/a", 1, quiet);
  scans.pause(1, true);
  scans.cancel(1);
  const core::RunningScans::Entry second = scans.enter("/a", 2, quiet);
  EXPECT_TRUE(first.control().paused);
  EXPECT_TRUE(first.control().cancelled);
  EXPECT_FALSE(second.control().paused);
  EXPECT_FALSE(second.control().cancelled);
}

// A stopped scan still counts as running until its entry goes: the scan_folder command keeps it
// until the scan has ended.
TEST(RunningScans, AStoppedScanKeepsItsFolderUntilItHasEnded) {
  testing::TempDir root;
  core::RunningScans scans;
  const std::string shoot = (root / "shoot").string();
  {
    const core::RunningScans::Entry scan = scans.enter(shoot, 1, quiet);
    scans.cancel(1);
    EXPECT_TRUE(scans.overlaps(shoot));
    EXPECT_TRUE(scans.overlaps((root / "shoot" / "day 2").string()));
    EXPECT_TRUE(scans.overlaps(root.path().string()));
    EXPECT_FALSE(scans.overlaps((root / "other").string()));
  }
  EXPECT_FALSE(scans.overlaps(shoot));
}

std::string photo_bytes() {
  return testing::as_string(platform::encode_jpeg(testing::pattern_picture(96, 64, 3), 85).value());
}

void write_photos(const testing::TempDir& folder, int count) {
  const std::string bytes = photo_bytes();
  for (int i = 0; i < count; ++i)
    testing::write_file(folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"), bytes);
}

std::size_t photos_in(const Json& result) {
  std::size_t photos = result["rejected"].size();
  for (const Json& group : result["groups"])
    photos += group["photos"].size() + group["culled"].size();
  return photos;
}

std::string args(const std::string& folder, int scan) {
  return Json{{"folder", folder}, {"scan", scan}}.dump();
}

// Two scans of generated folders in one context, as the window runs them. The first holds itself
// at its start (paused by number); the second starts while it is held, and at its own start stops
// the first by number. The stop reaches the first only: the second finishes with every photo, and
// the first, held until then, ends with none. None of the first's events arrives once the second
// has begun (the first still reports each photo it stopped, and those must be dropped).
TEST(ScanStops, AStopReachesOnlyItsOwnScanWhileASecondOneRuns) {
  testing::TempDir cache_home;
  ::setenv("XDG_CACHE_HOME", cache_home.path().c_str(), 1);
  testing::TempDir first_folder;
  testing::TempDir second_folder;
  constexpr int FIRST_PHOTOS = 30;
  constexpr int SECOND_PHOTOS = 6;
  write_photos(first_folder, FIRST_PHOTOS);
  write_photos(second_folder, SECOND_PHOTOS);

  CommandContext context;
  std::mutex lock;
  Events events;
  const core::EventSink sink = [&](std::string_view name, std::string payload) {
    const Json body = Json::parse(payload);
    {
      const std::lock_guard guard(lock);
      events.emplace_back(name, payload);
    }
    if (name != "scan-start") return;
    if (body["total"] == FIRST_PHOTOS) {
      run_command("pause_scan", R"({"paused": true, "scan": 1})", quiet, context);
    } else {
      run_command("cancel_scan", R"({"scan": 1})", quiet, context);
    }
  };
  const auto recorded = [&] {
    const std::lock_guard guard(lock);
    return events;
  };

  Answer first{AnswerKind::rejected, ""};
  std::thread first_scan([&] {
    first = run_command("scan_folder", args(first_folder.path().string(), 1), sink, context);
  });
  while (recorded().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Answer second =
      run_command("scan_folder", args(second_folder.path().string(), 2), sink, context);
  first_scan.join();

  ASSERT_EQ(second.kind, AnswerKind::result) << second.text;
  const Json second_result = Json::parse(second.text);
  EXPECT_EQ(second_result["total"], SECOND_PHOTOS);
  EXPECT_EQ(photos_in(second_result), std::size_t(SECOND_PHOTOS)) << "the stop did not reach it";
  EXPECT_TRUE(second_result["unreadable"].empty());

  ASSERT_EQ(first.kind, AnswerKind::result) << first.text;
  const Json first_result = Json::parse(first.text);
  EXPECT_EQ(first_result["total"], FIRST_PHOTOS);
  EXPECT_EQ(photos_in(first_result), 0u) << "held from its start until it was stopped";

  const Events all = recorded();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), (std::pair<std::string, std::string>{
                             "scan-start", Json{{"total", FIRST_PHOTOS}}.dump()}));
  std::size_t progress = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const auto& [name, payload] = all[i];
    if (i == 1) {
      EXPECT_EQ(name, "scan-start") << "the second scan's start comes next";
    }
    if (name == "scan-groups") {
      for (const Json& group : Json::parse(payload)) {
        for (const Json& photo : group["photos"]) {
          EXPECT_EQ(photo["path"].get<std::string>().rfind(second_folder.path().string(), 0), 0u)
              << "a group of the first scan: " << payload;
        }
      }
      continue;
    }
    EXPECT_EQ(Json::parse(payload)["total"], SECOND_PHOTOS) << name << " " << payload;
    if (name == "scan-progress") ++progress;
  }
  EXPECT_EQ(progress, std::size_t(SECOND_PHOTOS));
  EXPECT_FALSE(context.scans.overlaps(first_folder.path().string())) << "both scans have ended";
}

}  // namespace
}  // namespace quenvo::host
