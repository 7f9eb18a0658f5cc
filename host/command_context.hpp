// CommandContext: what the commands keep between calls, owned by the program entry that runs the
// command table and handed to every call.
#pragma once

#include "scan/loupe_workers.hpp"

namespace quenvo::host {

struct CommandContext {
  // The workers that decode for detail_crop and sharpness_map: shared by every call, so that
  // however many come at once, at most two decode at a time.
  scan::LoupeWorkers loupe;
};

}  // namespace quenvo::host
