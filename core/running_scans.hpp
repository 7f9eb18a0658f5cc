// RunningScans: the scans running in one program context (the window's, or one quenvo-cli run),
// each with its own pause and stop flags, the caller's number for it, its folder and its events.
//
// - Control: pause_scan and cancel_scan name a scan by the number its scan_folder call gave, or
//   name none and act on every running scan. A number that matches no running scan is no error
//   (the scan may just have ended). A pause or stop for a number whose scan has not started yet
//   is kept for it: the page may send one right after its scan_folder call, before the task that
//   runs the scan has started it. Numbers of scans that have ended are remembered a while, so a
//   late stop for one is not kept for a later scan that happens to take the same number.
// - Events: a scan sends its events through its entry's sink, which passes them on while no
//   newer scan has begun in this context; once one has, the older scan's events are dropped
//   before they reach the front end. An event is either passed on before the newer scan's
//   start is recorded or dropped, never sent after it.
// - Folders: filing refuses a folder whose photos are still being found and read (filing then
//   would leave the photos that the scan has not reached loose, and the page would call the
//   folder filed). A scan counts from the moment it enters until its entry is destroyed, which the
//   scan_folder command does only once the scan has ended, stopped or not. finalize asks whether
//   its folder overlaps a running scan's (the same folder, one inside it, or one holding it);
//   folders are compared with links and "." and ".." resolved, so two spellings of one folder meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "core/event_sink.hpp"
#include "core/scan_control.hpp"

namespace quenvo::core {

// The number a caller gives a scan (the page's own count); any integer.
using ScanId = std::int64_t;

class RunningScans {
  struct Scan {
    std::optional<ScanId> id;
    std::uint64_t serial;          // order of entering: the largest is the newest scan
    std::filesystem::path folder;  // resolved
    ScanControl control;
  };

 public:
  // Keeps one scan entered until it is destroyed.
  class Entry {
   public:
    Entry(RunningScans& scans, std::list<Scan>::iterator at, EventSink sink)
        : scans_(&scans), at_(at), sink_(std::move(sink)) {}
    Entry(Entry&& other) noexcept
        : scans_(other.scans_), at_(other.at_), sink_(std::move(other.sink_)) {
      other.scans_ = nullptr;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;
    ~Entry();

    // This scan's flags, as pause_scan and cancel_scan set them.
    ScanControl& control() const { return at_->control; }
    // Passes this scan's events on to the sink it entered with, while it is the newest scan.
    const EventSink& sink() const { return sink_; }

   private:
    RunningScans* scans_;  // nothing after a move
    std::list<Scan>::iterator at_;
    EventSink sink_;
  };

  RunningScans() = default;
  RunningScans(const RunningScans&) = delete;
  RunningScans& operator=(const RunningScans&) = delete;

  // Enters a scan of `folder` whose events go to `sink`; from now on it is the newest scan. Its
  // flags start as a pause or stop kept for `id` left them, else clear.
  Entry enter(const std::string& folder, std::optional<ScanId> id, EventSink sink);

  // Sets the pause of the scans numbered `id`, or of every running scan when `id` is empty.
  void pause(std::optional<ScanId> id, bool paused);
  // Stops the scans numbered `id`, or every running scan when `id` is empty.
  void cancel(std::optional<ScanId> id);

  // True when a scan runs of `folder`, of a folder inside it, or of a folder holding it.
  bool overlaps(const std::string& folder) const;

 private:
  // A pause or stop that arrived for a number no running scan has.
  struct Early {
    ScanId id;
    std::optional<bool> paused;
    bool cancelled = false;
  };
  // How many such numbers, and numbers of ended scans, are remembered.
  static constexpr std::size_t REMEMBERED = 32;

  // Applies `change` to the scans numbered `id` (all when empty); keeps it for a scan yet to
  // start when a number matches none.
  template <class Change, class Keep>
  void act(std::optional<ScanId> id, Change change, Keep keep);
  void leave(std::list<Scan>::iterator at);
  void pass_on(std::uint64_t serial, const EventSink& sink, std::string_view name,
               std::string payload);

  mutable std::mutex mutex_;  // scans_, serials_, early_, ended_
  std::list<Scan> scans_;
  std::uint64_t serials_ = 0;
  std::deque<Early> early_;
  std::deque<ScanId> ended_;

  // Held while an event is passed on and while a new scan becomes the newest, so an older scan's
  // event never follows the newer scan's start. Taken before `mutex_` when both are held.
  std::mutex events_;
  std::uint64_t newest_ = 0;
};

}  // namespace quenvo::core
