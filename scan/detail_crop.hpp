// detail_crop: a region of a photo's original at full resolution, upright, as a cache file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "platform/picture.hpp"
#include "scan/kept_picture.hpp"

namespace quenvo::scan {

// Largest side of a crop; larger requests are cut to it (a loupe never shows more at 100 %).
inline constexpr std::uint32_t MAX_DETAIL_EDGE = 4096;
// JPEG quality of the crop files: fine detail is what they are for.
inline constexpr int DETAIL_JPEG_QUALITY = 90;

struct DetailCrop {
  std::string path;               // the crop's JPEG in the cache folder
  std::uint32_t x = 0;            // first column of the region in the upright original
  std::uint32_t y = 0;            // first row of the region in the upright original
  std::uint32_t width = 0;        // columns of the region (the crop file's width)
  std::uint32_t height = 0;       // rows of the region
  std::uint32_t full_width = 0;   // width of the upright original
  std::uint32_t full_height = 0;  // height of the upright original
};

// The pixels of a crop before they are encoded, and where they lie.
struct UprightRegion {
  platform::Picture picture;      // the region's pixels, upright, at full resolution
  std::uint32_t x = 0;            // first column in the upright original
  std::uint32_t y = 0;            // first row in the upright original
  std::uint32_t full_width = 0;   // width of the upright original
  std::uint32_t full_height = 0;  // height of the upright original
};

// The region that detail_crop writes, as pixels (see below).
core::Result<UprightRegion> read_upright_region(const std::filesystem::path& main, double cx,
                                                double cy, std::uint32_t width,
                                                std::uint32_t height);

// The same region, the same pixels; a progressive JPEG's whole picture is kept in `keep` and the
// regions of the same unchanged photo are cut from it. A request for another photo, or for this
// one changed on disk, lets the kept picture go before anything is decoded.
core::Result<UprightRegion> read_upright_region(const std::filesystem::path& main, double cx,
                                                double cy, std::uint32_t width,
                                                std::uint32_t height, PictureKeep& keep);

// The region of width × height pixels of the upright original of the photo whose main file is
// `main` (the embedded JPEG for a RAW file, or its sensor data at half size when that JPEG is
// missing, small or broken), centred as near as its borders allow on the point
// (cx, cy), given as fractions 0..1 of the upright width and height (values outside are taken
// as the nearest border). A region larger than the picture is cut to it. The crop is written
// into `cache_dir` as a JPEG of quality 90, named after the photo's cache key and the region.
core::Result<DetailCrop> detail_crop(const std::filesystem::path& main, double cx, double cy,
                                     std::uint32_t width, std::uint32_t height,
                                     const std::filesystem::path& cache_dir);

// detail_crop with the pictures kept in `keep`, as read_upright_region keeps them.
core::Result<DetailCrop> detail_crop(const std::filesystem::path& main, double cx, double cy,
                                     std::uint32_t width, std::uint32_t height,
                                     const std::filesystem::path& cache_dir, PictureKeep& keep);

}  // namespace quenvo::scan
