// CommandContext: what the commands keep between calls, owned by the program entry that runs the
// command table and handed to every call.
#pragma once

#include "core/language.hpp"
#include "core/running_scans.hpp"
#include "host/photo_info_cache.hpp"
#include "scan/loupe_workers.hpp"

namespace quenvo::host {

struct CommandContext {
  // The user's language, which every text the commands answer follows; the program entry sets it
  // from the locale (core/language.hpp) before the first call.
  core::Language language = core::Language::chinese;
  // The workers that decode for detail_crop and sharpness_map: shared by every call, so that
  // however many come at once, at most two decode at a time.
  scan::LoupeWorkers loupe;
  // The workers that find faces: a pool of their own, at a lower priority, so that the page's
  // background face work neither holds up a loupe decode nor slows a scan.
  scan::LoupeWorkers faces{scan::face_worker_options()};
  // photo_info's answers and the worker that reads them.
  PhotoInfoCache photo_info;
  // The scans running now, each with its own pause and stop flags: pause_scan and cancel_scan
  // reach the scan they name, finalize refuses a folder being scanned, and once a newer scan has
  // begun an older one's events are dropped.
  core::RunningScans scans;
};

}  // namespace quenvo::host
