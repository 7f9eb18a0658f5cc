// Time of finalize, undo_finalize and export_winners for a shoot of photos with RAW files and
// companions, against `cp -p` of the same files followed by one `sync`, measured in the same run.
//
// Across file systems the photo folder lies on --dir (default the temporary folder, on the root
// file system here) and its subfolders, and the export's destination, on --other (default
// /dev/shm, a tmpfs): filing copies there, undo copies back. Each subfolder is a folder of the
// other file system bind-mounted in place (filing refuses subfolders that are links), which needs
// root; without it, or without --other, those figures are skipped with the reason. Within one
// file system filing only renames; that figure is printed for the record.
//
// A move deletes its sources, which costs what the photo folder's file system makes it cost: on
// one mounted with online discard every delete waits for the disk to trim the file's blocks
// (3.5 ms a file on one virtual disk measured), which no order of ours can avoid. When --dir's
// file system is mounted that way and the bench runs as root, the figures across file systems are
// measured a second time with the photos on a fresh ext4 file system without online discard (how
// Debian mounts disks by default, trimming them weekly instead): a sparse image under --dir,
// loop-mounted.
//
// Rounds are interleaved (reference, then program, for each command, round after round) and each
// figure is the median over the rounds; the load average and the processor are printed with them.
//
//   filing_bench [--photos N] [--jpg BYTES] [--raw BYTES] [--rounds N] [--dir FOLDER]
//                [--other FOLDER]
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filing/export.hpp"
#include "filing/finalize.hpp"
#include "filing/undo_finalize.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quenvo::filing::PhotoFiles;

constexpr const char* SUBFOLDERS[] = {"1_淘汰废片", "2_备选", "3_精选"};
// The program may take this much longer than the reference.
constexpr double TARGET_RATIO = 1.5;

struct Options {
  int photos = 2000;
  std::size_t jpg = 150 * 1024;
  std::size_t raw = 600 * 1024;
  int rounds = 3;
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
struct Shoot {
  std::vector<PhotoFiles> lists[3];
  std::vector<PhotoFiles> all;
  std::vector<std::string> files;  // every file's name
  std::uint64_t bytes = 0;
};

Shoot make_shoot(const fs::path& folder, const Options& options) {
  std::mt19937_64 noise(11);
  Shoot shoot;
  for (int i = 0; i < options.photos; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "IMG_%04d", i);
    const std::pair<std::string, std::size_t> files[] = {{std::string(stem) + ".JPG", options.jpg},
                                                         {std::string(stem) + ".CR3", options.raw},
                                                         {std::string(stem) + ".CR3.xmp", 3000},
                                                         {std::string(stem) + ".pp3", 9000}};
    for (const auto& [name, size] : files) {
      write(folder / name, size, noise);
      shoot.files.push_back(name);
      shoot.bytes += size;
    }
    const PhotoFiles photo{(folder / files[0].first).string(), (folder / files[1].first).string()};
    shoot.lists[i % 3].push_back(photo);
    shoot.all.push_back(photo);
  }
  return shoot;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "filing_bench: %s\n", what.c_str());
  std::exit(1);
}

// Runs the program `args[0]` with `args` (no shell in between); whether it exited with 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The reference: `cp -p` of `files` into `dest`, then one `sync`; answers the seconds taken.
double copy_and_sync(const std::vector<fs::path>& files, const fs::path& dest) {
  fs::create_directories(dest);
  ::sync();  // earlier writes are not part of the figure
  std::vector<std::string> args = {"cp", "-p", "--"};
  for (const auto& file : files) args.push_back(file.string());
  args.push_back(dest.string());
  const auto start = Clock::now();
  const bool copied = run(std::move(args));
  ::sync();
  const double took = seconds_since(start);
  if (!copied) fail("cp failed");
  return took;
}

// The seconds `work` takes, after a sync that keeps earlier writes out of the figure.
double timed(const std::function<void()>& work) {
  ::sync();
  const auto start = Clock::now();
  work();
  return seconds_since(start);
}

std::vector<fs::path> in_folder(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<fs::path> paths;
  for (const auto& name : names) paths.push_back(folder / name);
  return paths;
}

// Every regular file below the subfolders: the shoot after filing.
std::vector<fs::path> filed_files(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const char* sub : SUBFOLDERS) {
    for (const auto& entry : fs::directory_iterator(folder / sub)) {
      if (entry.is_regular_file() && entry.path().filename() != ".quenvo_filing.json")
        paths.push_back(entry.path());
    }
  }
  return paths;
}

void file_shoot(const fs::path& folder, const Shoot& shoot) {
  const auto counts =
      quenvo::filing::finalize(folder.string(), shoot.lists[0], shoot.lists[1], shoot.lists[2]);
  if (!counts) fail("finalize failed: " + counts.error().in(quenvo::core::Language::english));
  if (!counts.value().not_filed.empty())
    fail("finalize left a photo: " +
         counts.value().not_filed.front().reason.in(quenvo::core::Language::english));
}

void undo(const fs::path& folder) {
  const auto undone = quenvo::filing::undo_finalize(folder.string());
  if (!undone) fail("undo failed: " + undone.error().in(quenvo::core::Language::english));
  if (!undone.value().kept.empty()) fail("undo kept " + undone.value().kept.front().path);
}

void report(const char* command, const std::vector<double>& program,
            const std::vector<double>& reference) {
  const double ratio = median(program) / median(reference);
  std::printf(
      "  %-15s %7.2f s   reference cp -p + sync %7.2f s   ratio %5.2f (target <= %.1f) %s\n",
      command, median(program), median(reference), ratio, TARGET_RATIO,
      ratio <= TARGET_RATIO ? "met" : "MISSED");
}

// Mounts a folder of `other` on each subfolder of `folder`; false (with the reason printed)
// when that cannot be done here.
bool mount_subfolders(const fs::path& folder, const fs::path& elsewhere) {
  for (const char* sub : SUBFOLDERS) {
    fs::create_directories(elsewhere / sub);
    fs::create_directories(folder / sub);
    if (::mount((elsewhere / sub).c_str(), (folder / sub).c_str(), nullptr, MS_BIND, nullptr) !=
        0) {
      std::printf(
          "across file systems: skipped, cannot bind-mount a folder here (%s); run as root\n",
          std::strerror(errno));
      return false;
    }
  }
  return true;
}

void unmount_subfolders(const fs::path& folder) {
  for (const char* sub : SUBFOLDERS) ::umount2((folder / sub).c_str(), MNT_DETACH);
}

void measure_across(const Options& options, const fs::path& folder) {
  const fs::path elsewhere = options.other / folder.parent_path().filename();
  std::error_code ignored;
  if (!mount_subfolders(folder, elsewhere)) {
    unmount_subfolders(folder);
    fs::remove_all(elsewhere, ignored);
    return;
  }
  const Shoot shoot = make_shoot(folder, options);
  std::printf(
      "%d photos, each a %zu-byte JPG, a %zu-byte CR3, a CR3.xmp and a pp3 (%zu files, "
      "%.2f GB)\n",
      options.photos, options.jpg, options.raw, shoot.files.size(),
      static_cast<double>(shoot.bytes) / 1e9);
  std::vector<double> filing, filing_ref, undoing, undoing_ref, exporting, exporting_ref, deleting;
  for (int round = 0; round < options.rounds; ++round) {
    // finalize: the shoot's files from the photo folder to the other file system.
    const fs::path ref = elsewhere / "reference";
    filing_ref.push_back(copy_and_sync(in_folder(folder, shoot.files), ref));
    fs::remove_all(ref, ignored);
    filing.push_back(timed([&] { file_shoot(folder, shoot); }));

    // undo: the filed files back to the photo folder's file system.
    const fs::path back = folder / "reference";
    undoing_ref.push_back(copy_and_sync(filed_files(folder), back));
    // Deleting files is part of a move: what it costs on the photo folder's file system.
    deleting.push_back(timed([&] {
      fs::remove_all(back, ignored);
      ::sync();
    }));
    undoing.push_back(timed([&] { undo(folder); }));

    // export: the whole shoot to a folder of the other file system.
    exporting_ref.push_back(copy_and_sync(in_folder(folder, shoot.files), ref));
    fs::remove_all(ref, ignored);
    const fs::path dest = elsewhere / "winners";
    exporting.push_back(timed([&] {
      const auto copied = quenvo::filing::export_winners(shoot.all, dest.string());
      if (!copied || copied.value() != shoot.all.size()) fail("export failed");
    }));
    fs::remove_all(dest, ignored);
  }
  std::printf(
      "across file systems (photos on %s, subfolders and export on %s), median of %d "
      "interleaved rounds:\n",
      options.dir.c_str(), options.other.c_str(), options.rounds);
  report("finalize", filing, filing_ref);
  std::printf(
      "  %-15s finalize deletes the sources: rm of the same files there takes %.2f s; against "
      "cp -p + sync + rm the ratio is %.2f\n",
      "", median(deleting), median(filing) / (median(filing_ref) + median(deleting)));
  report("undo_finalize", undoing, undoing_ref);
  report("export_winners", exporting, exporting_ref);
  unmount_subfolders(folder);
  fs::remove_all(elsewhere, ignored);
}

void measure_one_file_system(const Options& options, const fs::path& folder) {
  const Shoot shoot = make_shoot(folder, options);
  std::vector<double> filing, undoing;
  for (int round = 0; round < options.rounds; ++round) {
    filing.push_back(timed([&] { file_shoot(folder, shoot); }));
    undoing.push_back(timed([&] { undo(folder); }));
  }
  std::printf(
      "one file system (renames only), median of %d rounds: finalize %.2f s, "
      "undo_finalize %.2f s\n",
      options.rounds, median(filing), median(undoing));
}

// The options of the mount holding `path` (the longest mount point above it) and of its file
// system, from /proc/self/mountinfo; empty when they cannot be told.
std::string mount_options(const fs::path& path) {
  std::error_code error;
  const std::string target = fs::weakly_canonical(path, error).string();
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string best_point, best_options;
  for (std::string line; std::getline(mountinfo, line);) {
    // id parent major:minor root mount-point mount-options [optional...] - type source options
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, field;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
    while (fields >> field && field != "-") {
    }
    std::string type, source, super_options;
    fields >> type >> source >> super_options;
    const bool above = target == point || point == "/" ||
                       (target.rfind(point, 0) == 0 && target.size() > point.size() &&
                        target[point.size()] == '/');
    if (above && point.size() >= best_point.size())
      best_point = point, best_options = options + "," + super_options;
  }
  return best_options;
}

bool has_online_discard(const std::string& options) {
  return ("," + options + ",").find(",discard,") != std::string::npos;
}

// Makes a fresh ext4 file system in the sparse file `image` and mounts it on `mount`; false
// (with the reason printed) when that cannot be done here.
bool mount_fresh_ext4(const fs::path& image, const fs::path& mount, std::uint64_t bytes) {
  std::error_code error;
  fs::create_directories(mount, error);
  { std::ofstream(image, std::ios::binary); }
  fs::resize_file(image, bytes, error);
  if (error || !run({"mkfs.ext4", "-q", "-F", "-E", "nodiscard", image.string()}) ||
      !run({"mount", "-o", "loop,nodiscard", image.string(), mount.string()})) {
    std::printf("fresh ext4: skipped, cannot make and mount one here; run as root\n");
    return false;
  }
  return true;
}

bool same_file_system(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

// The vector extensions among the processor's flags, as bench/scan_bench names them.
std::string vector_extensions() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    const std::string flags = line.substr(line.find(':') + 1) + " ";
    std::string named;
    for (const char* f : {"sse4_2", "avx", "avx2", "fma", "avx512f", "avx512bw", "avx512vl"}) {
      const std::string word = std::string(" ") + f + " ";
      if (flags.find(word) == std::string::npos) continue;
      if (!named.empty()) named += ' ';
      named += f;
    }
    return named.empty() ? "none" : named;
  }
  return "unknown";
}

std::string load_average() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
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
    else if (flag == "--rounds") options.rounds = std::max(1, std::atoi(value));
    else if (flag == "--dir") options.dir = value;
    else if (flag == "--other") options.other = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("filing benchmark: %s (vector extensions %s); load average %s\n",
              processor_name().c_str(), vector_extensions().c_str(), load_average().c_str());
  std::random_device random;
  const fs::path folder = options.dir / ("quenvo-filing-bench-" + std::to_string(random()));
  std::error_code ignored;
  if (!fs::is_directory(options.other)) {
    std::printf("across file systems: skipped, %s is missing\n", options.other.c_str());
  } else if (same_file_system(options.dir, options.other)) {
    std::printf("across file systems: skipped, %s is on the same file system as %s\n",
                options.other.c_str(), options.dir.c_str());
  } else {
    fs::create_directories(folder / "across");
    measure_across(options, folder / "across");
    const std::string dir_options = mount_options(options.dir);
    if (has_online_discard(dir_options)) {
      std::printf("the photo folder's file system is mounted with online discard (%s)\n",
                  dir_options.c_str());
      const fs::path image = folder / "fresh-ext4.img";
      const fs::path mount = folder / "fresh-ext4";
      // Room for the shoot twice over (the filed copies and cp's reference) and ext4's own.
      const std::uint64_t bytes =
          std::uint64_t(options.photos) * (options.jpg + options.raw + 8192) * 3 + (1ull << 30);
      if (mount_fresh_ext4(image, mount, bytes)) {
        Options fresh = options;
        fresh.dir = mount;
        fs::create_directories(mount / "across");
        measure_across(fresh, mount / "across");
        ::umount2(mount.c_str(), MNT_DETACH);
      }
      fs::remove(image, ignored);
    }
  }
  fs::create_directories(folder / "one");
  measure_one_file_system(options, folder / "one");
  fs::remove_all(folder, ignored);
  std::printf("load average afterwards %s\n", load_average().c_str());
  return 0;
}
