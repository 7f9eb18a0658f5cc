// Time of one photo_info answer that is not in the cache: the EXIF read in this process
// (read_photo_info), the first read in a photo worker (InfoWorker::read, which starts
// the worker) and the later ones (the kept worker answers), so the cost of the separate process
// shows on its own. The
// photo is a small JPEG with camera EXIF data made here, or each file named on the command line;
// files are warm in the page cache; each figure is the median of several runs.
//
//   photo_info_bench [photo ...]   (run from the build folder's bench/, the worker is found in ..)
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/exif.hpp"
#include "platform/image_codecs.hpp"
#include "platform/picture.hpp"
#include "scan/photo_info.hpp"
#include "scan/photo_info_worker.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs whose median is reported, and reads timed in each run.
constexpr int RUNS = 7;
constexpr int CALLS_PER_RUN = 20;

fs::path camera_jpeg(const fs::path& dir) {
  quenvo::platform::Picture picture = quenvo::platform::blank_picture(640, 480, 3);
  const auto bytes = quenvo::platform::encode_jpeg(picture, 85);
  const fs::path file = dir / "IMG_0001.JPG";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  quenvo::platform::prepare_exif_reader();
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  auto& exif = image->exifData();
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "Canon EOS R5";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t{400};
  exif["Exif.Photo.LensModel"] = "RF85mm F1.2 L USM";
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:34:56";
  image->writeMetadata();
  return file;
}

template <class Read>
double median_ms(Read read) {
  std::vector<double> runs;
  for (int run = 0; run < RUNS; ++run) {
    const auto start = Clock::now();
    for (int i = 0; i < CALLS_PER_RUN; ++i) read();
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                   CALLS_PER_RUN);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / "quenvo-photo-info-bench";
  fs::create_directories(dir);
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) files.push_back(camera_jpeg(dir));
  quenvo::scan::InfoWorkerOptions worker;
  if (!fs::exists(worker.program))
    worker.program = fs::path(argv[0]).parent_path() / ".." / quenvo::scan::PHOTO_WORKER_PROGRAM;
  const auto start = Clock::now();
  quenvo::scan::InfoWorker reader(worker);
  (void)reader.read(files.front());
  std::printf("first read, starting the worker: %.2f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  for (const fs::path& file : files) {
    const double here = median_ms([&] { (void)quenvo::scan::read_photo_info(file); });
    const double in_worker = median_ms([&] { (void)reader.read(file); });
    std::printf("%s: in process %.2f ms, in the kept worker %.2f ms\n", file.filename().c_str(),
                here, in_worker);
  }
  fs::remove_all(dir);
  return 0;
}
