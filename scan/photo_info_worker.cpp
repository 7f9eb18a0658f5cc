// One worker per request: it is started, sent the file's path, and ended as soon as its answer
// is in (or its time is up, or it closed its socket). Starting a worker costs a few milliseconds,
// which a person looking at a photo does not notice, and no idle worker is left behind in a
// program that may never ask again. The worker caps its own address space as it does for a scan.
#include "scan/photo_info_worker.hpp"

#include <array>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "platform/child_process.hpp"
#include "scan/photo_worker_protocol.hpp"

namespace quenvo::scan {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Fills `buffer` from the worker before `deadline`; false when the worker ended or time ran out.
bool receive_all(platform::ChildProcess& worker, std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  std::size_t have = 0;
  while (have < buffer.size()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds{0}) return false;
    const std::optional<std::size_t> got = worker.receive(buffer.subspan(have), left);
    if (!got) return false;
    have += *got;
  }
  return true;
}

std::optional<PhotoInfo> ask(platform::ChildProcess& worker, const std::filesystem::path& file,
                             Clock::time_point deadline) {
  if (!worker.send(encode_info_request(file))) return std::nullopt;
  std::array<std::uint8_t, FRAME_HEADER_BYTES> header{};
  if (!receive_all(worker, header, deadline)) return std::nullopt;
  const std::optional<std::uint32_t> length = frame_payload_length(header);
  if (!length) return std::nullopt;
  std::vector<std::uint8_t> payload(*length);
  if (!receive_all(worker, payload, deadline)) return std::nullopt;
  return decode_info_answer(payload);
}

}  // namespace

PhotoInfo read_photo_info_in_worker(const std::filesystem::path& file, const InfoWorkerOptions& options) {
  const auto deadline = Clock::now() + options.time_limit;
  std::error_code error;
  std::optional<platform::ChildProcess> worker = platform::spawn_child(options.program, error);
  if (!worker) return PhotoInfo{};
  std::optional<PhotoInfo> info = ask(*worker, file, deadline);
  // Answered or not, this worker's work is done; a killed idle worker leaves nothing half made.
  worker->kill();
  return info ? std::move(*info) : PhotoInfo{};
}

}  // namespace quenvo::scan
