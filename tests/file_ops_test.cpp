// The exclusive file operations: a taken name is never replaced, and a copy is complete or
// absent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_ops.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo {
namespace {

namespace fs = std::filesystem;
using testing::FileTree;
using testing::TempDir;
using testing::file_tree;

TEST(FileOps, TakenNamesAreNeverReplaced) {
  struct Case {
    const char* name;
    std::error_code (*step)(const fs::path&, const fs::path&);
  };
  const std::vector<Case> cases = {
      {"rename", platform::rename_no_replace},
      {"copy", [](const fs::path& from, const fs::path& to) { return platform::copy_to_new_file(from, to); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const FileTree before = {{"src.JPG", "new"}, {"dst.JPG", "old"}};
    testing::make_tree(dir.path(), before);
    fs::create_symlink("nowhere", dir / "dangling.JPG");
    EXPECT_EQ(c.step(dir / "src.JPG", dir / "dst.JPG"), std::errc::file_exists);
    EXPECT_EQ(c.step(dir / "src.JPG", dir / "dangling.JPG"), std::errc::file_exists);
    EXPECT_EQ(file_tree(dir.path()), before);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.JPG"));
  }
}

TEST(FileOps, CopyIsCompleteOrAbsent) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::size_t size;
    std::optional<platform::CopyFault> fault;
    bool copied;
  };
  const std::vector<Case> cases = {
      {"empty", 0, std::nullopt, true},
      {"one_byte", 1, std::nullopt, true},
      {"exactly_one_block", kBlock, std::nullopt, true},
      {"block_and_a_bit", kBlock + 3, std::nullopt, true},
      {"fails_in_the_second_block", kBlock + 3, platform::CopyFault{kBlock + 1}, false},
      {"fails_at_once", 10, platform::CopyFault{0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string content(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 131 + i / 7);
    testing::write_file(dir / "src", content);
    ::chmod((dir / "src").c_str(), 0640);
    const auto error = platform::copy_to_new_file(dir / "src", dir / "dst", c.fault);
    EXPECT_EQ(!error, c.copied) << error.message();
    FileTree expected = {{"src", content}};
    if (c.copied) expected["dst"] = content;
    EXPECT_EQ(testing::summarized(file_tree(dir.path())), testing::summarized(expected));
    if (c.copied) {
      struct stat info {};
      ASSERT_EQ(::stat((dir / "dst").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
  }
}

TEST(FileOps, MakeDirectoriesAcceptsFoldersAndLinksToThemOnly) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  testing::write_file(dir / "file", "x");
  EXPECT_FALSE(platform::make_directories(dir / "a/b/c/"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(platform::make_directories(dir / "real"));
  EXPECT_FALSE(platform::make_directories(dir / "link"));
  EXPECT_EQ(platform::make_directories(dir / "file"), std::errc::file_exists);
  EXPECT_EQ(platform::make_directories(dir / "file/sub"), std::errc::not_a_directory);
}

}  // namespace
}  // namespace quenvo
