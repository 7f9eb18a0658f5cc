// Small generated image files for the decoder and photo tests: pictures with a deterministic
// pattern, and writers for PNG (any bit depth, alpha, palette), lossless WebP and TIFF.
#pragma once

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// After <cstdio>: libjpeg's header uses FILE without declaring it.
#include <jpeglib.h>

#include "platform/picture.hpp"

namespace quenvo::testing {

// A picture with smooth gradients and a little fixed noise, so JPEG sizes are realistic.
inline platform::Picture pattern_picture(std::uint32_t width, std::uint32_t height,
                                         std::uint8_t channels) {
  platform::Picture picture{width, height, channels,
                            std::vector<std::uint8_t>(std::size_t(width) * height * channels)};
  // The fixed seed makes the pattern depend only on width, height and channels, so two calls with
  // the same arguments give identical bytes.
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = picture.row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      // One generator step per pixel, wrapping modulo 2^32; the channels of a pixel share this
      // value and read different bits of it.
      noise = noise * 1103515245u + 12345u;
      for (std::uint8_t c = 0; c < channels; ++c) {
        // The horizontal ramp is c + 1 times as steep in channel c. With width 99, x = 90 and y =
        // 0, channel 2 gets 90 * 3 * 255 / 100 = 688, halved to 344, which the mask below wraps to
        // 88 before noise; later channels therefore show a jump where they pass 255.
        const std::uint32_t base = (x * (c + 1) * 255u / (width + 1) + y * 255u / (height + 1)) / 2;
        // Adds 0 to 15 from four bits starting at bit 16 + c, because the low bits of such a
        // generator repeat after very few steps.
        row[std::size_t(x) * channels + c] =
            std::uint8_t((base + ((noise >> (16 + c)) & 15u)) & 0xFF);
      }
    }
  }
  return picture;
}

inline std::string as_string(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A PNG of `width` × `height` whose rows are `rows` (already in PNG sample layout: big-endian
// 16-bit samples, palette indices, ...).
inline std::string png_file(std::uint32_t width, std::uint32_t height, int bit_depth,
                            int colour_type, const std::vector<std::uint8_t>& rows,
                            const std::vector<png_color>& palette = {},
                            const std::vector<png_byte>& transparency = {},
                            bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The lambda captures nothing, so that it can serve as a C callback; it reaches the string
  // through libpng's I/O pointer, which is &out.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(data), length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before the transparency, and both before png_write_info writes the
  // header chunks. The transparency bytes are alpha values by palette index, since no colour key
  // is passed; entries past the end of the list stay opaque.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!transparency.empty())
    png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
  png_write_info(png, info);
  // Seven passes for Adam7, otherwise one. Each pass is given every full row again and libpng
  // picks out the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  // Rows are packed and rounded up to whole bytes: 5 pixels of 2 bits take 10 bits, so 2 bytes.
  // `rows` must hold at least height times this many bytes.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) {
      png_write_row(png, const_cast<png_bytep>(rows.data() + y * row_bytes));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit PNG of a picture (1 grey, 3 RGB or 4 RGBA channels).
inline std::string png_file(const platform::Picture& picture) {
  const int type = picture.channels == 1   ? PNG_COLOR_TYPE_GRAY
                   : picture.channels == 3 ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_RGBA;
  return png_file(picture.width, picture.height, 8, type, picture.data);
}

// A progressive JPEG written with libjpeg directly (the cache encoder only writes baseline).
inline std::string progressive_jpeg(const platform::Picture& picture) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  // A null buffer with size 0 makes libjpeg allocate the output itself and enlarge it as needed;
  // the caller then owns it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = picture.width;
  cinfo.image_height = picture.height;
  // Fixed at three, so the picture must be RGB.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Has to follow jpeg_set_defaults, which would otherwise reset the scan script to a baseline
  // one.
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.row(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer and size are final only after jpeg_finish_compress. Destroying the compressor does
  // not release the buffer, so it is copied and then freed here.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

// A lossless WebP of an RGB or RGBA picture.
inline std::string webp_file(const platform::Picture& picture) {
  std::uint8_t* output = nullptr;
  const int stride = int(picture.row_bytes());
  // Any channel count but 4 is read as RGB. With libwebp's default settings the colour under fully
  // transparent pixels may change, so only visible pixels are sure to come back exactly.
  const std::size_t size = picture.channels == 4
                               ? WebPEncodeLosslessRGBA(picture.data.data(), int(picture.width),
                                                        int(picture.height), stride, &output)
                               : WebPEncodeLosslessRGB(picture.data.data(), int(picture.width),
                                                       int(picture.height), stride, &output);
  std::string out(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return out;
}

// `samples` counts the alpha too: RGB with alpha is samples = 4 with extra_alpha set.
struct TiffLayout {
  std::uint16_t samples = 3;
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  bool tiled = false;
  bool extra_alpha = false;       // the last sample is unassociated alpha
  std::uint16_t orientation = 1;  // the Orientation tag, written when not 1
};

// Writes a TIFF whose samples are `samples` (native byte order for 16 bits), rows top to bottom.
inline void write_tiff(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                       const TiffLayout& layout, const std::vector<std::uint8_t>& samples) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // LZW is lossless, so a decoder must return exactly the samples given.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (layout.orientation != 1) TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
  if (layout.extra_alpha) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // Rows carry no padding: 10 RGB pixels of 16 bits take 10 * 3 * 16 / 8 = 60 bytes.
  const std::size_t row_bytes = std::size_t(width) * layout.samples * layout.bits / 8;
  if (layout.tiled) {
    // TIFF tile sides must be multiples of 16, so this is the smallest tile allowed.
    constexpr std::uint32_t TILE = 16;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, TILE);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, TILE);
    const std::size_t pixel_bytes = std::size_t(layout.samples) * layout.bits / 8;
    std::vector<std::uint8_t> tile(TILE * TILE * pixel_bytes);
    for (std::uint32_t ty = 0; ty < height; ty += TILE) {
      for (std::uint32_t tx = 0; tx < width; tx += TILE) {
        // Tiles at the right and bottom edges are still written whole. At width 20 the second tile
        // has only 4 real columns; clearing keeps the previous tile's pixels out of the other 12.
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t y = 0; y < TILE && ty + y < height; ++y) {
          for (std::uint32_t x = 0; x < TILE && tx + x < width; ++x) {
            std::memcpy(tile.data() + (y * TILE + x) * pixel_bytes,
                        samples.data() + (ty + y) * row_bytes + (tx + x) * pixel_bytes,
                        pixel_bytes);
          }
        }
        TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    // Eight rows per strip gives taller images several strips: 20 rows make strips of 8, 8 and 4.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    for (std::uint32_t y = 0; y < height; ++y) {
      TIFFWriteScanline(tif, const_cast<std::uint8_t*>(samples.data() + y * row_bytes), y, 0);
    }
  }
  // Closing writes out the buffered data and the directory; until then the file cannot be read
  // back.
  TIFFClose(tif);
}

}  // namespace quenvo::testing
