// Lossy UTF-8 decoding of path bytes. An invalid sequence is replaced by one U+FFFD per maximal
// subpart (the Unicode recommendation), so a broken byte never swallows the valid text after it.
#include "scan/path_text.hpp"

#include <cstdint>

namespace quenvo::scan {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct LeadByte {
  int length;              // bytes of the whole sequence; 0 for a byte that cannot start one
  std::uint8_t second_lo;  // allowed range of the second byte (rules out overlongs and surrogates)
  std::uint8_t second_hi;
};

LeadByte classify(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto lead = std::uint8_t(bytes[i]);
    const LeadByte kind = classify(lead);
    if (kind.length == 1) {
      out.push_back(char(lead));
      ++i;
      continue;
    }
    if (kind.length == 0) {
      out.append(REPLACEMENT);
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; stop at the first one that does not.
    std::size_t taken = 1;
    while (taken < std::size_t(kind.length) && i + taken < n) {
      const auto b = std::uint8_t(bytes[i + taken]);
      const std::uint8_t lo = taken == 1 ? kind.second_lo : 0x80;
      const std::uint8_t hi = taken == 1 ? kind.second_hi : 0xBF;
      if (b < lo || b > hi) break;
      ++taken;
    }
    if (taken == std::size_t(kind.length)) {
      out.append(bytes.substr(i, taken));
    } else {
      out.append(REPLACEMENT);
    }
    i += taken;
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace quenvo::scan
