// Loupe latency: detail_crop on a 24-megapixel JPEG, baseline and progressive, the median of 20
// calls in wall-clock time (what the user waits for), with the region's centre moving over the
// whole frame, since a region lower down has more rows to skip. Each call does what the page's
// call does: find the region, decode it, turn it upright, encode it and write it to a cache
// folder. A whole decode of the same file is given for comparison. Then the loupe panning over
// the progressive photo with the picture a worker keeps, against the same calls without it.
//   cmake --build <build> --target detail_crop_bench && <build>/bench/detail_crop_bench
// The photos are generated (smooth gradients, edges and sensor-like grain, quality 92) into a
// temporary folder; the progressive one is the baseline one rewritten by jpegtran.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/image_codecs.hpp"
#include "platform/photo_file.hpp"
#include "scan/detail_crop.hpp"

namespace fs = std::filesystem;
namespace platform = quenvo::platform;

namespace {

constexpr std::uint32_t WIDTH = 6000, HEIGHT = 4000;               // 24 megapixels
constexpr int CALLS = 20;                                          // median of this many calls
constexpr std::uint32_t REGION_WIDTH = 1280, REGION_HEIGHT = 800;  // one side of the duel at 100 %
constexpr double PAN_TARGET_MS = 150;  // a further region of the photo under the loupe, at most

platform::Picture photo_like() {
  platform::Picture picture{WIDTH, HEIGHT, 3,
                            std::vector<std::uint8_t>(std::size_t(WIDTH) * HEIGHT * 3)};
  std::mt19937 random(5);
  std::normal_distribution<float> grain(0, 6);
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::uint32_t x = 0; x < WIDTH; ++x) {
      const bool edge = ((x / 250) + (y / 250)) % 2 == 0;
      for (int c = 0; c < 3; ++c) {
        const float base =
            40.0f + 150.0f * float(x + c * 700) / float(WIDTH + 1400) + (edge ? 30.0f : 0.0f);
        row[x * 3 + c] = std::uint8_t(std::clamp(base + grain(random), 0.0f, 255.0f));
      }
    }
  }
  return picture;
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void report(const char* label, const fs::path& photo, const fs::path& cache) {
  std::vector<double> times;
  for (int call = 0; call < CALLS; ++call) {
    const double cx = 0.1 + 0.8 * double(call % 5) / 4;  // five columns
    const double cy = 0.1 + 0.8 * double(call / 5) / 3;  // four rows
    const double start = now_ms();
    const auto crop = quenvo::scan::detail_crop(photo, cx, cy, REGION_WIDTH, REGION_HEIGHT, cache);
    times.push_back(now_ms() - start);
    if (!crop) {
      std::fprintf(stderr, "%s: %s\n", label,
                   crop.error().in(quenvo::core::Language::english).c_str());
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  const auto file = platform::PhotoFile::open(photo);
  const double start = now_ms();
  platform::JpegRowReader reader(platform::whole_file(*file));
  const bool whole = bool(reader.read_picture());
  const double whole_ms = now_ms() - start;
  std::printf(
      "%-12s detail_crop %ux%u: median %6.1f ms, fastest %6.1f, slowest %6.1f   (whole decode "
      "%6.1f ms%s)\n",
      label, REGION_WIDTH, REGION_HEIGHT, times[times.size() / 2], times.front(), times.back(),
      whole_ms, whole ? "" : ", FAILED");
}

// The loupe panning over a progressive JPEG in one worker: the first region decodes the whole
// picture and keeps it, every further region is cut from it. Each kept call alternates with a
// call that keeps nothing (today's first region, the reference), so load on a shared machine falls
// on both alike.
void report_panning(const fs::path& photo, const fs::path& cache) {
  quenvo::scan::PictureKeep keep;
  std::vector<double> kept, fresh;
  double first = 0;
  for (int call = 0; call <= CALLS; ++call) {
    const double cx = 0.1 + 0.8 * double(call % 5) / 4;
    const double cy = 0.1 + 0.8 * double((call / 5) % 4) / 3;
    double start = now_ms();
    const auto crop =
        quenvo::scan::detail_crop(photo, cx, cy, REGION_WIDTH, REGION_HEIGHT, cache, keep);
    const double kept_ms = now_ms() - start;
    start = now_ms();
    const auto reference =
        quenvo::scan::detail_crop(photo, cx, cy, REGION_WIDTH, REGION_HEIGHT, cache);
    fresh.push_back(now_ms() - start);
    if (!crop || !reference) {
      std::fprintf(stderr, "panning: %s\n",
                   (crop ? reference : crop).error().in(quenvo::core::Language::english).c_str());
      std::exit(1);
    }
    if (call == 0) first = kept_ms;
    else kept.push_back(kept_ms);
  }
  std::sort(kept.begin(), kept.end());
  std::sort(fresh.begin(), fresh.end());
  const double median = kept[kept.size() / 2];
  std::printf(
      "%-12s panning %ux%u: first region %6.1f ms, further regions median %6.1f ms (slowest "
      "%6.1f) against %6.1f ms without the kept picture: target <= %.0f ms %s\n",
      "progressive", REGION_WIDTH, REGION_HEIGHT, first, median, kept.back(),
      fresh[fresh.size() / 2], PAN_TARGET_MS, median <= PAN_TARGET_MS ? "met" : "MISSED");
}

// The processor's name, from /proc/cpuinfo.
std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

}  // namespace

int main() {
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("detail_crop benchmark: median of %d calls; %s; load average %.1f\n", CALLS,
              processor_name().c_str(), load[0]);
  const fs::path dir =
      fs::temp_directory_path() / ("detail_crop_bench." + std::to_string(::getpid()));
  fs::create_directories(dir / "cache");
  const auto jpeg = platform::encode_jpeg(photo_like(), 92);
  if (!jpeg) return 1;
  std::ofstream(dir / "baseline.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
  const std::string progressive = "jpegtran -progressive -copy all -outfile '" +
                                  (dir / "progressive.jpg").string() + "' '" +
                                  (dir / "baseline.jpg").string() + "'";
  if (std::system(progressive.c_str()) != 0) {
    std::fprintf(stderr, "jpegtran failed (install libjpeg-turbo-progs)\n");
    return 1;
  }
  report("baseline", dir / "baseline.jpg", dir / "cache");
  report("progressive", dir / "progressive.jpg", dir / "cache");
  report_panning(dir / "progressive.jpg", dir / "cache");
  fs::remove_all(dir);
  return 0;
}
