// The command bridge: the page's calls arriving through the script message handler, answered
// through their WebKitScriptMessageReply.
//
// A call is one JSON text {"kind": ..., ...}:
//   invoke      {command, args}  → the core's command table; inline commands run here on the
//                                  main thread, task commands on a thread of their own whose
//                                  answer is handed back to the main loop
//   pickFolder  {title}          → the folder chooser
//   confirm     {message, title} → the warning confirmation
//   openPath    {path}           → the file manager
// The reply is the JSON text {"ok": result} or {"err": "text"}; the page-side script turns it
// into a resolved or rejected promise. Calls from any page other than our own are refused, and so
// is a message nested deeper or larger than core/json_limits allows, before it is parsed.
//
// With --automation, and only then, one more command exists for the end-to-end tests:
// AUTOMATION_EMIT_COMMAND {event: string, count: number} sends `count` events named `event`
// with payload {"seq": i, "total": count} from one worker thread as fast as it can, then
// answers null. It measures and checks the event channel without a real scan.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "host/command_context.hpp"
#include "shell/gtk/event_pump.hpp"
#include "shell/gtk/page_language.hpp"

namespace quenvo::shell {

inline constexpr const char* AUTOMATION_EMIT_COMMAND = "automation_emit_events";

struct Bridge {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<EventPump> events;
  bool automation = false;
  // The page's language, which the native dialogs' buttons follow.
  core::Language language = core::Language::chinese;
  // What the commands keep between calls; task threads hold it too, so it lives until the last.
  std::shared_ptr<host::CommandContext> commands = std::make_shared<host::CommandContext>();
  // Task threads still running; the process skips static destruction while any runs.
  std::shared_ptr<std::atomic<int>> running_tasks = std::make_shared<std::atomic<int>>(0);
};

// Registers the message handler on `manager`; `bridge` must outlive it.
void install_command_bridge(WebKitUserContentManager* manager, Bridge* bridge);

}  // namespace quenvo::shell
