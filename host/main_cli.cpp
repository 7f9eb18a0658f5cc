// quenvo-cli: runs any command of the command table from a shell, for scripts, benchmarks and
// tests. It goes through the very same table as the window, so what it shows is what the page gets.
//
// Events go to standard error: as JSON lines for scripts, or, when standard error is a terminal
// and --events is not given, as one progress line that a person can read (scan_progress_line).
//
// Answers and the progress line are in the user's language, chosen from the locale variables by
// the window's rule (core/language.hpp); the help and the complaints about how the program was
// called stay in English, for the developer or script that called it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app_info.hpp"
#include "core/event_names.hpp"
#include "core/json_text.hpp"
#include "core/language.hpp"
#include "host/command_list.hpp"
#include "host/commands.hpp"
#include "host/scan_progress_line.hpp"
#include "platform/allocator.hpp"

namespace {

using quenvo::host::CommandInfo;

constexpr const char* HELP_HEAD = R"(usage: quenvo-cli [--events] COMMAND [JSON-ARGS]
       quenvo-cli --help [COMMAND] | --version

Runs one command of Quenvo's core, exactly as the window's page would call it.

Commands (quenvo-cli --help COMMAND shows one's arguments, answer and errors)
)";

// Where the help text wraps, and how far the text beside a name stands in.
constexpr std::size_t HELP_WIDTH = 96;
constexpr std::size_t COMMAND_INDENT = 2;
constexpr std::size_t COMMAND_ABOUT_COLUMN = 24;

constexpr const char* HELP_TAIL = R"(
  JSON-ARGS   a JSON object with the command's arguments; {} when left out; - reads it from
              standard input (for argument lists longer than a command line may be)

Options
  --events    every event as a JSON line on standard error, also on a terminal
  --version   print the program's name and version
  -h, --help  print this text, or with a command's name that command's

Output
  standard output   the answer as JSON: the result, or the error text as a JSON string
  standard error    every event as one JSON line: {"event":NAME,"payload":PAYLOAD};
                    on a terminal without --events, one updating line for a scan instead:
                    photos done of all, photos per second, time left, photos rejected

Exit status
  0  the command answered a result
  1  the command answered an error text
  2  unknown command or option, or a missing or mistyped argument (nothing ran)

Ctrl+C during scan_folder stops the scan as cancel_scan does: it ends with the photos done so far
and the result is still printed. A second Ctrl+C ends the program at once.

Examples
  quenvo-cli scan_folder '{"folder": "/home/me/shoot"}'
  quenvo-cli --events scan_folder '{"folder": "/home/me/shoot"}' 2> events.jsonl
  quenvo-cli --help finalize

The preview cache lives in $XDG_CACHE_HOME (else ~/.cache), in the application's folder, "thumbs".
See quenvo-cli(1).
)";

// `text` in lines of at most HELP_WIDTH, the first after `first` (which is `indent` wide or
// narrower, and then padded to it), the others indented by `indent`.
std::string wrapped(std::string first, std::size_t indent, std::string_view text) {
  std::string out;
  std::string line = std::move(first);
  line.resize(std::max(line.size(), indent), ' ');
  std::size_t at = 0;
  bool line_empty = true;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    if (!line_empty && line.size() + 1 + word.size() > HELP_WIDTH) {
      out += line + "\n";
      line = std::string(indent, ' ');
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += word;
    line_empty = false;
    at = end + 1;
  }
  return out + line + "\n";
}

// The help text, its list of commands taken from the command list, one line about each.
std::string help_text() {
  std::string text = HELP_HEAD;
  for (const CommandInfo& command : quenvo::host::COMMANDS) {
    text += wrapped(std::string(COMMAND_INDENT, ' ') + std::string(command.name) + " ",
                    COMMAND_ABOUT_COLUMN, command.about);
  }
  return text + HELP_TAIL;
}

// One command's help: how it runs, its arguments and their types, its answer and its errors.
std::string command_help(const CommandInfo& command) {
  using quenvo::host::ArgType;
  std::string text = "quenvo-cli " + std::string(command.name) + " [JSON-ARGS]\n";
  text += wrapped("  ", 2, command.about);
  text += command.runs == quenvo::host::Runs::task
              ? "  Runs as a task (the window answers it when it is done).\n"
              : "  Runs inline (the window answers it at once).\n";
  text += "\nArguments\n";
  if (command.arguments.empty()) text += "  none\n";
  // Three columns: the key, its type (and whether it may be left out), what it is.
  const auto type_words = [](const quenvo::host::Argument& argument) {
    return std::string(arg_type_name(argument.type)) + (argument.optional ? ", optional" : "");
  };
  std::size_t key_width = 0;
  std::size_t type_width = 0;
  for (const quenvo::host::Argument& argument : command.arguments) {
    key_width = std::max(key_width, argument.key.size());
    type_width = std::max(type_width, type_words(argument).size());
  }
  std::vector<ArgType> types;
  for (const quenvo::host::Argument& argument : command.arguments) {
    std::string head = "  " + std::string(argument.key);
    head.resize(2 + key_width + 2, ' ');
    head += type_words(argument);
    text += wrapped(head, 2 + key_width + 2 + type_width + 2, argument.about);
    if (std::find(types.begin(), types.end(), argument.type) == types.end())
      types.push_back(argument.type);
  }
  if (!types.empty()) text += "\nTypes\n";
  for (const ArgType type : types) {
    text += wrapped("  " + std::string(arg_type_name(type)) + ": ", 4, arg_type_about(type));
  }
  text += "\nAnswer\n" + wrapped("  ", 2, command.answer);
  text += "\nErrors (the error text on standard output, exit status 1)\n";
  if (command.errors.empty()) text += "  none\n";
  for (const std::string_view error : command.errors) text += wrapped("  - ", 4, error);
  return text;
}

// The command list as JSON, for the page's test that compares it with the page's own map of
// commands (ui/src/commands.ts). A developer's option: not in the help text.
std::string commands_json() {
  quenvo::core::JsonWriter out;
  out.open_array();
  for (const CommandInfo& command : quenvo::host::COMMANDS) {
    out.open_object().key("name").string(command.name);
    out.key("runs").string(quenvo::host::runs_name(command.runs));
    out.key("arguments").open_array();
    for (const quenvo::host::Argument& argument : command.arguments) {
      out.open_object()
          .key("key")
          .string(argument.key)
          .key("type")
          .string(arg_type_name(argument.type))
          .key("optional")
          .boolean(argument.optional)
          .close_object();
    }
    out.close_array().key("answer").string(command.answer).key("errors").open_array();
    for (const std::string_view error : command.errors) out.string(error);
    out.close_array().close_object();
  }
  return std::move(out.close_array()).text();
}

// The progress line is redrawn at most this often; a scan may finish hundreds of photos a second.
constexpr std::chrono::milliseconds PROGRESS_REDRAW_INTERVAL{100};

// Ctrl+C. The handler may only do what is safe in a signal handler: it notes the interrupt for
// the progress line and wakes the thread that stops the scans (InterruptWatch) through a pipe.
// Static because a signal handler reaches nothing else.
std::atomic<bool> interrupted{false};
int interrupt_pipe[2] = {-1, -1};
constexpr char INTERRUPT_BYTE = 1;
constexpr char QUIT_BYTE = 0;

void on_interrupt(int) {
  interrupted.store(true, std::memory_order_relaxed);
  const char byte = INTERRUPT_BYTE;
  [[maybe_unused]] const ssize_t written = ::write(interrupt_pipe[1], &byte, 1);
  std::signal(SIGINT, SIG_DFL);
}

// Stops every running scan of `scans` when Ctrl+C is pressed, from a thread of its own (stopping
// takes a lock, which a signal handler may not); ends with the program's command.
class InterruptWatch {
 public:
  explicit InterruptWatch(quenvo::core::RunningScans& scans) {
    if (::pipe2(interrupt_pipe, O_CLOEXEC) != 0) return;
    thread_ = std::thread([&scans] {
      char byte = QUIT_BYTE;
      while (::read(interrupt_pipe[0], &byte, 1) == 1 && byte == INTERRUPT_BYTE)
        scans.cancel(std::nullopt);
    });
    std::signal(SIGINT, on_interrupt);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  ~InterruptWatch() {
    if (!thread_.joinable()) return;
    std::signal(SIGINT, SIG_DFL);
    const char byte = QUIT_BYTE;
    if (::write(interrupt_pipe[1], &byte, 1) == 1) thread_.join();
    else thread_.detach();
  }

 private:
  std::thread thread_;
};

void print_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Workers emit at the same time; one lock keeps each event on a line of its own.
class JsonLines {
 public:
  void emit(std::string_view name, const std::string& payload) {
    const std::string line = quenvo::core::JsonWriter()
                                 .open_object()
                                 .key("event")
                                 .string(name)
                                 .key("payload")
                                 .json(payload)
                                 .close_object()
                                 .text();
    const std::lock_guard lock(lock_);
    print_line(stderr, line);
  }

 private:
  std::mutex lock_;
};

// The scan's progress as one line on the terminal, rewritten in place.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressLine(quenvo::core::Language language) : language_(language) {}

  void emit(std::string_view name, const std::string& payload) {
    const std::lock_guard lock(lock_);
    tally_.stopping = interrupted.load(std::memory_order_relaxed);
    if (!quenvo::host::add_scan_event(tally_, name, payload)) return;
    const Clock::time_point now = Clock::now();
    if (name == quenvo::core::event_name(quenvo::core::Event::scan_start)) start_ = now;
    const bool last = tally_.done >= tally_.total;
    if (drawn_ && !last && now - last_draw_ < PROGRESS_REDRAW_INTERVAL) return;
    draw(now);
  }

  // Leaves the last state of the line on the screen and ends it.
  void finish() {
    const std::lock_guard lock(lock_);
    if (!drawn_) return;
    draw(Clock::now());
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  void draw(Clock::time_point now) {
    // Once every photo is done, the time the scan took stays as it was.
    if (!finished_) seconds_ = std::chrono::duration<double>(now - start_).count();
    finished_ = tally_.done >= tally_.total;
    // Back to the start of the line, the new text, and the rest of the old one erased.
    std::string text = "\r";
    text += quenvo::host::scan_progress_line(tally_, seconds_, language_);
    text += "\x1b[K";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    drawn_ = true;
    last_draw_ = now;
  }

  const quenvo::core::Language language_;
  std::mutex lock_;
  quenvo::host::ScanTally tally_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_;
  double seconds_ = 0;
  bool drawn_ = false;
  bool finished_ = false;
};

std::string read_all(std::FILE* stream) {
  std::string text;
  char block[64 * 1024];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;)
    text.append(block, got);
  return text;
}

int usage_error(const std::string& text) {
  std::fprintf(stderr, "quenvo-cli: %s (see --help)\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool events_as_json = false;
  int next = 1;
  // Options come before the command; a JSON argument never starts with "-".
  for (; next < argc && argv[next][0] == '-'; ++next) {
    const std::string_view option = argv[next];
    if (option == "--help" || option == "-h") {
      if (next + 1 >= argc) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
      }
      if (next + 2 < argc) return usage_error("too many arguments");
      const CommandInfo* command = quenvo::host::find_command_info(argv[next + 1]);
      if (!command) return usage_error("unknown command " + std::string(argv[next + 1]));
      std::fputs(command_help(*command).c_str(), stdout);
      return 0;
    }
    if (option == "--commands-json") {
      std::puts(commands_json().c_str());
      return 0;
    }
    if (option == "--version") {
      std::printf("quenvo-cli %s\n", std::string(quenvo::core::VERSION).c_str());
      return 0;
    }
    if (option == "--events") {
      events_as_json = true;
      continue;
    }
    return usage_error("unknown option " + std::string(option));
  }
  if (next >= argc) {
    std::fputs(help_text().c_str(), stderr);
    return 2;
  }
  if (argc - next > 2) return usage_error("too many arguments");
  const std::string_view command = argv[next];
  std::string args = argc - next == 2 ? argv[next + 1] : "{}";
  if (args == "-") args = read_all(stdin);

  quenvo::platform::tune_allocator_for_scans();
  quenvo::host::CommandContext context;
  context.language = quenvo::core::language_of(quenvo::core::locale_variables());
  const InterruptWatch interrupts(context.scans);

  JsonLines json_lines;
  ProgressLine progress(context.language);
  const bool show_progress = !events_as_json && ::isatty(STDERR_FILENO);
  const quenvo::core::EventSink sink = [&](std::string_view name, std::string payload) {
    if (show_progress) {
      progress.emit(name, payload);
    } else {
      json_lines.emit(name, payload);
    }
  };

  const quenvo::host::Answer answer = quenvo::host::run_command(command, args, sink, context);
  progress.finish();
  if (answer.kind == quenvo::host::AnswerKind::result) {
    print_line(stdout, answer.text);
    return 0;
  }
  print_line(stdout, quenvo::core::json_string(answer.text));
  return answer.kind == quenvo::host::AnswerKind::error ? 1 : 2;
}
