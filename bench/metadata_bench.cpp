// Time of the metadata readers per photo: read_capture_time and read_rating as the scan calls
// them, on a 24-megapixel camera-like JPEG made here (EXIF with the usual camera tags and an
// embedded thumbnail, an XMP packet, a sidecar beside it), and on any photo files named on the
// command line. Files are warm in the page cache; each figure is the median of several runs.
//
//   metadata_bench [photo ...]
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/exif.hpp"
#include "scan/metadata.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs whose median is reported, and reader calls timed in each run.
constexpr int RUNS = 7;
constexpr int CALLS_PER_RUN = 40;

// Size of the generated photo: a 24-megapixel camera frame.
constexpr int PHOTO_WIDTH = 6000, PHOTO_HEIGHT = 4000;

std::string encode_jpeg(int width, int height, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Gradients with a little noise, so the file has a camera-like size.
  std::mt19937 random(7);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const unsigned y = cinfo.next_scanline;
    for (int x = 0; x < width; ++x) {
      const unsigned noise = random() & 15;
      row[x * 3 + 0] = static_cast<unsigned char>((x * 255 / width + noise) & 255);
      row[x * 3 + 1] = static_cast<unsigned char>((y * 255 / height + noise) & 255);
      row[x * 3 + 2] = static_cast<unsigned char>(((x + y) / 32 + noise) & 255);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return jpeg;
}

fs::path make_camera_photo(const fs::path& dir) {
  const fs::path photo = dir / "DSC_0001.JPG";
  {
    std::ofstream out(photo, std::ios::binary);
    const std::string jpeg = encode_jpeg(PHOTO_WIDTH, PHOTO_HEIGHT, 92);
    out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
  }
  quenvo::platform::prepare_exif_reader();
  auto image = Exiv2::ImageFactory::open(photo.string());
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = "BENCH";
  exif["Exif.Image.Model"] = "Camera 24MP";
  exif["Exif.Image.Orientation"] = std::uint16_t{1};
  exif["Exif.Image.Software"] = "Firmware 1.00";
  exif["Exif.Image.DateTime"] = "2024:05:01 12:35:10";
  exif["Exif.Image.Rating"] = std::uint16_t{3};
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:34:56";
  exif["Exif.Photo.DateTimeDigitized"] = "2024:05:01 12:34:56";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t{400};
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
  exif["Exif.Photo.PixelXDimension"] = std::uint32_t{PHOTO_WIDTH};
  exif["Exif.Photo.PixelYDimension"] = std::uint32_t{PHOTO_HEIGHT};
  exif["Exif.Photo.UserComment"] = "charset=Ascii " + std::string(200, ' ');
  // A maker note sized like a real camera's: opaque bytes the reader must step over.
  Exiv2::DataValue maker_note(Exiv2::undefined);
  const std::string note(32 * 1024, '\x5A');
  maker_note.read(reinterpret_cast<const Exiv2::byte*>(note.data()),
                  static_cast<long>(note.size()));
  exif.add(Exiv2::ExifKey("Exif.Photo.0x927c"), &maker_note);
  const std::string thumbnail = encode_jpeg(160, 120, 80);
  Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
                                          static_cast<long>(thumbnail.size()));
  Exiv2::XmpData& xmp = image->xmpData();
  xmp["Xmp.xmp.Rating"] = 3;
  xmp["Xmp.xmp.CreatorTool"] = "Firmware 1.00";
  xmp["Xmp.dc.title"] = "bench";
  image->writeMetadata();

  std::ofstream(dir / "DSC_0001.xmp") << "<x:xmpmeta><rdf:RDF><rdf:Description xmp:Rating=\"4\"/>"
                                         "</rdf:RDF></x:xmpmeta>\n";
  return photo;
}

template <typename Read>
double median_microseconds(Read read) {
  std::vector<double> runs;
  for (int run = 0; run < RUNS; ++run) {
    const auto start = Clock::now();
    for (int call = 0; call < CALLS_PER_RUN; ++call) read();
    const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
    runs.push_back(spent.count() / CALLS_PER_RUN);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

void report(const fs::path& photo) {
  // Warm up: first call prepares exiv2 and brings the file into the page cache.
  const std::int64_t taken_at = quenvo::scan::read_capture_time(photo);
  const int rating = quenvo::scan::read_rating(photo, std::nullopt);
  const double time_us = median_microseconds([&] { (void)quenvo::scan::read_capture_time(photo); });
  const double rating_us =
      median_microseconds([&] { (void)quenvo::scan::read_rating(photo, std::nullopt); });
  std::error_code error;
  const auto bytes = fs::file_size(photo, error);
  std::printf("%s (%.1f MB): taken_at %lld, rating %d\n", photo.filename().c_str(),
              error ? 0.0 : static_cast<double>(bytes) / 1e6, static_cast<long long>(taken_at),
              rating);
  std::printf("  read_capture_time %8.1f us   read_rating %8.1f us   per photo %8.1f us\n", time_us,
              rating_us, time_us + rating_us);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir =
      fs::temp_directory_path() / ("quenvo-metadata-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  report(make_camera_photo(dir));
  for (int i = 1; i < argc; ++i) report(argv[i]);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
