// A frame is read in two parts, the header and then the payload it announces, each filled from
// as many reads as the socket hands over before the deadline.
#include "scan/worker_frame.hpp"

#include <array>
#include <optional>
#include <span>

#include "scan/photo_worker_protocol.hpp"

namespace quenvo::scan {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Fills `buffer` from the worker before `deadline`.
FrameWait receive_all(platform::ChildProcess& worker, std::span<std::uint8_t> buffer,
                      Clock::time_point deadline) {
  std::size_t have = 0;
  while (have < buffer.size()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds{0}) return FrameWait::overran;
    const std::optional<std::size_t> got = worker.receive(buffer.subspan(have), left);
    if (!got) return FrameWait::ended;
    have += *got;
  }
  return FrameWait::received;
}

}  // namespace

ReceivedFrame receive_frame(platform::ChildProcess& worker, Clock::time_point deadline) {
  ReceivedFrame frame;
  std::array<std::uint8_t, FRAME_HEADER_BYTES> header{};
  frame.wait = receive_all(worker, header, deadline);
  if (frame.wait != FrameWait::received) return frame;
  const std::optional<std::uint32_t> length = frame_payload_length(header);
  if (!length) {
    frame.wait = FrameWait::malformed;
    return frame;
  }
  frame.payload.resize(*length);
  frame.wait = receive_all(worker, frame.payload, deadline);
  if (frame.wait != FrameWait::received) frame.payload.clear();
  return frame;
}

}  // namespace quenvo::scan
