// Decoding follows the well-formed byte table of the Unicode standard (Table 3-7); lower-casing
// looks code points up in sorted runs generated from the Unicode character database.
#include "core/utf8_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quenvo::core {
namespace {

// Code points first, first + stride, ..., last lower-case to themselves + delta.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::uint32_t stride;
  std::int32_t delta;
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "core/unicode_case_table.inc"

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;
// Capital I with dot above: its lower case is "i" followed by a combining dot above.
constexpr char32_t CAPITAL_I_WITH_DOT = 0x0130;
constexpr char32_t COMBINING_DOT_ABOVE = 0x0307;

// One code point read from UTF-8 bytes.
struct Decoded {
  char32_t cp;
  std::size_t length;  // bytes taken
  bool valid;
};

// Decodes the code point at bytes[at]. An ill-formed sequence takes its longest well-formed
// prefix (at least one byte) and decodes to U+FFFD.
Decoded decode_one(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t count = 0;             // continuation bytes
  unsigned low = 0x80, high = 0xBF;  // allowed range of the next continuation byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {REPLACEMENT_CHARACTER, 1, false};
  }
  for (std::size_t k = 1; k <= count; ++k) {
    const bool fits = at + k < bytes.size() && byte(at + k) >= low && byte(at + k) <= high;
    if (!fits) return {REPLACEMENT_CHARACTER, k, false};
    value = (value << 6) | (byte(at + k) & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {value, count + 1, true};
}

std::vector<char32_t> decode(std::string_view bytes) {
  std::vector<char32_t> out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode_one(bytes, at);
    out.push_back(d.cp);
    at += d.length;
  }
  return out;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t cp) {
  const auto* after = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                                       [](char32_t c, const CodeRange& r) { return c < r.first; });
  return after != std::begin(ranges) && cp <= std::prev(after)->last;
}

char32_t simple_lower(char32_t cp) {
  const auto* after = std::upper_bound(std::begin(LOWER_RANGES), std::end(LOWER_RANGES), cp,
                                       [](char32_t c, const LowerRun& r) { return c < r.first; });
  if (after == std::begin(LOWER_RANGES)) return cp;
  const LowerRun& run = *std::prev(after);
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

bool is_cased(char32_t cp) {
  return in_ranges(CASED_RANGES, cp);
}
bool is_case_ignorable(char32_t cp) {
  return in_ranges(CASE_IGNORABLE_RANGES, cp);
}

// Capital sigma ends a word when a cased letter precedes it and none follows it, looking past
// case-ignorable characters on both sides.
bool ends_word(const std::vector<char32_t>& text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_case_ignorable(text[before - 1])) --before;
  if (before == 0 || !is_cased(text[before - 1])) return false;
  std::size_t after = at + 1;
  while (after < text.size() && is_case_ignorable(text[after])) ++after;
  return after == text.size() || !is_cased(text[after]);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode_one(bytes, at);
    if (!d.valid) return false;
    at += d.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode_one(bytes, at);
    if (d.valid) {
      out.append(bytes.substr(at, d.length));
    } else {
      out.append(REPLACEMENT_CHARACTER_UTF8);
    }
    at += d.length;
  }
  return out;
}

std::string to_lower_unicode(std::string_view utf8) {
  const std::vector<char32_t> text = decode(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == CAPITAL_I_WITH_DOT) {
      encode(U'i', out);
      encode(COMBINING_DOT_ABOVE, out);
    } else if (cp == CAPITAL_SIGMA) {
      encode(ends_word(text, i) ? FINAL_SIGMA : SMALL_SIGMA, out);
    } else {
      encode(simple_lower(cp), out);
    }
  }
  return out;
}

std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  std::size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the lead byte of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace quenvo::core
