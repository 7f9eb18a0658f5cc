// Text: what the core tells the user (an error, why a file could not be read or was not filed),
// held in every language at once until the answer is made in the user's one.
//
// Each layer raises its texts from tables of its own, one per language (filing/filing_texts.hpp,
// scan/scan_texts.hpp, platform/reader_texts.hpp, host/host_texts.hpp), and hands them up as a
// Text; the command table picks the user's language where it writes the answer. Raising a text
// in both languages costs two short strings, and it spares every reader below the command table a
// language argument: the photo workers, which read photos in processes of their own, send their
// reasons in both languages and need not be told the user's (see scan/photo_worker_protocol.hpp).
//
// Words we do not write (a path, a file name, the system's error text, a decoding library's own
// message) read the same in every language: a Text made from plain words holds them unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "core/language.hpp"

namespace quenvo::core {

// `pattern` with each "{}" replaced by the next of `values`, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

class Text {
 public:
  Text() = default;
  // Words that read the same in every language.
  Text(std::string words) { words_.fill(std::move(words)); }
  Text(std::string_view words) : Text(std::string(words)) {}
  Text(const char* words) : Text(std::string(words)) {}

  // A text made once per language: `make(language)` gives its words in that language.
  template <class Make>
  static Text each(const Make& make) {
    Text text;
    for (std::size_t l = 0; l < LANGUAGES; ++l) text.words_[l] = make(Language(l));
    return text;
  }

  const std::string& in(Language language) const { return words_[std::size_t(language)]; }
  // True when there are no words in any language.
  bool empty() const {
    for (const std::string& words : words_)
      if (!words.empty()) return false;
    return true;
  }

  Text& operator+=(const Text& more) {
    for (std::size_t l = 0; l < LANGUAGES; ++l) words_[l] += more.words_[l];
    return *this;
  }
  friend Text operator+(Text text, const Text& more) { return text += more; }
  bool operator==(const Text&) const = default;

 private:
  std::array<std::string, LANGUAGES> words_;
};

// For test messages: the text in every language, " | " between them.
std::ostream& operator<<(std::ostream& out, const Text& text);

// One language's table of a layer's texts, indexed by the layer's enum of them (whose last
// member is `count`). A text with "{}" in it takes values (a path, the system's error text, an
// inner reason) in their place; its other words stay where the language puts them.
template <class Id>
struct TextTable {
  std::array<std::string_view, std::size_t(Id::count)> texts;
  constexpr std::string_view operator[](Id id) const { return texts[std::size_t(id)]; }
};

// A table from its rows, in any order; a row missing, given twice or empty stops the build.
template <class Id>
consteval TextTable<Id> text_table(
    const std::pair<Id, std::string_view> (&rows)[std::size_t(Id::count)]) {
  TextTable<Id> table{};
  std::array<bool, std::size_t(Id::count)> seen{};
  for (const auto& [id, words] : rows) {
    if (seen[std::size_t(id)]) throw "a text is given twice";
    if (words.empty()) throw "a text is empty";
    seen[std::size_t(id)] = true;
    table.texts[std::size_t(id)] = words;
  }
  return table;
}

// A layer's tables, one per language, in the order of Language.
template <class Id>
using TextTables = std::array<TextTable<Id>, LANGUAGES>;

// The text `id` of a layer's tables in every language, each "{}" filled with the next value (a
// Text, or plain words) in that language.
template <class Id, class... Values>
Text text_of(const TextTables<Id>& tables, Id id, const Values&... values) {
  return Text::each([&](Language language) {
    return fill(tables[std::size_t(language)][id],
                {std::string_view(Text(values).in(language))...});
  });
}

}  // namespace quenvo::core
