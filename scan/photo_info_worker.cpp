// One photo worker answers these requests and is kept between them: starting one costs tens of
// milliseconds on a busy machine (loading the codec libraries), reusing it well under one. It is
// taken out of its slot for a request and put back only after a well-formed answer; a worker that
// crashed, overran its time (then it is killed) or answered nonsense is dropped, and the next
// request starts a fresh one. Requests from several threads at once each get a worker of their
// own; only one is kept. The kept worker ends with its InfoWorker, and should this program die,
// the worker ends when its socket closes. It caps its own address space as it does for a scan.
#include "scan/photo_info_worker.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/child_process.hpp"
#include "scan/photo_worker_protocol.hpp"
#include "scan/worker_frame.hpp"

namespace quenvo::scan {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<PhotoInfo> receive_answer(platform::ChildProcess& worker,
                                        Clock::time_point deadline) {
  const ReceivedFrame frame = receive_frame(worker, deadline);
  if (frame.wait != FrameWait::received) return std::nullopt;
  return decode_info_answer(frame.payload);
}

}  // namespace

InfoWorker::InfoWorker(InfoWorkerOptions options) : options_(std::move(options)) {}

std::optional<platform::ChildProcess> InfoWorker::take_kept() {
  const std::lock_guard hold(lock_);
  std::optional<platform::ChildProcess> worker = std::move(kept_);
  kept_.reset();
  return worker;
}

void InfoWorker::keep(platform::ChildProcess worker) {
  const std::lock_guard hold(lock_);
  // The newest is kept; one displaced (another thread's) is killed here.
  kept_ = std::move(worker);
}

PhotoInfo InfoWorker::read(const std::filesystem::path& file) {
  const auto deadline = Clock::now() + options_.time_limit;
  const std::vector<std::uint8_t> request = encode_info_request(file);
  // Two tries: a kept worker may have died while it waited (the system's memory killer, a kill
  // from outside), which is not this file's fault. A file that crashes the reader is then read
  // once more by a fresh worker, which costs only time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool fresh = false;
    std::optional<platform::ChildProcess> worker = take_kept();
    if (!worker) {
      std::error_code error;
      worker = platform::spawn_child(options_.program, error);
      if (!worker) return PhotoInfo{};
      fresh = true;
    }
    if (!worker->send(request)) {
      worker->kill();
      if (fresh) return PhotoInfo{};
      continue;
    }
    std::optional<PhotoInfo> info = receive_answer(*worker, deadline);
    if (!info) {
      worker->kill();  // crashed, overran or spoke nonsense: never reused
      // A kept worker that ended within the time may have been dying before the request came.
      if (!fresh && Clock::now() < deadline) continue;
      return PhotoInfo{};
    }
    keep(std::move(*worker));
    return std::move(*info);
  }
  return PhotoInfo{};
}

}  // namespace quenvo::scan
