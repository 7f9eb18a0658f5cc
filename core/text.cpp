/*
 * Fills the "{}" marks of a pattern from left to right and streams a Text in every language.
 */
#include "core/text.hpp"

#include <ostream>

namespace quenvo::core {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  const std::string_view* next = values.begin();
  for (std::size_t at = 0;;) {
    const std::size_t mark = pattern.find("{}", at);
    // Once the values run out, later marks stay as written: "{} of {}" with only "3" gives "3 of
    // {}".
    if (mark == std::string_view::npos || next == values.end()) {
      text += pattern.substr(at);
      return text;
    }
    text += pattern.substr(at, mark - at);
    text += *next++;
    at = mark + 2;
  }
}

std::ostream& operator<<(std::ostream& out, const Text& text) {
  for (std::size_t l = 0; l < LANGUAGES; ++l) out << (l > 0 ? " | " : "") << text.in(Language(l));
  return out;
}

}  // namespace quenvo::core
