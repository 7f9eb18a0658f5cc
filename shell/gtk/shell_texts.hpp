// The few texts the window shows itself, in the page's language: its title and the buttons of
// the native dialogs (whose titles and messages come from the page). The buttons are named here
// rather than left to GTK, whose own translation follows the process locale and would give a
// Chinese page English buttons under LANG=C. An underscore marks the mnemonic key.
#pragma once

#include "shell/gtk/page_language.hpp"

namespace quenvo::shell {

struct ShellTexts {
  const char* window_title;
  const char* choose_folder;  // the folder chooser's accept button
  const char* ok;             // the confirmation's accept button
  const char* cancel;         // both dialogs' cancel button
};

inline const ShellTexts& shell_texts(core::Language language) {
  static constexpr ShellTexts CHINESE{"昆沃 Quenvo · 疾风选片", "选择(_S)", "确定(_O)", "取消(_C)"};
  static constexpr ShellTexts ENGLISH{"Quenvo · Photo Culling", "_Select", "_OK", "_Cancel"};
  return language == core::Language::english ? ENGLISH : CHINESE;
}

}  // namespace quenvo::shell
