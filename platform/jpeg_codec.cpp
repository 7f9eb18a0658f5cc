// Adapters to libjpeg-turbo, libpng, libwebp and libtiff.
//
// libjpeg and libpng report fatal errors by calling an error function that must not return; both
// are given one that longjmps back to the adapter. Only plain C structs and raw pointers live in a
// function that calls setjmp, so the jump never skips a C++ destructor: each decode is split into
// a header phase and a pixel phase, and the Picture is allocated in between by ordinary C++ code.
// JPEG pixels are read through JpegRowReader, a batch of rows per call, each call with its own
// setjmp, so a caller can consume the rows as they come (decode_jpeg simply fills a Picture).
//
// Safety limits: the picture size is checked against MAX_DECODED_PIXELS and MAX_DECODED_EDGE
// before any pixel buffer exists; libjpeg's own working memory and its number of progressive
// scans are capped; libtiff's single allocations are capped. Truncated entropy-coded JPEG data,
// which libjpeg would pad with grey and report only as a warning, counts as a failure, so a
// half-written file never becomes a half-grey preview.
#include "platform/image_codecs.hpp"

#include <algorithm>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

namespace quenvo::platform {

namespace {

// Working memory libjpeg may use beyond the output rows (whole-image coefficient buffers of
// progressive files are the large item).
constexpr long MAX_JPEG_WORKING_BYTES = 768L * 1024 * 1024;
// Progressive JPEGs with absurd numbers of scans take minutes to decode; real files have < 20.
constexpr int MAX_JPEG_SCANS = 500;
// Largest single allocation libtiff may make (strip buffers, RGBA raster of the fallback path).
constexpr tmsize_t MAX_TIFF_ALLOCATION = tmsize_t(640) * 1024 * 1024;

bool size_allowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= MAX_DECODED_EDGE && height <= MAX_DECODED_EDGE &&
         width * height <= MAX_DECODED_PIXELS;
}

// Asks for transparent huge pages behind a large pixel buffer. A 24-megapixel picture otherwise
// costs some 18,000 page faults on first touch, which in a virtual machine take longer than the
// decoding itself; with 2 MiB pages they are a few dozen. Only a hint: without it nothing changes.
void advise_huge_pages(void* start, std::size_t length) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(HUGE_PAGE - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)start;
  (void)length;
#endif
}

Picture make_picture(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.channels = channels;
  const std::size_t size = std::size_t(width) * height * channels;
  picture.data.reserve(size);  // allocated, not yet touched
  advise_huge_pages(picture.data.data(), size);
  picture.data.resize(size);
  return picture;
}

// Rounded scaling of a 16-bit sample to 8 bits: round(v × 255 / 65535).
inline std::uint8_t scale_16_to_8(std::uint16_t v) {
  return std::uint8_t((std::uint32_t(v) * 255u + 32767u) / 65535u);
}

// ---------------------------------------------------------------------------------------------
// JPEG decoding

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees only this part
  std::jmp_buf jump;
  bool ran_out;  // the data ended before its end marker
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings of damaged entropy-coded data mean the pixels from here on are made up. The end of the
// data is only noted: libjpeg then sees an end marker, and what that cut off shows up as a
// "premature end of data segment" (sequential files) or is judged after decoding (multi-scan).
void jpeg_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
      errors->ran_out = true;
      return;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      jpeg_fail(cinfo);
    default:
      return;  // harmless header oddities (extraneous bytes, unknown JFIF revision, ...)
  }
}

void jpeg_silent_output(j_common_ptr) {}

void jpeg_limit_scans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MAX_JPEG_SCANS) {
    jpeg_fail(cinfo);
  }
}

}  // namespace

struct JpegRowReader::State {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  jpeg_progress_mgr progress;
  bool multiple_scans;
  bool alive;  // cinfo holds a decoder that must still be destroyed
};

namespace {

using JpegState = JpegRowReader::State;

// Reads the header and starts decompression. On failure everything is released.
bool jpeg_begin(JpegState& d, const std::uint8_t* data, std::size_t size) {
  d.alive = false;
  d.cinfo.err = jpeg_std_error(&d.errors.pub);
  d.errors.pub.error_exit = jpeg_fail;
  d.errors.pub.emit_message = jpeg_message;
  d.errors.pub.output_message = jpeg_silent_output;
  d.errors.ran_out = false;
  d.cinfo.mem = nullptr;  // lets jpeg_destroy tell a half-made decoder from a whole one
  if (setjmp(d.errors.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    return false;
  }
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.mem->max_memory_to_use = MAX_JPEG_WORKING_BYTES;
  d.progress.progress_monitor = jpeg_limit_scans;
  d.cinfo.progress = &d.progress;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK ||
      !size_allowed(d.cinfo.image_width, d.cinfo.image_height)) {
    jpeg_destroy_decompress(&d.cinfo);
    return false;
  }
  // CMYK and YCCK have no conversion to RGB in libjpeg; start_decompress rejects them.
  d.cinfo.out_color_space = d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d.cinfo);
  d.multiple_scans = jpeg_has_multiple_scans(&d.cinfo);
  d.alive = true;
  return true;
}

// Decodes the next `count` rows into `rows`. On failure the decoder is released.
bool jpeg_read_rows(JpegState& d, std::uint8_t* const* rows, JDIMENSION count) {
  if (setjmp(d.errors.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    d.alive = false;
    return false;
  }
  JDIMENSION done = 0;
  while (done < count) {
    const JDIMENSION got = jpeg_read_scanlines(&d.cinfo, const_cast<JSAMPARRAY>(rows + done), count - done);
    if (got == 0) {  // cannot happen with data in memory; never loop on it
      jpeg_destroy_decompress(&d.cinfo);
      d.alive = false;
      return false;
    }
    done += got;
  }
  return true;
}

// Ends decoding after the last row and releases the decoder; whether the data was whole.
bool jpeg_end(JpegState& d) {
  if (setjmp(d.errors.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    d.alive = false;
    return false;
  }
  jpeg_finish_decompress(&d.cinfo);
  // A sequential file whose data stops right after its last row (an embedded JPEG cut at its end
  // marker) is whole. A multi-scan file that ran out may lack whole scans without any warning.
  const bool whole = !d.errors.ran_out || !d.multiple_scans;
  jpeg_destroy_decompress(&d.cinfo);
  d.alive = false;
  return whole;
}

// ---------------------------------------------------------------------------------------------
// PNG decoding

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void png_read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) png_error(png, "truncated");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

void png_silent_warning(png_structp, png_const_charp) {}
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct PngDecoder {
  png_structp png;
  png_infop info;
  PngSource source;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t channels;
  int passes;
};

bool png_begin(PngDecoder& d, const std::uint8_t* data, std::size_t size) {
  d.source = {data, size, 0};
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_silent_warning);
  if (d.png == nullptr) return false;
  d.info = png_create_info_struct(d.png);
  if (d.info == nullptr) {
    png_destroy_read_struct(&d.png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(d.png))) {
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
  }
  png_set_user_limits(d.png, MAX_DECODED_EDGE, MAX_DECODED_EDGE);
  png_set_read_fn(d.png, &d.source, png_read_from_memory);
  png_read_info(d.png, d.info);
  if (!size_allowed(png_get_image_width(d.png, d.info), png_get_image_height(d.png, d.info))) {
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
  }
  // Stored values, 8 bits, grey or RGB: palettes and low bit depths expanded, 16 bits scaled,
  // alpha (and tRNS transparency) dropped. No gamma correction.
  png_set_expand(d.png);
  png_set_scale_16(d.png);
  png_set_strip_alpha(d.png);
  d.passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  d.width = png_get_image_width(d.png, d.info);
  d.height = png_get_image_height(d.png, d.info);
  const int channels = png_get_channels(d.png, d.info);
  if (png_get_bit_depth(d.png, d.info) != 8 || (channels != 1 && channels != 3)) {
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
  }
  d.channels = std::uint8_t(channels);
  return true;
}

bool png_read_rows(PngDecoder& d, std::uint8_t* out, std::size_t row_bytes) {
  if (setjmp(png_jmpbuf(d.png))) {
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
  }
  // An interlaced image is read pass by pass into the same rows, which libpng fills in place.
  for (int pass = 0; pass < d.passes; ++pass) {
    for (std::uint32_t y = 0; y < d.height; ++y) png_read_row(d.png, out + y * row_bytes, nullptr);
  }
  png_destroy_read_struct(&d.png, &d.info, nullptr);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TIFF decoding

struct TiffSource {
  const std::uint8_t* data;
  toff_t size;
  toff_t position;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffSource*>(handle);
  if (length <= 0 || source->position >= source->size) return 0;
  const toff_t available = source->size - source->position;
  const toff_t count = toff_t(length) < available ? toff_t(length) : available;
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
  return tmsize_t(count);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->size;
  source->position = base + offset;
  return source->position;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
int tiff_map(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<TiffSource*>(handle);
  *base = const_cast<std::uint8_t*>(source->data);  // read-only use by libtiff
  *size = source->size;
  return 1;
}
void tiff_unmap(thandle_t, void*, toff_t) {}
int tiff_silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Strip-organised, interleaved grey or RGB with 8- or 16-bit unsigned samples (what cameras,
// scanners and editors write): read row by row, keeping the first 1 or 3 samples of each pixel.
std::optional<Picture> tiff_read_plain(TIFF* tif, std::uint32_t width, std::uint32_t height,
                                       std::uint16_t colour_samples, std::uint16_t samples,
                                       std::uint16_t bits) {
  const tmsize_t line_size = TIFFScanlineSize(tif);
  const std::size_t needed = std::size_t(width) * samples * (bits / 8);
  if (line_size <= 0 || std::size_t(line_size) < needed) return std::nullopt;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(line_size));
  Picture picture = make_picture(width, height, std::uint8_t(colour_samples));
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return std::nullopt;
    std::uint8_t* out = picture.row(y);
    if (bits == 8) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint16_t c = 0; c < colour_samples; ++c) {
          out[std::size_t(x) * colour_samples + c] = line[std::size_t(x) * samples + c];
        }
      }
    } else {
      // libtiff has already put 16-bit samples into native byte order.
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint16_t c = 0; c < colour_samples; ++c) {
          std::uint16_t v;
          std::memcpy(&v, line.data() + (std::size_t(x) * samples + c) * 2, 2);
          out[std::size_t(x) * colour_samples + c] = scale_16_to_8(v);
        }
      }
    }
  }
  return picture;
}

// Everything else libtiff understands (tiles, palettes, YCbCr, bilevel, planar, ...) through its
// RGBA conversion, with the alpha channel dropped.
std::optional<Picture> tiff_read_rgba(TIFF* tif, std::uint32_t width, std::uint32_t height) {
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return std::nullopt;
  std::vector<std::uint32_t> raster(std::size_t(width) * height);
  if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return std::nullopt;
  }
  Picture picture = make_picture(width, height, 3);
  std::uint8_t* out = picture.data.data();
  for (std::size_t i = 0; i < raster.size(); ++i) {
    out[i * 3 + 0] = std::uint8_t(TIFFGetR(raster[i]));
    out[i * 3 + 1] = std::uint8_t(TIFFGetG(raster[i]));
    out[i * 3 + 2] = std::uint8_t(TIFFGetB(raster[i]));
  }
  return picture;
}

// ---------------------------------------------------------------------------------------------
// JPEG encoding

struct JpegEncoder {
  jpeg_compress_struct cinfo;
  JpegErrorManager errors;
  unsigned char* output;  // malloc'd by libjpeg's memory destination
  unsigned long output_size;
};

// Encodes `picture` (1, 3 or 4 channels); `scratch` holds one RGB row for grey input.
bool jpeg_encode(JpegEncoder& e, const Picture& picture, int quality, std::uint8_t* scratch) {
  e.output = nullptr;
  e.output_size = 0;
  e.cinfo.err = jpeg_std_error(&e.errors.pub);
  e.errors.pub.error_exit = jpeg_fail;
  e.errors.pub.output_message = jpeg_silent_output;
  e.errors.ran_out = false;
  e.cinfo.mem = nullptr;
  if (setjmp(e.errors.jump)) {
    jpeg_destroy_compress(&e.cinfo);
    std::free(e.output);
    e.output = nullptr;
    return false;
  }
  jpeg_create_compress(&e.cinfo);
  jpeg_mem_dest(&e.cinfo, &e.output, &e.output_size);
  e.cinfo.image_width = picture.width;
  e.cinfo.image_height = picture.height;
  e.cinfo.input_components = picture.channels == 4 ? 4 : 3;
  // RGBX input makes libjpeg skip the alpha byte itself.
  e.cinfo.in_color_space = picture.channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
  jpeg_set_defaults(&e.cinfo);  // baseline, YCbCr 4:2:0, standard Huffman tables, JFIF header
  jpeg_set_quality(&e.cinfo, quality, TRUE);
  jpeg_start_compress(&e.cinfo, TRUE);
  const std::size_t row_bytes = picture.row_bytes();
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    const std::uint8_t* source = picture.data.data() + e.cinfo.next_scanline * row_bytes;
    JSAMPROW row;
    if (picture.channels == 1) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        scratch[x * 3 + 0] = scratch[x * 3 + 1] = scratch[x * 3 + 2] = source[x];
      }
      row = scratch;
    } else {
      row = const_cast<JSAMPROW>(source);  // libjpeg only reads it
    }
    jpeg_write_scanlines(&e.cinfo, &row, 1);
  }
  jpeg_finish_compress(&e.cinfo);
  jpeg_destroy_compress(&e.cinfo);
  return true;
}

}  // namespace

JpegRowReader::JpegRowReader(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  try {
    state_ = std::make_unique<State>();
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!jpeg_begin(*state_, bytes.data(), bytes.size())) state_.reset();
}

JpegRowReader::~JpegRowReader() {
  if (state_ && state_->alive) jpeg_destroy_decompress(&state_->cinfo);
}

bool JpegRowReader::ok() const { return state_ && state_->alive; }
std::uint32_t JpegRowReader::width() const { return ok() ? state_->cinfo.output_width : 0; }
std::uint32_t JpegRowReader::height() const { return ok() ? state_->cinfo.output_height : 0; }
std::uint8_t JpegRowReader::channels() const {
  return ok() ? std::uint8_t(state_->cinfo.output_components) : 0;
}

bool JpegRowReader::read(std::span<std::uint8_t* const> rows) {
  if (!ok()) return false;
  if (rows.size() > state_->cinfo.output_height - state_->cinfo.output_scanline) {
    jpeg_destroy_decompress(&state_->cinfo);  // a caller out of step with the picture: stop
    state_->alive = false;
    return false;
  }
  return jpeg_read_rows(*state_, rows.data(), JDIMENSION(rows.size()));
}

bool JpegRowReader::finish() {
  if (!ok()) return false;
  // Rows nobody asked for are still decoded: damage in them makes the picture fail too.
  if (state_->cinfo.output_scanline < state_->cinfo.output_height) {
    std::vector<std::uint8_t> scratch;
    try {
      scratch.resize(std::size_t(width()) * channels());
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::uint8_t* row = scratch.data();
    while (state_->cinfo.output_scanline < state_->cinfo.output_height) {
      if (!jpeg_read_rows(*state_, &row, 1)) return false;
    }
  }
  return jpeg_end(*state_);
}

std::optional<Picture> JpegRowReader::read_picture() {
  if (!ok() || state_->cinfo.output_scanline != 0) return std::nullopt;
  // Size checked when the header was read; an allocation failure still releases libjpeg.
  Picture picture;
  try {
    picture = make_picture(width(), height(), channels());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  constexpr std::uint32_t ROWS_PER_CALL = 16;
  std::uint8_t* rows[ROWS_PER_CALL];
  for (std::uint32_t first = 0; first < picture.height; first += ROWS_PER_CALL) {
    const std::uint32_t count = std::min(ROWS_PER_CALL, picture.height - first);
    for (std::uint32_t i = 0; i < count; ++i) rows[i] = picture.row(first + i);
    if (!read(std::span<std::uint8_t* const>(rows, count))) return std::nullopt;
  }
  if (!finish()) return std::nullopt;
  return picture;
}

std::optional<Picture> decode_jpeg(std::span<const std::uint8_t> bytes) {
  JpegRowReader reader(bytes);
  return reader.read_picture();
}

std::optional<Picture> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  PngDecoder decoder;
  if (!png_begin(decoder, bytes.data(), bytes.size())) return std::nullopt;
  Picture picture;
  try {
    picture = make_picture(decoder.width, decoder.height, decoder.channels);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&decoder.png, &decoder.info, nullptr);
    return std::nullopt;
  }
  if (!png_read_rows(decoder, picture.data.data(), picture.row_bytes())) return std::nullopt;
  return picture;
}

std::optional<Picture> decode_webp(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  // Animations need the demuxer; they are not photos.
  if (features.has_animation || !size_allowed(std::uint64_t(features.width), std::uint64_t(features.height))) {
    return std::nullopt;
  }
  try {
    Picture picture = make_picture(std::uint32_t(features.width), std::uint32_t(features.height), 3);
    // RGB output leaves out the alpha channel without blending it in.
    if (WebPDecodeRGBInto(bytes.data(), bytes.size(), picture.data.data(), picture.data.size(),
                          int(picture.row_bytes())) == nullptr) {
      return std::nullopt;
    }
    return picture;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<Picture> decode_tiff(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  TiffSource source{bytes.data(), toff_t(bytes.size()), 0};
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return std::nullopt;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MAX_TIFF_ALLOCATION);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_silent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_silent, nullptr);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("memory", "r", &source, tiff_read, tiff_write,
                                                          tiff_seek, tiff_close, tiff_size, tiff_map,
                                                          tiff_unmap, options.get()));
  if (!tif) return std::nullopt;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) || !size_allowed(width, height)) {
    return std::nullopt;
  }
  std::uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &sample_format);
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  try {
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples >= 1;
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3;
    if ((grey || rgb) && !TIFFIsTiled(tif.get()) && planar == PLANARCONFIG_CONTIG &&
        (bits == 8 || bits == 16) && sample_format == SAMPLEFORMAT_UINT) {
      return tiff_read_plain(tif.get(), width, height, grey ? 1 : 3, samples, bits);
    }
    return tiff_read_rgba(tif.get(), width, height);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<Picture> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg: return decode_jpeg(bytes);
    case ImageFormat::png: return decode_png(bytes);
    case ImageFormat::webp: return decode_webp(bytes);
    case ImageFormat::tiff: return decode_tiff(bytes);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const Picture& picture, int quality) {
  if (picture.width == 0 || picture.height == 0 ||
      (picture.channels != 1 && picture.channels != 3 && picture.channels != 4) ||
      picture.data.size() < picture.row_bytes() * picture.height) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> scratch(picture.channels == 1 ? std::size_t(picture.width) * 3 : 0);
  JpegEncoder encoder;
  if (!jpeg_encode(encoder, picture, quality, scratch.data())) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> result;
  try {
    result.emplace(encoder.output, encoder.output + encoder.output_size);
  } catch (const std::bad_alloc&) {
  }
  std::free(encoder.output);
  return result;
}

}  // namespace quenvo::platform
