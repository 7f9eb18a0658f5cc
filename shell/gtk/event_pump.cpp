/*
 * Turns events into JSON text and hands them to the page by asynchronous script evaluation. An
 * event goes from the locked queue into a batch on the main loop; the evaluation's callback then
 * clears that batch and looks for more, or schedules a retry of the same one. Callbacks passed to
 * GLib own a heap-allocated shared pointer, so the pump outlives the work it has scheduled.
 */
#include "shell/gtk/event_pump.hpp"

#include "core/json_text.hpp"

namespace quenvo::shell {
namespace {

// A strong reference to the pump that travels through GLib's user data.
using Handle = std::shared_ptr<EventPump>;

}  // namespace

std::shared_ptr<EventPump> EventPump::create(WebKitWebView* view) {
  return std::shared_ptr<EventPump>(new EventPump(view));
}

EventPump::EventPump(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {}

EventPump::~EventPump() {
  g_object_unref(view_);
}

core::EventSink EventPump::sink() {
  auto self = shared_from_this();
  return
      [self](std::string_view name, std::string payload) { self->emit(name, std::move(payload)); };
}

void EventPump::emit(std::string_view name, std::string payload_json) {
  // Built before the lock is taken, so senders hold it only for the append. The payload is spliced
  // in as JSON, not quoted as a string.
  std::string entry =
      core::JsonWriter().open_array().string(name).json(payload_json).close_array().text();
  const std::lock_guard guard(lock_);
  queue_.push_back(std::move(entry));
  wake_locked();
}

// The caller holds lock_. A burst of events shares one idle callback.
void EventPump::wake_locked() {
  if (wake_pending_) return;
  wake_pending_ = true;
  g_idle_add(on_wake, new Handle(shared_from_this()));
}

gboolean EventPump::on_wake(gpointer data) {
  const std::unique_ptr<Handle> self(static_cast<Handle*>(data));
  {
    // Cleared before the queue is drained, so an event queued after the drain schedules its own
    // wake.
    const std::lock_guard guard((*self)->lock_);
    (*self)->wake_pending_ = false;
  }
  (*self)->deliver();
  return G_SOURCE_REMOVE;
}

gboolean EventPump::on_retry(gpointer data) {
  const std::unique_ptr<Handle> self(static_cast<Handle*>(data));
  (*self)->deliver();
  return G_SOURCE_REMOVE;
}

void EventPump::deliver() {
  if (in_flight_) return;
  // A nonzero count here is a batch the page refused; it goes out again unchanged, ahead of newer
  // events.
  if (batch_count_ == 0) {
    core::JsonWriter events;
    events.open_array();
    {
      const std::lock_guard guard(lock_);
      // With 5000 events queued, this batch takes 4096 and the next 904.
      while (!queue_.empty() && batch_count_ < MAX_BATCH) {
        events.json(queue_.front());
        queue_.pop_front();
        ++batch_count_;
      }
    }
    if (batch_count_ == 0) return;
    events.close_array();
    // The receiver answers true once it has taken the batch; false or an error means the page
    // was between documents and the batch is tried again.
    batch_ =
        "window.__quenvoDeliver ? window.__quenvoDeliver(" + std::move(events).text() + ") : false";
  }
  in_flight_ = true;
  webkit_web_view_evaluate_javascript(view_, batch_.data(), static_cast<gssize>(batch_.size()),
                                      nullptr, nullptr, nullptr, on_evaluated,
                                      new Handle(shared_from_this()));
}

void EventPump::on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Handle> self(static_cast<Handle*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A failed evaluation yields no value, so it counts as not taken.
  const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  (*self)->delivered(taken);
}

void EventPump::delivered(bool taken) {
  in_flight_ = false;
  if (!taken) {
    g_timeout_add(RETRY_MS, on_retry, new Handle(shared_from_this()));
    return;
  }
  batch_.clear();
  batch_count_ = 0;
  bool more = false;
  {
    const std::lock_guard guard(lock_);
    more = !queue_.empty();
  }
  // Wakes during the evaluation returned without delivering, so the queue is checked again here.
  if (more) deliver();
}

}  // namespace quenvo::shell
