// JsonWriter: the one way JSON text is written — every answer, event payload and bridge message.
//
// nlohmann-json reads arguments, but what we send is written by this writer: our forms need
// doubles in the shortest form that reads back to the same value ("1", not "1.0"), non-finite
// doubles as null, keys in a chosen order, and payloads already written elsewhere dropped in as
// they are. The writer places the commas between members and elements itself, so no caller
// concatenates JSON by hand.
//
// Strings are escaped minimally: quotation mark, backslash and the control characters below
// U+0020; every other byte is copied as it is (the callers hand in UTF-8). Keys are ours and are
// written the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvo::core {

class JsonWriter {
 public:
  JsonWriter& open_object();
  JsonWriter& close_object();
  JsonWriter& open_array();
  JsonWriter& close_array();
  // The key of the next member of the open object.
  JsonWriter& key(std::string_view key);

  JsonWriter& string(std::string_view utf8);
  // Shortest decimal that reads back as the same double; null when not finite.
  JsonWriter& number(double value);
  JsonWriter& uint(std::uint64_t value);
  JsonWriter& int64(std::int64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // A value that is JSON text already (an event payload, a command's result), copied unchanged.
  JsonWriter& json(std::string_view text);
  // The next member or element starts on a line of its own (after its comma), for files that
  // people and line-based tools read.
  JsonWriter& next_line();

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  std::string out_;
  std::vector<bool> has_item_;  // per open container: whether a member or element is written
  bool after_key_ = false;      // a key was written and awaits its value
  bool line_break_ = false;     // the next value starts on a new line
};

// `utf8` as a JSON string text, quotes included.
std::string json_string(std::string_view utf8);

}  // namespace quenvo::core
