// RunningScans: which folders have a scan running in this process, so that filing can refuse a
// folder whose photos are still being found and read (filing then would leave the photos that
// the scan has not reached loose, and the page would call the folder filed).
//
// A scan enters its folder for as long as it runs; finalize asks whether its folder overlaps one
// (the same folder, one inside it, or one holding it). Folders are compared with links and "."
// and ".." resolved, so two spellings of one folder meet.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace quenvo::core {

class RunningScans {
 public:
  // Keeps one folder entered until it is destroyed.
  class Entry {
   public:
    Entry(RunningScans& scans, std::multiset<std::filesystem::path>::iterator at)
        : scans_(&scans), at_(at) {}
    Entry(Entry&& other) noexcept : scans_(other.scans_), at_(other.at_) { other.scans_ = nullptr; }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    Entry& operator=(Entry&&) = delete;
    ~Entry();

   private:
    RunningScans* scans_;  // nothing after a move
    std::multiset<std::filesystem::path>::iterator at_;
  };

  Entry enter(const std::string& folder);

  // True when a scan runs of `folder`, of a folder inside it, or of a folder holding it.
  bool overlaps(const std::string& folder) const;

 private:
  mutable std::mutex mutex_;
  std::multiset<std::filesystem::path> folders_;  // resolved
};

}  // namespace quenvo::core
