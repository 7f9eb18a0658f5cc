/*
 * Bounds a JSON text's size and nesting in one pass over its bytes, without parsing it; the answer
 * is the reason for refusal, or nothing when both limits hold.
 */
#include "core/json_limits.hpp"

namespace quenvo::core {

std::optional<std::string> json_limits_exceeded(std::string_view json) {
  if (json.size() > MAX_MESSAGE_BYTES) {
    return "message too large: " + std::to_string(json.size()) + " bytes, at most " +
           std::to_string(MAX_MESSAGE_BYTES);
  }
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    // Brackets inside a string are plain text and must not count as nesting.
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quotation mark included, never ends the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > MAX_MESSAGE_DEPTH) {
          return "message nested too deeply: more than " + std::to_string(MAX_MESSAGE_DEPTH) +
                 " levels";
        }
        break;
      case ']':
      case '}':
        // Without the test, a stray closing bracket would wrap the unsigned count.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace quenvo::core
