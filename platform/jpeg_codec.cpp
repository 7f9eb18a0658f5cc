// libjpeg-turbo: the JPEG decoder (whole pictures and JpegRowReader) and the cache's encoder.
//
// libjpeg reports fatal errors by calling an error function that must not return; it is given
// one that longjmps back to the adapter. Only plain C structs and raw pointers live in a function
// that calls setjmp, so the jump never skips a C++ destructor: decoding is split into a header
// phase and row batches, each call with its own setjmp, and pictures and texts are made in
// between by ordinary C++ code. A caller can consume the rows as they come (decode_jpeg simply
// fills a Picture).
//
// Input: bytes in memory through libjpeg's memory source, or a stretch of a file through a source
// of our own that reads it a block at a time. Both end the same way when the data runs out (a
// warning, then a made-up end marker), so a file decodes to exactly the pixels of its bytes.
//
// Safety limits: the picture size is checked against MAX_DECODED_PIXELS and MAX_DECODED_EDGE
// before any pixel buffer exists; libjpeg's own working memory (the whole-image buffers of
// progressive files) stays within MAX_DECODE_BYTES and its number of scans is capped. Truncated
// entropy-coded data, which libjpeg would pad with grey and report only as a warning, counts as
// a failure, so a half-written file never becomes a half-grey preview.
#include "platform/image_codecs.hpp"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/codec_input.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {

namespace {

using codec::make_picture;

// Working memory libjpeg may use beyond the output rows: the whole-image coefficient buffers of
// progressive files are the large item; the rest of the photo's budget is for the rows.
constexpr long MAX_JPEG_WORKING_BYTES = long(MAX_DECODE_BYTES - (std::uint64_t(32) << 20));
// Progressive JPEGs with absurd numbers of scans take minutes to decode; real files have < 20.
constexpr int MAX_JPEG_SCANS = 500;
// Bytes read from a file at a time.
constexpr std::size_t JPEG_FILE_BLOCK = 64 * 1024;

constexpr const char* JPEG_NAME = "JPEG";

// ---------------------------------------------------------------------------------------------
// JPEG decoding

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees only this part
  std::jmp_buf jump;
  bool ran_out;     // the data ended before its end marker
  int failed_code;  // libjpeg's message code of the failure
  bool many_scans;  // stopped for having too many scans
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  errors->failed_code = cinfo->err->msg_code;
  std::longjmp(errors->jump, 1);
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
    reinterpret_cast<JpegErrorManager*>(cinfo->err)->many_scans = true;
    jpeg_fail(cinfo);
  }
}

// A source that reads a stretch of a file a block at a time.
struct JpegFileSource {
  jpeg_source_mgr pub;  // first member: libjpeg sees only this part
  FileRange range{-1, 0, 0};
  std::uint64_t position;
  int read_errno;  // set when the file could not be read
  JOCTET buffer[JPEG_FILE_BLOCK];
};

void file_source_init(j_decompress_ptr) {}

// As libjpeg's own sources do at the end of the data: warn, then hand over an end marker.
boolean file_source_fill(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
  const std::int64_t got = read_range(source->range, source->position, source->buffer);
  if (got < 0) {
    source->read_errno = errno;
    ERREXIT(cinfo, JERR_FILE_READ);
  }
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  source->position += std::uint64_t(got);
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = std::size_t(got);
  return TRUE;
}

void file_source_skip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
  std::size_t left = std::size_t(count);
  if (left > source->pub.bytes_in_buffer) {
    // Skip what the buffer does not hold by moving the file position; at the end the next fill
    // warns and ends the data as usual.
    left -= source->pub.bytes_in_buffer;
    source->position = std::min(source->position + left, source->range.length);
    source->pub.bytes_in_buffer = 0;
    return;
  }
  source->pub.next_input_byte += left;
  source->pub.bytes_in_buffer -= left;
}

void file_source_term(j_decompress_ptr) {}

}  // namespace

struct JpegRowReader::State {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  jpeg_progress_mgr progress;
  JpegFileSource file_source;  // used for file input only
  bool multiple_scans;
  bool alive;  // cinfo holds a decoder that must still be destroyed
};

namespace {

using JpegState = JpegRowReader::State;

// Why the header could not start decoding, beyond libjpeg's own failures.
enum class JpegStart { ok, failed, too_large, cmyk, other_colours };

// Reads the header and starts decompression, from `data` or, when it is null, from the file
// source already set up in `d`. On failure everything is released. With `header_only`, the size
// is stored there after the header's checks and the decoder is released without decoding.
JpegStart jpeg_begin(JpegState& d, const std::uint8_t* data, std::size_t size,
                     PixelRect* header_only = nullptr) {
  d.alive = false;
  d.cinfo.err = jpeg_std_error(&d.errors.pub);
  d.errors.pub.error_exit = jpeg_fail;
  d.errors.pub.emit_message = jpeg_message;
  d.errors.pub.output_message = jpeg_silent_output;
  d.errors.ran_out = false;
  d.errors.failed_code = 0;
  d.errors.many_scans = false;
  d.cinfo.mem = nullptr;  // lets jpeg_destroy tell a half-made decoder from a whole one
  if (setjmp(d.errors.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    return JpegStart::failed;
  }
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.mem->max_memory_to_use = MAX_JPEG_WORKING_BYTES;
  d.progress.progress_monitor = jpeg_limit_scans;
  d.cinfo.progress = &d.progress;
  if (data != nullptr) {
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  } else {
    d.file_source.pub.init_source = file_source_init;
    d.file_source.pub.fill_input_buffer = file_source_fill;
    d.file_source.pub.skip_input_data = file_source_skip;
    d.file_source.pub.resync_to_restart = jpeg_resync_to_restart;
    d.file_source.pub.term_source = file_source_term;
    d.file_source.pub.next_input_byte = nullptr;
    d.file_source.pub.bytes_in_buffer = 0;
    d.cinfo.src = &d.file_source.pub;
  }
  if (jpeg_read_header(&d.cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d.cinfo);
    return JpegStart::failed;
  }
  if (!codec::size_allowed(d.cinfo.image_width, d.cinfo.image_height)) {
    jpeg_destroy_decompress(&d.cinfo);
    return JpegStart::too_large;
  }
  // CMYK and YCCK have no conversion to RGB in libjpeg.
  if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&d.cinfo);
    return JpegStart::cmyk;
  }
  if (d.cinfo.jpeg_color_space == JCS_UNKNOWN) {
    jpeg_destroy_decompress(&d.cinfo);
    return JpegStart::other_colours;
  }
  if (header_only != nullptr) {
    header_only->width = d.cinfo.image_width;
    header_only->height = d.cinfo.image_height;
    jpeg_destroy_decompress(&d.cinfo);
    return JpegStart::ok;
  }
  d.cinfo.out_color_space = d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d.cinfo);
  d.multiple_scans = jpeg_has_multiple_scans(&d.cinfo);
  d.alive = true;
  return JpegStart::ok;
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
    const JDIMENSION got =
        jpeg_read_scanlines(&d.cinfo, const_cast<JSAMPARRAY>(rows + done), count - done);
    if (got == 0) {  // cannot happen with a source that never suspends; never loop on it
      jpeg_destroy_decompress(&d.cinfo);
      d.alive = false;
      return false;
    }
    done += got;
  }
  return true;
}

// Narrows decoding to the whole blocks around the columns [*first, *first + *count), which libjpeg
// widens in place, and skips `skip` rows. On failure the decoder is released.
bool jpeg_crop_and_skip(JpegState& d, JDIMENSION* first, JDIMENSION* count, JDIMENSION skip) {
  if (setjmp(d.errors.jump)) {
    jpeg_destroy_decompress(&d.cinfo);
    d.alive = false;
    return false;
  }
  jpeg_crop_scanline(&d.cinfo, first, count);
  JDIMENSION skipped = 0;
  while (skipped < skip) {
    const JDIMENSION got = jpeg_skip_scanlines(&d.cinfo, skip - skipped);
    if (got == 0) {  // never loop on a decoder that does not move
      jpeg_destroy_decompress(&d.cinfo);
      d.alive = false;
      return false;
    }
    skipped += got;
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

// The text of a failure that libjpeg reported (or that the end of the data showed).
core::Text failure_text(const JpegState& d) {
  if (d.file_source.read_errno != 0) return read_error_text(d.file_source.read_errno);
  switch (d.errors.failed_code) {
    case JERR_NO_SOI:
      return codec::not_format_text(JPEG_NAME);
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return codec::too_large_text();
    case JERR_CONVERSION_NOTIMPL:
      return reader_text(ReaderText::colour_space);
    default:
      break;
  }
  if (d.errors.ran_out) return codec::truncated_text(JPEG_NAME);
  return codec::damaged_text(JPEG_NAME);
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
  if (bytes.empty()) {
    error_ = codec::not_format_text(JPEG_NAME);
    return;
  }
  begin(bytes.data(), bytes.size(), FileRange{-1, 0, 0});
}

JpegRowReader::JpegRowReader(const FileRange& range) {
  if (range.length == 0) {
    error_ = codec::not_format_text(JPEG_NAME);
    return;
  }
  begin(nullptr, 0, range);
}

void JpegRowReader::begin(const std::uint8_t* data, std::size_t size, const FileRange& range) {
  try {
    state_ = std::make_unique<State>();
  } catch (const std::bad_alloc&) {
    error_ = codec::too_large_text();
    return;
  }
  state_->file_source.range = range;
  state_->file_source.position = 0;
  state_->file_source.read_errno = 0;
  switch (jpeg_begin(*state_, data, size)) {
    case JpegStart::ok:
      return;
    case JpegStart::failed:
      error_ = failure_text(*state_);
      break;
    case JpegStart::too_large:
      error_ = codec::too_large_text();
      break;
    case JpegStart::cmyk:
      error_ = reader_text(ReaderText::cmyk);
      break;
    case JpegStart::other_colours:
      error_ = reader_text(ReaderText::colour_space);
      break;
  }
  state_.reset();
}

JpegRowReader::~JpegRowReader() {
  if (state_ && state_->alive) jpeg_destroy_decompress(&state_->cinfo);
}

bool JpegRowReader::ok() const {
  return state_ && state_->alive;
}
const core::Text& JpegRowReader::error() const {
  return error_;
}
std::uint32_t JpegRowReader::width() const {
  return ok() ? state_->cinfo.output_width : 0;
}
std::uint32_t JpegRowReader::height() const {
  return ok() ? state_->cinfo.output_height : 0;
}
std::uint8_t JpegRowReader::channels() const {
  return ok() ? std::uint8_t(state_->cinfo.output_components) : 0;
}

bool JpegRowReader::progressive() const {
  return ok() && state_->multiple_scans;
}

bool JpegRowReader::read(std::span<std::uint8_t* const> rows) {
  if (!ok()) return false;
  if (rows.size() > state_->cinfo.output_height - state_->cinfo.output_scanline) {
    jpeg_destroy_decompress(&state_->cinfo);  // a caller out of step with the picture: stop
    state_->alive = false;
    error_ = reader_text(ReaderText::rows_past_end);
    return false;
  }
  if (jpeg_read_rows(*state_, rows.data(), JDIMENSION(rows.size()))) return true;
  error_ = failure_text(*state_);
  return false;
}

bool JpegRowReader::finish() {
  if (!ok()) return false;
  // Rows nobody asked for are still decoded: damage in them makes the picture fail too.
  if (state_->cinfo.output_scanline < state_->cinfo.output_height) {
    std::vector<std::uint8_t> scratch;
    try {
      scratch.resize(std::size_t(width()) * channels());
    } catch (const std::bad_alloc&) {
      jpeg_destroy_decompress(&state_->cinfo);
      state_->alive = false;
      error_ = codec::too_large_text();
      return false;
    }
    std::uint8_t* row = scratch.data();
    while (state_->cinfo.output_scanline < state_->cinfo.output_height) {
      if (!jpeg_read_rows(*state_, &row, 1)) {
        error_ = failure_text(*state_);
        return false;
      }
    }
  }
  if (jpeg_end(*state_)) return true;
  error_ = failure_text(*state_);
  return false;
}

core::Result<Picture> JpegRowReader::read_picture() {
  if (!ok()) return core::Failure{error_.empty() ? codec::damaged_text(JPEG_NAME) : error_};
  if (state_->cinfo.output_scanline != 0)
    return core::Failure{reader_text(ReaderText::partly_read)};
  // Size checked when the header was read; an allocation failure still releases libjpeg.
  Picture picture;
  try {
    picture = make_picture(width(), height(), channels());
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&state_->cinfo);
    state_->alive = false;
    error_ = codec::too_large_text();
    return core::Failure{error_};
  }
  constexpr std::uint32_t ROWS_PER_CALL = 16;
  std::uint8_t* rows[ROWS_PER_CALL];
  for (std::uint32_t first = 0; first < picture.height; first += ROWS_PER_CALL) {
    const std::uint32_t count = std::min(ROWS_PER_CALL, picture.height - first);
    for (std::uint32_t i = 0; i < count; ++i) rows[i] = picture.row(first + i);
    if (!read(std::span<std::uint8_t* const>(rows, count))) return core::Failure{error_};
  }
  if (!finish()) return core::Failure{error_};
  return picture;
}

std::optional<std::uint32_t> JpegRowReader::narrow(std::uint32_t first, std::uint32_t count,
                                                   std::uint32_t skip_rows) {
  if (!ok() || state_->cinfo.output_scanline != 0 || count == 0 || first >= width() ||
      count > width() - first || skip_rows > height()) {
    return std::nullopt;
  }
  JDIMENSION column = first;
  JDIMENSION columns = count;
  if (!jpeg_crop_and_skip(*state_, &column, &columns, skip_rows)) {
    error_ = failure_text(*state_);
    return std::nullopt;
  }
  return std::uint32_t(column);
}

core::Result<PixelRect> jpeg_size(const FileRange& range) {
  // The header alone: starting to decode would read every scan of a progressive file.
  if (range.length == 0) return core::Failure{codec::not_format_text(JPEG_NAME)};
  auto state = std::make_unique<JpegState>();
  state->file_source.range = range;
  state->file_source.position = 0;
  state->file_source.read_errno = 0;
  PixelRect size;
  switch (jpeg_begin(*state, nullptr, 0, &size)) {
    case JpegStart::ok:
      return size;
    case JpegStart::failed:
      return core::Failure{failure_text(*state)};
    case JpegStart::too_large:
      return core::Failure{codec::too_large_text()};
    case JpegStart::cmyk:
      return core::Failure{reader_text(ReaderText::cmyk)};
    case JpegStart::other_colours:
      return core::Failure{reader_text(ReaderText::colour_space)};
  }
  return core::Failure{codec::damaged_text(JPEG_NAME)};
}

core::Result<Picture> decode_jpeg_region(const FileRange& range, PixelRect rect) {
  // Context decoded beyond the rectangle on the left, right and top: the chroma upsampling of a
  // pixel looks at its neighbours, and libjpeg treats the edges of a cropped or skipped decode as
  // picture edges. Rows and columns this far out make the rectangle's pixels those of a whole
  // decode.
  constexpr std::uint32_t CONTEXT = 16;
  JpegRowReader reader(range);
  if (!reader.ok()) return core::Failure{reader.error()};
  const std::uint32_t width = reader.width();
  const std::uint32_t height = reader.height();
  if (rect.width == 0 || rect.height == 0 || rect.x >= width || rect.y >= height ||
      rect.width > width - rect.x || rect.height > height - rect.y) {
    return core::Failure{reader_text(ReaderText::region_outside)};
  }
  const std::uint32_t first = rect.x > CONTEXT ? rect.x - CONTEXT : 0;
  const std::uint32_t last = std::min(width, rect.x + rect.width + CONTEXT);  // one past
  const std::uint32_t top = rect.y > CONTEXT ? rect.y - CONTEXT : 0;
  const std::optional<std::uint32_t> column = reader.narrow(first, last - first, top);
  if (!column)
    return core::Failure{reader.error().empty() ? codec::damaged_text(JPEG_NAME) : reader.error()};
  Picture picture;
  std::vector<std::uint8_t> row;
  try {
    picture = make_picture(rect.width, rect.height, reader.channels());
    row.resize(std::size_t(reader.width()) * reader.channels());
  } catch (const std::bad_alloc&) {
    return core::Failure{codec::too_large_text()};
  }
  const std::size_t skip_bytes = std::size_t(rect.x - *column) * reader.channels();
  std::uint8_t* row_pointer = row.data();
  for (std::uint32_t y = top; y < rect.y + rect.height; ++y) {
    if (!reader.read(std::span<std::uint8_t* const>(&row_pointer, 1)))
      return core::Failure{reader.error()};
    if (y >= rect.y)
      std::memcpy(picture.row(y - rect.y), row.data() + skip_bytes, picture.row_bytes());
  }
  return picture;  // the rows below are never decoded; the reader releases libjpeg
}

core::Result<Picture> decode_jpeg(std::span<const std::uint8_t> bytes) {
  JpegRowReader reader(bytes);
  return reader.read_picture();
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
