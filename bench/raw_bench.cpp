// The sensor-data decode of a RAW file without a usable preview, against LibRaw's own dcraw_emu
// in the same run: a 24-megapixel DNG (6000 × 4000, 12-bit samples, RGGB) decoded at half size
// with the camera's white balance, by decode_raw_half_size and by `dcraw_emu -h -w` writing its
// picture to /dev/null, in interleaved rounds; the medians of the wall times and their ratio.
// With a path, that RAW file is measured instead of the generated one.
//   cmake --build <build> --target raw_bench && <build>/bench/raw_bench [file.dng]
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/photo_file.hpp"
#include "platform/raw_decoder.hpp"

namespace fs = std::filesystem;
namespace platform = quenvo::platform;

namespace {

constexpr int ROUNDS = 7;  // median of this many runs per decoder
constexpr std::uint32_t WIDTH = 6000, HEIGHT = 4000;
constexpr std::uint16_t BLACK = 256, WHITE = 4095;
// The yardstick may take this much longer than LibRaw's own tool and still pass.
constexpr double TARGET_RATIO = 1.2;

// A 24-megapixel DNG of smooth colour fields and a little noise, in the colours of sRGB.
void write_dng(const fs::path& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  const std::uint8_t version[4] = {1, 4, 0, 0};
  const std::uint16_t dim[2] = {2, 2};
  const std::uint8_t pattern[4] = {0, 1, 1, 2};
  const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f,
                           0.0415f, 0.0557f,  -0.2040f, 1.0570f};
  const float neutral[3] = {1, 1, 1};
  const std::uint32_t black = BLACK, white = WHITE;
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, WIDTH);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, HEIGHT);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 256);
  TIFFSetField(tif, TIFFTAG_MAKE, "Quenvo");
  TIFFSetField(tif, TIFFTAG_MODEL, "Bench Sensor");
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Quenvo Bench Sensor");
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dim);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, &black);
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  std::vector<std::uint16_t> row(WIDTH);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    for (std::uint32_t x = 0; x < WIDTH; ++x) {
      noise = noise * 1103515245u + 12345u;
      const std::uint32_t colour = (y & 1) + (x & 1);  // 0 red, 1 green, 2 blue
      const std::uint32_t level = (x * (colour + 1) + y * (3 - colour)) * 3000 / (WIDTH * 4);
      row[x] = std::uint16_t(BLACK + std::min<std::uint32_t>(level + ((noise >> 16) & 63), 3800));
    }
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  TIFFSetWarningHandler(nullptr);
  const fs::path work =
      fs::temp_directory_path() / ("quenvo-raw-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  fs::path raw = argc > 1 ? fs::path(argv[1]) : work / "bench.dng";
  if (argc <= 1) write_dng(raw);
  const std::string tool = "dcraw_emu -h -w -Z - '" + raw.string() + "' > /dev/null 2>&1";

  std::vector<double> ours, theirs;
  std::uint32_t width = 0, height = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    auto start = std::chrono::steady_clock::now();
    const auto file = platform::PhotoFile::open(raw);
    const auto decoded =
        file ? platform::decode_raw_half_size(platform::whole_file(*file))
             : quenvo::core::Result<platform::RawPicture>(quenvo::core::Failure{file.error()});
    ours.push_back(seconds_since(start));
    if (!decoded) {
      std::fprintf(stderr, "raw_bench: %s\n",
                   decoded.error().in(quenvo::core::Language::english).c_str());
      return 1;
    }
    width = decoded->picture.width;
    height = decoded->picture.height;
    start = std::chrono::steady_clock::now();
    if (std::system(tool.c_str()) != 0) {
      std::fprintf(stderr, "raw_bench: dcraw_emu failed (package libraw-bin)\n");
      return 1;
    }
    theirs.push_back(seconds_since(start));
  }
  fs::remove_all(work);
  const double ratio = median(ours) / median(theirs);
  std::printf(
      "RAW sensor data at half size (%u x %u), median of %d: %.0f ms; dcraw_emu -h -w: "
      "%.0f ms; ratio %.2f (target <= %.1f)\n",
      width, height, ROUNDS, median(ours) * 1e3, median(theirs) * 1e3, ratio, TARGET_RATIO);
  return ratio <= TARGET_RATIO ? 0 : 2;
}
