// read_photo_info_in_worker: a photo's shooting information, read in a photo worker process so
// that a file which makes the EXIF reader crash, loop or eat memory costs that worker only.
#pragma once

#include <mutex>
#include <optional>

#include "platform/child_process.hpp"

#include <chrono>
#include <filesystem>

#include "scan/photo_info.hpp"
#include "scan/photo_workers.hpp"

namespace quenvo::scan {

// Longest the worker may take for one file. The caller (the page asks when a photo is shown) waits
// for the answer, so this is far below a scan's PHOTO_TIME_LIMIT; the EXIF block of a real photo
// is read in milliseconds, even from a slow disk.
inline constexpr std::chrono::milliseconds INFO_TIME_LIMIT{3'000};

struct InfoWorkerOptions {
  std::filesystem::path program = photo_worker_program();  // the worker program to start
  std::chrono::milliseconds time_limit = INFO_TIME_LIMIT;  // for the whole request
};

// The photo worker that reads shooting information, kept between requests (starting one costs
// tens of milliseconds on a busy machine, reusing it well under one); it ends with this object.
// Safe from any thread: requests at once each get a worker of their own, and one is kept.
class InfoWorker {
 public:
  explicit InfoWorker(InfoWorkerOptions options = {});
  InfoWorker(const InfoWorker&) = delete;
  InfoWorker& operator=(const InfoWorker&) = delete;

  // read_photo_info(file) as a worker answers it. A worker that cannot be started, crashes, runs
  // out of memory, overruns its time or answers nonsense gives every field unknown; nothing here
  // throws or waits longer than the time limit.
  PhotoInfo read(const std::filesystem::path& file);

 private:
  std::optional<platform::ChildProcess> take_kept();
  void keep(platform::ChildProcess worker);

  InfoWorkerOptions options_;
  std::mutex lock_;
  std::optional<platform::ChildProcess> kept_;
};

}  // namespace quenvo::scan
