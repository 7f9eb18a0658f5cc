// EventPump: carries the core's events from any thread to the page, in batches.
//
// `emit` only appends to a locked queue and, when no delivery is pending, wakes the main loop;
// it never waits for the page. On the main thread the pump takes what is queued (up to
// MAX_BATCH events), evaluates one script that hands the whole batch to the page's receiver,
// and sends the next batch only when that evaluation has finished: one batch in flight. Events
// of one sender reach the page in the order it emitted them.
//
// While the page (re)loads the receiver may be missing; the batch is then kept and tried again
// shortly, so events sent during a reload reach the new document.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/event_sink.hpp"

namespace quenvo::shell {

class EventPump : public std::enable_shared_from_this<EventPump> {
 public:
  // Upper bound of one batch, so one evaluation stays short even when a flood is queued.
  static constexpr std::size_t MAX_BATCH = 4096;
  // Wait before retrying a batch the page could not take (it was between documents).
  static constexpr unsigned RETRY_MS = 30;

  static std::shared_ptr<EventPump> create(WebKitWebView* view);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Any thread.
  void emit(std::string_view name, std::string payload_json);

  // A sink for the command table; it keeps the pump alive as long as a task holds it.
  core::EventSink sink();

 private:
  explicit EventPump(WebKitWebView* view);
  void wake_locked();
  void deliver();  // main thread
  void delivered(bool taken);

  static gboolean on_wake(gpointer self);
  static gboolean on_retry(gpointer self);
  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer self);

  WebKitWebView* view_;  // a reference of our own

  std::mutex lock_;
  std::deque<std::string> queue_;  // each entry: ["name",payload]
  bool wake_pending_ = false;      // guarded by lock_

  // Main thread only.
  bool in_flight_ = false;
  std::string batch_;  // the batch being delivered, kept until the page took it
  std::size_t batch_count_ = 0;
};

}  // namespace quenvo::shell
