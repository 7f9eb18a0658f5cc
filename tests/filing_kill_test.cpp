// Filing under SIGKILL: quenvo-cli finalize is killed at many moments of a run over a shoot,
// within one file system and with the subfolders on another (a tmpfs). After every kill no file
// under a final name is incomplete or foreign, and no byte of the shoot is lost; a second
// finalize then clears what the killed one left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "filing/rating_sidecar.hpp"
#include "platform/sha256.hpp"
#include "tests/support/cli_process.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo {
namespace {

namespace fs = std::filesystem;
using Census = std::map<std::string, int>;  // SHA-256 of a file's bytes → files holding them

constexpr const char* kSubfolders[] = {"1_淘汰废片", "2_备选", "3_精选"};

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
  std::string args;  // the finalize arguments: every photo in one of the lists
  Census originals;  // the census of the shoot before filing
};

// `photos` photos IMG_nnnn with a JPG, a CR3 and an XMP sidecar each, a third per list.
Shoot make_shoot(const fs::path& folder, int photos, std::size_t jpg_bytes, std::size_t raw_bytes) {
  Shoot shoot;
  std::string lists[3];
  for (int i = 0; i < photos; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "IMG_%04d", i);
    const std::pair<std::string, std::size_t> files[] = {
        {std::string(stem) + ".JPG", jpg_bytes + static_cast<std::size_t>(i % 7) * 1013},
        {std::string(stem) + ".CR3", raw_bytes + static_cast<std::size_t>(i % 5) * 2039},
        {std::string(stem) + ".xmp", 300},
    };
    for (const auto& [name, size] : files) {
      const std::string bytes = file_bytes(name, size, static_cast<std::uint64_t>(i) * 3 + name.size());
      testing::write_file(folder / name, bytes);
      ++shoot.originals[platform::sha256_hex(bytes)];
    }
    std::string& list = lists[i % 3];
    if (!list.empty()) list += ',';
    list += "{\"path\":\"" + (folder / (std::string(stem) + ".JPG")).string() + "\",\"raw_path\":\"" +
            (folder / (std::string(stem) + ".CR3")).string() + "\"}";
  }
  testing::write_file(folder / ".quenvo_state.json", "{\"picks\":[]}");
  shoot.args = "{\"folder\":\"" + folder.string() + "\",\"rejects\":[" + lists[0] +
               "],\"candidates\":[" + lists[1] + "],\"picks\":[" + lists[2] + "]}";
  return shoot;
}

// Where the subfolders live: inside the folder, or linked to a folder on another file system.
struct Layout {
  const char* name;
  bool across;
};

struct Scene {
  testing::TempDir root;
  fs::path folder = root / "shoot";
  fs::path elsewhere;  // the other file system's folder, when across

  explicit Scene(bool across) {
    fs::create_directory(folder);
    if (!across) return;
    std::random_device random;
    elsewhere = fs::path("/dev/shm") / ("quenvo-kill-" + std::to_string(random()));
    for (const char* sub : kSubfolders) {
      fs::create_directories(elsewhere / sub);
      fs::create_directory_symlink(elsewhere / sub, folder / sub);
    }
  }
  ~Scene() {
    std::error_code ignored;
    if (!elsewhere.empty()) fs::remove_all(elsewhere, ignored);
  }

  // Every regular file of the folder and its subfolders (followed when linked), by path.
  std::map<fs::path, std::string> files() const {
    std::map<fs::path, std::string> all;
    std::vector<fs::path> dirs = {folder};
    for (const char* sub : kSubfolders) dirs.push_back(folder / sub);
    for (const auto& dir : dirs) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && !entry.is_symlink()) all[entry.path()] = testing::read_file(entry.path());
      }
    }
    return all;
  }
};

bool other_volume_available() {
  struct stat tmp {}, shm {};
  return ::stat(fs::temp_directory_path().c_str(), &tmp) == 0 && ::stat("/dev/shm", &shm) == 0 &&
         tmp.st_dev != shm.st_dev;
}

// Checks the folder after a kill: every file under a final name holds a whole file of the shoot
// (or a rating sidecar, or the state file), and every file of the shoot is there at least once.
void expect_whole_and_nothing_lost(const Scene& scene, const Census& originals, const std::string& when) {
  const std::string rating3 = platform::sha256_hex(rating_sidecar_text(3));
  const std::string rating5 = platform::sha256_hex(rating_sidecar_text(5));
  Census seen;
  int foreign = 0;
  for (const auto& [path, bytes] : scene.files()) {
    const std::string name = path.filename().string();
    if (name.front() == '.') continue;  // state file, temporary files: hidden, never final names
    const std::string hash = platform::sha256_hex(bytes);
    if (originals.contains(hash)) {
      ++seen[hash];
    } else if (hash != rating3 && hash != rating5) {
      ++foreign;
      ADD_FAILURE() << when << ": " << path << " is not a whole file of the shoot (" << bytes.size() << " bytes)";
    }
  }
  EXPECT_EQ(foreign, 0) << when;
  int lost = 0;
  for (const auto& [hash, count] : originals) lost += seen.contains(hash) ? 0 : 1;
  EXPECT_EQ(lost, 0) << when << ": files of the shoot missing";
}

TEST(FilingKill, NoPartialFileUnderAFinalNameAndNothingLost) {
  for (const Layout layout : {Layout{"one_file_system", false}, Layout{"subfolders_on_a_tmpfs", true}}) {
    SCOPED_TRACE(layout.name);
    if (layout.across && !other_volume_available()) {
      std::printf("skipped %s: /dev/shm is not another file system here\n", layout.name);
      continue;
    }
    // Many small files: kills land between files and inside copies (the stop points within one
    // copy are the copy routine's own test).
    constexpr int kPhotos = 300;
    const auto measure = [&] {
      Scene scene(layout.across);
      const Shoot shoot = make_shoot(scene.folder, kPhotos, 6000, 20000);
      const auto start = std::chrono::steady_clock::now();
      const auto done = testing::run_cli_command("finalize", shoot.args);
      EXPECT_EQ(done.status, 0) << done.out;
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    };
    const auto full = measure();
    std::printf("%s: an uninterrupted finalize takes %lld µs\n", layout.name, static_cast<long long>(full.count()));
    constexpr int kKills = 8;
    for (int k = 0; k < kKills; ++k) {
      const auto delay = full * (2 * k + 1) / (2 * kKills);
      const std::string when = "killed after " + std::to_string(delay.count()) + " µs of " +
                               std::to_string(full.count());
      Scene scene(layout.across);
      const Shoot shoot = make_shoot(scene.folder, kPhotos, 6000, 20000);
      testing::run_cli_command("finalize", shoot.args, delay);
      expect_whole_and_nothing_lost(scene, shoot.originals, when);

      const auto again = testing::run_cli_command("finalize", shoot.args);
      EXPECT_EQ(again.status, 0) << again.out;
      expect_whole_and_nothing_lost(scene, shoot.originals, when + ", then finalized again");
      for (const char* sub : kSubfolders) {
        for (const auto& entry : fs::directory_iterator(scene.folder / sub)) {
          EXPECT_NE(entry.path().filename().string().front(), '.')
              << when << ": temporary file left after the second run: " << entry.path();
        }
      }
    }
  }
}

}  // namespace
}  // namespace quenvo
