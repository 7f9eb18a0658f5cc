// quenvo-cli as a script sees it: exit codes, the answer on standard output, events on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_support.hpp"

namespace quenvo {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CliRun run_cli(const std::string& args) {
  testing::TempDir dir;
  const char* cli = std::getenv("QUENVO_CLI");
  const std::string binary = cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
  const auto out = dir / "out", err = dir / "err";
  const std::string command = "XDG_CACHE_HOME=" + quoted((dir / "cache").string()) + " " +
                              quoted(binary) + " " + args + " >" + quoted(out.string()) + " 2>" +
                              quoted(err.string());
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(out), testing::read_file(err)};
}

TEST(Cli, ExitCodesAndStreams) {
  struct Case {
    std::string args;
    int status;
    std::string out;  // exact standard output; empty means "check contains" below
    std::string out_contains;
  };
  testing::TempDir missing_parent;
  const std::string unwritable = (missing_parent / "no" / "such" / "folder").string();
  const Case cases[] = {
      {R"(pause_scan '{"paused": true}')", 0, "null\n", ""},
      {R"(cancel_scan)", 0, "null\n", ""},
      {R"(pause_scan '{"paused": "yes"}')", 2, "", "paused"},
      {R"(pause_scan)", 2, "", "paused"},
      {R"(no_such_command '{}')", 2, "", "no_such_command"},
      {"save_session " + quoted(R"({"folder": ")" + unwritable + R"(", "data": "{}"})"), 1,
       "\"No such file or directory (os error 2)\"\n", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = run_cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\nout: " << run.out << "\nerr: " << run.err;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out) << c.args;
    } else {
      EXPECT_EQ(run.out.front(), '"') << "an error text is printed as a JSON string: " << run.out;
      EXPECT_NE(run.out.find(c.out_contains), std::string::npos) << run.out;
    }
  }
}

TEST(Cli, HelpExplainsUsage) {
  const CliRun run = run_cli("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("usage: quenvo-cli COMMAND [JSON-ARGS]"), std::string::npos);
  EXPECT_NE(run.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace quenvo
