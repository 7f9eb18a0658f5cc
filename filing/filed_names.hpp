// The names a file gets in its new folder: its stem with a counter when the plain name is taken.
// The general rules (last component, stem, extension, sidecars and companions) are
// core/file_names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvo::filing {

// `stem`, followed by "_" and `counter` unless the counter is 0.
std::string with_suffix(std::string_view stem, std::uint64_t counter);

}  // namespace quenvo::filing
