// Face work per photo on one core: read_photo_faces on 2048-pixel previews (decode, grey, turn
// upright, detector, landmarks, eye ratios, face sharpness), as a photo worker does it for a photo
// whose faces are not yet kept. The median and 90th percentile over 24 photos; the landmark
// model's load, paid once per worker, is given apart.
//   cmake --build <build> --target face_bench && <build>/bench/face_bench
// The photos are the public-domain astronaut portrait of the tests, enlarged to 2048 × 1365 with
// the face at several sizes and places, and generated landscapes without faces.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include <unistd.h>
#include <vector>

#include "platform/face_finder.hpp"
#include "platform/image_codecs.hpp"
#include "platform/whole_file.hpp"
#include "scan/photo_faces.hpp"
#include "scan/resample.hpp"

namespace fs = std::filesystem;
namespace platform = quenvo::platform;
namespace scan = quenvo::scan;

namespace {

constexpr std::uint32_t WIDTH = 2048, HEIGHT = 1365;  // a 3:2 preview
constexpr int PHOTOS = 24;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The portrait scaled to `side` pixels and placed at (x, y) on a grainy grey backdrop.
platform::Picture portrait_preview(const platform::Picture& portrait, std::uint32_t side,
                                   std::uint32_t x, std::uint32_t y, std::mt19937& random) {
  platform::Picture preview = platform::blank_picture(WIDTH, HEIGHT, 3);
  std::uniform_int_distribution<int> grain(90, 130);
  for (auto& value : preview.data) value = std::uint8_t(grain(random));
  const platform::Picture scaled = scan::resample_to(portrait, side, side);
  for (std::uint32_t row = 0; row < side && y + row < HEIGHT; ++row)
    std::copy_n(scaled.row(row), std::min(side, WIDTH - x) * 3, preview.row(y + row) + x * 3);
  return preview;
}

}  // namespace

int main() {
  const fs::path source = fs::path(QUENVO_SOURCE_DIR) / "tests/photos/astronaut.jpg";
  const auto bytes = platform::read_whole_file(source);
  if (!bytes)
    return std::fprintf(stderr, "face_bench: %s\n",
                        bytes.error().in(quenvo::core::Language::english).c_str()),
           1;
  const platform::Picture portrait = platform::decode_jpeg(bytes->bytes()).value();

  const fs::path dir = fs::temp_directory_path() / ("face_bench_" + std::to_string(getpid()));
  fs::create_directories(dir / "cache");
  std::mt19937 random(7);
  std::vector<fs::path> photos;
  for (int i = 0; i < PHOTOS; ++i) {
    const std::uint32_t side = i % 4 == 3 ? 0 : 400 + 250 * std::uint32_t(i % 4);
    platform::Picture preview =
        side ? portrait_preview(portrait, side, 100 + 60 * std::uint32_t(i), 40, random)
             : portrait_preview(portrait, 1, 0, 0, random);  // no face
    const fs::path photo = dir / ("photo" + std::to_string(i) + ".jpg");
    const auto jpeg = platform::encode_jpeg(preview, 90).value();
    FILE* out = std::fopen(photo.c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), out);
    std::fclose(out);
    photos.push_back(photo);
  }

  const double load_start = now_ms();
  platform::FaceFinder finder(platform::landmark_model_places());
  const double load_ms = now_ms() - load_start;
  if (!finder.has_landmarks())
    std::fprintf(stderr, "face_bench: %s\n", finder.model_problem().c_str());

  std::vector<double> times;
  std::size_t faces = 0;
  for (const fs::path& photo : photos) {
    const double start = now_ms();
    const auto found = scan::read_photo_faces(photo, dir / "cache", finder);
    times.push_back(now_ms() - start);
    if (found) faces += found->faces.size();
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "faces per photo (2048 x 1365 preview, one core): median %.0f ms, 90th percentile "
      "%.0f ms over %d photos (%zu faces); landmark model load %.0f ms once per worker\n",
      times[times.size() / 2], times[times.size() * 9 / 10], PHOTOS, faces, load_ms);
  fs::remove_all(dir);
  return 0;
}
