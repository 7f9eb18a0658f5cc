// Filing under SIGKILL. A shoot is filed and killed at many points, within one file system and
// with the subfolders on another (a tmpfs), and then
//   - undone: the tree is byte for byte the shoot again, state file included; or
//   - finalized again: every file of the shoot is there exactly once (by SHA-256), nothing is
//     left in the folder, no temporary file remains; then undone, which again gives the shoot; or
//   - (killed during undo) undone again: the shoot.
// Two kinds of kill: at chosen steps of the run (a child process files the shoot in-process and
// kills itself just before its n-th rename, or at a step inside its n-th copy), which reaches
// every kind of point for sure; and real SIGKILLs of quenvo-cli after a delay, which reach any
// instant (journal writes, source deletion, sidecars, the state file). Every check reads every
// file; the figures are printed at the end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filing/export.hpp"
#include "filing/finalize.hpp"
#include "filing/rating_sidecar.hpp"
#include "filing/filing_texts.hpp"
#include "filing/undo_finalize.hpp"
#include "platform/copy_batch.hpp"
#include "platform/file_copy.hpp"
#include "platform/sha256.hpp"
#include "tests/support/cli_process.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/filing_fixtures.hpp"
#include "tests/support/scratch_volume.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::file_tree;
using testing::FileTree;

using testing::STATE;
// The subfolders by name, each the mount point of a volume of its own across file systems.
constexpr const auto& SUBFOLDERS = testing::SUBFOLDER_NAMES;

// What the checks saw, over the whole test program.
struct Figures {
  int kill_points = 0;
  std::uint64_t files_checked = 0;
  std::uint64_t bytes_checked = 0;
  int lost = 0;     // files of the shoot missing after a recovery
  int doubled = 0;  // files of the shoot present more than once
  int partial = 0;  // files under final names that are no whole file of the shoot
};
Figures figures;

// Bytes that belong to one file only: its name, then noise from a seed of its own.
std::string file_bytes(const std::string& name, std::size_t size, std::uint64_t seed) {
  std::string bytes = name + "\n";
  std::mt19937_64 noise(seed);
  while (bytes.size() < size) {
    const std::uint64_t word = noise();
    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
  }
  bytes.resize(std::max(size, name.size() + 1));
  return bytes;
}

struct Shoot {
  FileTree files;  // the whole folder before filing, state file included
  std::vector<PhotoFiles> lists[3];
  std::string args;  // the same lists as quenvo-cli arguments
  int rated = 0;     // photos that get a rating sidecar
};

// `photos` photos IMG_nnnn: a JPG, a CR3 and its sidecar IMG_nnnn.CR3.xmp each, and a voice memo
// for every third; a third of the photos per list.
Shoot make_shoot(const fs::path& folder, int photos, std::size_t jpg_bytes, std::size_t raw_bytes) {
  Shoot shoot;
  std::string lists[3];
  for (int i = 0; i < photos; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "IMG_%04d", i);
    const std::string s = stem;
    std::vector<std::pair<std::string, std::size_t>> files = {
        {s + ".JPG", jpg_bytes + static_cast<std::size_t>(i % 7) * 101},
        {s + ".CR3", raw_bytes + static_cast<std::size_t>(i % 5) * 211},
        {s + ".CR3.xmp", 200},
    };
    if (i % 3 == 0) files.push_back({s + ".WAV", 500});
    for (const auto& [name, size] : files) {
      shoot.files[name] = file_bytes(name, size, static_cast<std::uint64_t>(i) * 7 + name.size());
    }
    const PhotoFiles photo{(folder / (s + ".JPG")).string(), (folder / (s + ".CR3")).string()};
    shoot.lists[i % 3].push_back(photo);
    if (i % 3 != 0) ++shoot.rated;
    std::string& list = lists[i % 3];
    if (!list.empty()) list += ',';
    list += "{\"path\":\"" + photo.path + "\",\"raw_path\":\"" + *photo.raw_path + "\"}";
  }
  shoot.files[STATE] = "{\"picks\":[\"IMG_0002.JPG\"]}";
  testing::make_tree(folder, shoot.files);
  shoot.args = "{\"folder\":\"" + folder.string() + "\",\"rejects\":[" + lists[0] +
               "],\"candidates\":[" + lists[1] + "],\"picks\":[" + lists[2] + "]}";
  return shoot;
}

// The photo folder, with its subfolders inside it or each the mount point of a tmpfs of its own
// (filing refuses subfolders that are links, so another file system is reached by a mount, as a
// second disk mounted there would be). Across file systems the folder itself sits on a small
// tmpfs of its own too: every copy is fsynced, and thousands of fsyncs on a shared disk would
// make the test slow without making it stronger.
struct Scene {
  testing::TempDir root;
  fs::path folder = root / "shoot";
  std::optional<testing::ScratchVolume> volume;
  std::vector<std::unique_ptr<testing::ScratchVolume>> subfolders;  // unmounted first

  explicit Scene(bool across) {
    if (across) volume.emplace(folder, std::uint64_t{512} << 20);
    fs::create_directories(folder);
    if (!across) return;
    for (const char* sub : SUBFOLDERS) {
      subfolders.push_back(
          std::make_unique<testing::ScratchVolume>(folder / sub, std::uint64_t{256} << 20));
    }
  }
  ~Scene() { subfolders.clear(); }
  // Every file of the folder, its subfolders on the other file systems included.
  FileTree all_files() const { return file_tree(folder); }
};

// Whether a tmpfs can be mounted here (as root): the cross-volume runs need one per subfolder.
bool other_volume_available() {
  testing::TempDir probe;
  return testing::ScratchVolume(probe / "probe", 1 << 20).mounted();
}

void count_checked(const FileTree& tree) {
  figures.files_checked += tree.size();
  for (const auto& [path, bytes] : tree) figures.bytes_checked += bytes.size();
}

// After an undo: the folder is the shoot again, byte for byte, with nothing else anywhere.
void expect_the_shoot(const Scene& scene, const Shoot& shoot, const std::string& when) {
  const FileTree now = scene.all_files();
  count_checked(now);
  int lost = 0, extra = 0;
  for (const auto& [path, bytes] : shoot.files) {
    const auto it = now.find(path);
    if (it == now.end() || it->second != bytes) ++lost;
  }
  for (const auto& [path, bytes] : now) {
    if (!shoot.files.contains(path)) {
      ++extra;
      ADD_FAILURE() << when << ": left over after undo: " << path;
    }
  }
  figures.lost += lost;
  EXPECT_EQ(lost, 0) << when << ": files not back in place unchanged";
  EXPECT_EQ(extra, 0) << when;
}

// After a second finalize: every file of the shoot exactly once, only rating sidecars besides,
// nothing left in the folder itself but the journal, no temporary file.
void expect_filed_once(const Scene& scene, const Shoot& shoot, const std::string& when) {
  const FileTree now = scene.all_files();
  count_checked(now);
  std::map<std::string, int> seen;
  int rating_sidecars = 0, partial = 0;
  for (const auto& [path, bytes] : now) {
    const std::string name = fs::path(path).filename().string();
    if (name == testing::JOURNAL) continue;
    if (path.find('/') == std::string::npos)
      ADD_FAILURE() << when << ": still in the folder: " << path;
    if (bytes == rating_sidecar_text(3) || bytes == rating_sidecar_text(5)) {
      ++rating_sidecars;
      continue;
    }
    ++seen[platform::sha256_hex(bytes)];
    if (name.front() == '.') ADD_FAILURE() << when << ": hidden file left: " << path;
  }
  std::map<std::string, int> wanted;
  for (const auto& [path, bytes] : shoot.files) {
    if (path != STATE) ++wanted[platform::sha256_hex(bytes)];
  }
  int lost = 0, doubled = 0;
  for (const auto& [hash, count] : wanted) {
    const int got = seen.contains(hash) ? seen[hash] : 0;
    lost += got < count ? 1 : 0;
    doubled += got > count ? 1 : 0;
  }
  for (const auto& [hash, count] : seen) partial += wanted.contains(hash) ? 0 : count;
  figures.lost += lost;
  figures.doubled += doubled;
  figures.partial += partial;
  EXPECT_EQ(lost, 0) << when << ": files of the shoot lost";
  EXPECT_EQ(doubled, 0) << when << ": files of the shoot present twice";
  EXPECT_EQ(partial, 0) << when << ": files that are no whole file of the shoot";
  EXPECT_EQ(rating_sidecars, shoot.rated) << when;
}

// A transfer that counts its steps (each rename, and each step inside each copy) and kills its
// process at step `kill_at` (never, when 0).
struct CountingTransfer {
  std::uint64_t kill_at = 0;
  std::shared_ptr<std::uint64_t> steps = std::make_shared<std::uint64_t>(0);

  void step() const {
    if (++*steps == kill_at) ::raise(SIGKILL);
  }
  FileTransfer transfer() const {
    FileTransfer t;
    const CountingTransfer self = *this;
    t.rename = [self](const fs::path& from, const fs::path& to) {
      self.step();
      return platform::rename_no_replace(from, to);
    };
    t.copy_seam = [self](platform::CopyStep, const fs::path&, std::uint64_t) {
      self.step();
      return std::error_code{};
    };
    return t;
  }
};

// Runs `work` in a child process that kills itself at step `kill_at`.
template <class Work>
void run_killed_at(std::uint64_t kill_at, Work work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work(CountingTransfer{kill_at}.transfer());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

core::Result<FinalizeCounts> file_shoot(const Scene& scene, const Shoot& shoot,
                                        const FileTransfer& transfer) {
  return finalize(scene.folder.string(), shoot.lists[0], shoot.lists[1], shoot.lists[2], transfer);
}

void undo_and_expect_the_shoot(const Scene& scene, const Shoot& shoot, const std::string& when) {
  const auto undone = undo_finalize(scene.folder.string());
  ASSERT_TRUE(undone.ok()) << when << ": " << undone.error();
  EXPECT_TRUE(undone.value().kept.empty()) << when << ": " << undone.value().kept.front().path;
  expect_the_shoot(scene, shoot, when + ", undone");
}

struct Layout {
  const char* name;
  bool across;
};

std::vector<Layout> layouts() {
  std::vector<Layout> out = {{"one file system", false}};
  if (other_volume_available()) {
    out.push_back({"subfolders on a tmpfs", true});
  } else {
    std::printf(
        "note: no tmpfs can be mounted here (not root?); the cross-volume runs are skipped\n");
  }
  return out;
}

TEST(FilingKill, KilledAtEveryKindOfStepThenUndoneOrFiledAgain) {
  constexpr int PHOTOS = 150;
  constexpr int POINTS = 12;
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    Scene scene(layout.across);
    const Shoot shoot = make_shoot(scene.folder, PHOTOS, 1500, 5000);
    // One whole run to count the steps of finalize and of undo.
    const CountingTransfer counting;
    ASSERT_TRUE(file_shoot(scene, shoot, counting.transfer()).ok());
    const std::uint64_t filing_steps = *counting.steps;
    *counting.steps = 0;
    ASSERT_TRUE(undo_finalize(scene.folder.string(), counting.transfer()).ok());
    const std::uint64_t undo_steps = *counting.steps;
    expect_the_shoot(scene, shoot, "after a whole run");

    const auto started = std::chrono::steady_clock::now();
    for (int point = 0; point < POINTS; ++point) {
      ++figures.kill_points;
      const int mode = point % 3;
      const std::uint64_t steps = mode == 2 ? undo_steps : filing_steps;
      const std::uint64_t kill_at =
          1 + steps * static_cast<std::uint64_t>(2 * point + 1) / (2 * POINTS);
      const std::string when = std::string(layout.name) + ", killed at step " +
                               std::to_string(kill_at) + " of " + std::to_string(steps) +
                               (mode == 2 ? " of undo" : " of finalize");
      if (mode == 2) {
        ASSERT_TRUE(file_shoot(scene, shoot, {}).ok());
        run_killed_at(kill_at,
                      [&](const FileTransfer& t) { undo_finalize(scene.folder.string(), t); });
        undo_and_expect_the_shoot(scene, shoot, when);
        continue;
      }
      run_killed_at(kill_at, [&](const FileTransfer& t) { file_shoot(scene, shoot, t); });
      if (mode == 1) {
        const auto again = file_shoot(scene, shoot, {});
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_TRUE(again.value().not_filed.empty());
        expect_filed_once(scene, shoot, when + ", filed again");
      }
      undo_and_expect_the_shoot(scene, shoot, when);
    }
    std::printf("%s: %zu files, %d kill points in %lld ms\n", layout.name, shoot.files.size(),
                POINTS,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
  }
}

TEST(FilingKill, RealKillsOfTheCommandLineAtAnyInstant) {
  constexpr int PHOTOS = 800;  // 2,934 files
  constexpr int POINTS = 8;
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    Scene scene(layout.across);
    const Shoot shoot = make_shoot(scene.folder, PHOTOS, 1200, 3000);
    const auto start = std::chrono::steady_clock::now();
    const auto whole = testing::run_cli_command("finalize", shoot.args);
    const auto full = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(whole.status, 0) << whole.out;
    undo_and_expect_the_shoot(scene, shoot, "after a whole run");
    std::printf("%s: %zu files, an uninterrupted quenvo-cli finalize takes %lld ms\n", layout.name,
                shoot.files.size(), static_cast<long long>(full.count() / 1000));

    for (int point = 0; point < POINTS; ++point) {
      ++figures.kill_points;
      const auto delay = full * (2 * point + 1) / (2 * POINTS);
      const std::string when = std::string(layout.name) + ", quenvo-cli killed after " +
                               std::to_string(delay.count() / 1000) + " ms";
      testing::run_cli_command("finalize", shoot.args, delay);
      if (point % 2 == 1) {
        const auto again = testing::run_cli_command("finalize", shoot.args);
        ASSERT_EQ(again.status, 0) << again.out;
        expect_filed_once(scene, shoot, when + ", filed again");
      }
      const auto undone = testing::run_cli_command(
          "undo_finalize", "{\"folder\":\"" + scene.folder.string() + "\"}");
      // Killed before its journal was written, finalize had touched nothing: nothing to undo.
      const core::Text no_journal = filing_text(FilingText::no_journal);
      const bool nothing_filed =
          undone.status == 1 &&
          (undone.out.find(no_journal.in(core::Language::chinese)) != std::string::npos ||
           undone.out.find(no_journal.in(core::Language::english)) != std::string::npos);
      if (!nothing_filed) {
        ASSERT_EQ(undone.status, 0) << when << ": " << undone.out;
        EXPECT_NE(undone.out.find("\"kept\":[]"), std::string::npos) << when << ": " << undone.out;
      }
      expect_the_shoot(scene, shoot, when + (nothing_filed ? ", before its journal" : ", undone"));
    }
  }
}

// The steps of the batched order, each counted on its own, so that a kill is placed at the n-th
// step of one kind for sure: an attempted rename, or a step of a copy (temporary file created, a
// block written, the batch made durable for that copy, the copy placed under its name).
enum class Kind { rename, temporary_created, block_written, data_synced, placed };
constexpr Kind KINDS[] = {Kind::rename, Kind::temporary_created, Kind::block_written,
                          Kind::data_synced, Kind::placed};
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::rename:
      return "rename";
    case Kind::temporary_created:
      return "temporary created";
    case Kind::block_written:
      return "block written";
    case Kind::data_synced:
      return "batch durable";
    case Kind::placed:
      return "placed";
  }
  return "?";
}
Kind kind_of(platform::CopyStep step) {
  switch (step) {
    case platform::CopyStep::temporary_created:
      return Kind::temporary_created;
    case platform::CopyStep::block_written:
      return Kind::block_written;
    case platform::CopyStep::data_synced:
      return Kind::data_synced;
    case platform::CopyStep::placed:
      break;
  }
  return Kind::placed;
}

// Copies made durable this many at a time, so a small shoot goes through several batches.
constexpr std::size_t SMALL_BATCH = 32;

// A transfer that counts its steps by kind and kills its process at the `kill_at`-th step of
// `kill_kind` (never, when 0). With `refuse_renames` every rename fails as between two volumes,
// so that one file system sees the copies too.
struct KindCountingTransfer {
  Kind kill_kind = Kind::rename;
  std::uint64_t kill_at = 0;
  bool refuse_renames = false;
  std::shared_ptr<std::map<Kind, std::uint64_t>> counts =
      std::make_shared<std::map<Kind, std::uint64_t>>();

  void step(Kind kind) const {
    if (++(*counts)[kind] == kill_at && kind == kill_kind) ::raise(SIGKILL);
  }
  FileTransfer transfer() const {
    FileTransfer t;
    const KindCountingTransfer self = *this;
    t.batch_files = SMALL_BATCH;
    t.rename = [self](const fs::path& from, const fs::path& to) {
      self.step(Kind::rename);
      if (self.refuse_renames) return std::error_code(EXDEV, std::system_category());
      return platform::rename_no_replace(from, to);
    };
    t.copy_seam = [self](platform::CopyStep step, const fs::path&, std::uint64_t) {
      self.step(kind_of(step));
      return std::error_code{};
    };
    return t;
  }
};

// After an export killed or not: every file the destination holds under a name of its own is a
// whole copy of the photo file of that name (or of its numbered twin); the sources are as they
// were.
void expect_whole_copies(const Scene& scene, const Shoot& shoot, const fs::path& dest,
                         const std::string& when, bool hidden_allowed) {
  FileTree sources = file_tree(scene.folder);
  for (auto it = sources.begin(); it != sources.end();) {
    it = it->first.find('/') == std::string::npos ? std::next(it) : sources.erase(it);
  }
  EXPECT_EQ(sources, shoot.files) << when << ": the sources changed";
  std::map<std::string, int> wanted;
  for (const auto& [path, bytes] : shoot.files) wanted[platform::sha256_hex(bytes)] = 1;
  const FileTree copies = file_tree(dest);
  count_checked(copies);
  int partial = 0;
  for (const auto& [name, bytes] : copies) {
    if (name.front() == '.') {
      if (!hidden_allowed) ADD_FAILURE() << when << ": temporary file left: " << name;
      continue;
    }
    if (!wanted.contains(platform::sha256_hex(bytes))) {
      ++partial;
      ADD_FAILURE() << when << ": no whole copy of a photo file: " << name;
    }
  }
  figures.partial += partial;
}

struct BatchLayout {
  const char* name;
  bool across;          // subfolders (and the export's destination) on tmpfs volumes
  bool refuse_renames;  // one file system, every file copied
};

TEST(FilingKill, KilledAtEachStepOfTheBatchedOrderThenUndoneFiledAgainOrExportedAgain) {
  constexpr int PHOTOS = 40;  // 147 files: several batches of SMALL_BATCH
  std::vector<BatchLayout> batch_layouts = {{"one file system, every file copied", false, true}};
  if (other_volume_available()) batch_layouts.push_back({"subfolders on a tmpfs", true, false});
  for (const BatchLayout& layout : batch_layouts) {
    SCOPED_TRACE(layout.name);
    // Counting runs: how many steps of each kind finalize, undo and export take.
    std::map<Kind, std::uint64_t> filing_steps, undo_steps, export_steps;
    {
      Scene scene(layout.across);
      const Shoot shoot = make_shoot(scene.folder, PHOTOS, 1500, 5000);
      KindCountingTransfer counting{Kind::rename, 0, layout.refuse_renames};
      ASSERT_TRUE(file_shoot(scene, shoot, counting.transfer()).ok());
      filing_steps = *counting.counts;
      counting.counts->clear();
      ASSERT_TRUE(undo_finalize(scene.folder.string(), counting.transfer()).ok());
      undo_steps = *counting.counts;
      expect_the_shoot(scene, shoot, "after a whole run");
      counting.counts->clear();
      std::vector<PhotoFiles> all;
      for (const auto& list : shoot.lists) all.insert(all.end(), list.begin(), list.end());
      const fs::path dest = scene.folder / SUBFOLDERS[2] / "winners";
      ASSERT_TRUE(export_winners(all, dest.string(), counting.transfer()).ok());
      export_steps = *counting.counts;
    }
    for (const Kind kind : KINDS) {
      for (const int command : {0, 1, 2, 3}) {  // finalize then undo, then file again, undo, export
        const auto& steps = command == 2 ? undo_steps : command == 3 ? export_steps : filing_steps;
        const std::uint64_t total = steps.contains(kind) ? steps.at(kind) : 0;
        if (total == 0) continue;  // export renames nothing
        for (const std::uint64_t kill_at : {std::uint64_t{1}, (total + 1) / 2, total}) {
          ++figures.kill_points;
          const std::string when = std::string(layout.name) + ", killed at " + kind_name(kind) +
                                   " " + std::to_string(kill_at) + " of " + std::to_string(total) +
                                   (command == 2   ? " of undo"
                                    : command == 3 ? " of export"
                                                   : " of finalize");
          SCOPED_TRACE(when);
          Scene scene(layout.across);
          const Shoot shoot = make_shoot(scene.folder, PHOTOS, 1500, 5000);
          const KindCountingTransfer killing{kind, kill_at, layout.refuse_renames};
          if (command == 3) {
            std::vector<PhotoFiles> all;
            for (const auto& list : shoot.lists) all.insert(all.end(), list.begin(), list.end());
            const fs::path dest = scene.folder / SUBFOLDERS[2] / "winners";
            run_killed_at(0, [&](const FileTransfer&) {
              export_winners(all, dest.string(), killing.transfer());
            });
            expect_whole_copies(scene, shoot, dest, when, /*hidden_allowed=*/true);
            const auto again = export_winners(all, dest.string());
            ASSERT_TRUE(again.ok()) << again.error();
            EXPECT_EQ(again.value(), all.size());
            expect_whole_copies(scene, shoot, dest, when + ", exported again", false);
            continue;
          }
          if (command == 2) {
            ASSERT_TRUE(file_shoot(scene, shoot, {}).ok());
            run_killed_at(0, [&](const FileTransfer&) {
              undo_finalize(scene.folder.string(), killing.transfer());
            });
            undo_and_expect_the_shoot(scene, shoot, when);
            continue;
          }
          run_killed_at(0,
                        [&](const FileTransfer&) { file_shoot(scene, shoot, killing.transfer()); });
          if (command == 1) {
            const auto again = file_shoot(scene, shoot, {});
            ASSERT_TRUE(again.ok()) << again.error();
            EXPECT_TRUE(again.value().not_filed.empty());
            expect_filed_once(scene, shoot, when + ", filed again");
          }
          undo_and_expect_the_shoot(scene, shoot, when);
        }
      }
    }
  }
}

// The figures for the record, once both tests ran.
class Report : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf(
        "kill test: %d kill points; %llu files (%llu bytes) read and checked; lost %d, doubled %d, "
        "partial %d\n",
        figures.kill_points, static_cast<unsigned long long>(figures.files_checked),
        static_cast<unsigned long long>(figures.bytes_checked), figures.lost, figures.doubled,
        figures.partial);
  }
};
const auto* const REPORT = ::testing::AddGlobalTestEnvironment(new Report);

}  // namespace
}  // namespace quenvo::filing
