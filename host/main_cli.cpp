// quenvo-cli: runs any command of the command table from a shell, for scripts, benchmarks and
// tests. It goes through the very same table as the window, so what it shows is what the page gets.
//
// Events go to standard error: as JSON lines for scripts, or, when standard error is a terminal
// and --events is not given, as one progress line that a person can read (scan_progress_line).
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_info.hpp"
#include "core/event_names.hpp"
#include "core/json_text.hpp"
#include "core/scan_control.hpp"
#include "host/commands.hpp"
#include "host/scan_progress_line.hpp"
#include "platform/allocator.hpp"

namespace {

constexpr const char* HELP_HEAD = R"(usage: quenvo-cli [--events] COMMAND [JSON-ARGS]
       quenvo-cli --version | --help

Runs one command of Quenvo's core, exactly as the window's page would call it.

)";

// Where the list of commands wraps, and how far its lines are indented.
constexpr std::size_t HELP_WIDTH = 96;
constexpr std::string_view COMMAND_LABEL = "  COMMAND     ";

constexpr const char* HELP_TAIL =
    R"(  JSON-ARGS   a JSON object with the command's arguments; {} when left out; - reads it from
              standard input (for argument lists longer than a command line may be)

Options
  --events    every event as a JSON line on standard error, also on a terminal
  --version   print the program's name and version
  -h, --help  print this text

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
  quenvo-cli pause_scan '{"paused": true}'

The preview cache lives in $XDG_CACHE_HOME (else ~/.cache), in the application's folder, "thumbs".
See quenvo-cli(1).
)";

// The help text, its list of commands taken from the command table: "a, b, c or d", wrapped.
std::string help_text() {
  const std::vector<std::string_view> names = quenvo::host::command_names();
  std::string text = HELP_HEAD;
  std::string line(COMMAND_LABEL);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string word(names[i]);
    if (i + 2 < names.size()) word += ",";
    else if (i + 2 == names.size()) word += " or";
    if (line.size() > COMMAND_LABEL.size() && line.size() + 1 + word.size() > HELP_WIDTH) {
      text += line + "\n";
      line = std::string(COMMAND_LABEL.size(), ' ');
    }
    if (line.size() > COMMAND_LABEL.size()) line += ' ';
    line += word;
  }
  return text + line + "\n" + HELP_TAIL;
}

// The progress line is redrawn at most this often; a scan may finish hundreds of photos a second.
constexpr std::chrono::milliseconds PROGRESS_REDRAW_INTERVAL{100};

void on_interrupt(int) {
  quenvo::core::scan_control().cancelled.store(true, std::memory_order_relaxed);
  std::signal(SIGINT, SIG_DFL);
}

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

  void emit(std::string_view name, const std::string& payload) {
    const std::lock_guard lock(lock_);
    tally_.stopping = quenvo::core::scan_control().cancelled.load(std::memory_order_relaxed);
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
    text += quenvo::host::scan_progress_line(tally_, seconds_);
    text += "\x1b[K";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    drawn_ = true;
    last_draw_ = now;
  }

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
      std::fputs(help_text().c_str(), stdout);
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
  std::signal(SIGINT, on_interrupt);

  JsonLines json_lines;
  ProgressLine progress;
  const bool show_progress = !events_as_json && ::isatty(STDERR_FILENO);
  const quenvo::core::EventSink sink = [&](std::string_view name, std::string payload) {
    if (show_progress) {
      progress.emit(name, payload);
    } else {
      json_lines.emit(name, payload);
    }
  };

  const quenvo::host::Answer answer =
      quenvo::host::run_command(command, args, sink, quenvo::core::scan_control());
  progress.finish();
  if (answer.kind == quenvo::host::AnswerKind::result) {
    print_line(stdout, answer.text);
    return 0;
  }
  print_line(stdout, quenvo::core::json_string(answer.text));
  return answer.kind == quenvo::host::AnswerKind::error ? 1 : 2;
}
