// The exclusive file operations: a taken name is never replaced, and a copy is complete or
// absent.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_ops.hpp"
#include "tests/support/copy_faults.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::platform {
namespace {

namespace fs = std::filesystem;
using testing::file_tree;
using testing::FileTree;
using testing::TempDir;

TEST(FileOps, TakenNamesAreNeverReplaced) {
  struct Case {
    const char* name;
    // An empty error code means success, for both operations.
    std::error_code (*step)(const fs::path&, const fs::path&);
  };
  const std::vector<Case> cases = {
      {"rename", platform::rename_no_replace},
      {"copy", [](const fs::path& from,
                  const fs::path& to) { return platform::copy_to_new_file(from, to); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const FileTree before = {{"src.JPG", "new"}, {"dst.JPG", "old"}};
    testing::make_tree(dir.path(), before);
    // The link's target does not exist, so a check that follows links would call this name free;
    // the link itself still takes it.
    fs::create_symlink("nowhere", dir / "dangling.JPG");
    EXPECT_EQ(c.step(dir / "src.JPG", dir / "dst.JPG"), std::errc::file_exists);
    EXPECT_EQ(c.step(dir / "src.JPG", dir / "dangling.JPG"), std::errc::file_exists);
    EXPECT_EQ(file_tree(dir.path()), before);
    // The tree listing passes over the dangling link, which is why it equals `before` above and
    // the link needs a check of its own.
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.JPG"));
  }
}

TEST(FileOps, CopyIsCompleteOrAbsent) {
  constexpr std::size_t BLOCK = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::size_t size;
    // Without a value the copy runs with no seam; 0 is a disk that is full from the start. In the
    // second-block case there is room for 1,048,577 of 1,048,579 bytes, so the first block fits
    // and the second falls 2 bytes short.
    std::optional<std::uint64_t> space;  // bytes the disk takes before it is full
    bool copied;
  };
  const std::vector<Case> cases = {
      {"empty", 0, std::nullopt, true},
      {"one_byte", 1, std::nullopt, true},
      {"exactly_one_block", BLOCK, std::nullopt, true},
      {"block_and_a_bit", BLOCK + 3, std::nullopt, true},
      {"fails_in_the_second_block", BLOCK + 3, BLOCK + 1, false},
      {"fails_at_once", 10, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string content(c.size, '\0');
    // i * 131 alone repeats every 256 bytes, which would make all blocks alike; i / 7 makes each
    // differ from the next, so a repeated or swapped block is noticed.
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 131 + i / 7);
    testing::write_file(dir / "src", content);
    ::chmod((dir / "src").c_str(), 0640);
    // Tests whether a value is present, not whether it is zero, so a space of 0 also takes the
    // failing path.
    const auto error = c.space ? testing::copy_with_space_for(dir / "src", dir / "dst", *c.space)
                               : platform::copy_to_new_file(dir / "src", dir / "dst");
    EXPECT_EQ(!error, c.copied) << error.message();
    FileTree expected = {{"src", content}};
    if (c.copied) expected["dst"] = content;
    EXPECT_EQ(testing::summarized(file_tree(dir.path())), testing::summarized(expected));
    if (c.copied) {
      struct stat info {};
      ASSERT_EQ(::stat((dir / "dst").c_str(), &info), 0);
      // The copy takes over the permissions of its source. With the usual umask a newly created
      // file would get 0644 instead.
      EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
  }
}

TEST(FileOps, MakeDirectoriesAcceptsFoldersAndLinksToThemOnly) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  testing::write_file(dir / "file", "x");
  // The result is an error code, so false means success here and in the checks below. Missing
  // parents are made as well, and a trailing slash is accepted.
  EXPECT_FALSE(platform::make_directories(dir / "a/b/c/"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(platform::make_directories(dir / "real"));
  EXPECT_FALSE(platform::make_directories(dir / "link"));
  // A file in the last place means the name is taken; a file on the way to it means the path
  // cannot be followed, which is a different error.
  EXPECT_EQ(platform::make_directories(dir / "file"), std::errc::file_exists);
  EXPECT_EQ(platform::make_directories(dir / "file/sub"), std::errc::not_a_directory);
}

// The hidden temporary files of a folder (the only hidden names these tests create).
std::vector<std::string> hidden_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The iterator leaves out "." and "..", so a leading dot marks a real entry, and no name is
    // empty when front() reads it.
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

// Where a copy is stopped: at a step of the copy routine, after `blocks` data blocks.
struct StopPoint {
  const char* name;
  platform::CopyStep step;
  std::uint64_t blocks;  // for block_written: stop after this many blocks
  bool complete;         // the target name holds the copy afterwards
};

// Listed in the order the copy passes them. The target name appears only with `placed`, so a stop
// at any earlier point must leave it absent.
const StopPoint STOP_POINTS[] = {
    {"temporary_created", platform::CopyStep::temporary_created, 0, false},
    {"first_block_written", platform::CopyStep::block_written, 1, false},
    {"second_block_written", platform::CopyStep::block_written, 2, false},
    {"last_block_written", platform::CopyStep::block_written, 3, false},
    {"data_synced_not_yet_renamed", platform::CopyStep::data_synced, 0, false},
    {"placed", platform::CopyStep::placed, 0, true},
};

// A seam that acts once the copy reaches `point`.
template <class Act>
auto seam_at(const StopPoint& point, Act act) {
  // The count lives in the closure, so each call of seam_at starts again from 0 and one seam
  // serves one copy. For a point with blocks = 2, the first block_written raises the count to 1
  // and passes; the second raises it to 2 and runs `act`.
  return [point, act, blocks = std::uint64_t{0}](platform::CopyStep step, std::uint64_t) mutable {
    if (step == platform::CopyStep::block_written) ++blocks;
    if (step == point.step &&
        (step != platform::CopyStep::block_written || blocks == point.blocks)) {
      return act();
    }
    return std::error_code{};
  };
}

// Three blocks and a bit: every stop point falls inside the copy.
std::string three_blocks_and_a_bit() {
  std::string content((std::size_t{3} << 20) + 11, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4099);
  return content;
}

// SIGKILL cannot be caught, so the copy gets no chance to tidy up after itself. It therefore runs
// in a child process, and the parent looks at what is left on disk.
TEST(FileOps, KilledCopyLeavesNothingIncompleteUnderTheTargetName) {
  const std::string content = three_blocks_and_a_bit();
  for (const auto& point : STOP_POINTS) {
    SCOPED_TRACE(point.name);
    TempDir dir;
    testing::write_file(dir / "src.CR3", content);
    fs::create_directory(dir / "dest");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::copy_via_temporary(dir / "src.CR3", dir / "dest/IMG.CR3", seam_at(point, [] {
                                     ::raise(SIGKILL);
                                     // Not reached, but it gives the lambda the error code result
                                     // that a seam must have.
                                     return std::error_code{};
                                   }));
      ::_exit(0);  // not reached: the seam kills the copy first
    }
    int status = 0;
    // This also reaps the child. Until then its process number would stay in use, and the clean-up
    // below removes only files of processes that have ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A normal exit would mean that the stop point was never reached and the copy ran to its end,
    // so the checks below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(testing::read_file(dir / "src.CR3"), content) << "the source is untouched";
    if (point.complete) {
      ASSERT_TRUE(fs::exists(dir / "dest/IMG.CR3"));
      EXPECT_TRUE(testing::read_file(dir / "dest/IMG.CR3") == content) << "whole, byte for byte";
    } else {
      EXPECT_FALSE(fs::exists(dir / "dest/IMG.CR3")) << "no partial file under the final name";
    }
    // The killed copy's temporary file is hidden, and goes once its process is gone.
    EXPECT_EQ(hidden_names(dir / "dest").size(), point.complete ? 0u : 1u);
    platform::remove_stale_temporaries(dir / "dest");
    EXPECT_EQ(hidden_names(dir / "dest"), std::vector<std::string>{});
  }
}

// Unlike a killed copy, one that fails with an error is still running and has to remove its
// temporary file itself: remove_stale_temporaries is not called here.
TEST(FileOps, FailedCopyLeavesNoTraceAtAnyStep) {
  const std::string content = three_blocks_and_a_bit();
  for (const auto& point : STOP_POINTS) {
    if (point.complete) continue;  // a placed copy cannot fail any more
    SCOPED_TRACE(point.name);
    TempDir dir;
    testing::write_file(dir / "src.CR3", content);
    const auto error = platform::copy_via_temporary(
        dir / "src.CR3", dir / "IMG.CR3",
        seam_at(point, [] { return std::error_code(EIO, std::system_category()); }));
    // The seam's EIO must reach the caller unchanged; the standard library maps it to io_error for
    // this comparison.
    EXPECT_EQ(error, std::errc::io_error);
    EXPECT_EQ(testing::summarized(file_tree(dir.path())),
              testing::summarized({{"src.CR3", content}}));
    EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{}) << "no temporary file either";
  }
}

TEST(FileOps, StaleTemporariesOfEndedProcessesGoOthersStay) {
  TempDir dir;
  // A process that has ended: a child that exited at once.
  const pid_t ended = ::fork();
  // The child leaves at once, so that only the parent runs the rest of the test.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  // A temporary's name carries the number of the process that writes it. This one has the number
  // of the running test, so it must stay.
  const std::string mine = ".quenvo-" + std::to_string(::getpid()) + "-0123456789abcdef.tmp";
  const std::string dead = ".quenvo-" + std::to_string(ended) + "-0123456789abcdef.tmp";
  // This form holds no process number, so it is removed without asking whether its writer still
  // runs.
  const std::string legacy = ".quenvo_state.json.0123456789abcdef0123456789abcdef.tmp";
  // Near misses must survive: "12x" is not a number, and "0123" is too short an ending even though
  // its process has ended.
  const FileTree kept = {
      {mine, "a live process may still be writing it"},
      {".quenvo-12x-0123456789abcdef.tmp", "not our pattern"},
      {".quenvo-" + std::to_string(ended) + "-0123.tmp", "not our pattern"},
      {".quenvo_state.json", "the state file itself"},
      {"IMG.JPG", "a photo"},
  };
  testing::make_tree(dir.path(), kept);
  testing::write_file(dir / dead, "left by a kill");
  testing::write_file(dir / legacy, "left by an earlier version");
  platform::remove_stale_temporaries(dir.path());
  EXPECT_EQ(file_tree(dir.path()), kept);
}

TEST(FileOps, NewFileAppearsWholeAndNeverReplaces) {
  TempDir dir;
  EXPECT_FALSE(platform::write_new_file(dir / "a.xmp", "first"));
  EXPECT_EQ(platform::write_new_file(dir / "a.xmp", "second"), std::errc::file_exists);
  // Missing parent folders are not created; the write fails instead.
  EXPECT_EQ(platform::write_new_file(dir / "no/such/b.xmp", "x"),
            std::errc::no_such_file_or_directory);
  // The refused second write leaves the first content in place, and the failed one makes no folder
  // entry with a file in it.
  EXPECT_EQ(file_tree(dir.path()), (FileTree{{"a.xmp", "first"}}));
  EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
}

// Filing asks whether a name is taken (a dangling link takes it); the cache asks whether a file
// is there to read (a dangling link is not).
TEST(FileOps, EntryAndTargetExistence) {
  TempDir dir;
  testing::write_file(dir / "file.JPG", "x");
  fs::create_directory(dir / "folder");
  // The link targets are relative and are resolved from the folder that holds the link, so they
  // work wherever the temporary folder is.
  fs::create_symlink("file.JPG", dir / "link.JPG");
  fs::create_symlink("folder", dir / "folder_link");
  fs::create_symlink("nowhere", dir / "dangling.JPG");
  // `entry` asks about the name itself, `target` about what it leads to, so only the dangling link
  // has one without the other. A link to a folder is not a real directory, although
  // make_directories accepts it.
  struct Case {
    const char* name;
    bool entry;
    bool target;
    bool real_directory;
  };
  const Case cases[] = {
      {"file.JPG", true, true, false},      {"folder", true, true, true},
      {"link.JPG", true, true, false},      {"folder_link", true, true, false},
      {"dangling.JPG", true, false, false}, {"missing.JPG", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_exists(dir / c.name), c.entry) << c.name;
    EXPECT_EQ(target_exists(dir / c.name), c.target) << c.name;
    EXPECT_EQ(is_real_directory(dir / c.name), c.real_directory) << c.name;
  }
}

}  // namespace
}  // namespace quenvo::platform
