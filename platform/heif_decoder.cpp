// libheif: the primary image of a HEIF file (HEVC, or AV1 where libheif has a decoder for it).
//
// libheif reads the file through a reader over the PhotoFile range and decodes the primary image
// whole, with the file's own rotation, mirroring and cropping applied, so the picture comes out
// upright. It is asked for the image in its coded form (YCbCr planes, or grey, or RGB planes) and
// the rows are converted here as the caller asks for them: libheif's own conversion to RGB keeps
// a second whole picture of 16-bit samples (some 17 bytes a pixel at the peak for a 10-bit photo,
// 775 MB for 45 megapixels), where converting row by row adds nothing.
//
// Conversion: YCbCr to RGB with the matrix that the file's colour information (nclx) names, or
// BT.601 full range when it names none, as libheif assumes. Chroma planes subsampled 4:2:0 or
// 4:2:2 are read at the nearest sample. Values are rounded and clamped to the coded range; then
// samples deeper than 8 bits are scaled to 8 bits with rounding as 16-bit TIFF samples are
// (round(v × 255 / max)). A grey image stays one channel; an alpha plane is dropped.
//
// Memory: an image coded as one HEVC frame takes, while it is decoded, libheif's planes and the
// decoder's own frame buffers together: about FRAME_BYTES_PER_PIXEL_8 or _DEEP bytes a pixel. An
// image larger than an HEVC frame may be (HEVC_MAX_FRAME_PIXELS, so every camera's large HEIF) is
// a grid of tiles decoded one by one into libheif's planes: about PLANE_BYTES_PER_PIXEL_8 or
// _DEEP bytes a pixel plus a tile's worth. A picture whose estimate passes MAX_DECODE_BYTES is
// refused before anything is decoded, and a decode that fails where a single frame would have
// passed it (a file that codes more than a frame may hold as one) is "too large to read" too.
// Pictures are also bounded by MAX_DECODED_EDGE and MAX_DECODED_PIXELS like any other.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include <libheif/heif.h>

#include "platform/heif_file.hpp"
#include "platform/picture_source.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {
namespace {

constexpr const char* HEIF_NAME = "HEIF";
// Peak bytes a pixel while libheif and its HEVC decoder decode an image coded as one frame: 8.7
// resident for a 45-megapixel 10-bit frame (planes of 16-bit samples; half that for 8 bits), and
// some 11 of address space in a photo worker that has read other photos before.
constexpr double FRAME_BYTES_PER_PIXEL_8 = 5.5;
constexpr double FRAME_BYTES_PER_PIXEL_DEEP = 11.0;
// Bytes a pixel of libheif's YCbCr 4:2:0 planes, into which a grid's tiles are decoded.
constexpr double PLANE_BYTES_PER_PIXEL_8 = 1.5;
constexpr double PLANE_BYTES_PER_PIXEL_DEEP = 3.0;
// Largest picture one HEVC frame may hold (level 6.2 MaxLumaPs); larger images are grids.
constexpr double HEVC_MAX_FRAME_PIXELS = 35'651'584;
// Room for decoding one tile of a grid.
constexpr double TILE_ALLOWANCE_BYTES = 64.0 * 1024 * 1024;

// The luma weights of the default matrix, BT.601.
constexpr float BT601_KR = 0.299f, BT601_KB = 0.114f;

struct ImageRelease {
  void operator()(heif_image* image) const { heif::library().heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const {
    heif::library().heif_decoding_options_free(options);
  }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* nclx) const {
    heif::library().heif_nclx_color_profile_free(nclx);
  }
};

// Kr and Kb of a matrix computed from the primaries (matrix coefficients 12 and 13): the Y row
// of the RGB-to-XYZ matrix for the primaries and white point.
std::pair<float, float> weights_from_primaries(const heif_color_profile_nclx& nclx) {
  const double xs[3] = {nclx.color_primary_red_x, nclx.color_primary_green_x,
                        nclx.color_primary_blue_x};
  const double ys[3] = {nclx.color_primary_red_y, nclx.color_primary_green_y,
                        nclx.color_primary_blue_y};
  const double xw = nclx.color_primary_white_x, yw = nclx.color_primary_white_y;
  if (yw <= 0 || ys[0] <= 0 || ys[1] <= 0 || ys[2] <= 0) return {BT601_KR, BT601_KB};
  // Columns: XYZ of each primary at Y = 1; solve for the scales that add up to the white point.
  double m[3][3];
  for (int c = 0; c < 3; ++c) {
    m[0][c] = xs[c] / ys[c];
    m[1][c] = 1.0;
    m[2][c] = (1 - xs[c] - ys[c]) / ys[c];
  }
  const double w[3] = {xw / yw, 1.0, (1 - xw - yw) / yw};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det == 0) return {BT601_KR, BT601_KB};
  // Cramer's rule for the scales of red and blue; the Y row of M is all ones, so they are Kr, Kb.
  const auto solve = [&](int column) {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) a[r][c] = c == column ? w[r] : m[r][c];
    }
    return (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
            a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
            a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])) /
           det;
  };
  return {float(solve(0)), float(solve(2))};
}

// How coded samples become RGB values of the coded range.
struct Conversion {
  bool identity = false;  // matrix 0: the planes are G, B, R
  float r_cr = 0, g_cb = 0, g_cr = 0, b_cb = 0;
  float y_offset = 0, y_scale = 1, c_scale = 1;  // limited range stretched to full
  float half = 0;                                // chroma zero
  std::uint32_t max = 255;
};

Conversion conversion_for(const heif_color_profile_nclx* nclx, int bits) {
  Conversion c;
  c.max = (std::uint32_t(1) << bits) - 1;
  c.half = float(std::uint32_t(1) << (bits - 1));
  float kr = BT601_KR, kb = BT601_KB;
  bool full_range = true;
  if (nclx != nullptr) {
    full_range = nclx->full_range_flag != 0;
    switch (int(nclx->matrix_coefficients)) {
      case 0:
        c.identity = true;
        break;
      case 1:
        kr = 0.2126f, kb = 0.0722f;
        break;
      case 4:
        kr = 0.30f, kb = 0.11f;
        break;
      case 7:
        kr = 0.212f, kb = 0.087f;
        break;
      case 9:
      case 10:
        kr = 0.2627f, kb = 0.0593f;
        break;
      case 12:
      case 13:
        std::tie(kr, kb) = weights_from_primaries(*nclx);
        break;
      default:
        break;  // 5, 6 and unspecified: BT.601
    }
  }
  const float kg = 1 - kr - kb;
  c.r_cr = 2 * (1 - kr);
  c.b_cb = 2 * (1 - kb);
  c.g_cb = 2 * kb * (1 - kb) / kg;
  c.g_cr = 2 * kr * (1 - kr) / kg;
  if (!full_range) {
    const float unit = float(std::uint32_t(1) << (bits - 8));
    c.y_offset = 16 * unit;
    c.y_scale = float(c.max) / (219 * unit);
    c.c_scale = float(c.max) / (224 * unit);
  }
  return c;
}

// One plane of the decoded image.
struct Plane {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

Plane plane_of(const heif_image* image, heif_channel channel) {
  Plane plane;
  plane.data = heif::library().heif_image_get_plane_readonly(image, channel, &plane.stride);
  plane.width = heif::library().heif_image_get_width(image, channel);
  plane.height = heif::library().heif_image_get_height(image, channel);
  return plane;
}

// The decoded image's rows, converted to 8-bit grey or RGB as they are asked for.
class HeifRows final : public PictureReader::Source {
 public:
  HeifRows(heif::File file, std::unique_ptr<heif_image, ImageRelease> image,
           heif_colorspace colourspace, std::array<Plane, 3> planes, int bits,
           const Conversion& conversion)
      : file_(std::move(file)),
        image_(std::move(image)),
        colourspace_(colourspace),
        planes_(planes),
        bits_(bits),
        conversion_(conversion) {
    width = std::uint32_t(planes_[0].width);
    height = std::uint32_t(planes_[0].height);
    channels = colourspace == heif_colorspace_monochrome ? 1 : 3;
    // The nearest sample of each output column in each plane, worked out once.
    for (std::size_t k = 0; k < planes_.size(); ++k) {
      if (planes_[k].data == nullptr) continue;
      columns_[k].resize(width);
      for (std::uint32_t x = 0; x < width; ++x) {
        columns_[k][x] =
            std::min<std::uint32_t>(std::uint32_t(std::uint64_t(x) * planes_[k].width / width),
                                    std::uint32_t(planes_[k].width - 1));
      }
    }
  }

  bool read(std::span<std::uint8_t* const> rows) override {
    if (rows.size() > height - rows_read) {
      error = reader_text(ReaderText::rows_past_end);
      return false;
    }
    for (std::uint8_t* out : rows) {
      convert_row(rows_read, out);
      ++rows_read;
    }
    return true;
  }

  bool finish() override { return true; }  // decoded whole when opened

 private:
  // The row of plane k that output row y reads (the nearest one of a subsampled plane).
  const std::uint8_t* plane_row(std::size_t k, std::uint32_t y) const {
    const Plane& plane = planes_[k];
    const auto py = std::min<std::uint32_t>(std::uint32_t(std::uint64_t(y) * plane.height / height),
                                            std::uint32_t(plane.height - 1));
    return plane.data + std::size_t(py) * std::size_t(plane.stride);
  }

  // The sample of plane k under output column x, in a row from plane_row.
  std::uint32_t sample(const std::uint8_t* row, std::size_t k, std::uint32_t x) const {
    const std::uint32_t px = columns_[k][x];
    if (bits_ <= 8) return row[px];
    std::uint16_t v;
    std::memcpy(&v, row + std::size_t(px) * 2, 2);
    return v;
  }

  std::uint8_t to_8(float value) const {
    const float clamped = std::clamp(value, 0.0f, float(conversion_.max));
    const auto coded = std::uint32_t(clamped + 0.5f);
    return bits_ <= 8 ? std::uint8_t(coded) : codec::scale_to_8(coded, conversion_.max);
  }

  std::uint8_t to_8(std::uint32_t coded) const {
    coded = std::min(coded, conversion_.max);
    return bits_ <= 8 ? std::uint8_t(coded) : codec::scale_to_8(coded, conversion_.max);
  }

  void convert_row(std::uint32_t y, std::uint8_t* out) const {
    const Conversion& c = conversion_;
    const std::uint8_t* first = plane_row(0, y);
    if (colourspace_ == heif_colorspace_monochrome) {
      for (std::uint32_t x = 0; x < width; ++x) {
        out[x] = to_8((float(sample(first, 0, x)) - c.y_offset) * c.y_scale);
      }
      return;
    }
    const std::uint8_t* second = plane_row(1, y);
    const std::uint8_t* third = plane_row(2, y);
    if (colourspace_ == heif_colorspace_RGB) {
      for (std::uint32_t x = 0; x < width; ++x) {
        out[x * 3 + 0] = to_8(sample(first, 0, x));
        out[x * 3 + 1] = to_8(sample(second, 1, x));
        out[x * 3 + 2] = to_8(sample(third, 2, x));
      }
      return;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      const float luma = (float(sample(first, 0, x)) - c.y_offset) * c.y_scale;
      if (c.identity) {  // G in Y, B in Cb, R in Cr
        out[x * 3 + 0] = to_8((float(sample(third, 2, x)) - c.y_offset) * c.y_scale);
        out[x * 3 + 1] = to_8(luma);
        out[x * 3 + 2] = to_8((float(sample(second, 1, x)) - c.y_offset) * c.y_scale);
        continue;
      }
      const float cb = (float(sample(second, 1, x)) - c.half) * c.c_scale;
      const float cr = (float(sample(third, 2, x)) - c.half) * c.c_scale;
      out[x * 3 + 0] = to_8(luma + c.r_cr * cr);
      out[x * 3 + 1] = to_8(luma - c.g_cb * cb - c.g_cr * cr);
      out[x * 3 + 2] = to_8(luma + c.b_cb * cb);
    }
  }

  heif::File file_;
  std::unique_ptr<heif_image, ImageRelease> image_;
  heif_colorspace colourspace_;
  std::array<Plane, 3> planes_;                        // Y, Cb, Cr; or R, G, B; or grey alone
  std::array<std::vector<std::uint32_t>, 3> columns_;  // per plane: the sample of each column
  int bits_;
  Conversion conversion_;
};

}  // namespace

core::Result<SourcePtr> open_heif_source(const FileRange& range) {
  core::Result<heif::File> opened = heif::open_file(range);
  if (!opened) return core::Failure{opened.error()};
  heif::File file = std::move(*opened);
  heif_image_handle* handle = file.primary.get();

  // The size after the file's own transformations; what the picture will be.
  const int width = heif::library().heif_image_handle_get_width(handle);
  const int height = heif::library().heif_image_handle_get_height(handle);
  if (width <= 0 || height <= 0) return core::Failure{codec::damaged_text(HEIF_NAME)};
  if (!codec::size_allowed(std::uint64_t(width), std::uint64_t(height)))
    return core::Failure{codec::too_large_text()};
  const bool deep = heif::library().heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
  const double pixels = double(width) * double(height);
  const double frame_peak = pixels * (deep ? FRAME_BYTES_PER_PIXEL_DEEP : FRAME_BYTES_PER_PIXEL_8);
  const double grid_peak =
      pixels * (deep ? PLANE_BYTES_PER_PIXEL_DEEP : PLANE_BYTES_PER_PIXEL_8) + TILE_ALLOWANCE_BYTES;
  const double peak = pixels > HEVC_MAX_FRAME_PIXELS ? grid_peak : frame_peak;
  if (peak > double(MAX_DECODE_BYTES)) return core::Failure{codec::too_large_text()};

  const std::unique_ptr<heif_decoding_options, OptionsFree> options(
      heif::library().heif_decoding_options_alloc());
  if (!options) return core::Failure{codec::too_large_text()};
  options->ignore_transformations = 0;  // the file's rotation and mirroring make it upright
  heif_image* raw_image = nullptr;
  const heif_error error = heif::library().heif_decode_image(
      handle, &raw_image, heif_colorspace_undefined, heif_chroma_undefined, options.get());
  if (error.code != heif_error_Ok) {
    // libheif reports running out of memory in many ways ("unsupported colour conversion" among
    // them); where the picture is beyond what one frame may take, that is what happened.
    if (frame_peak > double(MAX_DECODE_BYTES)) return core::Failure{codec::too_large_text()};
    return core::Failure{heif::error_text(error, *file.input)};
  }
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);

  const heif_colorspace colourspace = heif::library().heif_image_get_colorspace(image.get());
  std::array<Plane, 3> planes;
  int plane_count = 3;
  switch (colourspace) {
    case heif_colorspace_YCbCr:
      planes = {plane_of(image.get(), heif_channel_Y), plane_of(image.get(), heif_channel_Cb),
                plane_of(image.get(), heif_channel_Cr)};
      break;
    case heif_colorspace_RGB:
      if (heif::library().heif_image_get_chroma_format(image.get()) != heif_chroma_444)
        return core::Failure{codec::variant_text(HEIF_NAME)};
      planes = {plane_of(image.get(), heif_channel_R), plane_of(image.get(), heif_channel_G),
                plane_of(image.get(), heif_channel_B)};
      break;
    case heif_colorspace_monochrome:
      planes[0] = plane_of(image.get(), heif_channel_Y);
      plane_count = 1;
      break;
    default:
      return core::Failure{codec::variant_text(HEIF_NAME)};
  }
  const heif_channel first_channel =
      colourspace == heif_colorspace_RGB ? heif_channel_R : heif_channel_Y;
  const int bits = heif::library().heif_image_get_bits_per_pixel_range(image.get(), first_channel);
  if (bits < 8 || bits > 16) return core::Failure{codec::variant_text(HEIF_NAME)};
  const int bytes_per_sample = bits > 8 ? 2 : 1;
  for (int k = 0; k < plane_count; ++k) {
    const Plane& plane = planes[std::size_t(k)];
    if (plane.data == nullptr || plane.width <= 0 || plane.height <= 0 ||
        plane.stride < plane.width * bytes_per_sample || plane.width > planes[0].width ||
        plane.height > planes[0].height ||
        heif::library().heif_image_get_bits_per_pixel_range(
            image.get(), colourspace == heif_colorspace_RGB
                             ? heif_channel(heif_channel_R + k)
                             : heif_channel(heif_channel_Y + k)) != bits) {
      return core::Failure{codec::variant_text(HEIF_NAME)};
    }
  }
  if (!codec::size_allowed(std::uint64_t(planes[0].width), std::uint64_t(planes[0].height))) {
    return core::Failure{codec::too_large_text()};
  }

  heif_color_profile_nclx* raw_nclx = nullptr;
  std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx;
  if (heif::library().heif_image_handle_get_nclx_color_profile(handle, &raw_nclx).code ==
      heif_error_Ok)
    nclx.reset(raw_nclx);
  const Conversion conversion = conversion_for(nclx.get(), bits);
  return SourcePtr(std::make_unique<HeifRows>(std::move(file), std::move(image), colourspace,
                                              planes, bits, conversion));
}

}  // namespace quenvo::platform
