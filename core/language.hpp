// The language the user reads: the window's page, its own texts and every text the core answers
// (errors, reasons, the command line's progress line) follow it. Chosen once by each program
// entry from the locale, then handed down as a plain value.
//
// The variables are read in gettext's order of precedence: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
// The first one that is set and not empty decides; later ones are not looked at, so LC_ALL=C
// beats LANG=en_US.UTF-8 as it does for every other program. LANGUAGE is a list of preferences
// ("de_DE:en"): its first entry in a language we have wins, so a German user who falls back to
// English gets English. A locale's language is the part before "_", ".", "@" or "-". Chinese is
// the program's own language: it is chosen for every zh locale and for everything we have no
// texts for ("C", "POSIX", other languages); English for every en locale.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8_text.hpp"

namespace quenvo::core {

enum class Language : std::size_t { chinese, english };

// How many languages every text has (core/text.hpp keeps one string per language).
inline constexpr std::size_t LANGUAGES = 2;

// The raw values of the locale variables; nothing for one that is not set.
struct LocaleVariables {
  std::optional<std::string> language;     // LANGUAGE: a colon-separated list
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG
};

// The language of one locale name, or nothing when we have no texts in it.
inline std::optional<Language> language_of_locale(std::string_view locale) {
  const std::string_view code = locale.substr(0, locale.find_first_of("_.@-"));
  const std::string lower = to_lower_ascii(code);
  if (lower == "zh") return Language::chinese;
  if (lower == "en") return Language::english;
  return std::nullopt;
}

inline Language language_of(const LocaleVariables& locale) {
  const std::optional<std::string>* in_order[] = {&locale.language, &locale.lc_all,
                                                  &locale.lc_messages, &locale.lang};
  for (const auto* variable : in_order) {
    if (!*variable || (*variable)->empty()) continue;
    std::string_view rest = **variable;
    if (variable != &locale.language) return language_of_locale(rest).value_or(Language::chinese);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      if (const auto chosen = language_of_locale(rest.substr(0, colon))) return *chosen;
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return Language::chinese;
  }
  return Language::chinese;
}

// The variables as this process's environment holds them.
inline LocaleVariables locale_variables() {
  const auto read = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  return {read("LANGUAGE"), read("LC_ALL"), read("LC_MESSAGES"), read("LANG")};
}

}  // namespace quenvo::core
