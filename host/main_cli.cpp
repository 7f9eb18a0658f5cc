// quenvo-cli: runs any command of the command table from a shell, for scripts, benchmarks and
// tests. It goes through the very same table as the window, so what it shows is what the page gets.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "core/scan_control.hpp"
#include "host/commands.hpp"
#include "platform/allocator.hpp"

namespace {

constexpr const char* kHelp = R"(usage: quenvo-cli COMMAND [JSON-ARGS]

Runs one command of Quenvo's core, exactly as the window's page would call it.

  COMMAND     scan_folder, pause_scan, cancel_scan, load_session, save_session,
              finalize or export_winners
  JSON-ARGS   a JSON object with the command's arguments; {} when left out

Output
  standard output   the answer as JSON: the result, or the error text as a JSON string
  standard error    every event as one JSON line: {"event":NAME,"payload":PAYLOAD}

Exit status
  0  the command answered a result
  1  the command answered an error text
  2  unknown command, or a missing or mistyped argument (nothing ran)

Ctrl+C during scan_folder stops the scan as cancel_scan does: it ends with the photos done so far
and the result is still printed. A second Ctrl+C ends the program at once.

Examples
  quenvo-cli scan_folder '{"folder": "/home/me/shoot"}'
  quenvo-cli pause_scan '{"paused": true}'

The preview cache lives in $XDG_CACHE_HOME (else ~/.cache), in the application's folder, "thumbs".
)";

void on_interrupt(int) {
  quenvo::scan_control().cancelled.store(true, std::memory_order_relaxed);
  std::signal(SIGINT, SIG_DFL);
}

void print_line(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kHelp, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (argc > 3) {
    std::fputs("quenvo-cli: too many arguments (see --help)\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  const std::string_view args = argc == 3 ? argv[2] : "{}";

  quenvo::platform::tune_allocator_for_scans();
  std::signal(SIGINT, on_interrupt);

  // Workers emit at the same time; one lock keeps each event on a line of its own.
  std::mutex stderr_lock;
  const quenvo::EventSink sink = [&](std::string_view name, std::string payload) {
    std::string line = "{\"event\":";
    quenvo::json_text::append_string(line, name);
    line += ",\"payload\":";
    line += payload;
    line += "}";
    const std::lock_guard lock(stderr_lock);
    print_line(stderr, line);
  };

  const quenvo::Answer answer = quenvo::run_command(command, args, sink, quenvo::scan_control());
  if (answer.kind == quenvo::AnswerKind::result) {
    print_line(stdout, answer.text);
    return 0;
  }
  std::string text;
  quenvo::json_text::append_string(text, answer.text);
  print_line(stdout, text);
  return answer.kind == quenvo::AnswerKind::error ? 1 : 2;
}
