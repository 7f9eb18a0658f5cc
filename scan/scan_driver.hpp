// scan_folder: the whole scan of one folder — discovery, chunks of photos on the worker pool,
// progress and group events, pause and stop, final grouping and cache pruning.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "core/scan_control.hpp"
#include "scan/discovery.hpp"

namespace quenvo {

// Photos per chunk: bounds the work in flight and how long the page waits for new groups.
inline constexpr std::size_t SCAN_CHUNK = 24;
// How long a paused photo sleeps between two looks at the flags.
inline constexpr std::chrono::milliseconds PAUSE_POLL_MS{120};

// The only error of a scan: the folder holds no photo.
inline constexpr std::string_view NO_PHOTOS_TEXT = "文件夹里没有找到照片";

// The pieces a scan is made of. scan_folder uses the real ones; tests swap in their own to make
// photos fail, take long or stop the scan at an exact moment.
struct ScanSteps {
  std::function<std::filesystem::path()> cache_dir;
  std::function<std::vector<PhotoPair>(const std::filesystem::path& folder)> find_pairs;
  // The photo's record, or nothing when it cannot be read; called from the worker threads.
  std::function<std::optional<Photo>(std::uint64_t id, const PhotoPair& pair,
                                     const std::filesystem::path& cache_dir)>
      process;
  std::function<void(const std::filesystem::path& cache_dir)> prune;
};

// cache_dir, find_photo_pairs, process_one and prune_cache.
ScanSteps real_scan_steps();

// The only error text is "文件夹里没有找到照片"; a stopped scan is a successful one.
Result<ScanResult> scan_folder(const std::string& folder, ScanControl& control,
                               const EventSink& sink);
Result<ScanResult> scan_folder(const std::string& folder, ScanControl& control,
                               const EventSink& sink, const ScanSteps& steps);

// The gate every photo passes before its work starts: true when the photo goes ahead.
bool wait_while_paused(const ScanControl& control);

}  // namespace quenvo
