// The cache folder's place and creation, and pruning to a byte budget: oldest first, only plain
// files directly inside the folder, deletion failures skipped. Budgets are small, passed in.
#include "scan/cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/asset_scope.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

static_assert(CACHE_BUDGET_BYTES == 10'000'000'000ULL, "a decimal ten gigabytes");

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CacheDir, LiesInTheUserCacheFolderAndIsCreated) {
  TempDir dir;
  ScopedEnv xdg("XDG_CACHE_HOME", (dir / "xdg").c_str());
  const fs::path expected = dir / "xdg" / "com.quenvo.Quenvo" / "thumbs";
  EXPECT_EQ(cache_dir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(cache_dir(), expected);  // an existing folder is fine
}

fs::perms mode_of(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

constexpr fs::perms PRIVATE = fs::perms::owner_all;

TEST(CacheDir, IsPrivateToTheUserAndTightensAnOpenOne) {
  TempDir dir;
  const fs::path xdg = dir / "xdg";
  const fs::path app = xdg / "com.quenvo.Quenvo";
  {
    // Nothing exists yet: every folder made on the way is private.
    ScopedEnv cache_home("XDG_CACHE_HOME", xdg.c_str());
    const fs::path made = cache_dir();
    EXPECT_EQ(mode_of(xdg), PRIVATE) << "a missing cache base is made 0700 too";
    EXPECT_EQ(mode_of(app), PRIVATE);
    EXPECT_EQ(mode_of(made), PRIVATE);
  }
  {
    // Folders an earlier version left readable to all are tightened; the shared base is not ours.
    fs::permissions(xdg, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(app, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    fs::permissions(app / "thumbs",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ScopedEnv cache_home("XDG_CACHE_HOME", xdg.c_str());
    cache_dir();
    EXPECT_EQ(mode_of(app), PRIVATE);
    EXPECT_EQ(mode_of(app / "thumbs"), PRIVATE);
    EXPECT_EQ(mode_of(xdg), fs::perms(0755)) << "the cache base is left as the user has it";
  }
}

TEST(CacheDir, FallsBackToTheTemporaryFolderWithoutAHome) {
  TempDir dir;
  ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  EXPECT_EQ(cache_dir(), dir / "thumbs");
  EXPECT_TRUE(fs::is_directory(dir / "thumbs"));
  EXPECT_EQ(mode_of(dir / "thumbs"), PRIVATE) << "private in a shared temporary folder too";
}

TEST(CacheDir, ReturnsThePathEvenWhenItCannotBeCreated) {
  TempDir dir;
  write_file(dir / "blocked", "a file where a folder should be");
  ScopedEnv xdg("XDG_CACHE_HOME", (dir / "blocked").c_str());
  EXPECT_EQ(cache_dir(), dir / "blocked" / "com.quenvo.Quenvo" / "thumbs");
}

// A scan needs to write its previews: a cache folder that cannot be made or written is an error
// that names the folder and the system's reason.
TEST(WritableCacheDir, NamesTheFolderAndTheSystemsReason) {
  TempDir dir;
  ScopedEnv xdg("XDG_CACHE_HOME", (dir / "xdg").c_str());
  const fs::path expected = dir / "xdg" / "com.quenvo.Quenvo" / "thumbs";
  const auto made = writable_cache_dir();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), expected);
  EXPECT_TRUE(fs::is_empty(expected)) << "the write check leaves nothing behind";

  write_file(dir / "blocked", "a file where a folder should be");
  ScopedEnv blocked("XDG_CACHE_HOME", (dir / "blocked").c_str());
  const auto refused = writable_cache_dir();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(testing::english(refused.error()),
            "cannot write the preview cache folder " + (dir / "blocked").string() +
                "/com.quenvo.Quenvo/thumbs: Not a directory (os error 20)");

  if (::geteuid() != 0) {  // permissions do not hold back the superuser
    fs::permissions(expected, fs::perms::owner_read | fs::perms::owner_exec);
    ScopedEnv read_only("XDG_CACHE_HOME", (dir / "xdg").c_str());
    const auto unwritable = writable_cache_dir();
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(testing::english(unwritable.error()), "cannot write the preview cache folder " +
                                                        expected.string() +
                                                        ": Permission denied (os error 13)");
  }
}

// A link in place of a cache folder is never followed to make its target private: the target
// may be any folder of the user's. "thumbs" as a link fails the scan with a text that says so,
// and nothing of the target changes; the application's folder as a link only goes untightened.
TEST(WritableCacheDir, NeverTightensThroughASymbolicLink) {
  struct Case {
    std::string name;
    fs::path link;  // relative to the cache base
    bool writable;
  };
  const std::vector<Case> cases = {
      {"thumbs is a link", "com.quenvo.Quenvo/thumbs", false},
      {"the application's folder is a link", "com.quenvo.Quenvo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path xdg = dir / "xdg";
    const fs::path target = dir / "elsewhere";
    fs::create_directories((xdg / c.link).parent_path());
    fs::create_directory(target);
    write_file(target / "letter.txt", "the user's own file");
    fs::permissions(target, fs::perms(0755));
    fs::create_directory_symlink(target, xdg / c.link);
    ScopedEnv cache_home("XDG_CACHE_HOME", xdg.c_str());

    const auto made = writable_cache_dir();
    EXPECT_EQ(cache_dir(), xdg / "com.quenvo.Quenvo" / "thumbs");
    EXPECT_EQ(mode_of(target), fs::perms(0755));
    EXPECT_TRUE(fs::is_symlink(xdg / c.link));
    EXPECT_EQ(made.ok(), c.writable);
    if (!c.writable) {
      EXPECT_EQ(testing::english(made.error()),
                "cannot write the preview cache folder " + (xdg / c.link).string() +
                    ": it is a symbolic link; remove the link and Quenvo makes a "
                    "folder of its own there");
      std::vector<fs::path> inside;
      for (const auto& entry : fs::directory_iterator(target)) inside.push_back(entry.path());
      EXPECT_EQ(inside, std::vector<fs::path>{target / "letter.txt"}) << "no write check left";
    }
  }
}

// The page shows cache files through the asset scope, so its cache root must cover the cache
// wherever the cache lands.
TEST(CacheDir, LiesBelowTheAssetScopeRootInEveryCase) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  const std::string xdg_folder = (dir / "xdg").string();
  for (const char* xdg_value : {xdg_folder.c_str(), static_cast<const char*>(nullptr)}) {
    ScopedEnv xdg("XDG_CACHE_HOME", xdg_value);
    ScopedEnv home("HOME", nullptr);
    const fs::path root = platform::app_cache_root();
    const fs::path cache = cache_dir();
    EXPECT_TRUE(cache == root || cache.parent_path() == root) << cache << " vs " << root;
  }
}

struct CacheFile {
  std::string name;
  std::size_t size;
  int age_seconds;  // larger is older
};

// Writes the files with modification times `age_seconds` before a fixed moment.
void populate(const fs::path& dir, const std::vector<CacheFile>& files) {
  const auto now = fs::file_time_type::clock::now();
  for (const CacheFile& file : files) {
    write_file(dir / file.name, std::string(file.size, 'x'));
    fs::last_write_time(dir / file.name, now - std::chrono::seconds(file.age_seconds));
  }
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(PruneCache, DeletesOldestFirstUntilWithinTheBudget) {
  struct Case {
    std::string name;
    std::vector<CacheFile> files;
    std::uint64_t budget;
    std::set<std::string> kept;
  };
  const std::vector<CacheFile> three = {{"old", 10, 300}, {"mid", 20, 200}, {"new", 30, 100}};
  const std::vector<Case> cases = {
      {"exactly at the budget", three, 60, {"old", "mid", "new"}},
      {"one byte over frees the oldest alone", three, 59, {"mid", "new"}},
      {"within after two", three, 30, {"new"}},
      {"the newest goes too when it alone is over", three, 29, {}},
      {"strictly by age: small old files go before a large new one",
       {{"a", 5, 400}, {"b", 5, 300}, {"c", 5, 200}, {"big", 100, 100}},
       104,
       {"big"}},
      {"an empty oldest file frees nothing",
       {{"empty", 0, 300}, {"x", 5, 200}, {"y", 5, 100}},
       9,
       {"y"}},
      {"an empty folder", {}, 0, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    populate(dir.path(), c.files);
    prune_cache(dir.path(), c.budget);
    EXPECT_EQ(names_in(dir.path()), c.kept) << c.name;
  }
}

TEST(PruneCache, AFileThatCannotBeDeletedIsNotCountedAsFreed) {
  TempDir dir;
  populate(dir.path(), {{"stuck", 50, 400}, {"old", 10, 300}, {"mid", 20, 200}, {"new", 30, 100}});
  std::vector<std::string> attempts;
  const RemoveFile refuse_stuck = [&](const fs::path& path) {
    attempts.push_back(path.filename().string());
    return path.filename() != "stuck" && remove_cache_file(path);
  };
  prune_cache(dir.path(), 80, refuse_stuck);  // without the refusal "stuck" alone would go
  EXPECT_EQ(attempts, (std::vector<std::string>{"stuck", "old", "mid"}));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"stuck", "new"}));
}

// A photo's measurement file goes, and counts as freed, when its thumbnail or preview goes, even
// though it is newer than both; a detail crop of the photo goes alone.
TEST(PruneCache, TakesAMeasurementWithItsPreview) {
  TempDir dir;
  const std::string k1(64, 'a'), k2(64, 'b');
  populate(dir.path(), {{k1 + "_d0_0_8x8.jpg", 10, 400},
                        {k1 + "_p.jpg", 100, 300},
                        {k1 + ".jpg", 20, 250},
                        {k2 + "_p.jpg", 100, 200},
                        {k2 + ".jpg", 20, 150},
                        {k1 + "_m.bin", 8, 100},
                        {k2 + "_m.bin", 8, 50}});
  prune_cache(dir.path(), 150);  // 266 bytes: the crop, then the oldest preview and its measurement
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{k1 + ".jpg", k2 + "_p.jpg", k2 + ".jpg", k2 + "_m.bin"}));
  prune_cache(dir.path(), 128);  // the thumbnail goes; its measurement is gone already
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{k2 + "_p.jpg", k2 + ".jpg", k2 + "_m.bin"}));
  prune_cache(dir.path(), 20);  // k2's preview and with it the measurement
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{k2 + ".jpg"}));
}

TEST(PruneCache, LeavesSubfoldersAndLinksAloneAndUncounted) {
  TempDir dir;
  const fs::path cache = dir / "thumbs";
  populate(cache, {{"a", 10, 300}, {"b", 10, 200}});
  write_file(cache / "sub" / "inner", std::string(1000, 'x'));
  write_file(dir / "target", std::string(1000, 'x'));
  fs::create_symlink(dir / "target", cache / "link");
  fs::create_symlink(dir / "nowhere", cache / "dangling");

  prune_cache(cache, 20);  // only a and b count: 20 bytes, within the budget
  EXPECT_EQ(names_in(cache), (std::set<std::string>{"a", "b", "sub", "link", "dangling"}));

  prune_cache(cache, 0);
  EXPECT_EQ(names_in(cache), (std::set<std::string>{"sub", "link", "dangling"}));
  EXPECT_TRUE(fs::exists(cache / "sub" / "inner"));
  EXPECT_TRUE(fs::exists(dir / "target"));
}

TEST(PruneCache, AMissingFolderIsNoError) {
  TempDir dir;
  prune_cache(dir / "missing", 0);
  write_file(dir / "file", "x");
  prune_cache(dir / "file", 0);  // not a folder: nothing to list, nothing deleted
  EXPECT_TRUE(fs::exists(dir / "file"));
}

TEST(RemoveCacheFile, NeverRemovesAFolder) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  write_file(dir / "file", "x");
  EXPECT_FALSE(remove_cache_file(dir / "folder"));
  EXPECT_FALSE(remove_cache_file(dir / "missing"));
  EXPECT_TRUE(remove_cache_file(dir / "file"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(fs::exists(dir / "file"));
}

}  // namespace
}  // namespace quenvo::scan
