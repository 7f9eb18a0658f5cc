// The page's language from the locale variables: their precedence, LANGUAGE as a list of
// preferences, and Chinese for every locale the page has no texts in.
#include "shell/gtk/page_language.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenvo::shell {
namespace {

constexpr auto ZH = PageLanguage::chinese;
constexpr auto EN = PageLanguage::english;
// An empty optional stands for a variable that is absent, while "" in a row is one that is present
// but empty. The rows expect both to be passed over in favour of the next variable.
const std::optional<std::string> UNSET;

// The four locale values are filled by position and all accept the same types, so swapped values
// still compile and silently test another variable.
struct Case {
  const char* what;
  LocaleVariables locale;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  PageLanguage expected;
};

TEST(PageLanguage, FromTheLocaleVariables) {
  // Chinese is also the fallback, so the rows that prove a higher variable wins with Chinese keep
  // an English value below it. With LANGUAGE "de:fr" and LANG "en_US.UTF-8" the answer is Chinese:
  // a non-empty list settles the matter and LANG is not consulted.
  const Case cases[] = {
      {"nothing set", {UNSET, UNSET, UNSET, UNSET}, ZH},
      {"everything empty", {"", "", "", ""}, ZH},
      {"English LANG", {UNSET, UNSET, UNSET, "en_US.UTF-8"}, EN},
      {"British English", {UNSET, UNSET, UNSET, "en_GB.UTF-8"}, EN},
      {"bare language code", {UNSET, UNSET, UNSET, "en"}, EN},
      {"modifier without territory", {UNSET, UNSET, UNSET, "en@quot"}, EN},
      {"upper-case code", {UNSET, UNSET, UNSET, "EN_us"}, EN},
      {"Chinese LANG", {UNSET, UNSET, UNSET, "zh_CN.UTF-8"}, ZH},
      {"traditional Chinese", {UNSET, UNSET, UNSET, "zh_TW.UTF-8"}, ZH},
      {"C locale", {UNSET, UNSET, UNSET, "C"}, ZH},
      {"C.UTF-8 locale", {UNSET, UNSET, UNSET, "C.UTF-8"}, ZH},
      {"POSIX locale", {UNSET, UNSET, UNSET, "POSIX"}, ZH},
      {"a language the page has no texts in", {UNSET, UNSET, UNSET, "de_DE.UTF-8"}, ZH},
      {"a code that only starts like English", {UNSET, UNSET, UNSET, "eng"}, ZH},
      {"LC_MESSAGES over LANG", {UNSET, UNSET, "en_US.UTF-8", "zh_CN.UTF-8"}, EN},
      {"LC_ALL over LC_MESSAGES", {UNSET, "zh_CN.UTF-8", "en_US.UTF-8", UNSET}, ZH},
      {"LC_ALL=C over an English LANG", {UNSET, "C", UNSET, "en_US.UTF-8"}, ZH},
      {"empty LC_ALL is not set", {UNSET, "", UNSET, "en_US.UTF-8"}, EN},
      {"LANGUAGE over LC_ALL", {"en", "zh_CN.UTF-8", UNSET, UNSET}, EN},
      {"LANGUAGE list, first known entry wins", {"de_DE:en_GB:zh_CN", UNSET, UNSET, UNSET}, EN},
      {"LANGUAGE list, Chinese first", {"zh_CN:en", UNSET, UNSET, "en_US.UTF-8"}, ZH},
      {"LANGUAGE list with empty entries", {"::en_US", UNSET, UNSET, UNSET}, EN},
      {"LANGUAGE of unknown languages only", {"de:fr", UNSET, UNSET, "en_US.UTF-8"}, ZH},
      {"empty LANGUAGE is not set", {"", UNSET, UNSET, "en_US.UTF-8"}, EN},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's text tells which one
  // failed.
  for (const Case& c : cases) {
    EXPECT_EQ(page_language(c.locale), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quenvo::shell
