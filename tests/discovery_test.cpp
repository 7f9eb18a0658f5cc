// Discovery: which files are photos, how RAW files pair with images, the walk's limits and the
// order of the result. Fixture folders are built from empty files; discovery never opens them.
#include "scan/discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/photo_extensions.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Kelvin sign (U+212A) lower-cases to an ASCII "k".
const std::string KELVIN = "\xE2\x84\xAA";

TEST(PhotoExtensions, AnswerByTheLowerCasedLastExtension) {
  struct Case {
    std::string path;
    bool image;
    bool raw;
  };
  const Case cases[] = {
      {"x.jpg", true, false},
      {"x.JPEG", true, false},
      {"x.TiF", true, false},
      {"/shoot/day1/IMG_0042.webp", true, false},
      {"archive.tar.JPG", true, false},
      {"x.CR2", false, true},
      {"x.3fr", false, true},
      {"x.Gpr", false, true},
      {"x." + KELVIN + "dc", false, true},  // Unicode lower-casing, not ASCII only
      {"x.heic", true, false},
      {"IMG_0042.HIF", true, false},
      {"x.Heif", true, false},
      {"x.avif", false, false},
      {"x.gif", false, false},
      {"x.mov", false, false},
      {"x.jpg.bak", false, false},
      {"x.jpgx", false, false},
      {"x.jp", false, false},
      {".jpg", false, false},  // the only dot is the first character: no extension
      {"README", false, false},
      {"photo.", false, false},  // empty extension
      {"..jpg", true, false},    // the last dot is not the first character
      {"dir.jpg/..", false, false},
      {"/", false, false},
      {"", false, false},
      {"dir/x.jpg/", true, false},    // a trailing separator names the component before it
      {"dir/x.jpg/.", false, false},  // a path ending in "." names a folder
      {"x.jp\xC3", false, false},     // extension not valid UTF-8
      {"x.\xFFjpg", false, false},
      {"\xFF.jpg", true, false},                                 // an invalid stem does not matter
      {"x.\xEF\xBC\xAA\xEF\xBC\xB0\xEF\xBC\xA7", false, false},  // full-width JPG stays full-width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::image_format_of(c.path).has_value(), c.image) << c.path;
    EXPECT_EQ(core::is_raw_file(c.path), c.raw) << c.path;
    EXPECT_EQ(core::is_photo_file(c.path), c.image || c.raw) << c.path;
  }
}

// The pairs of `root` as "main" or "main+raw", paths relative to root, in result order.
std::vector<std::string> describe(const fs::path& root, const std::vector<PhotoPair>& pairs) {
  std::vector<std::string> out;
  for (const PhotoPair& pair : pairs) {
    std::string text = pair.main.lexically_relative(root).string();
    if (pair.raw) text.append("+").append(pair.raw->lexically_relative(root).string());
    out.push_back(text);
  }
  return out;
}

TEST(FindPhotoPairs, PairsExcludesAndOrders) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> expected;  // in result order
  };
  const std::vector<Case> cases = {
      {"image with its raw", {"IMG_0001.JPG", "IMG_0001.CR2"}, {"IMG_0001.JPG+IMG_0001.CR2"}},
      {"raw alone", {"IMG_0001.CR2"}, {"IMG_0001.CR2"}},
      {"same stem in two folders",
       {"a/IMG_0001.jpg", "b/IMG_0001.CR2"},
       {"b/IMG_0001.CR2", "a/IMG_0001.jpg"}},
      {"stems compare without case",
       {"IMG_0001.JPG", "img_0001.ARW"},
       {"IMG_0001.JPG+img_0001.ARW"}},
      {"any image carries a raw", {"IMG_0001.PNG", "IMG_0001.NEF"}, {"IMG_0001.PNG+IMG_0001.NEF"}},
      {"non-ASCII stems lower-case by Unicode",
       {"ÉTÉ.JPG", "été.dng", "ДОМ.jpg", "дом.arw", "ΟΔΟΣ.jpg", "οδος.nef", "ΣΑ.png", "σα.raf"},
       {"ÉTÉ.JPG+été.dng", "ΟΔΟΣ.jpg+οδος.nef", "ΣΑ.png+σα.raf", "ДОМ.jpg+дом.arw"}},
      {"invalid UTF-8 stems meet in U+FFFD", {"A\xFF.jpg", "a\xFE.cr2"}, {"A\xFF.jpg+a\xFE.cr2"}},
      {"excluded names",
       {"._IMG_0001.JPG", ".hidden/x.jpg", "2_备选/x.jpg", "1_淘汰废片/y.jpg", "trip/3_精选/x.jpg",
        "winners/x.jpg", "a/.cache/z.jpg", "keep.jpg"},
       {"keep.jpg"}},
      {"names compare by bytes",
       {"Winners/x.jpg", "2_备选 /y.jpg", "winners2/z.jpg"},
       {"Winners/x.jpg", "2_备选 /y.jpg", "winners2/z.jpg"}},
      {"depth limit",
       {"x.jpg", "a/y.jpg", "a/b/z.jpg", "a/b/c/deep.jpg"},
       {"x.jpg", "a/y.jpg", "a/b/z.jpg"}},
      {"only photos",
       {"h.heic", "x.gif", "x.mov", "x.jpg.bak", ".jpg", "notes.txt", "x.JPEG", "y.TiF"},
       {"h.heic", "x.JPEG", "y.TiF"}},
      {"a HEIF pairs with its RAW like a JPEG",
       {"A.HIF", "A.CR3", "b.heif", "c.heic", "c.ARW"},
       {"A.HIF+A.CR3", "b.heif", "c.heic+c.ARW"}},
      {"byte order of main names",
       {"a.jpg", "B.jpg", "IMG_9.jpg", "IMG_10.jpg", "z/x.tiff", "y/x.tif", "é.jpg", "_.png"},
       {"B.jpg", "IMG_10.jpg", "IMG_9.jpg", "_.png", "a.jpg", "y/x.tif", "z/x.tiff", "é.jpg"}},
      {"a raw sorts by its own name when alone",
       {"b.jpg", "a.NEF", "c.NEF", "c.jpg"},
       {"a.NEF", "b.jpg", "c.jpg+c.NEF"}},
      {"nothing deep enough", {"a/b/c/x.jpg", "a/b/c/d/y.jpg"}, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& file : c.files) write_file(dir / file, "");
    EXPECT_EQ(describe(dir.path(), find_photo_pairs(dir.path())), c.expected) << c.name;
  }
}

TEST(FindPhotoPairs, TheFileListedLaterWinsItsSlot) {
  const std::vector<std::vector<std::string>> collisions = {
      {"IMG_1.jpg", "IMG_1.tif"},
      {"IMG_1.JPG", "img_1.jpg"},
      {"IMG_1.cr2", "IMG_1.dng"},
      {"IMG_1.jpg", "IMG_1.png", "img_1.JPEG"},
  };
  for (const auto& files : collisions) {
    TempDir dir;
    for (const std::string& file : files) write_file(dir / file, "");
    fs::path last;  // the walk sees a folder's entries in the file system's own order
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) last = entry.path();
    const std::vector<PhotoPair> pairs = find_photo_pairs(dir.path());
    ASSERT_EQ(pairs.size(), 1u) << files[0];
    EXPECT_EQ(pairs[0].main, last);
    EXPECT_FALSE(pairs[0].raw);
  }
}

// Names that are not valid UTF-8 (say GBK names unpacked from an archive) read as the same text,
// but no such file takes another's place: each stays a photo of its own, in folders too. They pair
// only among themselves, never with a valid name that holds a real U+FFFD.
TEST(FindPhotoPairs, NamesThatAreNotUtf8NeverCollapse) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::vector<std::string> expected;  // sorted, as describe shows them
  };
  const std::vector<Case> cases = {
      {"two images", {"\xB2\xE2.jpg", "\xC4\xE3.jpg"}, {"\xB2\xE2.jpg", "\xC4\xE3.jpg"}},
      {"three images of two kinds",
       {"\xB2.jpg", "\xC4.png", "\xD6.tif"},
       {"\xB2.jpg", "\xC4.png", "\xD6.tif"}},
      {"two raws", {"\xB2.cr2", "\xC4.CR2"}, {"\xB2.cr2", "\xC4.CR2"}},
      {"folders", {"\xB2/x.jpg", "\xC4/x.jpg"}, {"\xB2/x.jpg", "\xC4/x.jpg"}},
      {"a real replacement character",
       {replacement + ".jpg", "\xB2.cr2"},
       {"\xB2.cr2", replacement + ".jpg"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& file : c.files) write_file(dir / file, "");
    std::vector<std::string> found = describe(dir.path(), find_photo_pairs(dir.path()));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

TEST(FindPhotoPairs, FollowsOnlyTheChosenFolderLinkAndLinksToFiles) {
  TempDir dir;
  const fs::path shoot = dir / "shoot";
  write_file(shoot / "a.jpg", "");
  write_file(dir / "elsewhere" / "b.jpg", "");
  write_file(dir / "outside.jpg", "");
  fs::create_directory_symlink(dir / "elsewhere", shoot / "linked_folder");
  fs::create_symlink(dir / "outside.jpg", shoot / "c.jpg");
  fs::create_symlink(dir / "missing.jpg", shoot / "dangling.jpg");
  fs::create_symlink(dir / "elsewhere", shoot / "folder.jpg");
  fs::create_directory_symlink(shoot, dir / "link_to_shoot");

  const std::vector<std::string> expected = {"a.jpg", "c.jpg"};
  EXPECT_EQ(describe(shoot, find_photo_pairs(shoot)), expected);
  // A chosen folder that is itself a link is followed; paths stay under the link.
  const fs::path link = dir / "link_to_shoot";
  EXPECT_EQ(describe(link, find_photo_pairs(link)), expected);
  EXPECT_EQ(find_photo_pairs(link)[0].main, link / "a.jpg");
}

TEST(FindPhotoPairs, ScansAFolderInsideAHiddenFolder) {
  TempDir dir;
  write_file(dir / ".photos" / "shoot" / "x.jpg", "");
  EXPECT_EQ(describe(dir / ".photos/shoot", find_photo_pairs(dir / ".photos/shoot")),
            std::vector<std::string>{"x.jpg"});
}

TEST(FindPhotoPairs, AnUnreadableFolderGivesNothing) {
  TempDir dir;
  write_file(dir / "file.jpg", "");
  for (const fs::path& folder : {dir / "missing", dir / "file.jpg", fs::path()}) {
    EXPECT_TRUE(find_photo_pairs(folder).empty()) << folder;
  }
}

}  // namespace
}  // namespace quenvo::scan
