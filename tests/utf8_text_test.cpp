// UTF-8 decoding with replacement, validity and Unicode lower-casing of file-name text.
#include "core/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenvo::core {
namespace {

TEST(ToLowerUnicode, FollowsTheDefaultFullMapping) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"IMG_0042", "img_0042"},
      {"ÀÉÎÕÜÝÞ", "àéîõüýþ"},        // Latin-1
      {"ĀĂĄĆŁŃŒŠŸŽ", "āăąćłńœšÿž"},  // Latin Extended-A, including Ÿ outside its block
      {"ǅǈ", "ǆǉ"},                  // title-case digraphs
      {"ΑΒΓΆΏ", "αβγάώ"},
      {"ΟΔΟΣ", "οδος"},      // final sigma at the end
      {"ΟΔΟΣ_1", "οδος_1"},  // ... and before a non-letter
      {"ΣΑ", "σα"},          // not final at the start
      {"Σ", "σ"},            // nor alone
      {"ΑΣ'Α", "ασ'α"},      // an apostrophe is skipped when looking ahead
      {"ДОМ_Ёж", "дом_ёж"},
      {"ÅNGSTRÖM \xE2\x84\xAB \xE2\x84\xAA", "ångström å k"},  // Angstrom and Kelvin signs
      {"İ", "i\xCC\x87"},                                      // the one unconditional expansion
      {"ＡＢＣ", "ａｂｃ"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the basic plane
      {"写真 2024", "写真 2024"},
      {"A\xFF"
       "B\xE2\x82",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},  // ill-formed input becomes U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower_unicode(c.in), c.out) << c.in;
}

TEST(IsValidUtf8, RejectsEveryIllFormedSequence) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"jpg", true},
      {"\xC3\xA9", true},
      {"\xEF\xBF\xBD", true},       // U+FFFD itself is fine
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // lone continuation byte
      {"\xFF", false},
      {"\xF5\x80\x80\x80", false},  // lead byte beyond the code space
      {"jpg\xC3", false},           // cut short after valid text
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
}

TEST(Utf8Lossy, InvalidSequencesBecomeOneReplacementEach) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"/photos/IMG_0042.JPG", "/photos/IMG_0042.JPG"},
      {"/照片/猫.jpg", "/照片/猫.jpg"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte sequence kept
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xC0\xAF", R + R},          // overlong form: two lone bytes
      {"\xED\xA0\x80", R + R + R},  // surrogate: lead byte and two strays
      {"x\xE2\x82", "x" + R},       // cut-off sequence at the end: one replacement
      {"\xE2\x82"
       "a",
       R + "a"},                            // cut-off sequence before ASCII
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.input;
}

// A shortened name never ends in half a character: the cut backs up to the character's start.
TEST(Utf8Prefix, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string expected;
  };
  const std::string cat = "\xE7\x8C\xAB";       // 猫, three bytes
  const std::string grin = "\xF0\x9F\x98\x80";  // four bytes
  const Case cases[] = {
      {"IMG_0042", 20, "IMG_0042"},  // fits: unchanged
      {"IMG_0042", 8, "IMG_0042"},
      {"IMG_0042", 3, "IMG"},
      {"a" + cat + cat, 7, "a" + cat + cat},
      {"a" + cat + cat, 6, "a" + cat},  // inside the second 猫
      {"a" + cat + cat, 5, "a" + cat},
      {"a" + cat + cat, 4, "a" + cat},
      {"a" + cat + cat, 3, "a"},
      {grin + "x", 3, ""},  // not even the first character fits
      {grin + "x", 4, grin},
      {"\xC3\xA9t\xC3\xA9", 4, "\xC3\xA9t"},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string_view cut = utf8_prefix(c.text, c.max_bytes);
    EXPECT_EQ(cut, c.expected) << c.text << " in " << c.max_bytes;
    EXPECT_TRUE(is_valid_utf8(cut));
  }
}

// Names the program defines itself (extensions) compare without Unicode rules: only A-Z change.
TEST(ToLowerAscii, ChangesOnlyAsciiCapitals) {
  EXPECT_EQ(to_lower_ascii(".JPG"), ".jpg");
  EXPECT_EQ(to_lower_ascii("Tiff_2"), "tiff_2");
  EXPECT_EQ(to_lower_ascii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // É stays
  EXPECT_EQ(to_lower_ascii("\xE2\x84\xAA"
                           "25"),
            "\xE2\x84\xAA"
            "25");  // so does the Kelvin sign
}

}  // namespace
}  // namespace quenvo::core
