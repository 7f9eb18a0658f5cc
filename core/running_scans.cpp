/*
 * Keeps the list of running scans, so that pause and cancel requests reach them and overlapping
 * folders can be found. enter() adds a scan and returns an Entry whose destructor takes it out
 * again. Requests for a number not yet entered wait in early_ until enter() picks them up, and
 * ended_ holds finished numbers so that late requests are dropped. mutex_ guards these lists,
 * while events_ separately guards newest_ and event delivery, so a slow sink does not hold up a
 * pause or cancel.
 */
#include "core/running_scans.hpp"

#include <algorithm>
#include <utility>

namespace quenvo::core {
namespace {

namespace fs = std::filesystem;

fs::path resolved(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::path(folder), error);
  if (error) path = fs::path(folder).lexically_normal();
  // Drops a trailing slash: "/photos/" ends in an empty part, which holds() would compare with "a"
  // of "/photos/a" and find different. The root has no relative path and stays as it is.
  if (!path.empty() && !path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// True when `outer` is `inner` or holds it, compared part by part.
bool holds(const fs::path& outer, const fs::path& inner) {
  // Whole parts are compared, so "/a/b" holds "/a/b/c" but not "/a/bc".
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

template <class T>
void remember(std::deque<T>& list, T item, std::size_t most) {
  list.push_back(std::move(item));
  while (list.size() > most) list.pop_front();
}

}  // namespace

RunningScans::Entry::~Entry() {
  if (scans_) scans_->leave(at_);
}

RunningScans::Entry RunningScans::enter(const std::string& folder, std::optional<ScanId> id,
                                        EventSink sink) {
  fs::path path = resolved(folder);
  std::list<Scan>::iterator at;
  {
    const std::lock_guard lock(mutex_);
    at = scans_.emplace(scans_.end());
    at->id = id;
    at->serial = ++serials_;
    at->folder = std::move(path);
    if (id) {
      const auto kept = std::find_if(early_.begin(), early_.end(),
                                     [&](const Early& early) { return early.id == *id; });
      if (kept != early_.end()) {
        // A cancel that came before the scan takes effect here, before the caller gets its Entry.
        // Without an earlier pause request the scan starts unpaused.
        at->control.paused.store(kept->paused.value_or(false), std::memory_order_relaxed);
        at->control.cancelled.store(kept->cancelled, std::memory_order_relaxed);
        early_.erase(kept);
      }
      // A number used again no longer counts as ended; leave() adds it back.
      std::erase(ended_, *id);
    }
  }
  const std::uint64_t serial = at->serial;
  {
    // Waits for an older scan's event on its way to the sink; every later one is dropped.
    const std::lock_guard lock(events_);
    // Two scans entering at once may get here in either order; the maximum keeps the later serial
    // in place.
    newest_ = std::max(newest_, serial);
  }
  return Entry(*this, at,
               [this, serial, sink = std::move(sink)](std::string_view name, std::string payload) {
                 pass_on(serial, sink, name, std::move(payload));
               });
}

void RunningScans::pass_on(std::uint64_t serial, const EventSink& sink, std::string_view name,
                           std::string payload) {
  // The lock is held while the sink runs, so once a newer scan's enter() has passed it, no event
  // of an older scan gets out. newest_ is not lowered when a scan leaves, so older scans stay
  // silent.
  const std::lock_guard lock(events_);
  if (serial == newest_ && sink) sink(name, std::move(payload));
}

void RunningScans::leave(std::list<Scan>::iterator at) {
  const std::lock_guard lock(mutex_);
  if (at->id) remember(ended_, *at->id, REMEMBERED);
  scans_.erase(at);
}

// Without a number the change goes to all running scans and nothing is kept for later. With one it
// goes to the scans of that number, or, if there are none and it has not ended, into its early_
// record. That record is reused: pause, cancel and resume before the start leave it unpaused and
// cancelled.
template <class Change, class Keep>
void RunningScans::act(std::optional<ScanId> id, Change change, Keep keep) {
  const std::lock_guard lock(mutex_);
  bool found = false;
  for (Scan& scan : scans_) {
    if (id && scan.id != id) continue;
    change(scan.control);
    found = true;
  }
  if (found || !id) return;
  // A number of a scan that has ended is no scan to come.
  if (std::find(ended_.begin(), ended_.end(), *id) != ended_.end()) return;
  auto kept = std::find_if(early_.begin(), early_.end(),
                           [&](const Early& early) { return early.id == *id; });
  if (kept == early_.end()) {
    remember(early_, Early{*id, std::nullopt, false}, REMEMBERED);
    kept = std::prev(early_.end());
  }
  keep(*kept);
}

void RunningScans::pause(std::optional<ScanId> id, bool paused) {
  act(
      id, [&](ScanControl& control) { control.paused.store(paused, std::memory_order_relaxed); },
      [&](Early& early) { early.paused = paused; });
}

void RunningScans::cancel(std::optional<ScanId> id) {
  act(
      id, [](ScanControl& control) { control.cancelled.store(true, std::memory_order_relaxed); },
      [](Early& early) { early.cancelled = true; });
}

bool RunningScans::overlaps(const std::string& folder) const {
  // Resolved before the lock is taken, as this may touch the file system.
  const fs::path path = resolved(folder);
  const std::lock_guard lock(mutex_);
  for (const Scan& scan : scans_) {
    // Checked both ways: a scan of "/a/b" overlaps "/a" and "/a/b/c", but not "/a/c".
    if (holds(scan.folder, path) || holds(path, scan.folder)) return true;
  }
  return false;
}

}  // namespace quenvo::core
