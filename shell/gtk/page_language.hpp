// The language of the page and of the window's own texts, chosen from the desktop's locale.
//
// The variables are read in gettext's order of precedence: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
// The first one that is set and not empty decides; later ones are not looked at, so LC_ALL=C
// beats LANG=en_US.UTF-8 as it does for every other program. LANGUAGE is a list of preferences
// ("de_DE:en"): its first entry in a language the page has wins, so a German user who falls
// back to English gets English. A locale's language is the part before "_", ".", "@" or "-".
// Chinese is the page's own language: it is chosen for every zh locale and for everything the
// page has no text for ("C", "POSIX", other languages); English for every en locale.
//
// The choice reaches the page as a value set before any of its scripts runs (language_script);
// the page's text tables do the rest. Header-only and free of GTK, so tests can include it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8_text.hpp"

namespace quenvo::shell {

enum class PageLanguage { chinese, english };

// The raw values of the locale variables; nothing for one that is not set.
struct LocaleVariables {
  std::optional<std::string> language;     // LANGUAGE: a colon-separated list
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG
};

// The language of one locale name, or nothing when the page has no text in it.
inline std::optional<PageLanguage> language_of_locale(std::string_view locale) {
  const std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
  const std::string lower = core::to_lower_ascii(code);
  if (lower == "zh") return PageLanguage::chinese;
  if (lower == "en") return PageLanguage::english;
  return std::nullopt;
}

inline PageLanguage page_language(const LocaleVariables& locale) {
  const std::optional<std::string>* in_order[] = {&locale.language, &locale.lc_all,
                                                  &locale.lc_messages, &locale.lang};
  for (const auto* variable : in_order) {
    if (!*variable || (*variable)->empty()) continue;
    std::string_view rest = **variable;
    if (variable != &locale.language)
      return language_of_locale(rest).value_or(PageLanguage::chinese);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (const auto chosen = language_of_locale(rest.substr(0, colon))) return *chosen;
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return PageLanguage::chinese;
  }
  return PageLanguage::chinese;
}

// The variables as this process's environment holds them.
inline LocaleVariables locale_variables() {
  const auto read = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  return {read("LANGUAGE"), read("LC_ALL"), read("LC_MESSAGES"), read("LANG")};
}

// The language's tag as the page knows it.
inline std::string_view language_tag(PageLanguage language) {
  return language == PageLanguage::english ? "en" : "zh";
}

// The script, run before the page's own, that hands the language to the page as the read-only
// `window.__quenvoLanguage`.
inline std::string language_script(PageLanguage language) {
  return "Object.defineProperty(window, '__quenvoLanguage', { value: '" +
         std::string(language_tag(language)) + "' });";
}

}  // namespace quenvo::shell
