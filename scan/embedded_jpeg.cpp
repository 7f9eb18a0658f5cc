// find_embedded_jpeg over bytes in memory and over a file read block by block.
//
// Both run one search state over a window of the data. The window form looks at a start
// position only once the byte after the marker is in the window, and at an end position only
// once both marker bytes are; what it cannot decide yet (at most the last three bytes) is kept
// and put in front of the next block. At the end of the data the undecided positions are exactly
// those the rule excludes, so the file form finds what the whole-data form finds.
#include "scan/embedded_jpeg.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

namespace quenvo::scan {
namespace {

// The search's state between windows; positions are counted from the start of the data.
struct Search {
  std::uint64_t next = 0;     // the next position to look at
  bool in_candidate = false;  // a start marker was found and its end is being looked for
  std::uint64_t start = 0;    // where the open candidate starts
  std::optional<ByteRange> best;

  void offer(std::uint64_t from, std::uint64_t end) {
    const std::size_t length = std::size_t(end - from);
    if (!best || length > best->length)
      best = ByteRange{std::size_t(from), length};  // ties keep the earlier
  }

  // Looks at every position the window [begin, end) can decide. `bytes` holds the window.
  void scan(const std::uint8_t* bytes, std::uint64_t begin, std::uint64_t end) {
    const auto at = [&](std::uint64_t position) { return bytes[position - begin]; };
    while (true) {
      if (!in_candidate) {
        // Start positions up to end - 4: the marker's three bytes and one more are in the window.
        if (next + 3 >= end) return;
        // memchr skips the long stretches of sensor data without an FF byte at memory speed.
        const void* ff = std::memchr(bytes + (next - begin), 0xFF, std::size_t(end - 3 - next));
        if (ff == nullptr) {
          next = end - 3;
          return;
        }
        const std::uint64_t i = begin + std::uint64_t(static_cast<const std::uint8_t*>(ff) - bytes);
        if (at(i + 1) == 0xD8 && at(i + 2) == 0xFF) {
          in_candidate = true;
          start = i;
          next = i + 2;  // the end marker may begin at the start marker's third byte
        } else {
          next = i + 1;
        }
      } else {
        // End positions up to end - 2: both marker bytes are in the window.
        if (next + 1 >= end) return;
        const void* ff = std::memchr(bytes + (next - begin), 0xFF, std::size_t(end - 1 - next));
        if (ff == nullptr) {
          next = end - 1;
          return;
        }
        const std::uint64_t p = begin + std::uint64_t(static_cast<const std::uint8_t*>(ff) - bytes);
        if (at(p + 1) == 0xD9) {
          offer(start, p + 2);
          in_candidate = false;
          next = p + 2;  // candidates never overlap
        } else {
          next = p + 1;
        }
      }
    }
  }

  // The end of the data at `size`: an open candidate runs to it.
  std::optional<ByteRange> finish(std::uint64_t size, std::size_t min_length) {
    if (in_candidate) offer(start, size);
    if (best && best->length >= min_length) return best;
    return std::nullopt;
  }
};

}  // namespace

std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file) {
  return find_embedded_jpeg(raw_file, MIN_EMBEDDED_JPEG_BYTES);
}

std::optional<ByteRange> find_embedded_jpeg(std::span<const std::uint8_t> raw_file,
                                            std::size_t min_length) {
  if (raw_file.size() < 4) return std::nullopt;
  Search search;
  search.scan(raw_file.data(), 0, raw_file.size());
  return search.finish(raw_file.size(), min_length);
}

core::Result<std::optional<ByteRange>> find_embedded_jpeg(const platform::FileRange& raw_file,
                                                          std::size_t min_length,
                                                          std::size_t block) {
  if (raw_file.length < 4) return std::optional<ByteRange>();
  // Room for the undecided bytes of the last window (at most three) in front of a block.
  constexpr std::size_t CARRY = 3;
  const auto window = std::make_unique_for_overwrite<std::uint8_t[]>(CARRY + block);
  Search search;
  std::uint64_t begin = 0;  // position of window[0]
  std::uint64_t end = 0;    // one past the last byte in the window
  while (end < raw_file.length) {
    // Keep the bytes from `next` on, then read the next block behind them.
    const std::size_t kept = std::size_t(end - std::max(search.next, begin));
    std::memmove(window.get(), window.get() + (end - kept - begin), kept);
    begin = end - kept;
    const std::int64_t got = platform::read_range(raw_file, end, {window.get() + kept, block});
    if (got < 0) return core::Failure{platform::read_error_text(errno)};
    if (got == 0) break;  // the file shrank while being read: what is there is all there is
    end += std::uint64_t(got);
    search.scan(window.get(), begin, end);
  }
  return search.finish(end, min_length);
}

}  // namespace quenvo::scan
