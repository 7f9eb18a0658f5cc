// File names: last component, stem and extension, the sidecar beside a file, the text of a path.
#include "core/file_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenvo::core {
namespace {

// A path without a usable last component gives nullopt, not an empty string. A final "." counts as
// none, while ".." is returned as a name.
TEST(FileNameOf, TakesTheLastComponent) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/shoot/IMG_0042.JPG", "IMG_0042.JPG"},
      {"IMG_0042.JPG", "IMG_0042.JPG"},
      {"/shoot/day1/", "day1"},  // trailing separators are ignored
      {"/shoot/..", ".."},
      {"/shoot/.", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(file_name_of(path), name) << path;
}

// An empty extension differs from a missing one: "IMG." gives "", README gives nullopt. In "..jpg"
// the last dot is the second character, so the stem is "." and the extension jpg; ".." itself is
// an exception and stays whole.
TEST(SplitName, ExtensionIsAfterTheLastDotUnlessItIsTheFirst) {
  struct Case {
    std::string name;
    std::string stem;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"IMG_0042.JPG", "IMG_0042", "JPG"},
      {"archive.tar.gz", "archive.tar", "gz"},
      {"IMG.", "IMG", ""},
      {"README", "README", std::nullopt},
      {".hidden", ".hidden", std::nullopt},
      {"..", "..", std::nullopt},
      {"..jpg", ".", "jpg"},
  };
  for (const Case& c : cases) {
    const NameParts parts = split_name(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

// Only the last component is split, so the dot in "/shoot.d/IMG" is left alone. A JPG and a raw of
// the same stem get the same sidecar path.
TEST(SidecarPath, BesideTheFileWithItsExtensionReplaced) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/shoot/IMG_0042.JPG", "/shoot/IMG_0042.xmp"},
      {"/shoot/IMG_0042.CR2", "/shoot/IMG_0042.xmp"},
      {"/shoot/IMG_0042", "/shoot/IMG_0042.xmp"},
      {"/shoot/a.b.tif", "/shoot/a.b.xmp"},
      {"/shoot.d/IMG", "/shoot.d/IMG.xmp"},
      {"/shoot/IMG.", "/shoot/IMG.xmp"},
      {"/shoot/.hidden", "/shoot/.hidden.xmp"},
      {"/shoot/IMG.JPG/", "/shoot/IMG.xmp"},
      {"/", std::nullopt},
  };
  for (const auto& [file, sidecar] : cases) EXPECT_EQ(sidecar_path(file), sidecar) << file;
}

TEST(PathText, ReadsThePathBytesAsUtf8) {
  EXPECT_EQ(path_text("/照片/IMG.JPG"), "/照片/IMG.JPG");
  // The byte FF cannot occur in UTF-8 and becomes U+FFFD, the three bytes EF BF BD. The resulting
  // text no longer names the file on disk, so it cannot be used to open it.
  EXPECT_EQ(path_text("/a\xFF/b.jpg"), "/a\xEF\xBF\xBD/b.jpg");
}

}  // namespace
}  // namespace quenvo::core
