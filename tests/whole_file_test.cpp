// read_whole_file: the bytes of a regular file within a size limit, and the reason for anything
// else, at once (a FIFO must not block the reader).
#include "platform/whole_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_support.hpp"

namespace quenvo::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The file's text, or "!" and the reason it could not be read.
std::string read_text(const fs::path& path, std::uint64_t max_bytes) {
  const auto file = read_whole_file(path, max_bytes);
  if (!file) return std::string("!").append(testing::english(file.error()));
  return std::string(file.value().text());
}

TEST(ReadWholeFile, RegularFilesWithinTheLimitOnly) {
  TempDir dir;
  const std::string bytes = std::string("\xFF\xD8\x00 photo", 9) + std::string(70'000, 'x');
  testing::write_file(dir / "IMG.JPG", bytes);
  testing::write_file(dir / "empty.xmp", "");
  fs::create_directory(dir / "folder.xmp");
  fs::create_symlink("IMG.JPG", dir / "link.JPG");
  ASSERT_EQ(::mkfifo((dir / "fifo.JPG").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::uint64_t max_bytes;
    std::string text;  // the content, or "!" and the reason
  };
  const Case cases[] = {
      {"IMG.JPG", UINT64_MAX, bytes},
      {"IMG.JPG", bytes.size(), bytes},  // exactly at the limit
      {"IMG.JPG", bytes.size() - 1, "!file too large"},
      {"link.JPG", UINT64_MAX, bytes},  // a link to a file reads the file
      {"empty.xmp", UINT64_MAX, ""},
      {"folder.xmp", UINT64_MAX, "!not a regular file"},
      {"fifo.JPG", UINT64_MAX, "!not a regular file"},
      {"missing.JPG", UINT64_MAX, "!cannot open the file: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(dir / c.name, c.max_bytes), c.text) << c.name;
  EXPECT_EQ(read_whole_text(dir / "IMG.JPG"), bytes);
  EXPECT_EQ(read_whole_text(dir / "folder.xmp"), std::nullopt);
}

}  // namespace
}  // namespace quenvo::platform
