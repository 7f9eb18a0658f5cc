// Running quenvo-cli as a child process: with its JSON arguments on standard input (lists of
// thousands of photos do not fit on a command line), to the end or killed with SIGKILL after a
// delay, the way a crash or a power cut would stop it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/test_support.hpp"

namespace quenvo::testing {

inline std::string cli_binary() {
  const char* cli = std::getenv("QUENVO_CLI");
  return cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
}

struct CliOutcome {
  bool killed = false;  // SIGKILL ended it before it answered
  int status = -1;      // its exit status otherwise
  std::string out;      // its standard output: the answer
};

// Runs `command` with `args` on standard input; kills it after `kill_after` when given.
inline CliOutcome run_cli_command(
    const std::string& command, const std::string& args,
    std::optional<std::chrono::microseconds> kill_after = std::nullopt) {
  TempDir io;
  write_file(io / "args.json", args);
  const std::string binary = cli_binary();
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open((io / "args.json").c_str(), O_RDONLY);
    const int out = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    ::execl(binary.c_str(), binary.c_str(), command.c_str(), "-", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  CliOutcome outcome;
  if (child < 0) return outcome;
  if (kill_after) {
    std::this_thread::sleep_for(*kill_after);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.out = read_file(io / "out");
  return outcome;
}

}  // namespace quenvo::testing
