// The language of the page and of the window's own texts: the user's language, chosen from the
// desktop's locale by the rule every program entry follows (core/language.hpp). The core's
// answers follow the same choice (host::CommandContext::language), so the page shows them as
// they come.
//
// The choice reaches the page as a value set before any of its scripts runs (language_script);
// the page's text tables do the rest. Header-only and free of GTK, so tests can include it.
#pragma once

#include <string>
#include <string_view>

#include "core/language.hpp"

namespace quenvo::shell {

// The language's tag as the page knows it.
inline std::string_view language_tag(core::Language language) {
  return language == core::Language::english ? "en" : "zh";
}

// The script, run before the page's own, that hands the language to the page as the read-only
// `window.__quenvoLanguage`.
inline std::string language_script(core::Language language) {
  return "Object.defineProperty(window, '__quenvoLanguage', { value: '" +
         std::string(language_tag(language)) + "' });";
}

}  // namespace quenvo::shell
