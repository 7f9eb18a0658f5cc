// libpng: PNG pictures, rows handed over as libpng decodes them.
//
// libpng reports fatal errors through a function that must not return; it longjmps back here.
// Only plain C structs and raw pointers live in the functions that call setjmp, so the jump never
// skips a C++ destructor. Stored values come out as 8-bit grey or RGB: palettes and low bit
// depths expanded, 16 bits scaled with rounding, alpha (and tRNS transparency) dropped, no gamma
// correction. A non-interlaced picture is decoded row by row as the caller asks; an interlaced
// one needs all its rows at once, so it is decoded whole, within MAX_HELD_PICTURE_BYTES.
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

#include <png.h>

#include "platform/picture_source.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {
namespace {

constexpr const char* PNG_NAME = "PNG";
// Bytes read from the input at a time.
constexpr std::size_t PNG_READ_BLOCK = 64 * 1024;

// libpng's reader and where its bytes come from. Plain data: lives in a function with setjmp.
struct PngDecoder {
  png_structp png;
  png_infop info;
  const codec::Input* input;
  std::uint64_t position;  // next byte of the input to hand to libpng
  std::uint8_t* block;     // bytes read ahead from the input
  std::size_t block_size;  // bytes in `block`
  std::size_t block_used;  // bytes of `block` already handed over
  bool ran_out;            // libpng wanted bytes past the end
  int read_errno;          // the input could not be read
  bool too_large;
  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t channels;
  int passes;
};

void png_read_input(png_structp png, png_bytep out, png_size_t length) {
  auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
  while (length > 0) {
    if (d->block_used == d->block_size) {
      const std::int64_t got = d->input->read(d->position, {d->block, PNG_READ_BLOCK});
      if (got < 0) {
        d->read_errno = errno;
        png_error(png, "read");
      }
      if (got == 0) {
        d->ran_out = true;
        png_error(png, "truncated");
      }
      d->position += std::uint64_t(got);
      d->block_size = std::size_t(got);
      d->block_used = 0;
    }
    const std::size_t count = std::min(length, d->block_size - d->block_used);
    std::memcpy(out, d->block + d->block_used, count);
    d->block_used += count;
    out += count;
    length -= count;
  }
}

void png_silent_warning(png_structp, png_const_charp) {}
[[noreturn]] void png_fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

bool png_begin(PngDecoder& d) {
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
  png_set_read_fn(d.png, &d, png_read_input);
  png_read_info(d.png, d.info);
  if (!codec::size_allowed(png_get_image_width(d.png, d.info),
                           png_get_image_height(d.png, d.info))) {
    d.too_large = true;
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
  }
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

// Reads `count` rows of a non-interlaced picture, or every pass of an interlaced one into the
// whole picture's rows (libpng fills them in place). On failure libpng is released.
bool png_read_rows(PngDecoder& d, std::uint8_t* const* rows, std::uint32_t count, int passes) {
  if (setjmp(png_jmpbuf(d.png))) {
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < count; ++y) png_read_row(d.png, rows[y], nullptr);
  }
  return true;
}

core::Text failure_text(const PngDecoder& d) {
  if (d.read_errno != 0) return read_error_text(d.read_errno);
  if (d.too_large) return codec::too_large_text();
  if (d.ran_out) return codec::truncated_text(PNG_NAME);
  return codec::damaged_text(PNG_NAME);
}

class PngRows final : public PictureReader::Source {
 public:
  explicit PngRows(const codec::Input& input)
      : input_(input), block_(new std::uint8_t[PNG_READ_BLOCK]) {
    std::memset(&d_, 0, sizeof d_);
    d_.input = &input_;
    d_.block = block_.get();
  }
  ~PngRows() override {
    if (alive_) png_destroy_read_struct(&d_.png, &d_.info, nullptr);
  }
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  // Reads the header; false with `error` set when the picture cannot be decoded.
  bool begin() {
    std::uint8_t signature[8];
    const std::int64_t got = input_.read(0, signature);
    if (got < 0) {
      error = read_error_text(errno);
      return false;
    }
    if (got < 8 || png_sig_cmp(signature, 0, 8) != 0) {
      error = codec::not_format_text(PNG_NAME);
      return false;
    }
    alive_ = png_begin(d_);
    if (!alive_) {
      error = failure_text(d_);
      return false;
    }
    width = d_.width;
    height = d_.height;
    channels = d_.channels;
    return true;
  }
  bool interlaced() const { return d_.passes > 1; }

  bool read(std::span<std::uint8_t* const> rows) override {
    if (!alive_ || rows.size() > height - rows_read) {
      if (error.empty()) error = reader_text(ReaderText::rows_past_end);
      return false;
    }
    if (!png_read_rows(d_, rows.data(), std::uint32_t(rows.size()), 1)) {
      alive_ = false;
      error = failure_text(d_);
      return false;
    }
    rows_read += std::uint32_t(rows.size());
    return true;
  }

  // The rows nobody asked for are decoded too, so damage there still fails the picture; what
  // follows the last row is not looked at.
  bool finish() override {
    if (!alive_) return false;
    std::vector<std::uint8_t> scratch(std::size_t(width) * channels);
    std::uint8_t* row = scratch.data();
    while (rows_read < height) {
      if (!read(std::span<std::uint8_t* const>(&row, 1))) return false;
    }
    png_destroy_read_struct(&d_.png, &d_.info, nullptr);
    alive_ = false;
    return true;
  }

  // An interlaced picture, all passes at once.
  core::Result<Picture> read_interlaced() {
    Picture picture = codec::make_picture(width, height, channels);
    std::vector<std::uint8_t*> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = picture.row(y);
    if (!png_read_rows(d_, rows.data(), height, d_.passes)) {
      alive_ = false;
      return core::Failure{failure_text(d_)};
    }
    png_destroy_read_struct(&d_.png, &d_.info, nullptr);
    alive_ = false;
    return picture;
  }

 private:
  codec::Input input_;
  std::unique_ptr<std::uint8_t[]> block_;
  PngDecoder d_;
  bool alive_ = false;
};

}  // namespace

core::Result<SourcePtr> open_png_source(const codec::Input& input) {
  auto source = std::make_unique<PngRows>(input);
  if (!source->begin()) return core::Failure{source->error};
  if (!source->interlaced()) return SourcePtr(std::move(source));
  const std::uint64_t bytes = std::uint64_t(source->width) * source->height * source->channels;
  if (bytes > MAX_HELD_PICTURE_BYTES) return core::Failure{codec::too_large_text()};
  core::Result<Picture> picture = source->read_interlaced();
  if (!picture) return core::Failure{picture.error()};
  return held_picture_source(std::move(*picture));
}

}  // namespace quenvo::platform
