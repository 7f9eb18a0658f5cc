// primitives_bench: the image primitives at the sizes every scanned photo goes through.
//
//   resample_to     6000 × 4000 RGB → 2048 × 1365 (a 24-megapixel photo to its preview)
//   resample_rows_to the same with the rows arriving as from a decoder (as a scan reduces a JPEG):
//                   here copied from a few dozen distinct rows, so the figure is the filter's own
//                   cost without the memory traffic of a 72 MB picture
//   resize_to_fit   2048 × 1365 RGB → 640 × 427   (preview to thumbnail)
//   to_luma         640 × 427 RGB                 (the grey thumbnail)
//   measure_quality 640 × 427 grey
//   difference_hash 640 × 427 grey
//
// Each is run several times; the median and the fastest run are printed in milliseconds, with a
// checksum of the output so that an optimisation that changes any result bit is noticed. Besides
// the wall-clock time, the median processor time of the thread is printed: on a busy machine it
// shows the work itself, without the time spent waiting for a core.
// Usage: primitives_bench [runs] [name filter]   (default 9 runs, every case)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <span>
#include <vector>

#include "scan/luma.hpp"
#include "scan/metrics.hpp"
#include "scan/resample.hpp"

namespace {

using quenvo::platform::Picture;

// A photo-like picture: smooth gradients with fine deterministic noise.
Picture synthetic_photo(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  Picture picture{width, height, channels, {}};
  picture.data.resize(std::size_t(width) * height * channels);
  std::uint32_t state = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t smooth = (x * 255 / width + y * 255 / height + c * 40) / 2;
        row[std::size_t(x) * channels + c] = std::uint8_t(smooth + (state >> 29));
      }
  }
  return picture;
}

std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211u;
  return hash;
}

double thread_cpu_millis() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `body` `runs` times and prints the median and the fastest run. `body` leaves its result in
// `result`, whose checksum is taken after the clock has stopped.
void measure_runs(const std::string& name, int runs, const std::function<void()>& body,
                  const std::vector<std::uint8_t>& result) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_millis();
    body();
    cpu.push_back(thread_cpu_millis() - cpu_start);
    const auto stop = std::chrono::steady_clock::now();
    wall.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::printf(
      "%-38s median %8.3f ms  fastest %8.3f ms  cpu %8.3f ms  (%d runs, checksum %016llx)\n",
      name.c_str(), median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu), runs,
      static_cast<unsigned long long>(checksum(result)));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string filter = argc > 2 ? argv[2] : "";
  // Runs the case unless a filter is given that its name does not contain.
  std::vector<std::uint8_t> result;
  const auto measure = [&](const std::string& name, int times, const std::function<void()>& body) {
    if (name.find(filter) != std::string::npos) measure_runs(name, times, body, result);
  };
  const auto bytes_of = [](std::uint64_t value) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(std::uint8_t(value >> (8 * i)));
    return bytes;
  };

  const Picture photo = synthetic_photo(6000, 4000, 3);
  const Picture preview = quenvo::scan::resample_to(photo, 2048, 1365);
  const Picture thumbnail = quenvo::scan::resize_to_fit(preview, 640, 640);
  const Picture grey = quenvo::scan::to_luma(thumbnail);

  measure("resample_to 6000x4000x3 -> 2048x1365", runs,
          [&] { result = quenvo::scan::resample_to(photo, 2048, 1365).data; });
  measure("resample_rows_to 6000x4000x3 -> 2048x1365", runs, [&] {
    constexpr std::uint32_t DISTINCT_ROWS = 48;
    std::uint32_t next = 0;
    const auto rows = [&](std::span<std::uint8_t* const> targets) {
      for (std::uint8_t* target : targets) {
        std::copy_n(photo.row(next++ % DISTINCT_ROWS), photo.row_bytes(), target);
      }
      return true;
    };
    result = quenvo::scan::resample_rows_to(6000, 4000, 3, rows, 2048, 1365).value().data;
  });
  measure("resize_to_fit 2048x1365x3 -> 640x427", runs,
          [&] { result = quenvo::scan::resize_to_fit(preview, 640, 640).data; });
  measure("to_luma 640x427x3", runs * 5, [&] { result = quenvo::scan::to_luma(thumbnail).data; });
  measure("measure_quality 640x427 grey", runs * 5, [&] {
    const quenvo::core::Quality quality = quenvo::scan::measure_quality(grey);
    result = bytes_of(std::uint64_t(quality.sharpness * 1e6) ^ std::uint64_t(quality.score * 1e12));
  });
  measure("difference_hash 640x427 grey", runs * 5,
          [&] { result = bytes_of(quenvo::scan::difference_hash(grey)); });
  return 0;
}
