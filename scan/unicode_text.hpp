// UTF-8 helpers for file names: validity and Unicode lower-casing.
//
// File names are bytes; pairing compares them as text (lossy decoding: scan/path_text.hpp).
// Lower-casing follows Unicode's full default mapping: the simple one-to-one mappings, the one
// unconditional expansion (U+0130 to "i" U+0307) and the final form of capital sigma. Locale-
// specific rules (Turkish dotless i, Lithuanian) do not apply. The tables come from
// scripts/gen_unicode_case_table.py; no Unicode library is linked for this one job.
#pragma once

#include <string>
#include <string_view>

namespace quenvo::scan {

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Unicode default full lower-casing; each ill-formed sequence of the input becomes U+FFFD.
std::string to_lower_unicode(std::string_view utf8);

}  // namespace quenvo::scan
