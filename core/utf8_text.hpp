// UTF-8 text: decoding with replacement, validity, and lower-casing. File names and the state
// file arrive as bytes; every layer reads them as text through these functions only.
//
// Decoding follows the well-formed byte sequences of the Unicode standard (Table 3-7): the lead
// byte fixes the length and the allowed range of the second byte, later bytes are 80..BF, so
// overlong forms, surrogates and values above U+10FFFF are ill-formed. Each maximal ill-formed
// subpart becomes one U+FFFD (the Unicode recommendation), so a broken byte never swallows the
// valid text after it.
//
// Lower-casing follows Unicode's full default mapping: the simple one-to-one mappings, the one
// unconditional expansion (U+0130 to "i" U+0307) and the final form of capital sigma. Locale-
// specific rules (Turkish dotless i, Lithuanian) do not apply. The tables come from
// scripts/gen_unicode_case_table.py; no Unicode library is linked for this one job.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenvo::core {

// U+FFFD, which stands in for every ill-formed sequence, as a code point and in UTF-8.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
inline constexpr std::string_view REPLACEMENT_CHARACTER_UTF8 = "\xEF\xBF\xBD";

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subpart replaced by U+FFFD; well-formed input unchanged.
std::string utf8_lossy(std::string_view bytes);

// The longest start of well-formed `utf8` that fits in `max_bytes` without splitting a character.
std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes);

// Unicode default full lower-casing; each ill-formed sequence of the input becomes U+FFFD.
std::string to_lower_unicode(std::string_view utf8);

// Only A-Z lower-cased, every other byte as it is: for names the program itself defines, such as
// the extensions that pick a decoder or a content type.
std::string to_lower_ascii(std::string_view text);

}  // namespace quenvo::core
