// The scan's side of the photo workers.
//
// A thread that reads a photo takes an idle worker (or starts one), sends the request and waits
// for the answer in slices of WORKER_POLL_MS, looking at the flags between slices: a pause stops
// the worker with SIGSTOP and holds its clock, a resume continues it, a stop kills it at once (the
// photo then counts as stopped, not as unreadable). A worker that overruns its time is killed;
// one that closes its socket without answering has crashed, or was ended by another process
// (a user's kill, the system's out-of-memory killer), which is said as such rather than blamed on
// the photo; one that answers "too large" ends itself. A worker that answered goes back to the
// idle list for the next photo.
//
// Writing the request fails only when an idle worker has died in between; that is not the
// photo's fault, so the request goes to a fresh worker once more.
//
// Before the first photo that needs a worker, as many as read at once are started together and
// must answer a hello within WORKER_HELLO_LIMIT (they then read photos like any other). A program
// that does not start, hangs, ends or answers nonsense in every one of them fails the whole scan
// at once with a text that says so: otherwise each photo would wait out its own time limit and be
// listed as unreadable for no fault of its own.
#include "scan/photo_workers.hpp"

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/os_error.hpp"
#include "core/result.hpp"
#include "scan/photo_worker_protocol.hpp"
#include "platform/reader_texts.hpp"
#include "scan/photo_worker_service.hpp"
#include "scan/scan_texts.hpp"
#include "scan/worker_frame.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;
using std::chrono::milliseconds;

// How long a worker that closed its socket gets to end before it is killed.
constexpr milliseconds WORKER_END_GRACE{200};

bool flag(const std::atomic<bool>& value) {
  return value.load(std::memory_order_relaxed);
}

// A new worker that was sent its hello; or the scan's error.
core::Result<ChildProcess> hailed_worker(const fs::path& program) {
  std::error_code spawn_error;
  std::optional<ChildProcess> worker = platform::spawn_child(program, spawn_error);
  if (!worker) {
    return core::Failure{
        scan_text(ScanText::reader_start_failed, core::os_error_text(spawn_error))};
  }
  if (!worker->send(encode_hello_request())) {
    worker->finish(WORKER_END_GRACE);
    return core::Failure{scan_text(ScanText::reader_quit)};
  }
  return std::move(*worker);
}

// A hailed worker that answered its hello by `deadline`; or the scan's error, empty when the scan
// was stopped (a stop during the wait is seen when it ends, at most WORKER_HELLO_LIMIT later).
core::Result<ChildProcess> greeted_worker(ChildProcess worker,
                                          std::chrono::steady_clock::time_point deadline,
                                          const core::ScanControl& control) {
  const ReceivedFrame frame = receive_frame(worker, deadline);
  if (flag(control.cancelled)) {
    worker.kill();
    return core::Failure{{}};
  }
  switch (frame.wait) {
    case FrameWait::received:
      if (is_hello_answer(frame.payload)) return worker;
      break;
    case FrameWait::ended:
      worker.finish(WORKER_END_GRACE);
      return core::Failure{scan_text(ScanText::reader_quit)};
    case FrameWait::overran:
      worker.kill();
      return core::Failure{scan_text(ScanText::reader_silent)};
    case FrameWait::malformed:
      break;
  }
  worker.kill();
  return core::Failure{scan_text(ScanText::reader_garbled)};
}

// Signals that only another process sends: the worker has a process group of its own, so not
// even a terminal's keys reach it, and our own kills (time limit, stop) never get here. The
// system's out-of-memory killer is such a process too; the memory limit we set does not kill, it
// makes allocations fail, and the worker then answers "too large" itself.
bool sent_by_another_process(int signal) {
  return signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP ||
         signal == SIGQUIT;
}

}  // namespace

fs::path photo_worker_program() {
  const fs::path dir = platform::running_program_dir();
  const fs::path beside = dir / PHOTO_WORKER_PROGRAM;
  const fs::path installed = dir.parent_path() / "libexec" / "quenvo" / PHOTO_WORKER_PROGRAM;
  std::error_code error;
  return fs::exists(beside, error) || !fs::exists(installed, error) ? beside : installed;
}

core::Text reason_for_worker_end(const platform::ChildEnd& end) {
  if (end.exited && end.exit_code == WORKER_STARTUP_FAILED)
    return scan_text(ScanText::reader_not_started);
  if (end.killed() && sent_by_another_process(end.signal))
    return scan_text(ScanText::reader_ended_outside);
  return scan_text(ScanText::reader_failed);
}

PhotoWorkers::PhotoWorkers(PhotoWorkerOptions options, const core::ScanControl& control)
    : options_(std::move(options)), control_(control) {}

std::optional<PhotoOutcome> PhotoWorkers::refusal_of_first_worker() {
  const std::lock_guard guard(check_lock_);
  if (checked_) {
    if (broken_) return PhotoOutcome::scan_failed(*broken_);
    return std::nullopt;
  }
  // All of the first workers start at once: each takes tens of milliseconds to load its
  // libraries, which would otherwise hold back every reading thread but the first by that much.
  std::vector<core::Result<ChildProcess>> hailed;
  for (std::size_t i = 0; i < std::max<std::size_t>(1, options_.started_together); ++i)
    hailed.push_back(hailed_worker(options_.program));
  const auto deadline = std::chrono::steady_clock::now() + WORKER_HELLO_LIMIT;
  bool greeted_any = false;
  std::optional<core::Text> first_failure;
  for (core::Result<ChildProcess>& worker : hailed) {
    core::Result<ChildProcess> greeted =
        worker ? greeted_worker(std::move(worker).value(), deadline, control_) : std::move(worker);
    if (greeted) {
      greeted_any = true;
      give_back(std::move(greeted).value());
    } else if (!first_failure) {
      first_failure = greeted.error();
    }
  }
  // One worker that answered shows the program works; one that did not is simply not kept.
  if (greeted_any) {
    checked_ = true;
    return std::nullopt;
  }
  if (!first_failure || first_failure->empty()) return PhotoOutcome::stopped_early();
  checked_ = true;
  broken_ = *first_failure;
  return PhotoOutcome::scan_failed(*broken_);
}

PhotoOutcome PhotoWorkers::read(std::uint64_t id, const PhotoPair& pair,
                                const fs::path& cache_dir) {
  if (std::optional<PhotoOutcome> refused = refusal_of_first_worker()) return std::move(*refused);
  const std::vector<std::uint8_t> request = encode_request({id, pair, cache_dir});
  std::error_code spawn_error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::optional<ChildProcess> worker;
    {
      const std::lock_guard guard(lock_);
      if (!idle_.empty()) {
        worker.emplace(std::move(idle_.back()));
        idle_.pop_back();
      }
    }
    if (!worker) worker = platform::spawn_child(options_.program, spawn_error);
    if (!worker) break;
    if (worker->send(request)) return await_answer(std::move(*worker));
    worker->kill();  // it died while idle
  }
  if (spawn_error)
    return PhotoOutcome::unreadable(
        scan_text(ScanText::reader_not_started_why, core::os_error_text(spawn_error)));
  return PhotoOutcome::unreadable(scan_text(ScanText::reader_not_started));
}

PhotoOutcome PhotoWorkers::await_answer(ChildProcess worker) {
  std::array<std::uint8_t, FRAME_HEADER_BYTES> header{};
  std::vector<std::uint8_t> payload;
  std::size_t have = 0;                       // bytes of header and payload received so far
  std::optional<std::uint32_t> payload_size;  // known once the header is complete
  milliseconds ran{0};
  bool suspended = false;
  auto last = std::chrono::steady_clock::now();

  for (;;) {
    if (flag(control_.cancelled)) {
      worker.kill();
      return PhotoOutcome::stopped_early();
    }
    const bool paused = flag(control_.paused);
    if (paused != suspended) {
      paused ? worker.suspend() : worker.resume();
      suspended = paused;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!suspended) ran += std::chrono::duration_cast<milliseconds>(now - last);
    last = now;
    if (ran >= options_.time_limit) {
      worker.kill();
      return PhotoOutcome::unreadable(scan_text(ScanText::read_timeout));
    }

    const std::span<std::uint8_t> rest =
        payload_size ? std::span<std::uint8_t>(payload).subspan(have - FRAME_HEADER_BYTES)
                     : std::span<std::uint8_t>(header).subspan(have);
    const milliseconds slice =
        suspended ? WORKER_POLL_MS : std::min(WORKER_POLL_MS, options_.time_limit - ran);
    const std::optional<std::size_t> got = worker.receive(rest, slice);
    if (!got)
      return PhotoOutcome::unreadable(reason_for_worker_end(worker.finish(WORKER_END_GRACE)));
    have += *got;
    if (!payload_size && have == FRAME_HEADER_BYTES) {
      payload_size = frame_payload_length(header);
      if (!payload_size) break;
      payload.resize(*payload_size);
    }
    if (!payload_size || have < FRAME_HEADER_BYTES + *payload_size) continue;

    std::optional<PhotoAnswer> answer = decode_answer(payload);
    if (!answer) break;
    if (suspended) worker.resume();
    if (answer->kind == AnswerKind::too_large) {
      worker.finish(WORKER_END_GRACE);  // it ends itself after this answer
      return PhotoOutcome::unreadable(platform::reader_text(platform::ReaderText::too_large));
    }
    give_back(std::move(worker));
    if (answer->kind == AnswerKind::record) return PhotoOutcome(std::move(answer->photo));
    return PhotoOutcome::unreadable(std::move(answer->reason));
  }
  // An answer that does not parse: the worker is in no state to be trusted with another photo.
  worker.kill();
  return PhotoOutcome::unreadable(scan_text(ScanText::reader_failed));
}

void PhotoWorkers::give_back(ChildProcess worker) {
  const std::lock_guard guard(lock_);
  idle_.push_back(std::move(worker));
}

}  // namespace quenvo::scan
