// libheif: the primary image of a HEIF file (HEVC, or AV1 where libheif has a decoder for it).
//
// libheif reads the file through a reader of ours over the PhotoFile range and decodes the
// primary image whole, with the file's own rotation, mirroring and cropping applied, so the
// picture comes out upright. It is asked for interleaved RGB: 8 bits a sample for 8-bit images,
// 16-bit little-endian samples for deeper ones, which are scaled to 8 bits with rounding as
// 16-bit TIFF samples are (round(v × 255 / max)). The rows are converted as the caller asks for
// them, so the picture is never copied whole. An alpha channel is dropped.
//
// Memory: libheif holds its decoded YCbCr planes and the RGB picture at once while converting,
// about HEIF_BYTES_PER_PIXEL_8 or _DEEP bytes a pixel in all; a picture that would need more than
// MAX_DECODE_BYTES is refused before anything is decoded. Pictures are also bounded by
// MAX_DECODED_EDGE and MAX_DECODED_PIXELS like any other.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <libheif/heif.h>

#include "platform/heif_file.hpp"
#include "platform/picture_source.hpp"

namespace quenvo::platform {
namespace {

constexpr const char* HEIF_NAME = "HEIF";
constexpr const char* HEIF_VARIANT_TEXT = "unsupported HEIF variant";
// Peak bytes a pixel while libheif decodes and converts: YCbCr 4:2:0 planes plus interleaved RGB
// (1.5 + 3 for 8-bit images, 3 + 6 for deeper ones, 16 bits a sample), with room to spare.
constexpr double HEIF_BYTES_PER_PIXEL_8 = 5.0;
constexpr double HEIF_BYTES_PER_PIXEL_DEEP = 9.0;

struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// The decoded picture's rows, converted to 8-bit RGB as they are asked for.
class HeifRows final : public PictureReader::Source {
 public:
  HeifRows(heif::File file, std::unique_ptr<heif_image, ImageRelease> image, const std::uint8_t* plane,
           int stride, int bits)
      : file_(std::move(file)), image_(std::move(image)), plane_(plane), stride_(stride), bits_(bits) {
    channels = 3;
  }

  bool read(std::span<std::uint8_t* const> rows) override {
    if (rows.size() > height - rows_read) {
      error = "rows asked for past the end of the picture";
      return false;
    }
    const std::size_t samples = std::size_t(width) * 3;
    for (std::uint8_t* out : rows) {
      const std::uint8_t* in = plane_ + std::size_t(rows_read) * std::size_t(stride_);
      if (bits_ <= 8) {
        std::memcpy(out, in, samples);
      } else {
        const std::uint32_t max = (std::uint32_t(1) << bits_) - 1;
        for (std::size_t i = 0; i < samples; ++i) {
          const std::uint32_t v = std::min<std::uint32_t>(std::uint32_t(in[2 * i]) | std::uint32_t(in[2 * i + 1]) << 8, max);
          out[i] = codec::scale_to_8(v, max);
        }
      }
      ++rows_read;
    }
    return true;
  }

  bool finish() override { return true; }  // decoded whole when opened

 private:
  heif::File file_;
  std::unique_ptr<heif_image, ImageRelease> image_;
  const std::uint8_t* plane_;
  int stride_;
  int bits_;
};

}  // namespace

Result<SourcePtr> open_heif_source(const FileRange& range) {
  Result<heif::File> opened = heif::open_file(range);
  if (!opened) return Failure{opened.error()};
  heif::File file = std::move(*opened);
  heif_image_handle* handle = file.primary.get();

  // The size after the file's own transformations; what the picture will be.
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  if (width <= 0 || height <= 0) return Failure{codec::damaged_text(HEIF_NAME)};
  if (!codec::size_allowed(std::uint64_t(width), std::uint64_t(height))) return Failure{codec::TOO_LARGE_TEXT};
  const int luma_bits = heif_image_handle_get_luma_bits_per_pixel(handle);
  const bool deep = luma_bits > 8;
  const double peak = double(width) * double(height) * (deep ? HEIF_BYTES_PER_PIXEL_DEEP : HEIF_BYTES_PER_PIXEL_8);
  if (peak > double(MAX_DECODE_BYTES)) return Failure{codec::TOO_LARGE_TEXT};

  const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return Failure{codec::TOO_LARGE_TEXT};
  options->ignore_transformations = 0;  // the file's rotation and mirroring make it upright
  heif_image* raw_image = nullptr;
  const heif_error error = heif_decode_image(handle, &raw_image, heif_colorspace_RGB,
                            deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, options.get());
  if (error.code != heif_error_Ok) return Failure{heif::error_text(error, *file.input)};
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);

  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int image_width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int image_height = heif_image_get_height(image.get(), heif_channel_interleaved);
  const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
  const int bytes_per_sample = bits > 8 ? 2 : 1;
  if (plane == nullptr || image_width <= 0 || image_height <= 0 || bits < 1 || bits > 16 ||
      stride < image_width * 3 * bytes_per_sample) {
    return Failure{HEIF_VARIANT_TEXT};
  }
  auto rows = std::make_unique<HeifRows>(std::move(file), std::move(image), plane, stride, bits);
  rows->width = std::uint32_t(image_width);
  rows->height = std::uint32_t(image_height);
  return SourcePtr(std::move(rows));
}

}  // namespace quenvo::platform
