/*
 * Answers JSON messages from the page by running a command or opening a native dialog. A message
 * enters at on_message, which checks the sender and the text, then goes through dispatch by its
 * kind and, for a command, through invoke. The reply travels along as a shared pointer, so it can
 * outlive the signal handler and wait for a dialog or a worker thread. The Bridge must hold its
 * view and events before the page loads, since the handlers use both directly.
 */
#include "shell/gtk/command_bridge.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "core/json_limits.hpp"
#include "core/json_text.hpp"
#include "host/commands.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/page_bridge_script.hpp"
#include "shell/gtk/url_schemes.hpp"

namespace quenvo::shell {
namespace {

using Json = nlohmann::json;

// The most events the automation command sends in one call.
constexpr std::uint64_t MAX_AUTOMATION_EVENTS = 10'000'000;

// A reply kept beyond the signal handler; answered once, on the main thread.
class PendingReply {
 public:
  // Takes its own reference on both objects, because the signal only lends them to its handler;
  // the destructor gives both back.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  // A copy would release the same references twice; sharing goes through Reply instead.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const std::string& text) {
    // Bytes with a length keep a NUL inside the text from cutting it short.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

using Reply = std::shared_ptr<PendingReply>;

// The reply's two forms: {"ok": result} and {"err": "text"}.
std::string ok_text(std::string_view result_json) {
  // `result_json` must already be JSON text, since it goes in as a value, not as a quoted string.
  return core::JsonWriter().open_object().key("ok").json(result_json).close_object().text();
}

std::string ok_text(const core::JsonWriter& result) {
  return ok_text(result.text());
}

std::string err_text(std::string_view text) {
  return core::JsonWriter().open_object().key("err").string(text).close_object().text();
}

std::string answer_text(const host::Answer& answer) {
  return answer.kind == host::AnswerKind::result ? ok_text(answer.text) : err_text(answer.text);
}

// Sends `text` from any thread: the reply itself is only touched on the main thread.
void send_from_any_thread(Reply reply, std::string text) {
  struct Hop {
    Reply reply;
    std::string text;
  };
  // The null context stands for the default main loop, where a worker's call is queued. The
  // callback's unique_ptr takes over the Hop and frees it, and G_SOURCE_REMOVE makes it run only
  // once.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        const std::unique_ptr<Hop> hop(static_cast<Hop*>(data));
        hop->reply->send(hop->text);
        return G_SOURCE_REMOVE;
      },
      new Hop{std::move(reply), std::move(text)});
}

// Runs `work` on a thread of its own; its text is the reply.
void run_task(Bridge& bridge, const Reply& reply, std::function<std::string()> work) {
  auto running = bridge.running_tasks;
  // Counted before the thread exists, so a window closing at this moment already sees the task.
  // The thread lowers the count only after handing its answer to the main loop.
  running->fetch_add(1);
  try {
    std::thread([running, reply, work = std::move(work)] {
      send_from_any_thread(reply, work());
      running->fetch_sub(1);
    }).detach();
  } catch (const std::system_error& error) {
    // No thread started, so the count is undone here. The lambda took only a copy of `reply`,
    // which can still carry the error.
    running->fetch_sub(1);
    reply->send(err_text(std::string("cannot start the task: ") + error.what()));
  }
}

std::optional<std::string> string_member(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void emit_test_events(Bridge& bridge, const Reply& reply, const Json& args) {
  const auto event = string_member(args, "event");
  const auto count = args.find("count");
  // The parser stores only non-negative integers as unsigned, so -1, 2.5 and "3" are refused
  // before the number is read. The limit itself is accepted.
  if (!event || count == args.end() || !count->is_number_unsigned() ||
      count->get<std::uint64_t>() > MAX_AUTOMATION_EVENTS) {
    reply->send(err_text(std::string(AUTOMATION_EMIT_COMMAND) +
                         " takes {event: string, count: unsigned integer}"));
    return;
  }
  const std::uint64_t total = count->get<std::uint64_t>();
  // A total of 3 sends seq 0, 1 and 2; a total of 0 sends no event and still answers null.
  run_task(bridge, reply, [sink = bridge.events->sink(), name = *event, total] {
    for (std::uint64_t seq = 0; seq < total; ++seq) {
      sink(name, core::JsonWriter()
                     .open_object()
                     .key("seq")
                     .uint(seq)
                     .key("total")
                     .uint(total)
                     .close_object()
                     .text());
    }
    return ok_text(core::JsonWriter().null());
  });
}

// The call's arguments are handed to the command table as they were parsed with the message:
// nothing is written out and parsed again.
void invoke(Bridge& bridge, const Reply& reply, Json& message) {
  const auto command = string_member(message, "command");
  const auto args = message.find("args");
  if (!command || args == message.end()) {
    reply->send(err_text("malformed call: invoke needs a command and its arguments"));
    return;
  }
  if (bridge.automation && *command == AUTOMATION_EMIT_COMMAND && args->is_object()) {
    emit_test_events(bridge, reply, *args);
    return;
  }
  if (host::command_runs(*command) == host::Runs::task) {
    // The arguments are moved out of `message`, which must not be read for them afterwards. The
    // copied `commands` pointer keeps the context alive for the task even if the Bridge goes
    // first.
    run_task(bridge, reply,
             [name = *command, args = std::move(*args), sink = bridge.events->sink(),
              commands = bridge.commands] {
               return answer_text(host::run_command(name, host::ParsedArgs{args}, sink, *commands));
             });
    return;
  }
  // Inline commands and unknown names (which the table rejects) answer at once.
  reply->send(answer_text(host::run_command(*command, host::ParsedArgs{*args},
                                            bridge.events->sink(), *bridge.commands)));
}

void dispatch(Bridge& bridge, const Reply& reply, Json& message) {
  const auto kind = string_member(message, "kind").value_or("");
  if (kind == "invoke") {
    invoke(bridge, reply, message);
  } else if (kind == "pickFolder") {
    // Returns while the chooser may still be open; the callback's copy of `reply` keeps the call
    // pending. Leaving without a folder gives a null result, not an error.
    pick_folder(bridge.window, string_member(message, "title").value_or(""),
                shell_texts(bridge.language), bridge.automation,
                [reply](std::optional<std::string> folder) {
                  core::JsonWriter result;
                  folder ? result.string(*folder) : result.null();
                  reply->send(ok_text(result));
                });
  } else if (kind == "confirm") {
    confirm(bridge.window, string_member(message, "message").value_or(""),
            string_member(message, "title").value_or(""), shell_texts(bridge.language),
            bridge.automation,
            [reply](bool ok) { reply->send(ok_text(core::JsonWriter().boolean(ok))); });
  } else if (kind == "openPath") {
    const auto path = string_member(message, "path");
    const core::Status opened =
        path ? open_folder(bridge.window, *path) : core::Status(core::Failure{"no path"});
    reply->send(opened ? ok_text(core::JsonWriter().null())
                       : err_text(opened.error().in(bridge.language)));
  } else {
    reply->send(err_text("malformed call: unknown kind \"" + kind + "\""));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  Bridge& bridge = *static_cast<Bridge*>(data);
  // Made before the checks, so that a refusal can be answered too.
  const auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // Only our own page may reach the core.
  if (!is_page_url(webkit_web_view_get_uri(bridge.view))) {
    pending->send(err_text("refused: calls are accepted from the application's page only"));
    return TRUE;
  }
  // Stays null for a message that is not a string, and a failed parse leaves a discarded value.
  // Neither is an object, so the one check below catches both, along with valid JSON such as [1].
  Json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // Checked on the raw text: writing a deeply nested value back out would overflow the stack.
    const auto exceeded = core::json_limits_exceeded(text);
    if (!exceeded) message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    g_free(text);
    if (exceeded) {
      pending->send(err_text("refused: " + *exceeded));
      return TRUE;
    }
  }
  if (!message.is_object()) {
    pending->send(err_text("malformed call: expected a JSON object text"));
    return TRUE;
  }
  dispatch(bridge, pending, message);
  return TRUE;
}

}  // namespace

void install_command_bridge(WebKitUserContentManager* manager, Bridge* bridge) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, MESSAGE_HANDLER,
                                                                         nullptr);
  // The signal's detail, the part after the colons, limits on_message to messages posted to this
  // handler.
  const std::string signal = std::string("script-message-with-reply-received::") + MESSAGE_HANDLER;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), bridge);
}

}  // namespace quenvo::shell
