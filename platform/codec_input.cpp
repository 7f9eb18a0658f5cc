#include "platform/codec_input.hpp"

#include <sys/mman.h>

#include "platform/image_codecs.hpp"
#include "platform/reader_texts.hpp"

namespace quenvo::platform::codec {
namespace {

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

}  // namespace

bool size_allowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= MAX_DECODED_EDGE && height <= MAX_DECODED_EDGE &&
         width * height <= MAX_DECODED_PIXELS;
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

core::Text too_large_text() {
  return reader_text(ReaderText::too_large);
}
core::Text damaged_text(const char* format) {
  return reader_text(ReaderText::damaged, format);
}
core::Text truncated_text(const char* format) {
  return reader_text(ReaderText::truncated, format);
}
core::Text not_format_text(const char* format) {
  return reader_text(ReaderText::not_format, format);
}
core::Text variant_text(const char* format) {
  return reader_text(ReaderText::variant, format);
}

}  // namespace quenvo::platform::codec
