// The asset scheme's access check: URL decoding, canonical paths, root boundaries, image types.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/asset_scope.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::platform {
namespace {

namespace fs = std::filesystem;

// What the page's encodeURIComponent makes of a path.
std::string encode_component(const std::string& text) {
  // Punctuation that encodeURIComponent leaves as it is. The slash is not among it, so a path's
  // own separators come out as %2F.
  static constexpr std::string_view KEPT = "-_.!~*'()";
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  // Walks bytes, not characters, and takes them as unsigned: the UTF-8 byte 0xE7 would be negative
  // in a signed char and index HEX out of range below.
  for (unsigned char c : text) {
    // isalnum follows the C locale, which may count bytes above 0x7F as letters; the bound keeps
    // them escaped whatever the locale.
    if (std::isalnum(c) && c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (KEPT.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

// The slash after the host belongs to the URL, and the path's own leading slash follows it
// escaped: /home/x ends up as localhost/%2Fhome%2Fx after the scheme.
std::string url_for(const std::string& path) {
  return "asset://localhost/" + encode_component(path);
}

TEST(AssetScope, UrlPathDecoding) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  // An empty optional means the URL must be refused. The %00 row matters because a NUL byte ends a
  // path early in a C call, so the file opened would not be the one whose .png ending was checked.
  const std::vector<Case> cases = {
      {url_for("/home/u/a b/照片 100%.jpg"), "/home/u/a b/照片 100%.jpg"},
      {"asset://localhost/%2fhome%2fu%2fx.jpg", "/home/u/x.jpg"},  // lower-case escapes
      {"asset://localhost/%2Fhome%2Fu%2Fx.jpg?v=2#top", "/home/u/x.jpg"},
      {"asset://localhost//home/u/x.jpg", "/home/u/x.jpg"},  // unencoded slashes still decode
      {"asset://evil.example/%2Fhome%2Fu%2Fx.jpg", std::nullopt},
      {"asset://localhost.evil/%2Fhome%2Fu%2Fx.jpg", std::nullopt},
      {"http://localhost/%2Fhome%2Fu%2Fx.jpg", std::nullopt},
      {"asset://localhost/home%2Fu%2Fx.jpg", std::nullopt},  // not absolute
      {"asset://localhost/", std::nullopt},
      {"asset://localhost/%2Fhome%2Fu%2Fx.jpg%00.png", std::nullopt},
      {"asset://localhost/%2Fhome%2Fu%2Fx%2.jpg", std::nullopt},  // malformed escape
      {"asset://localhost/%2Fhome%2Fu%2Fx.jpg%2", std::nullopt},  // cut-off escape
      {"asset://localhost/%2Fhome%2Fu%2Fx.jp%", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_url_path(c.url), c.path) << c.url;
  }
}

TEST(AssetScope, RootsCoverOnlyWhatLiesBelowThem) {
  const std::array<fs::path, 2> roots = {fs::path("/home/al"), fs::path("/mnt")};
  struct Case {
    const char* path;
    bool inside;
  };
  // /home/alice and /mntx begin with a root's characters without lying below it, so the comparison
  // has to work on whole path components. A root is not inside itself either: /home/al is false.
  const Case cases[] = {
      {"/home/al/x.jpg", true}, {"/home/al/a/b/c/x.jpg", true}, {"/mnt/disk/x.jpg", true},
      {"/home/al", false},      {"/home/alice/x.jpg", false},   {"/home/x.jpg", false},
      {"/mntx/x.jpg", false},   {"/etc/passwd", false},         {"/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(within_roots(c.path, roots), c.inside) << c.path;
  }
  EXPECT_FALSE(within_roots("/home/al/x.jpg", {})) << "no roots, nothing inside";
}

// Only the last extension counts, in any letter case: x.jpg.txt is refused, and /a/jpg has no
// extension at all.
TEST(AssetScope, ImageTypesByExtension) {
  EXPECT_EQ(image_content_type("/a/x.jpg"), "image/jpeg");
  EXPECT_EQ(image_content_type("/a/x.JPEG"), "image/jpeg");
  EXPECT_EQ(image_content_type("/a/x.Png"), "image/png");
  EXPECT_EQ(image_content_type("/a/x.webp"), "image/webp");
  EXPECT_EQ(image_content_type("/a/x.tif"), "image/tiff");
  EXPECT_EQ(image_content_type("/a/x.heic"), std::nullopt) << "the web view cannot show it";
  EXPECT_EQ(image_content_type("/a/x.gif"), std::nullopt) << "no photo format of the system";
  EXPECT_EQ(image_content_type("/a/x.svg"), std::nullopt) << "SVG can carry script";
  EXPECT_EQ(image_content_type("/a/x.html"), std::nullopt);
  EXPECT_EQ(image_content_type("/a/jpg"), std::nullopt);
  EXPECT_EQ(image_content_type("/a/x.jpg.txt"), std::nullopt);
}

// The full check on a real tree: the home root, a cache root, and a folder outside both.
TEST(AssetScope, ResolvesOnlyImagesInsideTheScope) {
  testing::TempDir base;
  const fs::path home = base / "home";
  const fs::path cache = base / "cache";
  const fs::path outside = base / "outside";
  const fs::path sibling = base / "home2";  // shares the root's name as a prefix
  testing::write_file(home / "shoot 照片 100%" / "a b.jpg", "jpeg");
  testing::write_file(home / "sub" / "x.PNG", "png");
  testing::write_file(home / "notes.txt", "text");
  // A folder with an image's name: its extension passes, so only a look at the file type can
  // refuse it.
  fs::create_directories(home / "folder.jpg");
  testing::write_file(cache / "thumbs" / "0123.jpg", "jpeg");
  testing::write_file(outside / "secret.jpg", "jpeg");
  testing::write_file(sibling / "x.jpg", "jpeg");
  // This link and the next lie below home by their text but lead out of it, one as a file, one as
  // a folder within a path. A check made before following links would accept both.
  fs::create_symlink(outside / "secret.jpg", home / "escape.jpg");
  fs::create_symlink(outside, home / "escape_dir");
  fs::create_symlink(home / "sub" / "x.PNG", home / "inside_link.jpg");
  // Taken after the files are written, because fs::canonical throws for a path that does not
  // exist. The temporary folder may itself be reached through a link, and resolved files would
  // then not match uncanonical roots.
  const std::vector<fs::path> roots = {fs::canonical(home), fs::canonical(cache)};

  struct Case {
    std::string path;
    std::optional<std::string_view> type;  // nothing: refused
  };
  const std::string h = home.string();
  const std::vector<Case> cases = {
      {h + "/shoot 照片 100%/a b.jpg", "image/jpeg"},
      {h + "/sub/x.PNG", "image/png"},
      {(cache / "thumbs" / "0123.jpg").string(), "image/jpeg"},
      {h + "/sub/../shoot 照片 100%/a b.jpg", "image/jpeg"},  // a harmless ".." resolves inside
      {h + "/inside_link.jpg", "image/png"},  // the link's target decides, and it is inside
      {h + "/notes.txt", std::nullopt},
      {h + "/folder.jpg", std::nullopt},
      {h + "/missing.jpg", std::nullopt},
      {h, std::nullopt},
      {(outside / "secret.jpg").string(), std::nullopt},
      {h + "/../outside/secret.jpg", std::nullopt},
      {h + "/escape.jpg", std::nullopt},
      {h + "/escape_dir/secret.jpg", std::nullopt},
      {(sibling / "x.jpg").string(), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto resolved = resolve_asset(url_for(c.path), roots);
    // Stops the test on a mismatch, so the type read below has a value whenever the asset
    // resolved.
    ASSERT_EQ(resolved.ok(), c.type.has_value()) << c.path;
    if (resolved) {
      EXPECT_EQ(resolved.value().content_type, *c.type) << c.path;
    }
  }
  const auto served = resolve_asset(url_for(h + "/sub/../inside_link.jpg"), roots);
  ASSERT_TRUE(served);
  EXPECT_EQ(served.value().path, fs::canonical(home / "sub" / "x.PNG"))
      << "served by canonical path";
  // The same file is accepted above under the right host, so this refusal must come from the URL.
  EXPECT_FALSE(resolve_asset("asset://elsewhere/" + encode_component(h + "/sub/x.PNG"), roots));
}

TEST(AssetScope, DefaultRootsAreCanonicalAndNeverTheWholeDisk) {
  for (const fs::path& root : asset_roots()) {
    // weakly_canonical, unlike canonical, also accepts a root that does not exist yet.
    EXPECT_EQ(root, fs::weakly_canonical(root));
    EXPECT_NE(root, root.root_path());
  }
}

}  // namespace
}  // namespace quenvo::platform
