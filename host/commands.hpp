// The command table: the single entry through which both front ends (the window and
// quenvo-cli) reach the core.
//
// A call is a command name and a JSON object of arguments. The table reads every argument by
// its exact key and type before anything runs, then runs the body and answers with a JSON
// result text or a plain error text. It also tells the front end how to run each command:
// inline on the calling thread, or as a task on a thread of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"
#include "core/scan_control.hpp"
#include "host/command_context.hpp"

namespace quenvo::host {

// finalize's answer while a scan of the folder (or of one holding it, or inside it) runs in this
// process: filing then would leave the photos the scan has not reached loose.
inline constexpr std::string_view SCAN_RUNNING_TEXT = "这个文件夹正在扫描，扫描结束后才能归档";

enum class Runs {
  inline_call,  // answered on the calling thread at once; never waits for a task
  task,         // runs off the calling thread and answers when done
};

// How `name` runs, or nothing for an unknown command.
std::optional<Runs> command_runs(std::string_view name);

// Every command's name, in the table's order (for a help text that cannot drift from the table).
std::vector<std::string_view> command_names();

enum class AnswerKind {
  result,    // `text` is the JSON result
  error,     // `text` is the command's own error text, shown to the user unchanged
  rejected,  // unknown command or a missing or mistyped argument; `text` says which; nothing ran
};

struct Answer {
  AnswerKind kind;
  std::string text;
};

// Runs one command to its end on the calling thread. `args_json` is the text of a JSON object.
// Events of the command go to `sink`; pause and stop go through `control`; what is kept between
// calls (workers) lives in `context`.
Answer run_command(std::string_view name, std::string_view args_json, const core::EventSink& sink,
                   core::ScanControl& control, CommandContext& context);

// The same with a context of this call's own, for a front end that runs one command at a time
// (quenvo-cli) or one that keeps nothing between calls.
Answer run_command(std::string_view name, std::string_view args_json, const core::EventSink& sink,
                   core::ScanControl& control);

}  // namespace quenvo::host
