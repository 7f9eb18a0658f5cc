// Time of finalize and undo_finalize for a shoot of photos with RAW files and companions, within
// one file system and with the subfolders on another (each a folder of the other file system
// bind-mounted in place, which needs root: filing refuses subfolders that are links). Each figure
// is the median of several runs; undo puts the shoot back, so every run files the same shoot.
//
//   filing_bench [--photos N] [--jpg BYTES] [--raw BYTES] [--dir FOLDER] [--other FOLDER]
//
// --dir: where the shoot is made (a fresh folder inside it; default the temporary folder);
// --other: a folder on another file system for the subfolders (default /dev/shm).
// Every copy to another file system is fsynced, so the second layout measures the disk as much
// as the program.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "filing/finalize.hpp"
#include "filing/undo_finalize.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int RUNS = 3;
constexpr const char* SUBFOLDERS[] = {"1_淘汰废片", "2_备选", "3_精选"};

struct Options {
  int photos = 2000;
  std::size_t jpg = 150 * 1024;
  std::size_t raw = 600 * 1024;
  fs::path dir = fs::temp_directory_path();
  fs::path other = "/dev/shm";
};

void write(const fs::path& path, std::size_t size, std::mt19937_64& noise) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const auto word = noise();
    std::copy_n(reinterpret_cast<const char*>(&word), 8, bytes.data() + i);
  }
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// IMG_nnnn.JPG, .CR3, .CR3.xmp (a raw editor's edit) and .pp3; a third of the photos per list.
std::vector<quenvo::filing::PhotoFiles> make_shoot(
    const fs::path& folder, const Options& options,
    std::vector<quenvo::filing::PhotoFiles> (&lists)[3]) {
  std::mt19937_64 noise(11);
  std::vector<quenvo::filing::PhotoFiles> all;
  for (int i = 0; i < options.photos; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "IMG_%04d", i);
    const fs::path base = folder / stem;
    write(base.string() + ".JPG", options.jpg, noise);
    write(base.string() + ".CR3", options.raw, noise);
    write(base.string() + ".CR3.xmp", 3000, noise);
    write(base.string() + ".pp3", 9000, noise);
    quenvo::filing::PhotoFiles photo{base.string() + ".JPG", base.string() + ".CR3"};
    lists[i % 3].push_back(photo);
    all.push_back(photo);
  }
  return all;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measure(const char* layout, const Options& options, bool across) {
  std::random_device random;
  const fs::path folder = options.dir / ("quenvo-filing-bench-" + std::to_string(random()));
  const fs::path elsewhere = options.other / folder.filename();
  fs::create_directories(folder);
  if (across) {
    for (const char* sub : SUBFOLDERS) {
      fs::create_directories(elsewhere / sub);
      fs::create_directories(folder / sub);
      if (::mount((elsewhere / sub).c_str(), (folder / sub).c_str(), nullptr, MS_BIND, nullptr) !=
          0) {
        std::printf("%-24s skipped: cannot bind-mount a folder here (%s); run as root\n", layout,
                    std::strerror(errno));
        std::error_code ignored;
        for (const char* mounted : SUBFOLDERS) ::umount2((folder / mounted).c_str(), MNT_DETACH);
        fs::remove_all(folder, ignored);
        fs::remove_all(elsewhere, ignored);
        return;
      }
    }
  }
  std::vector<quenvo::filing::PhotoFiles> lists[3];
  make_shoot(folder, options, lists);
  ::sync();  // the shoot's own writes are not part of any figure

  std::vector<double> filing, undoing;
  for (int run = 0; run < RUNS; ++run) {
    const auto start = Clock::now();
    const auto counts = quenvo::filing::finalize(folder.string(), lists[0], lists[1], lists[2]);
    filing.push_back(seconds_since(start));
    if (!counts || !counts.value().not_filed.empty()) {
      std::fprintf(stderr, "finalize failed: %s\n",
                   counts ? "a photo was not filed" : counts.error().c_str());
      std::exit(1);
    }
    const auto back = Clock::now();
    const auto undone = quenvo::filing::undo_finalize(folder.string());
    undoing.push_back(seconds_since(back));
    if (!undone || !undone.value().kept.empty()) {
      std::fprintf(stderr, "undo failed: %s\n",
                   undone ? "a file was kept" : undone.error().c_str());
      std::exit(1);
    }
  }
  std::printf("%-24s finalize %6.2f s   undo %6.2f s   (median of %d)\n", layout, median(filing),
              median(undoing), RUNS);
  std::error_code ignored;
  if (across) {
    for (const char* sub : SUBFOLDERS) ::umount2((folder / sub).c_str(), MNT_DETACH);
  }
  fs::remove_all(folder, ignored);
  if (across) fs::remove_all(elsewhere, ignored);
}

bool same_file_system(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--photos") options.photos = std::atoi(value);
    else if (flag == "--jpg") options.jpg = std::strtoull(value, nullptr, 10);
    else if (flag == "--raw") options.raw = std::strtoull(value, nullptr, 10);
    else if (flag == "--dir") options.dir = value;
    else if (flag == "--other") options.other = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  std::printf("%d photos, each a %zu-byte JPG, a %zu-byte CR3, a CR3.xmp and a pp3 (%d files)\n",
              options.photos, options.jpg, options.raw, options.photos * 4);
  measure("one file system", options, false);
  if (same_file_system(options.dir, options.other)) {
    std::printf("%s is on the same file system as %s: no cross-volume figure\n",
                options.other.c_str(), options.dir.c_str());
  } else {
    measure("subfolders elsewhere", options, true);
  }
  return 0;
}
