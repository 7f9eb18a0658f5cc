// The scan driver.
//
// It clears the pause and stop flags, resolves the cache folder, lists the photo pairs and sends
// scan-start. The pairs then go through in chunks of SCAN_CHUNK on the worker pool; every photo
// passes the pause gate, runs its step, bumps the shared done counter and sends its own
// scan-progress from the worker. Each step writes its record into the chunk's slot for its pair,
// so records come back in pair order without a lock. After every chunk the photos so far are
// regrouped and the groups completed since the last send (all but the last) go out as
// scan-groups; grouping is planned on positions and only those new groups are copied. A stop lets
// the running photos finish, skips the rest of the chunk and starts no further chunk. The end is
// the same for a full and a stopped scan: final grouping, cache pruning, the ScanResult.
#include "scan/scan_driver.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "platform/worker_pool.hpp"
#include "scan/cache.hpp"
#include "scan/grouping.hpp"
#include "scan/photo.hpp"

namespace quenvo {
namespace {

// Sending is best effort: a sink that fails must not stop the scan or reach the worker pool.
void send(const EventSink& sink, std::string_view name, std::string payload) noexcept {
  if (!sink) return;
  try {
    sink(name, std::move(payload));
  } catch (...) {
  }
}

bool cancelled(const ScanControl& control) {
  return control.cancelled.load(std::memory_order_relaxed);
}

// One photo: gate, work, count, report. A step that throws counts as a photo without record.
std::optional<Photo> photo_step(std::uint64_t id, const PhotoPair& pair, const ScanControl& control,
                                const ScanSteps& steps, const std::filesystem::path& cache,
                                std::atomic<std::uint64_t>& done, std::uint64_t total,
                                const EventSink& sink) {
  std::optional<Photo> record;
  if (wait_while_paused(control)) {
    try {
      record = steps.process(id, pair, cache);
    } catch (...) {
      record.reset();
    }
    // The id is the pair's position whatever the step wrote, so ids never collide.
    if (record) record->id = id;
  }
  const std::uint64_t now = done.fetch_add(1, std::memory_order_relaxed) + 1;
  send(sink, "scan-progress", scan_progress_payload(now, total, record ? &*record : nullptr));
  return record;
}

// Sends the groups completed since the last send; the last group may still grow.
void send_completed_groups(std::span<const Photo> photos, std::size_t& emitted,
                           const EventSink& sink) {
  const GroupingPlan plan = plan_groups(photos);
  const std::size_t end = plan.groups.empty() ? 0 : plan.groups.size() - 1;
  if (end <= emitted) return;
  std::vector<Group> fresh;
  fresh.reserve(end - emitted);
  for (std::size_t g = emitted; g < end; ++g) fresh.push_back(make_group(photos, plan.groups[g], g));
  send(sink, "scan-groups", scan_groups_payload(fresh));
  emitted = end;
}

}  // namespace

bool wait_while_paused(const ScanControl& control) {
  while (control.paused.load(std::memory_order_relaxed) && !cancelled(control)) {
    std::this_thread::sleep_for(PAUSE_POLL_MS);
  }
  return !cancelled(control);
}

ScanSteps real_scan_steps() {
  return ScanSteps{
      [] { return cache_dir(); },
      [](const std::filesystem::path& folder) { return find_photo_pairs(folder); },
      [](std::uint64_t id, const PhotoPair& pair, const std::filesystem::path& cache) {
        return process_one(id, pair.main, pair.raw, cache);
      },
      [](const std::filesystem::path& cache) { prune_cache(cache); },
  };
}

Result<ScanResult> scan_folder(const std::string& folder, ScanControl& control,
                               const EventSink& sink) {
  return scan_folder(folder, control, sink, real_scan_steps());
}

Result<ScanResult> scan_folder(const std::string& folder, ScanControl& control,
                               const EventSink& sink, const ScanSteps& steps) {
  // First of all, so a pause or stop sent before this scan has no effect on it.
  control.paused.store(false, std::memory_order_relaxed);
  control.cancelled.store(false, std::memory_order_relaxed);

  const std::filesystem::path cache = steps.cache_dir();
  const std::vector<PhotoPair> pairs = steps.find_pairs(std::filesystem::path(folder));
  const std::uint64_t total = pairs.size();
  if (total == 0) return Failure{std::string(NO_PHOTOS_TEXT)};
  send(sink, "scan-start", scan_start_payload(total));

  std::atomic<std::uint64_t> done{0};
  std::vector<Photo> photos;
  photos.reserve(pairs.size());
  std::size_t emitted = 0;
  std::vector<std::optional<Photo>> slots;

  for (std::size_t start = 0; start < pairs.size() && !cancelled(control); start += SCAN_CHUNK) {
    const std::size_t count = std::min(SCAN_CHUNK, pairs.size() - start);
    slots.assign(count, std::nullopt);
    platform::parallel_for_each_index(count, [&](std::size_t k) {
      slots[k] = photo_step(start + k, pairs[start + k], control, steps, cache, done, total, sink);
    });
    for (std::optional<Photo>& slot : slots) {
      if (slot) photos.push_back(std::move(*slot));
    }
    send_completed_groups(photos, emitted, sink);
  }

  Grouping grouping = build_groups(photos);
  steps.prune(cache);
  return ScanResult{std::move(grouping.groups), std::move(grouping.rejected), total, grouping.kept};
}

}  // namespace quenvo
