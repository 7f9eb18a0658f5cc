// quenvo-cli as a script sees it: exit codes, the answer on standard output, events on standard
// error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_info.hpp"
#include "host/commands.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::host {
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

// Runs the program with its cache in `cache_home`, or in a fresh folder when that is empty.
CliRun run_cli(const std::string& args, const std::filesystem::path& cache_home = {}) {
  testing::TempDir dir;
  const char* cli = std::getenv("QUENVO_CLI");
  const std::string binary = cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
  const auto out = dir / "out", err = dir / "err";
  const std::string cache = cache_home.empty() ? (dir / "cache").string() : cache_home.string();
  const std::string command = "XDG_CACHE_HOME=" + quoted(cache) + " " + quoted(binary) + " " +
                              args + " >" + quoted(out.string()) + " 2>" + quoted(err.string());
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

TEST(Cli, HelpVersionAndOptions) {
  const CliRun help = run_cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quenvo-cli [--events] COMMAND [JSON-ARGS]"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  // Every command of the table is listed whole ("a, b, c or d"; a name cut by the wrapping
  // would not be found).
  for (const std::string_view name : quenvo::host::command_names()) {
    const std::string word(name);
    const bool listed = help.out.find(word + ",") != std::string::npos ||
                        help.out.find(word + " or") != std::string::npos ||
                        help.out.find("or " + word + "\n") != std::string::npos;
    EXPECT_TRUE(listed) << name << " in\n" << help.out;
  }

  const CliRun version = run_cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quenvo-cli " + std::string(core::VERSION) + "\n");

  const CliRun unknown = run_cli("--colour pause_scan '{\"paused\": false}'");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--colour"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "") << "nothing ran";

  const CliRun events = run_cli("--events cancel_scan");
  EXPECT_EQ(events.status, 0);
  EXPECT_EQ(events.out, "null\n");
}

// Runs quenvo-cli under a pseudo-terminal (script(1)), as a person at a terminal runs it; the
// terminal's text is returned with standard output and standard error mixed, as they appear.
CliRun run_cli_on_terminal(const std::string& args, const std::filesystem::path& cache) {
  testing::TempDir dir;
  const char* cli = std::getenv("QUENVO_CLI");
  const std::string binary = cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
  const auto typescript = dir / "terminal";
  const std::string inner =
      "XDG_CACHE_HOME=" + quoted(cache.string()) + " " + quoted(binary) + " " + args;
  const std::string command = "script -qec " + quoted(inner) + " " + quoted(typescript.string()) +
                              " </dev/null >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(typescript), ""};
}

TEST(Cli, OnATerminalAScanShowsOneProgressLineUnlessEventsAreAsked) {
  testing::TempDir dir;
  for (int i = 0; i < 3; ++i) {
    testing::write_file(dir / "shoot" / ("IMG_" + std::to_string(i) + ".png"),
                        testing::png_file(testing::pattern_picture(64, 48, 3)));
  }
  const std::string args =
      "scan_folder " + quoted(R"({"folder": ")" + (dir / "shoot").string() + R"("})");

  const CliRun terminal = run_cli_on_terminal(args, dir / "cache");
  EXPECT_EQ(terminal.status, 0) << terminal.out;
  EXPECT_EQ(terminal.out.find("{\"event\""), std::string::npos)
      << "no JSON lines: " << terminal.out;
  EXPECT_NE(terminal.out.find("\r3/3 photos, "), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find(" rejected\x1b[K"), std::string::npos) << terminal.out;
  EXPECT_NE(terminal.out.find("\"total\":3"), std::string::npos)
      << "the result follows: " << terminal.out;

  const CliRun events = run_cli_on_terminal("--events " + args, dir / "cache");
  EXPECT_EQ(events.status, 0) << events.out;
  EXPECT_NE(events.out.find(R"({"event":"scan-start","payload":{"total":3}})"), std::string::npos)
      << events.out;
  EXPECT_EQ(events.out.find("photos/s"), std::string::npos) << events.out;

  const CliRun piped = run_cli(args);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.err.find(R"({"event":"scan-start","payload":{"total":3}})"), std::string::npos)
      << "standard error that is not a terminal gets JSON lines: " << piped.err;
  EXPECT_EQ(piped.err.find("photos/s"), std::string::npos) << piped.err;
}

// A scan from the command line: photos read in its workers, the ones without record listed with
// their reason in scan order (two files whose names are not UTF-8 stay two), keys in declaration
// order; a cache folder that cannot be made is the scan's error.
TEST(Cli, ScanListsUnreadableFilesAndAnUnwritableCacheIsAnError) {
  testing::TempDir shoot;
  testing::write_file(shoot / "\xB2\xE2.jpg", "");
  testing::write_file(shoot / "\xC4\xE3.jpg", "");
  testing::write_file(shoot / "broken.jpg", "not a JPEG");
  const std::string args = quoted(R"({"folder": ")" + shoot.path().string() + R"("})");
  const CliRun run = run_cli("scan_folder " + args);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto result = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"groups", "rejected", "total", "kept", "unreadable"}));
  EXPECT_EQ(result["total"], 3);
  const std::string lossy = shoot.path().string() + "/\xEF\xBF\xBD\xEF\xBF\xBD.jpg";
  const std::string rename = "the file name is not valid UTF-8; rename the file to scan it";
  EXPECT_EQ(result["unreadable"],
            nlohmann::ordered_json::parse(
                nlohmann::json::array(
                    {{{"path", shoot.path().string() + "/broken.jpg"}, {"reason", "not JPEG data"}},
                     {{"path", lossy}, {"reason", rename}},
                     {{"path", lossy}, {"reason", rename}}})
                    .dump()));

  testing::TempDir home;
  testing::write_file(home / "blocked", "a file where the cache folder should be");
  const CliRun blocked = run_cli("scan_folder " + args, home / "blocked");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.out, "\"cannot write the preview cache folder " + (home / "blocked").string() +
                             "/com.quenvo.Quenvo/thumbs: Not a directory (os error 20)\"\n");
}

}  // namespace
}  // namespace quenvo::host
