// ScanControl: the pause and stop flags shared by the commands and a running scan.
//
// It is the only process-wide state of the core. Both flags are relaxed atomics: they publish
// nothing but themselves, and a scan sees a change at its next look (between photos and chunks).
// Beside them, the folders whose scans run, for the commands that must not touch such a folder.
#pragma once

#include <atomic>

#include "core/running_scans.hpp"

namespace quenvo::core {

struct ScanControl {
  std::atomic<bool> paused{
      false};  // set by pause_scan(true), cleared by pause_scan(false) or a new scan
  std::atomic<bool> cancelled{
      false};            // set by cancel_scan, cleared only by the start of a new scan
  RunningScans running;  // entered by each scan for as long as it runs
};

// The one instance of the process. Tests make their own and pass it where a ScanControl is taken.
ScanControl& scan_control();

}  // namespace quenvo::core
