// libFuzzer target: find_embedded_jpeg against a plain byte-by-byte reading of its rule, and the
// four decoders on the same bytes (they must return, never crash or read out of bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "platform/image_codecs.hpp"
#include "scan/embedded_jpeg.hpp"

namespace {

// The rule written as directly as possible, without the memchr skipping of the real one.
std::optional<quenvo::scan::ByteRange> reference(const std::uint8_t* b, std::size_t n,
                                                 std::size_t min_length) {
  if (n < 4) return std::nullopt;
  std::optional<quenvo::scan::ByteRange> best;
  std::size_t i = 0;
  while (i + 3 < n) {
    if (!(b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF)) {
      ++i;
      continue;
    }
    std::size_t e = n;
    for (std::size_t p = i + 2; p + 2 <= n; ++p) {
      if (b[p] == 0xFF && b[p + 1] == 0xD9) {
        e = p + 2;
        break;
      }
    }
    if (!best || e - i > best->length) best = quenvo::scan::ByteRange{i, e - i};
    i = e;
  }
  if (best && best->length >= min_length) return best;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Small inputs: compare the choice itself (any length counts), and the threshold separately.
  if (quenvo::scan::find_embedded_jpeg(bytes, 0) != reference(data, size, 0)) std::abort();
  if (quenvo::scan::find_embedded_jpeg(bytes, 8) != reference(data, size, 8)) std::abort();
  (void)quenvo::platform::decode_jpeg(bytes);
  (void)quenvo::platform::decode_png(bytes);
  (void)quenvo::platform::decode_webp(bytes);
  (void)quenvo::platform::decode_tiff(bytes);
  return 0;
}
