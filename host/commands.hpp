// The command table: the single entry through which both front ends (the window and
// quenvo-cli) reach the core.
//
// A call is a command name and a JSON object of arguments. The table checks every argument by
// its exact key and type against the command list (host/command_list.hpp) before anything runs,
// then runs the body and answers with a JSON result text or a plain error text. It also tells the
// front end how to run each command: inline on the calling thread, or as a task on a thread of
// its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/event_sink.hpp"
#include "host/command_context.hpp"
#include "host/command_list.hpp"

namespace quenvo::host {

// finalize answers HostText::scan_running while a scan of the folder (or of one holding it, or
// inside it) runs in this process: filing then would leave the photos the scan has not reached
// loose.

// How `name` runs, or nothing for an unknown command.
std::optional<Runs> command_runs(std::string_view name);

enum class AnswerKind {
  result,  // `text` is the JSON result
  error,   // `text` is the command's own error text in the user's language, shown unchanged
  // Unknown command or a missing or mistyped argument; `text` says which, in English whatever the
  // language (a mistake of the calling program, for its developer); nothing ran.
  rejected,
};

struct Answer {
  AnswerKind kind;
  std::string text;
};

// Runs one command to its end on the calling thread. `args_json` is the text of a JSON object.
// Events of the command go to `sink`; what is kept between calls (workers, the running scans with
// their pause and stop flags) lives in `context`.
Answer run_command(std::string_view name, std::string_view args_json, const core::EventSink& sink,
                   CommandContext& context);

// Arguments already parsed, for a front end that parsed the whole message (the window's bridge):
// nothing is parsed twice. The value must lie within core/json_limits. A type of its own, because
// a JSON value converts from any text.
struct ParsedArgs {
  const nlohmann::json& value;
};

Answer run_command(std::string_view name, ParsedArgs args, const core::EventSink& sink,
                   CommandContext& context);

// The same with a context of this call's own (answering in Chinese), for a front end that keeps
// nothing between calls.
Answer run_command(std::string_view name, std::string_view args_json, const core::EventSink& sink);

}  // namespace quenvo::host
