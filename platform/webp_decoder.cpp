// libwebp: still WebP pictures, decoded whole through the incremental decoder.
//
// The bytes are fed to libwebp a block at a time, straight from the file, into an RGB buffer of
// ours (RGB output leaves the alpha channel out without blending it in). libwebp cannot hand
// over rows of its own accord, so the picture is held whole: at full size while it fits
// MAX_HELD_PICTURE_BYTES, else scaled by libwebp while decoding to fit the caller's box, so a
// forged 16383-pixel header costs a preview's memory. Lossless pictures keep a whole four-byte
// picture inside libwebp whatever the output size, so they are refused as "too large to read"
// when that alone passes MAX_DECODE_BYTES. Animations are not photos.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include <webp/decode.h>

#include "platform/picture_source.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform {
namespace {

constexpr const char* WEBP_NAME = "WebP";
// Bytes fed to the decoder at a time.
constexpr std::size_t WEBP_READ_BLOCK = 256 * 1024;
// Most header bytes read to learn the picture's size (large ICC profiles may come first).
constexpr std::size_t MAX_WEBP_HEADER_BYTES = 16 * 1024 * 1024;
// libwebp's format code of a lossless picture (1 lossy, 0 mixed or unknown).
constexpr int WEBP_LOSSY = 1;

struct IdecDeleter {
  void operator()(WebPIDecoder* idec) const { WebPIDelete(idec); }
};

core::Text status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return codec::too_large_text();
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return codec::variant_text(WEBP_NAME);
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED:
      return codec::truncated_text(WEBP_NAME);
    default:
      return codec::damaged_text(WEBP_NAME);
  }
}

// The picture's features, reading as much of the header as they need.
core::Result<WebPBitstreamFeatures> read_features(const codec::Input& input) {
  std::vector<std::uint8_t> header;
  std::size_t wanted = 4096;
  while (true) {
    header.resize(std::min<std::uint64_t>(wanted, input.length()));
    const std::int64_t got = input.read(0, header);
    if (got < 0) return core::Failure{read_error_text(errno)};
    header.resize(std::size_t(got));
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(header.data(), header.size(), &features);
    if (status == VP8_STATUS_OK) return features;
    const bool more = status == VP8_STATUS_NOT_ENOUGH_DATA && header.size() < input.length() &&
                      wanted < MAX_WEBP_HEADER_BYTES;
    if (!more) {
      const bool riff = header.size() >= 12 &&
                        std::equal(header.begin(), header.begin() + 4, "RIFF") &&
                        std::equal(header.begin() + 8, header.begin() + 12, "WEBP");
      if (!riff) return core::Failure{codec::not_format_text(WEBP_NAME)};
      return core::Failure{status_text(status)};
    }
    wanted *= 4;
  }
}

// The size that fits `box` × `box` with the aspect ratio kept, each side rounded, at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_box(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t box) {
  const double ratio = std::min(double(box) / width, double(box) / height);
  return {std::max<std::uint32_t>(1, std::uint32_t(std::lround(width * ratio))),
          std::max<std::uint32_t>(1, std::uint32_t(std::lround(height * ratio)))};
}

}  // namespace

core::Result<SourcePtr> open_webp_source(const codec::Input& input, std::uint32_t reduce_to_edge) {
  const core::Result<WebPBitstreamFeatures> features = read_features(input);
  if (!features) return core::Failure{features.error()};
  if (features->has_animation) return core::Failure{reader_text(ReaderText::animated_webp)};
  const auto width = std::uint32_t(features->width);
  const auto height = std::uint32_t(features->height);
  if (!codec::size_allowed(width, height)) return core::Failure{codec::too_large_text()};

  // libwebp's own whole-picture buffers: four bytes a pixel for lossless pictures, one for the
  // alpha plane of lossy ones.
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const std::uint64_t working =
      features->format == WEBP_LOSSY ? (features->has_alpha ? pixels : 0) : pixels * 4;
  std::uint32_t out_width = width;
  std::uint32_t out_height = height;
  const bool whole =
      pixels * 3 <= MAX_HELD_PICTURE_BYTES && pixels * 3 + working <= MAX_DECODE_BYTES;
  if (!whole) {
    if (reduce_to_edge == 0) return core::Failure{codec::too_large_text()};
    std::tie(out_width, out_height) = fit_box(width, height, reduce_to_edge);
    if (working + std::uint64_t(out_width) * out_height * 3 > MAX_DECODE_BYTES) {
      return core::Failure{codec::too_large_text()};
    }
  }

  Picture picture = codec::make_picture(out_width, out_height, 3);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return core::Failure{codec::damaged_text(WEBP_NAME)};
  if (!whole) {
    config.options.use_scaling = 1;
    config.options.scaled_width = int(out_width);
    config.options.scaled_height = int(out_height);
  }
  config.output.colorspace = MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.data.data();
  config.output.u.RGBA.stride = int(picture.row_bytes());
  config.output.u.RGBA.size = picture.data.size();
  std::unique_ptr<WebPIDecoder, IdecDeleter> idec(WebPIDecode(nullptr, 0, &config));
  if (!idec) return core::Failure{codec::too_large_text()};

  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[WEBP_READ_BLOCK]);
  std::uint64_t position = 0;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  while (status == VP8_STATUS_SUSPENDED) {
    const std::int64_t got = input.read(position, {block.get(), WEBP_READ_BLOCK});
    if (got < 0) return core::Failure{read_error_text(errno)};
    if (got == 0) break;  // the data ended before the picture did
    position += std::uint64_t(got);
    status = WebPIAppend(idec.get(), block.get(), std::size_t(got));
  }
  if (status != VP8_STATUS_OK) return core::Failure{status_text(status)};
  return held_picture_source(std::move(picture));
}

}  // namespace quenvo::platform
