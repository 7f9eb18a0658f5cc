// quenvo-cli as a script sees it: exit codes, the answer on standard output, events on standard
// error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// The environment that chooses the user's language: LANG alone, or the whole of `locale` when it
// sets the variables itself ("LANGUAGE=en LANG=C").
std::string locale_prefix(const std::string& locale) {
  const std::string set = locale.find('=') == std::string::npos ? "LANG=" + locale : locale;
  return "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + set + " ";
}

// Runs the program with its cache in `cache_home`, or in a fresh folder when that is empty, in
// the locale `locale` (English unless asked).
CliRun run_cli(const std::string& args, const std::filesystem::path& cache_home = {},
               const std::string& locale = "en_US.UTF-8") {
  testing::TempDir dir;
  const char* cli = std::getenv("QUENVO_CLI");
  const std::string binary = cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
  const auto out = dir / "out", err = dir / "err";
  const std::string cache = cache_home.empty() ? (dir / "cache").string() : cache_home.string();
  const std::string command = locale_prefix(locale) + "XDG_CACHE_HOME=" + quoted(cache) + " " +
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

TEST(Cli, HelpVersionAndOptions) {
  const CliRun help = run_cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quenvo-cli [--events] COMMAND [JSON-ARGS]"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  // Every command of the list is listed, each on a line of its own with what it does.
  for (const CommandInfo& command : COMMANDS) {
    const std::string line = "\n  " + std::string(command.name) + " ";
    const auto at = help.out.find(line);
    ASSERT_NE(at, std::string::npos) << command.name << " in\n" << help.out;
    const std::string first_word(command.about.substr(0, command.about.find(' ')));
    EXPECT_EQ(help.out.substr(at + line.size()).find_first_not_of(' '),
              help.out.substr(at + line.size()).find(first_word))
        << command.name;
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

// --help COMMAND shows the command from the command list: its arguments with their types and
// whether they may be left out, its answer and its errors.
TEST(Cli, HelpOfOneCommand) {
  const CliRun pause = run_cli("--help pause_scan");
  EXPECT_EQ(pause.status, 0) << pause.err;
  EXPECT_EQ(pause.out.rfind("quenvo-cli pause_scan [JSON-ARGS]\n", 0), 0u) << pause.out;
  for (const char* line : {"\n  paused  boolean            true holds",
                           "\n  scan    integer, optional  the scan to pause", "\nAnswer\n  null",
                           "\nErrors (the error text on standard output, "
                           "exit status 1)\n  none\n"}) {
    EXPECT_NE(pause.out.find(line), std::string::npos) << line << " in\n" << pause.out;
  }
  const CliRun scan = run_cli("-h scan_folder");
  EXPECT_EQ(scan.status, 0);
  EXPECT_NE(scan.out.find("\n  - the folder holds no photo"), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("Runs as a task"), std::string::npos) << scan.out;

  const CliRun unknown = run_cli("--help scan_everything");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("scan_everything"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");
}

// The command list as JSON, for the page's test that compares it with the page's map.
TEST(Cli, WritesTheCommandListAsJson) {
  const CliRun run = run_cli("--commands-json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto list = nlohmann::json::parse(run.out);
  ASSERT_EQ(list.size(), COMMANDS.size());
  for (std::size_t i = 0; i < COMMANDS.size(); ++i) {
    EXPECT_EQ(list[i]["name"], COMMANDS[i].name);
    EXPECT_EQ(list[i]["runs"], runs_name(COMMANDS[i].runs));
    ASSERT_EQ(list[i]["arguments"].size(), COMMANDS[i].arguments.size());
    for (std::size_t a = 0; a < COMMANDS[i].arguments.size(); ++a) {
      const Argument& argument = COMMANDS[i].arguments[a];
      EXPECT_EQ(list[i]["arguments"][a], nlohmann::json({{"key", argument.key},
                                                         {"type", arg_type_name(argument.type)},
                                                         {"optional", argument.optional}}));
    }
  }
}

// The manual page names every command of the list.
TEST(Cli, TheManualNamesEveryCommand) {
  const std::string manual = testing::read_file(QUENVO_SOURCE_DIR "/data/quenvo-cli.1.in");
  for (const CommandInfo& command : COMMANDS) {
    const std::string name(command.name);
    EXPECT_TRUE(manual.find(".BR " + name + " ") != std::string::npos ||
                manual.find(".BR " + name + "\n") != std::string::npos ||
                manual.find(".B " + name + "\n") != std::string::npos)
        << name;
  }
}

// Ctrl+C during a scan stops it as cancel_scan does: the photos done so far are answered and the
// program ends as usual.
TEST(Cli, CtrlCStopsTheScanAndTheResultIsStillPrinted) {
  testing::TempDir dir;
  constexpr int PHOTOS = 400;
  const std::string photo = testing::png_file(testing::pattern_picture(64, 48, 3));
  for (int i = 0; i < PHOTOS; ++i)
    testing::write_file(dir / "shoot" / ("IMG_" + std::to_string(1000 + i) + ".png"), photo);
  const char* cli = std::getenv("QUENVO_CLI");
  const std::string binary = cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
  const std::string args = R"({"folder": ")" + (dir / "shoot").string() + R"("})";
  const std::string cache = "XDG_CACHE_HOME=" + (dir / "cache").string();

  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(err_pipe[0]);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::putenv(const_cast<char*>(cache.c_str()));
    ::execl(binary.c_str(), binary.c_str(), "scan_folder", args.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  // Events come as JSON lines: the interrupt goes at the first photo's report.
  std::FILE* err = ::fdopen(err_pipe[0], "r");
  char line[4096];
  bool interrupted = false;
  std::size_t reports = 0;
  while (std::fgets(line, sizeof line, err)) {
    if (std::string(line).find("scan-progress") == std::string::npos) continue;
    ++reports;
    if (!interrupted) ::kill(child, SIGINT);
    interrupted = true;
  }
  std::fclose(err);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto result = nlohmann::json::parse(testing::read_file(dir / "out"));
  EXPECT_EQ(result["total"], PHOTOS);
  EXPECT_LT(reports, std::size_t(PHOTOS)) << "the scan stopped before its last chunk";
}

// Runs quenvo-cli under a pseudo-terminal (script(1)), as a person at a terminal runs it; the
// terminal's text is returned with standard output and standard error mixed, as they appear.
CliRun run_cli_on_terminal(const std::string& args, const std::filesystem::path& cache,
                           const std::string& locale = "en_US.UTF-8") {
  testing::TempDir dir;
  const char* cli = std::getenv("QUENVO_CLI");
  const std::string binary = cli ? cli : QUENVO_BINARY_DIR "/quenvo-cli";
  const auto typescript = dir / "terminal";
  const std::string inner = locale_prefix(locale) + "XDG_CACHE_HOME=" + quoted(cache.string()) +
                            " " + quoted(binary) + " " + args;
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

  const CliRun chinese = run_cli_on_terminal(args, dir / "cache", "zh_CN.UTF-8");
  EXPECT_EQ(chinese.status, 0) << chinese.out;
  EXPECT_NE(chinese.out.find("\r3/3 张照片，"), std::string::npos) << chinese.out;
  EXPECT_NE(chinese.out.find("，已剔除 0 张\x1b[K"), std::string::npos) << chinese.out;
}

// Answers come in the user's language, chosen from the locale variables as the window chooses
// the page's: English for an English locale, Chinese (the core's own words, byte for byte) for a
// Chinese one, for C and for a locale we have no texts in. A call the table rejects is answered
// in English whatever the language.
TEST(Cli, AnswersInTheUsersLanguage) {
  testing::TempDir shoot;
  testing::write_file(shoot / "broken.jpg", "not a JPEG");
  testing::write_file(shoot / "cut.png",
                      testing::png_file(testing::pattern_picture(64, 48, 3)).substr(0, 60));
  const std::string nowhere = "scan_folder " + quoted(R"({"folder": "/nonexistent"})");
  const std::string scan =
      "scan_folder " + quoted(R"({"folder": ")" + shoot.path().string() + R"("})");
  struct Case {
    const char* locale;
    const char* no_photos;
    const char* broken;
    const char* cut;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "No photos found in the folder", "not JPEG data", "truncated PNG data"},
      {"LANGUAGE=de:en LANG=C.UTF-8", "No photos found in the folder", "not JPEG data",
       "truncated PNG data"},
      {"C.UTF-8", "文件夹里没有找到照片", "不是 JPEG 数据", "PNG 数据不完整（文件被截断）"},
      {"C", "文件夹里没有找到照片", "不是 JPEG 数据", "PNG 数据不完整（文件被截断）"},
      {"zh_CN.UTF-8", "文件夹里没有找到照片", "不是 JPEG 数据", "PNG 数据不完整（文件被截断）"},
      {"de_DE.UTF-8", "文件夹里没有找到照片", "不是 JPEG 数据", "PNG 数据不完整（文件被截断）"},
      {"LC_ALL=C LANG=en_US.UTF-8", "文件夹里没有找到照片", "不是 JPEG 数据",
       "PNG 数据不完整（文件被截断）"},
  };
  for (const Case& c : cases) {
    const CliRun none = run_cli(nowhere, {}, c.locale);
    EXPECT_EQ(none.status, 1) << c.locale;
    EXPECT_EQ(none.out, "\"" + std::string(c.no_photos) + "\"\n") << c.locale;

    const CliRun run = run_cli(scan, {}, c.locale);
    ASSERT_EQ(run.status, 0) << c.locale << run.out << run.err;
    const auto result = nlohmann::json::parse(run.out);
    std::map<std::string, std::string> reasons;
    for (const auto& u : result["unreadable"])
      reasons[std::filesystem::path(u["path"].get<std::string>()).filename()] = u["reason"];
    EXPECT_EQ(reasons,
              (std::map<std::string, std::string>{{"broken.jpg", c.broken}, {"cut.png", c.cut}}))
        << c.locale;

    const CliRun rejected = run_cli("scan_folder '{}'", {}, c.locale);
    EXPECT_EQ(rejected.status, 2) << c.locale;
    EXPECT_EQ(rejected.out, "\"command scan_folder is missing argument `folder`\"\n") << c.locale;
  }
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
