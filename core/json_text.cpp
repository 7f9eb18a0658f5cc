/*
 * Builds JSON text by appending to one string, placing commas and line breaks as each item
 * arrives. Keys, values and opening brackets all go through before_value() first, which reads the
 * innermost entry of has_item_ to decide on a comma. Opening a container pushes an entry and
 * closing pops it, so the calls must pair up, and each key must be followed by its value.
 */
#include "core/json_text.hpp"

#include <charconv>
#include <cmath>

namespace quenvo::core {
namespace {

void append_escaped(std::string& out, std::string_view utf8) {
  static constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(HEX[byte >> 4]);
          out.push_back(HEX[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

template <class Number>
void append_number(std::string& out, Number value) {
  // std::to_chars without a format gives the shortest text that round-trips.
  char buffer[32];
  // 32 bytes hold the longest results: 24 characters for a double, 20 for a 64-bit integer.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace

void JsonWriter::before_value() {
  // The comma was settled when the key was written; without this exit {"a":1} would come out as
  // {"a":,1}.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_item_.empty()) {
    if (has_item_.back()) out_.push_back(',');
    has_item_.back() = true;
  }
  if (line_break_) {
    out_.push_back('\n');
    line_break_ = false;
  }
}

JsonWriter& JsonWriter::next_line() {
  line_break_ = true;
  return *this;
}

void JsonWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_item_.push_back(false);
}

void JsonWriter::close(char bracket) {
  has_item_.pop_back();
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::open_object() {
  open('{');
  return *this;
}

JsonWriter& JsonWriter::close_object() {
  close('}');
  return *this;
}

JsonWriter& JsonWriter::open_array() {
  open('[');
  return *this;
}

JsonWriter& JsonWriter::close_array() {
  close(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view key) {
  before_value();
  append_escaped(out_, key);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view utf8) {
  before_value();
  append_escaped(out_, utf8);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  // Tested ahead of before_value() because null() calls that itself, and a second call inside a
  // container would add a second comma.
  if (!std::isfinite(value)) return null();
  before_value();
  append_number(out_, value);
  return *this;
}

JsonWriter& JsonWriter::uint(std::uint64_t value) {
  before_value();
  append_number(out_, value);
  return *this;
}

JsonWriter& JsonWriter::int64(std::int64_t value) {
  before_value();
  append_number(out_, value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  return json(value ? "true" : "false");
}

JsonWriter& JsonWriter::null() {
  return json("null");
}

JsonWriter& JsonWriter::json(std::string_view text) {
  before_value();
  out_ += text;
  return *this;
}

std::string json_string(std::string_view utf8) {
  return JsonWriter().string(utf8).text();
}

}  // namespace quenvo::core
