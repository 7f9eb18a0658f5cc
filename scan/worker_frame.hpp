// receive_frame: one whole answer frame from a photo worker, waited for until a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/child_process.hpp"

namespace quenvo::scan {

// What became of the wait.
enum class FrameWait {
  received,   // `payload` holds the frame's payload
  ended,      // the worker closed its socket first
  overran,    // the deadline passed first; the worker still runs
  malformed,  // the worker announced a payload longer than any answer
};

struct ReceivedFrame {
  FrameWait wait = FrameWait::ended;
  std::vector<std::uint8_t> payload;
};

ReceivedFrame receive_frame(platform::ChildProcess& worker,
                            std::chrono::steady_clock::time_point deadline);

}  // namespace quenvo::scan
