#include "filing/filed_names.hpp"

namespace quenvo::filing {

std::string with_suffix(std::string_view stem, std::uint64_t counter) {
  std::string text(stem);
  if (counter > 0) {
    // Two appends rather than `"_" + to_string(...)`: GCC 12 warns falsely on that temporary.
    text += '_';
    text += std::to_string(counter);
  }
  return text;
}

}  // namespace quenvo::filing
