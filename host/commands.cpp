// The command table and its argument reading.
//
// Arguments are read strictly: a missing key or a value of another JSON type rejects the call
// with a text that names the argument and the command, and the body never runs. Extra keys are
// ignored. The elements of photo lists are the exception: the filing bodies take them as free
// JSON values, skipping what they cannot use, so their reading lives beside each command.
#include "host/commands.hpp"

#include <array>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/json_limits.hpp"
#include "core/json_text.hpp"
#include "core/records.hpp"
#include "filing/export.hpp"
#include "filing/finalize.hpp"
#include "filing/session_state.hpp"
#include "scan/scan_driver.hpp"

namespace quenvo {
namespace {

using Json = nlohmann::json;

// An argument of the right type, or the rejection that names what is wrong.
template <class T>
using Arg = Result<T>;

struct Call {
  std::string_view command;
  const Json& args;
  const EventSink& sink;
  ScanControl& control;
};

Failure missing(const Call& call, std::string_view key) {
  return Failure{"command " + std::string(call.command) + " is missing argument `" +
                 std::string(key) + "`"};
}

Failure mistyped(const Call& call, std::string_view key, std::string_view expected) {
  return Failure{"command " + std::string(call.command) + ": argument `" + std::string(key) +
                 "` must be " + std::string(expected)};
}

const Json* find_arg(const Call& call, std::string_view key) {
  const auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

Arg<std::string> read_string(const Call& call, std::string_view key) {
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_string()) return mistyped(call, key, "a string");
  return value->get<std::string>();
}

Arg<bool> read_bool(const Call& call, std::string_view key) {
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_boolean()) return mistyped(call, key, "a boolean");
  return value->get<bool>();
}

Arg<const Json*> read_array(const Call& call, std::string_view key) {
  const Json* value = find_arg(call, key);
  if (!value) return missing(call, key);
  if (!value->is_array()) return mistyped(call, key, "an array");
  return value;
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// finalize: an element that is not an object, or whose path is not text, is skipped.
std::vector<PhotoFiles> photo_files_for_finalize(const Json& list) {
  std::vector<PhotoFiles> out;
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    auto path = text_member(element, "path");
    if (!path) continue;
    out.push_back({std::move(*path), text_member(element, "raw_path")});
  }
  return out;
}

// export_winners: a path that is not text counts as an empty path.
std::vector<PhotoFiles> photo_files_for_export(const Json& list) {
  std::vector<PhotoFiles> out;
  for (const Json& element : list) {
    if (!element.is_object()) {
      out.push_back({});
      continue;
    }
    out.push_back({text_member(element, "path").value_or(""), text_member(element, "raw_path")});
  }
  return out;
}

Answer rejected(const std::string& text) { return {AnswerKind::rejected, text}; }
Answer error(std::string text) { return {AnswerKind::error, std::move(text)}; }
Answer result(std::string json) { return {AnswerKind::result, std::move(json)}; }
Answer null_result() { return result("null"); }

Answer run_scan_folder(const Call& call) {
  const auto folder = read_string(call, "folder");
  if (!folder) return rejected(folder.error());
  auto scanned = scan_folder(folder.value(), call.control, call.sink);
  if (!scanned) return error(scanned.error());
  return result(to_json(scanned.value()));
}

Answer run_pause_scan(const Call& call) {
  const auto paused = read_bool(call, "paused");
  if (!paused) return rejected(paused.error());
  call.control.paused.store(paused.value(), std::memory_order_relaxed);
  return null_result();
}

Answer run_cancel_scan(const Call& call) {
  call.control.cancelled.store(true, std::memory_order_relaxed);
  return null_result();
}

Answer run_load_session(const Call& call) {
  const auto folder = read_string(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto text = load_session(folder.value());
  if (!text) return null_result();
  std::string out;
  json_text::append_string(out, *text);
  return result(std::move(out));
}

Answer run_save_session(const Call& call) {
  const auto folder = read_string(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto data = read_string(call, "data");
  if (!data) return rejected(data.error());
  const auto saved = save_session(folder.value(), data.value());
  if (!saved) return error(saved.error());
  return null_result();
}

Answer run_finalize(const Call& call) {
  const auto folder = read_string(call, "folder");
  if (!folder) return rejected(folder.error());
  const auto rejects = read_array(call, "rejects");
  if (!rejects) return rejected(rejects.error());
  const auto candidates = read_array(call, "candidates");
  if (!candidates) return rejected(candidates.error());
  const auto picks = read_array(call, "picks");
  if (!picks) return rejected(picks.error());
  const auto counts = finalize(folder.value(), photo_files_for_finalize(*rejects.value()),
                               photo_files_for_finalize(*candidates.value()),
                               photo_files_for_finalize(*picks.value()));
  if (!counts) return error(counts.error());
  std::string out = "{\"candidates\":";
  json_text::append_uint(out, counts.value().candidates);
  out += ",\"picks\":";
  json_text::append_uint(out, counts.value().picks);
  out += ",\"rejects\":";
  json_text::append_uint(out, counts.value().rejects);
  out += "}";
  return result(std::move(out));
}

Answer run_export_winners(const Call& call) {
  const auto photos = read_array(call, "photos");
  if (!photos) return rejected(photos.error());
  const auto dest = read_string(call, "dest");
  if (!dest) return rejected(dest.error());
  const auto copied = export_winners(photo_files_for_export(*photos.value()), dest.value());
  if (!copied) return error(copied.error());
  std::string out;
  json_text::append_uint(out, copied.value());
  return result(std::move(out));
}

struct Command {
  std::string_view name;
  Runs runs;
  Answer (*body)(const Call&);
};

constexpr std::array<Command, 7> kCommands{{
    {"scan_folder", Runs::task, run_scan_folder},
    {"pause_scan", Runs::inline_call, run_pause_scan},
    {"cancel_scan", Runs::inline_call, run_cancel_scan},
    {"load_session", Runs::inline_call, run_load_session},
    {"save_session", Runs::inline_call, run_save_session},
    {"finalize", Runs::task, run_finalize},
    {"export_winners", Runs::task, run_export_winners},
}};

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

std::optional<Runs> command_runs(std::string_view name) {
  const Command* command = find_command(name);
  if (!command) return std::nullopt;
  return command->runs;
}

Answer run_command(std::string_view name, std::string_view args_json, const EventSink& sink,
                   ScanControl& control) {
  const Command* command = find_command(name);
  if (!command) return rejected("unknown command: " + std::string(name));
  if (auto exceeded = json_limits_exceeded(args_json)) {
    return rejected("command " + std::string(name) + ": " + *exceeded);
  }
  Json args = Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded() || !args.is_object()) {
    return rejected("command " + std::string(name) + ": arguments must be a JSON object");
  }
  // Nothing below may throw across the command boundary; a body that throws anyway (for
  // example out of memory) becomes an error answer instead of ending the process.
  try {
    return command->body(Call{command->name, args, sink, control});
  } catch (const std::exception& e) {
    return error(std::string("internal error: ") + e.what());
  }
}

}  // namespace quenvo
