// libtiff: TIFF pictures, and the orientation of what decoding them gives.
//
// Two ways through a file's first directory:
// - plain: strip-organised, interleaved grey or RGB with 8- or 16-bit unsigned samples (what
//   cameras, scanners and editors write) is read a scanline at a time as the caller asks,
//   keeping the first 1 or 3 samples of each pixel, so a large picture never exists whole.
//   Rows come out as stored; the Orientation tag still applies to them.
// - RGBA: everything else libtiff understands (tiles, palettes, YCbCr, bilevel, planar, CMYK,
//   ...) through its RGBA conversion, which needs the whole picture at once. Its raster of four
//   bytes a pixel is packed to RGB in place, so the picture exists once, within
//   MAX_HELD_PICTURE_BYTES. libtiff is asked for top-left rows and honours the Orientation tag
//   only by flipping: tags 1-4 come out upright, 5-8 come out flipped but not turned, and
//   tiff_picture_orientation reports what remains to be done.
// The file is read through client procedures over a PhotoFile range (never mapped), and libtiff's
// single allocations stay within MAX_DECODE_BYTES. libtiff's messages are silenced.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

#include "platform/picture_source.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {
namespace {

constexpr const char* TIFF_NAME = "TIFF";

// Where libtiff's bytes come from, and whether reading them failed.
struct TiffInput {
  codec::Input input;
  toff_t position;
  int read_errno;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffInput*>(handle);
  if (length <= 0) return 0;
  const std::int64_t got =
      source->input.read(source->position, {static_cast<std::uint8_t*>(out), std::size_t(length)});
  if (got < 0) {
    source->read_errno = errno;
    return -1;
  }
  source->position += toff_t(got);
  return tmsize_t(got);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffInput*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->input.length();
  source->position = base + offset;
  return source->position;
}
int tiff_close(thandle_t) {
  return 0;
}
toff_t tiff_size(thandle_t handle) {
  return static_cast<TiffInput*>(handle)->input.length();
}
// Mapping is declined: libtiff then reads what it needs through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) {
  return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}
int tiff_silent(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The open file: libtiff's handle and the input state it reads through.
struct OpenTiff {
  std::unique_ptr<TiffInput> input;
  TiffHandle tif;
};

OpenTiff open_tiff(const codec::Input& input) {
  OpenTiff open;
  open.input = std::make_unique<TiffInput>(TiffInput{input, 0, 0});
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return open;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(MAX_DECODE_BYTES));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_silent, nullptr);
  // "m": never map the file, even where the procedures would allow it.
  open.tif.reset(TIFFClientOpenExt("photo", "rm", open.input.get(), tiff_read, tiff_write,
                                   tiff_seek, tiff_close, tiff_size, tiff_map, tiff_unmap,
                                   options.get()));
  return open;
}

// The fields of the first directory that decide how it is read.
struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  std::uint16_t photometric = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
  bool has_photometric = false;

  bool grey() const { return photometric == PHOTOMETRIC_MINISBLACK && samples >= 1; }
  bool rgb() const { return photometric == PHOTOMETRIC_RGB && samples >= 3; }
  // Read a scanline at a time, rows as stored.
  bool plain() const {
    return (grey() || rgb()) && !tiled && planar == PLANARCONFIG_CONTIG &&
           (bits == 8 || bits == 16) && sample_format == SAMPLEFORMAT_UINT;
  }
};

TiffLayout layout_of(TIFF* tif) {
  TiffLayout layout;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sample_format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &layout.orientation);
  layout.has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric) != 0;
  layout.tiled = TIFFIsTiled(tif) != 0;
  return layout;
}

// What is left to turn after libtiff's RGBA conversion has flipped rows for top-left output:
// tags 1-4 are fully undone; for 5-8 it flips (5: nothing, 6: left-right, 7: both, 8: top-bottom)
// where a transposition is needed, which leaves 5 (from 5 and 7) or 7 (from 6 and 8).
int orientation_after_rgba(int tag) {
  switch (tag) {
    case 5:
    case 7:
      return 5;
    case 6:
    case 8:
      return 7;
    default:
      return 1;
  }
}

core::Text open_failure_text(const TiffInput& input) {
  if (input.read_errno != 0) return read_error_text(input.read_errno);
  std::uint8_t header[4];
  const std::int64_t got = input.input.read(0, header);
  const bool tiff_magic = got == 4 && ((header[0] == 'I' && header[1] == 'I') ||
                                       (header[0] == 'M' && header[1] == 'M'));
  return tiff_magic ? codec::damaged_text(TIFF_NAME) : codec::not_format_text(TIFF_NAME);
}

// A plain TIFF's rows, a scanline at a time.
class TiffRows final : public PictureReader::Source {
 public:
  TiffRows(OpenTiff open, const TiffLayout& layout, tmsize_t line_size)
      : open_(std::move(open)), layout_(layout), line_(std::size_t(line_size)) {
    width = layout.width;
    height = layout.height;
    channels = layout.grey() ? 1 : 3;
  }

  bool read(std::span<std::uint8_t* const> rows) override {
    if (rows.size() > height - rows_read) {
      error = reader_text(ReaderText::rows_past_end);
      return false;
    }
    for (std::uint8_t* out : rows) {
      if (TIFFReadScanline(open_.tif.get(), line_.data(), rows_read, 0) < 0) {
        error = open_.input->read_errno != 0 ? read_error_text(open_.input->read_errno)
                                             : codec::damaged_text(TIFF_NAME);
        return false;
      }
      convert(out);
      ++rows_read;
    }
    return true;
  }

  // Rows nobody asked for are still decoded, so damage there fails the picture too.
  bool finish() override {
    std::vector<std::uint8_t> scratch(std::size_t(width) * channels);
    std::uint8_t* row = scratch.data();
    while (rows_read < height) {
      if (!read(std::span<std::uint8_t* const>(&row, 1))) return false;
    }
    return true;
  }

 private:
  void convert(std::uint8_t* out) const {
    const std::uint16_t samples = layout_.samples;
    if (layout_.bits == 8) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint8_t c = 0; c < channels; ++c) {
          out[std::size_t(x) * channels + c] = line_[std::size_t(x) * samples + c];
        }
      }
      return;
    }
    // libtiff has already put 16-bit samples into native byte order.
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint8_t c = 0; c < channels; ++c) {
        std::uint16_t v;
        std::memcpy(&v, line_.data() + (std::size_t(x) * samples + c) * 2, 2);
        out[std::size_t(x) * channels + c] = codec::scale_to_8(v, 65535);
      }
    }
  }

  OpenTiff open_;
  TiffLayout layout_;
  std::vector<std::uint8_t> line_;
};

// The whole picture through libtiff's RGBA conversion, packed to RGB in place.
core::Result<Picture> read_rgba(TIFF* tif, const TiffLayout& layout, const TiffInput& input) {
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return core::Failure{codec::variant_text(TIFF_NAME)};
  const std::size_t pixels = std::size_t(layout.width) * layout.height;
  if (std::uint64_t(pixels) * 4 > MAX_HELD_PICTURE_BYTES)
    return core::Failure{codec::too_large_text()};
  // Allocated as 4-byte pixels and shrunk to three once packed; operator new aligns it for the
  // 32-bit raster that libtiff writes into it.
  Picture picture = codec::make_picture(layout.width, layout.height, 4);
  auto* raster = reinterpret_cast<std::uint32_t*>(picture.data.data());
  if (!TIFFReadRGBAImageOriented(tif, layout.width, layout.height, raster, ORIENTATION_TOPLEFT,
                                 0)) {
    if (input.read_errno != 0) return core::Failure{read_error_text(input.read_errno)};
    return core::Failure{codec::damaged_text(TIFF_NAME)};
  }
  // Front to back: pixel i's three bytes land at or before its own four, never on a later one.
  std::uint8_t* out = picture.data.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t value;
    std::memcpy(&value, out + i * 4, 4);
    out[i * 3 + 0] = std::uint8_t(TIFFGetR(value));
    out[i * 3 + 1] = std::uint8_t(TIFFGetG(value));
    out[i * 3 + 2] = std::uint8_t(TIFFGetB(value));
  }
  picture.channels = 3;
  picture.data.resize(pixels * 3);
  return picture;
}

}  // namespace

core::Result<SourcePtr> open_tiff_source(const codec::Input& input) {
  OpenTiff open = open_tiff(input);
  if (!open.tif) return core::Failure{open_failure_text(*open.input)};
  const TiffLayout layout = layout_of(open.tif.get());
  if (!codec::size_allowed(layout.width, layout.height)) {
    return core::Failure{layout.width == 0 || layout.height == 0 ? codec::damaged_text(TIFF_NAME)
                                                                 : codec::too_large_text()};
  }
  if (!layout.has_photometric) return core::Failure{codec::damaged_text(TIFF_NAME)};
  if (layout.plain()) {
    const tmsize_t line_size = TIFFScanlineSize(open.tif.get());
    const std::size_t needed = std::size_t(layout.width) * layout.samples * (layout.bits / 8);
    if (line_size <= 0 || std::size_t(line_size) < needed)
      return core::Failure{codec::damaged_text(TIFF_NAME)};
    return SourcePtr(std::make_unique<TiffRows>(std::move(open), layout, line_size));
  }
  core::Result<Picture> picture = read_rgba(open.tif.get(), layout, *open.input);
  if (!picture) return core::Failure{picture.error()};
  return held_picture_source(std::move(*picture));
}

int tiff_picture_orientation(const FileRange& range) {
  const codec::Input input(range);
  const OpenTiff open = open_tiff(input);
  if (!open.tif) return 1;
  const TiffLayout layout = layout_of(open.tif.get());
  const int tag = layout.orientation >= 1 && layout.orientation <= 8 ? layout.orientation : 1;
  return layout.plain() ? tag : orientation_after_rgba(tag);
}

}  // namespace quenvo::platform
