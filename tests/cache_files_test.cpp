// The names of a photo's cache files: a key from the path's text, two suffixes.
#include "scan/cache_files.hpp"

#include <gtest/gtest.h>

#include "platform/sha256.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

TEST(CacheKey, IsSha256OfThePathTextAlone) {
  EXPECT_EQ(cache_key("/photos/IMG_0042.JPG"), platform::sha256_hex("/photos/IMG_0042.JPG"));
  // Invalid UTF-8 is replaced before hashing.
  EXPECT_EQ(cache_key("/photos/caf\xE9.jpg"), platform::sha256_hex("/photos/caf\xEF\xBF\xBD.jpg"));
  EXPECT_EQ(cache_key("/a/x.jpg").size(), 64u);
  EXPECT_NE(cache_key("/a/x.jpg"), cache_key("/b/x.jpg"));
  EXPECT_EQ(preview_file("/c", "/a/x.jpg"), fs::path("/c") / (cache_key("/a/x.jpg") + "_p.jpg"));
  EXPECT_EQ(thumb_file("/c", "/a/x.jpg"), fs::path("/c") / (cache_key("/a/x.jpg") + ".jpg"));
}

}  // namespace
}  // namespace quenvo::scan
