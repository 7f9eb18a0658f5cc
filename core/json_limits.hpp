// Limits on JSON texts that come from outside the core: the page's messages to the window and the
// arguments of a command.
//
// The JSON library parses without recursion, but writing a value back out (dump) and copying one
// recurse once per nesting level, so a message a few hundred thousand levels deep overflows the
// stack. The check therefore runs on the raw text, before any parser sees it: one pass that counts
// opening and closing brackets outside string literals (skipping escaped characters inside them)
// and stops at the first level past the limit. It does not validate the JSON; the parser that
// follows rejects anything malformed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quenvo::core {

// Deepest nesting accepted; the page's deepest call (finalize: the call, its arguments, a list,
// a photo) uses four levels.
inline constexpr std::size_t MAX_MESSAGE_DEPTH = 64;
// Largest text accepted, in bytes (64 MB; a save_session of a large shoot is a few MB).
inline constexpr std::size_t MAX_MESSAGE_BYTES = 64'000'000;

// Nothing when `json` keeps within both limits, else the reason it does not, as a text for the
// caller's answer.
std::optional<std::string> json_limits_exceeded(std::string_view json);

}  // namespace quenvo::core
