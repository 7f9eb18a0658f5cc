// primitives_bench: the image primitives at the sizes every scanned photo goes through.
//
//   resample_to     6000 × 4000 RGB → 2048 × 1365 (a 24-megapixel photo to its preview)
//   resize_to_fit   2048 × 1365 RGB → 640 × 427   (preview to thumbnail)
//   to_luma         640 × 427 RGB                 (the grey thumbnail)
//   measure_quality 640 × 427 grey
//   difference_hash 640 × 427 grey
//
// Each is run several times; the median and the fastest run are printed in milliseconds, with a
// checksum of the output so that an optimisation that changes any result bit is noticed.
// Usage: primitives_bench [runs]   (default 9)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "scan/luma.hpp"
#include "scan/metrics.hpp"
#include "scan/resample.hpp"

namespace {

using quenvo::Picture;

// A photo-like picture: smooth gradients with fine deterministic noise.
Picture synthetic_photo(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  Picture picture{width, height, channels, std::vector<std::uint8_t>(std::size_t(width) * height * channels)};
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

// Runs `body` `runs` times and prints the median and the fastest run; `body` returns a checksum.
void measure(const std::string& name, int runs, const std::function<std::uint64_t()>& body) {
  std::vector<double> millis;
  std::uint64_t sum = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    sum = body();
    const auto stop = std::chrono::steady_clock::now();
    millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("%-44s median %9.3f ms   fastest %9.3f ms   (%d runs, checksum %016llx)\n",
              name.c_str(), millis[millis.size() / 2], millis.front(), runs,
              static_cast<unsigned long long>(sum));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

  const Picture photo = synthetic_photo(6000, 4000, 3);
  const Picture preview = quenvo::resample_to(photo, 2048, 1365);
  const Picture thumbnail = quenvo::resize_to_fit(preview, 640, 640);
  const Picture grey = quenvo::to_luma(thumbnail);

  measure("resample_to 6000x4000x3 -> 2048x1365", runs,
          [&] { return checksum(quenvo::resample_to(photo, 2048, 1365).data); });
  measure("resize_to_fit 2048x1365x3 -> 640x427", runs,
          [&] { return checksum(quenvo::resize_to_fit(preview, 640, 640).data); });
  measure("to_luma 640x427x3", runs * 5, [&] { return checksum(quenvo::to_luma(thumbnail).data); });
  measure("measure_quality 640x427 grey", runs * 5, [&] {
    const quenvo::Quality quality = quenvo::measure_quality(grey);
    return static_cast<std::uint64_t>(quality.score * 1e12) ^
           static_cast<std::uint64_t>(quality.sharpness * 1e6);
  });
  measure("difference_hash 640x427 grey", runs * 5, [&] { return quenvo::difference_hash(grey); });
  return 0;
}
