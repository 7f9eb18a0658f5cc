// UTF-8 checks for file names and the state file, which arrive as raw bytes.
//
// Ill-formed input is decoded the way Unicode recommends: each maximal ill-formed subsequence
// becomes one U+FFFD. Overlong forms, surrogates and values above U+10FFFF are ill-formed.
#pragma once

#include <string>
#include <string_view>

namespace quenvo::filing {

// True when `bytes` is well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace quenvo::filing
