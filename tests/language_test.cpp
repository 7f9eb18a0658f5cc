// The user's language from the locale variables (their precedence, LANGUAGE as a list of
// preferences, Chinese for every locale we have no texts in), and the tables of texts the core
// answers with: every text in both languages with the same values in it, and the Chinese ones,
// under C as under zh, byte for byte the words the core has always answered.
#include "core/language.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "filing/filing_texts.hpp"
#include "host/host_texts.hpp"
#include "platform/reader_texts.hpp"
#include "scan/scan_texts.hpp"

namespace quenvo::core {
namespace {

constexpr auto ZH = Language::chinese;
constexpr auto EN = Language::english;
const std::optional<std::string> UNSET;

struct Case {
  const char* what;
  LocaleVariables locale;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  Language expected;
};

TEST(Language, FromTheLocaleVariables) {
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
  for (const Case& c : cases) {
    EXPECT_EQ(language_of(c.locale), c.expected) << c.what;
  }
}

std::size_t holes(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2))
    ++count;
  return count;
}

bool has_chinese(std::string_view text) {
  // Every CJK ideograph and the full-width punctuation the tables use start with E3..E9 in UTF-8.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0xE3 && static_cast<unsigned char>(c) <= 0xE9) return true;
  return false;
}

// Each text takes the same values in both languages (a value left out would vanish from the
// answer), and the English one holds no Chinese.
template <class Id>
void expect_whole(const TextTables<Id>& tables, const char* layer) {
  const TextTable<Id>& chinese = tables[std::size_t(Language::chinese)];
  const TextTable<Id>& english = tables[std::size_t(Language::english)];
  for (std::size_t i = 0; i < std::size_t(Id::count); ++i) {
    EXPECT_EQ(holes(chinese.texts[i]), holes(english.texts[i])) << layer << " " << i;
    EXPECT_FALSE(has_chinese(english.texts[i])) << layer << " " << english.texts[i];
  }
}

TEST(Texts, EveryTextHasBothLanguagesWithTheSameValues) {
  expect_whole(platform::READER_TEXTS, "platform");
  expect_whole(scan::SCAN_TEXTS, "scan");
  expect_whole(filing::FILING_TEXTS, "filing");
  expect_whole(host::HOST_TEXTS, "host");
}

TEST(Texts, ChineseUnderCAndZhIsWhatTheCoreAlwaysAnswered) {
  using filing::FilingText;
  using host::HostText;
  using platform::ReaderText;
  using scan::ScanText;
  struct Case {
    Text text;
    std::string_view chinese;  // the core's words before the tables, or the page's for reasons
    std::string_view english;
  };
  const Case cases[] = {
      {scan::scan_text(ScanText::no_photos), "文件夹里没有找到照片",
       "No photos found in the folder"},
      {scan::scan_text(ScanText::reader_start_failed, "No such file or directory (os error 2)"),
       "照片读取程序无法启动：No such file or directory (os error 2)",
       "The photo reader could not be started: No such file or directory (os error 2)"},
      {scan::scan_text(ScanText::reader_silent), "照片读取程序无法启动：没有按时应答",
       "The photo reader could not be started: it did not answer in time"},
      {scan::scan_text(ScanText::reader_garbled), "照片读取程序无法启动：应答无法识别",
       "The photo reader could not be started: its answer was not understood"},
      {scan::scan_text(ScanText::reader_quit), "照片读取程序无法启动：程序启动后就退出了",
       "The photo reader could not be started: it ended right after starting"},
      {filing::filing_text(FilingText::outside_folder, "/elsewhere/a.jpg"),
       "要归档的文件不在所选文件夹里：/elsewhere/a.jpg",
       "A file to be filed is not in the chosen folder: /elsewhere/a.jpg"},
      {filing::filing_text(FilingText::folder_busy), "这个文件夹正在归档或撤销中，请等它结束后再试",
       "This folder is being filed or restored; try again when that has finished"},
      {filing::filing_text(FilingText::subfolder_not_folder, "2_备选"),
       "归档子文件夹不是这个文件夹里的真实文件夹：2_备选",
       "A filing subfolder is not a real folder inside this folder: 2_备选"},
      {filing::filing_text(FilingText::no_journal), "这个文件夹没有可以撤销的归档",
       "This folder has no filing to undo"},
      {filing::filing_text(FilingText::unreadable_journal), "归档记录无法读取，无法撤销",
       "The filing record cannot be read, so the filing cannot be undone"},
      {filing::filing_text(FilingText::journal_too_large), "归档记录太大，无法读取",
       "The filing record is too large to read"},
      {filing::filing_text(FilingText::journal_unsafe, "../a.jpg"),
       "归档记录里有不安全的路径，什么都没有改动：../a.jpg",
       "The filing record holds an unsafe path; nothing was changed: ../a.jpg"},
      {filing::filing_text(FilingText::name_taken), "原来的位置已有另一个同名文件",
       "another file of that name is in its old place"},
      {filing::filing_text(FilingText::sidecar_changed), "评分文件在归档后被改动过",
       "the rating file was changed after filing"},
      {host::host_text(HostText::scan_running), "这个文件夹正在扫描，扫描结束后才能归档",
       "This folder is being scanned; filing is possible when the scan ends"},
      {host::host_text(HostText::not_a_photo, "/s/notes.txt"), "只能导出照片文件：/s/notes.txt",
       "Only photo files can be exported: /s/notes.txt"},
      // Readers' reasons: the Chinese words the page showed for them, the English ones as before.
      {platform::reader_text(ReaderText::damaged, "JPEG"), "JPEG 数据已损坏", "damaged JPEG data"},
      {platform::reader_text(ReaderText::truncated, "PNG"), "PNG 数据不完整（文件被截断）",
       "truncated PNG data"},
      {platform::reader_text(ReaderText::not_format, "HEIF"), "不是 HEIF 数据", "not HEIF data"},
      {platform::reader_text(ReaderText::variant, "TIFF"), "不支持的 TIFF 格式变体",
       "unsupported TIFF variant"},
      {platform::reader_text(ReaderText::cannot_read, "Input/output error (os error 5)"),
       "无法读取文件：Input/output error (os error 5)",
       "cannot read the file: Input/output error (os error 5)"},
      {platform::reader_text(ReaderText::raw_unsupported,
                             platform::reader_text(ReaderText::unknown_camera)),
       "LibRaw 不支持这种 RAW 格式：未知相机",
       "RAW format not supported by LibRaw: unknown camera"},
      {scan::scan_text(ScanText::embedded_jpeg_failed,
                       platform::reader_text(ReaderText::truncated, "JPEG")),
       "RAW 文件里的预览图：JPEG 数据不完整（文件被截断）",
       "preview image inside the RAW file: truncated JPEG data"},
      // A decoding library's own message passes through as it came.
      {scan::scan_text(ScanText::embedded_jpeg_failed, "IDAT: CRC error"),
       "RAW 文件里的预览图：IDAT: CRC error", "preview image inside the RAW file: IDAT: CRC error"},
  };
  const Language c = language_of({UNSET, UNSET, UNSET, "C"});
  const Language zh = language_of({UNSET, UNSET, UNSET, "zh_CN.UTF-8"});
  const Language en = language_of({UNSET, UNSET, UNSET, "en_US.UTF-8"});
  for (const Case& t : cases) {
    EXPECT_EQ(t.text.in(c), t.chinese);
    EXPECT_EQ(t.text.in(zh), t.chinese);
    EXPECT_EQ(t.text.in(en), t.english);
  }
}

TEST(Texts, FillPutsValuesInOrderAndLeavesSpareHoles) {
  EXPECT_EQ(fill("{}/{} photos", {"3", "10"}), "3/10 photos");
  EXPECT_EQ(fill("no values", {"x"}), "no values");
  EXPECT_EQ(fill("{} and {}", {"one"}), "one and {}");
  EXPECT_EQ(fill("{}", {"{}"}), "{}");
}

}  // namespace
}  // namespace quenvo::core
