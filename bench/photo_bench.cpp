// Where the time of one photo goes: the stages of process_one on the given files, each the
// median of several runs in CPU time of the calling thread (so other load on the machine does
// not blur the figures), and process_one itself with an empty cache (first scan) and a full one
// (later scans). "decode+2048 by rows" is what a first scan does with a large JPEG: the decoder's
// rows resampled to the preview as they come, never the whole picture in memory; "decode full
// size" and "resize to 2048" are the same work done the other way, for comparison.
//   cmake --build <build> --target photo_bench && <build>/bench/photo_bench photo.jpg ...
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_codecs.hpp"
#include "scan/luma.hpp"
#include "scan/metadata.hpp"
#include "scan/metrics.hpp"
#include "scan/photo.hpp"
#include "scan/resample.hpp"

namespace fs = std::filesystem;
using namespace quenvo::scan;
namespace platform = quenvo::platform;
using platform::Picture;

namespace {

constexpr int RUNS = 5;  // median of this many runs per figure

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

template <class Work>
double median_ms(Work&& work) {
  std::vector<double> times;
  for (int run = 0; run < RUNS; ++run) {
    const double start = thread_cpu_ms();
    work();
    times.push_back(thread_cpu_ms() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path cache = fs::temp_directory_path() / "quenvo-photo-bench";
  for (int a = 1; a < argc; ++a) {
    const fs::path file = argv[a];
    const auto bytes = read_all(file);
    const auto picture = platform::decode_jpeg(bytes);
    if (!picture) {
      std::printf("%s: not a decodable JPEG\n", file.c_str());
      continue;
    }
    const Picture preview = resize_to_fit(*picture, PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
    const Picture thumb = resize_to_fit(preview, THUMB_EDGE, THUMB_EDGE);
    const Picture grey = to_luma(thumb);
    const auto preview_jpeg = platform::encode_jpeg(preview, CACHE_JPEG_QUALITY).value();

    std::printf("%s (%u x %u, %zu bytes), median of %d runs, CPU ms:\n", file.c_str(),
                picture->width, picture->height, bytes.size(), RUNS);
    std::printf("  read file           %8.1f\n", median_ms([&] { (void)read_all(file); }));
    std::printf("  decode full size    %8.1f\n",
                median_ms([&] { (void)platform::decode_jpeg(bytes); }));
    std::printf("  resize to 2048      %8.1f\n", median_ms([&] {
                  (void)resize_to_fit(*picture, PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
                }));
    std::printf("  decode+2048 by rows %8.1f\n", median_ms([&] {
                  platform::JpegRowReader reader(bytes);
                  const FittedSize size = fitted_size(reader.width(), reader.height(),
                                                      PREVIEW_MAX_EDGE, PREVIEW_MAX_EDGE);
                  (void)resample_rows_to(
                      reader.width(), reader.height(), reader.channels(),
                      [&reader](std::span<std::uint8_t* const> rows) { return reader.read(rows); },
                      size.width, size.height);
                  (void)reader.finish();
                }));
    std::printf("  encode preview      %8.1f\n",
                median_ms([&] { (void)platform::encode_jpeg(preview, CACHE_JPEG_QUALITY); }));
    std::printf("  resize to 640       %8.1f\n",
                median_ms([&] { (void)resize_to_fit(preview, THUMB_EDGE, THUMB_EDGE); }));
    std::printf("  encode thumbnail    %8.1f\n",
                median_ms([&] { (void)platform::encode_jpeg(thumb, CACHE_JPEG_QUALITY); }));
    std::printf("  luma + quality/hash %8.1f\n", median_ms([&] {
                  const Picture g = to_luma(thumb);
                  (void)measure_quality(g);
                  (void)difference_hash(g);
                }));
    std::printf("  capture time+rating %8.1f\n", median_ms([&] {
                  (void)read_capture_time(file);
                  (void)read_rating(file, std::nullopt);
                }));
    std::printf("  decode preview      %8.1f\n",
                median_ms([&] { (void)platform::decode_jpeg(preview_jpeg); }));
    std::printf("  process_one, cold   %8.1f\n", median_ms([&] {
                  fs::remove_all(cache);
                  fs::create_directories(cache);
                  (void)process_one(0, file, std::nullopt, cache);
                }));
    std::printf("  process_one, warm   %8.1f\n",
                median_ms([&] { (void)process_one(0, file, std::nullopt, cache); }));
    (void)grey;
  }
  fs::remove_all(cache);
  return 0;
}
