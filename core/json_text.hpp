// Small JSON text writer for the records.
//
// nlohmann-json reads arguments, but the records are written by hand: their JSON forms need
// doubles in the shortest form that reads back to the same value ("1", not "1.0"), non-finite
// doubles as null, and keys in a chosen order. Each function appends to `out`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvo::core::json_text {

// A JSON string: quotation mark, backslash and control characters escaped, everything else as is.
void append_string(std::string& out, std::string_view utf8);
// Shortest decimal that reads back as the same double; null when not finite.
void append_double(std::string& out, double value);
void append_uint(std::string& out, std::uint64_t value);
void append_int(std::string& out, std::int64_t value);
void append_bool(std::string& out, bool value);
// `"key":` — the key is one of ours and never needs escaping.
void append_key(std::string& out, std::string_view key);

}  // namespace quenvo::core::json_text
