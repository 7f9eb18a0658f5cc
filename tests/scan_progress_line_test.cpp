// The terminal progress line of quenvo-cli: what it counts from the scan's events (out-of-order
// progress, rejected and unreadable photos, other events ignored) and how it reads.
#include "host/scan_progress_line.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenvo::host {
namespace {

// Feeds hand-built scan events to add_scan_event and checks the ScanTally they leave, then checks
// the text scan_progress_line makes from ready-filled tallies and a number of elapsed seconds. The
// first test carries one tally through a whole scan, so each block of checks depends on the events
// before it. An unreadable photo is a progress event whose verdict, file and thumb are all null,
// which is what the null verdict pointer produces here.
std::string progress(int done, int total, const char* verdict) {
  const std::string v = verdict ? std::string("\"") + verdict + "\"" : "null";
  const std::string file = verdict ? "\"a.jpg\"" : "null";
  return "{\"done\":" + std::to_string(done) + ",\"file\":" + file + ",\"thumb\":" + file +
         ",\"total\":" + std::to_string(total) + ",\"verdict\":" + v + "}";
}

TEST(ScanProgressLine, CountsFromTheEvents) {
  ScanTally tally;
  EXPECT_TRUE(add_scan_event(tally, "scan-start", R"({"total":6})"));
  EXPECT_TRUE(add_scan_event(tally, "scan-progress", progress(2, 6, "ok")));
  // The late event still counts for its verdict: the 2 rejected below are this blurry photo and
  // the overexposed one.
  EXPECT_TRUE(add_scan_event(tally, "scan-progress", progress(1, 6, "blurry")));  // a slower worker
  EXPECT_TRUE(add_scan_event(tally, "scan-progress", progress(3, 6, nullptr)));
  EXPECT_TRUE(add_scan_event(tally, "scan-progress", progress(4, 6, "overexposed")));
  // False means the event changed nothing to show, either because of its name or because its
  // payload does not parse.
  EXPECT_FALSE(add_scan_event(tally, "scan-groups", "[]"));
  EXPECT_FALSE(add_scan_event(tally, "scan-progress", "not json"));
  EXPECT_EQ(tally.done, 4u);
  EXPECT_EQ(tally.total, 6u);
  EXPECT_EQ(tally.rejected, 2u);
  EXPECT_EQ(tally.unreadable, 1u);

  tally.stopping = true;  // photos without a record were skipped from now on
  // While stopping, a null verdict still advances done but leaves unreadable at 1; a real verdict
  // still counts, taking rejected from 2 to 3.
  EXPECT_TRUE(add_scan_event(tally, "scan-progress", progress(5, 6, nullptr)));
  EXPECT_TRUE(add_scan_event(tally, "scan-progress", progress(6, 6, "underexposed")));
  EXPECT_EQ(tally.done, 6u);
  EXPECT_EQ(tally.rejected, 3u);
  EXPECT_EQ(tally.unreadable, 1u);

  tally.stopping = false;
  EXPECT_TRUE(add_scan_event(tally, "scan-start", R"({"total":9})"));
  EXPECT_EQ(tally.done, 0u) << "a new scan starts a new count";
  EXPECT_EQ(tally.total, 9u);
  EXPECT_EQ(tally.rejected, 0u);
}

TEST(ScanProgressLine, ReadsInEitherLanguage) {
  constexpr core::Language EN = core::Language::english;
  constexpr core::Language ZH = core::Language::chinese;
  struct Case {
    core::Language language;
    // Filled in the order done, total, rejected, unreadable, stopping; rows with four values leave
    // stopping at its default.
    ScanTally tally;
    double seconds;
    const char* line;
  };
  // Times round up: 412 photos in 10.7 s is 38.5 a second, shown as 39, and the remaining 788 need
  // 20.5 s, shown as 0:21. Slow rates keep one decimal, and a stopped scan shows no time.
  const Case cases[] = {
      {EN, {0, 1200, 0, 0}, 0.2, "0/1200 photos, 0.0 photos/s, --:-- left, 0 rejected"},
      {EN, {412, 1200, 17, 0}, 10.7, "412/1200 photos, 39 photos/s, 0:21 left, 17 rejected"},
      {EN, {3, 100, 0, 2}, 2.0, "3/100 photos, 1.5 photos/s, 1:05 left, 0 rejected, 2 unreadable"},
      {EN, {10, 40000, 1, 0}, 5.0, "10/40000 photos, 2.0 photos/s, 5:33:15 left, 1 rejected"},
      {EN,
       {1200, 1200, 40, 3},
       75.2,
       "1200/1200 photos, 16 photos/s, took 1:16, 40 rejected, 3 unreadable"},
      {EN, {48, 400, 7, 0, true}, 4.4, "48/400 photos, 11 photos/s, 7 rejected, stopped"},
      {ZH, {0, 1200, 0, 0}, 0.2, "0/1200 张照片，0.0 张/秒，还剩 --:--，已剔除 0 张"},
      {ZH, {3, 100, 0, 2}, 2.0, "3/100 张照片，1.5 张/秒，还剩 1:05，已剔除 0 张，2 张读不出来"},
      {ZH,
       {1200, 1200, 40, 3},
       75.2,
       "1200/1200 张照片，16 张/秒，用时 1:16，已剔除 40 张，3 张读不出来"},
      {ZH, {48, 400, 7, 0, true}, 4.4, "48/400 张照片，11 张/秒，已剔除 7 张，已停止"},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_progress_line(c.tally, c.seconds, c.language), c.line);
}

}  // namespace
}  // namespace quenvo::host
