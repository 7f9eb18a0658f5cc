// The command table: argument reading and rejection, the two control commands, OS error texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/os_error.hpp"
#include "host/commands.hpp"
#include "platform/image_codecs.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::host {
namespace {

// Calls the host's commands with raw JSON argument text, then checks both the answer (its kind and
// text) and what the call left behind. The control commands are watched through context.scans: a
// test enters scans itself, holds the returned entries and reads the flags a command set through
// control(). The file commands are checked against a temporary folder after the call. Each call
// made through this helper gets a recording sink that is dropped with it, so a test that looks at
// events has to pass run_command a sink of its own.
host::Answer run(CommandContext& context, std::string_view name, std::string_view args) {
  testing::RecordingSink events;
  return host::run_command(name, args, events.sink(), context);
}

TEST(Commands, EveryCommandRunsAsDescribed) {
  EXPECT_EQ(host::command_runs("scan_folder"), host::Runs::task);
  EXPECT_EQ(host::command_runs("finalize"), host::Runs::task);
  EXPECT_EQ(host::command_runs("export_winners"), host::Runs::task);
  EXPECT_EQ(host::command_runs("pause_scan"), host::Runs::inline_call);
  EXPECT_EQ(host::command_runs("cancel_scan"), host::Runs::inline_call);
  EXPECT_EQ(host::command_runs("load_session"), host::Runs::inline_call);
  EXPECT_EQ(host::command_runs("save_session"), host::Runs::inline_call);
  EXPECT_EQ(host::command_runs("photo_info"), host::Runs::inline_call);
  EXPECT_EQ(host::command_runs("detail_crop"), host::Runs::task);
  EXPECT_EQ(host::command_runs("sharpness_map"), host::Runs::task);
  // Names match in their exact letter case, and an unknown name gives an empty optional rather
  // than a default way of running.
  EXPECT_EQ(host::command_runs("Scan_Folder"), std::nullopt);
  EXPECT_EQ(host::command_runs("open_file"), std::nullopt);
}

// pause_scan and cancel_scan act on the scan they name, or on every running scan when they name
// none; a number no running scan has changes nothing and is no error.
TEST(Commands, PauseAndCancelReachTheScanTheyNameOrEveryScan) {
  CommandContext context;
  // The entries are held in named variables because a scan counts as running only while its entry
  // lives; a dropped temporary would leave the commands nothing to reach.
  const core::RunningScans::Entry first = context.scans.enter("/a", 1, {});
  const core::RunningScans::Entry second = context.scans.enter("/b", 2, {});
  // A scan entered without a number can be reached only by a call that names no scan.
  const core::RunningScans::Entry unnamed = context.scans.enter("/c", std::nullopt, {});
  // Writes two letters and a space for each scan, P or - for paused, then C or - for cancelled.
  // "P- -C P- " reads: first paused, second cancelled, unnamed paused. The trailing space is part
  // of the expected text.
  const auto flags = [&] {
    std::string text;
    for (const auto* scan : {&first, &second, &unnamed}) {
      text += scan->control().paused ? "P" : "-";
      text += scan->control().cancelled ? "C " : "- ";
    }
    return text;
  };
  struct Step {
    const char* command;
    const char* args;
    const char* flags;  // of the first, second and unnamed scan after the step
  };
  // The steps share one context, so each expectation builds on the one before and reordering them
  // breaks it. After all three are paused, resuming scan 2.0 clears only the second, which shows
  // that a whole number written as a float is accepted. Cancelling is not undone by a later
  // resume: the second scan goes from "-C" to "-C" when all are unpaused.
  const Step steps[] = {
      {"pause_scan", R"({"paused": true, "scan": 1})", "P- -- -- "},
      {"pause_scan", R"({"paused": true, "scan": 99})", "P- -- -- "},
      {"pause_scan", R"({"paused": true})", "P- P- P- "},
      {"pause_scan", R"({"paused": false, "scan": 2.0})", "P- -- P- "},
      {"cancel_scan", R"({"scan": 2})", "P- -C P- "},
      {"cancel_scan", R"({"scan": -7})", "P- -C P- "},
      {"pause_scan", R"({"paused": false})", "-- -C -- "},
      {"cancel_scan", "{}", "-C -C -C "},
  };
  for (const Step& step : steps) {
    const host::Answer answer = run(context, step.command, step.args);
    EXPECT_EQ(answer.kind, host::AnswerKind::result) << step.args;
    // The answer is JSON null whether or not a scan was reached, so the numbers 99 and -7 look the
    // same to the caller as a hit.
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(flags(), step.flags) << step.command << " " << step.args;
  }
}

// A pause or stop for a number whose scan has not started is kept for it: the page may stop a scan
// right after asking for it, before its task has entered it. A late one for a scan that has
// ended is not kept for a later scan of the same number.
TEST(Commands, AStopForAScanNotYetStartedWaitsForItAndNoOther) {
  CommandContext context;
  EXPECT_EQ(run(context, "cancel_scan", R"({"scan": 5})").text, "null");
  EXPECT_EQ(run(context, "pause_scan", R"({"paused": true, "scan": 6})").text, "null");
  // Scan 4 and the unnamed scan enter before 5 and 6 on purpose: a kept flag handed to whichever
  // scan comes next would show up here.
  const core::RunningScans::Entry other = context.scans.enter("/a", 4, {});
  EXPECT_FALSE(other.control().cancelled);
  EXPECT_FALSE(other.control().paused);
  const core::RunningScans::Entry unnamed = context.scans.enter("/a", std::nullopt, {});
  EXPECT_FALSE(unnamed.control().cancelled);
  {
    // Each scan takes only the flag sent for its own number, 5 the stop and 6 the pause. The
    // block's end destroys both entries, which is what makes scan 5 an ended one for the checks
    // below.
    const core::RunningScans::Entry fifth = context.scans.enter("/a", 5, {});
    EXPECT_TRUE(fifth.control().cancelled);
    EXPECT_FALSE(fifth.control().paused);
    const core::RunningScans::Entry sixth = context.scans.enter("/a", 6, {});
    EXPECT_TRUE(sixth.control().paused);
    EXPECT_FALSE(sixth.control().cancelled);
  }
  {
    const core::RunningScans::Entry again = context.scans.enter("/a", 5, {});
    EXPECT_FALSE(again.control().cancelled) << "the kept stop was used up";
  }
  // The same call as at the start of the test, but now number 5 has already run and ended. It
  // still answers null, yet the next scan numbered 5 must start with a clear flag.
  EXPECT_EQ(run(context, "cancel_scan", R"({"scan": 5})").text, "null");
  const core::RunningScans::Entry reused = context.scans.enter("/a", 5, {});
  EXPECT_FALSE(reused.control().cancelled) << "a stop for an ended scan is not kept";
}

TEST(Commands, BadArgumentsAreRejectedNamingArgumentAndCommandAndRunNothing) {
  struct Case {
    const char* command;
    const char* args;
    const char* argument;  // must appear in the rejection
  };
  // Types are not converted: "yes", 1 and null are no booleans, "0.5" is no number, and a key in
  // another letter case counts as missing. A crop size must be a whole number above zero, so 0, -4
  // and 10.5 fail. The optional scan number may be left out but not given as null, and must be
  // whole and in range: 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer. One
  // wrong element rejects a whole list.
  const Case cases[] = {
      {"pause_scan", R"({"paused": "yes"})", "paused"},
      {"pause_scan", R"({"paused": 1})", "paused"},
      {"pause_scan", R"({"paused": null})", "paused"},
      {"pause_scan", R"({})", "paused"},
      {"pause_scan", R"({"Paused": true})", "paused"},
      {"save_session", R"({"folder": "/tmp"})", "data"},
      {"save_session", R"({"folder": 3, "data": "x"})", "folder"},
      {"load_session", R"({"folder": ["/tmp"]})", "folder"},
      {"scan_folder", R"({"dir": "/tmp"})", "folder"},
      {"finalize", R"({"folder": "/tmp", "rejects": [], "candidates": {}, "picks": []})",
       "candidates"},
      {"export_winners", R"({"photos": [], "dest": false})", "dest"},
      {"photo_info", R"({})", "path"},
      {"photo_info", R"({"path": 7})", "path"},
      {"detail_crop", R"({"path": "/a.jpg", "cx": 0.5, "cy": 0.5, "width": 100})", "height"},
      {"detail_crop", R"({"path": "/a.jpg", "cx": "0.5", "cy": 0.5, "width": 100, "height": 100})",
       "cx"},
      {"detail_crop", R"({"path": "/a.jpg", "cx": 0.5, "cy": 0.5, "width": 0, "height": 100})",
       "width"},
      {"detail_crop", R"({"path": "/a.jpg", "cx": 0.5, "cy": 0.5, "width": 10.5, "height": 100})",
       "width"},
      {"detail_crop", R"({"path": "/a.jpg", "cx": 0.5, "cy": 0.5, "width": -4, "height": 100})",
       "width"},
      {"sharpness_map", R"({"file": "/a.jpg"})", "path"},
      {"pause_scan", R"({"paused": false, "scan": "1"})", "scan"},
      {"pause_scan", R"({"paused": false, "scan": null})", "scan"},
      {"cancel_scan", R"({"scan": 1.5})", "scan"},
      {"cancel_scan", R"({"scan": true})", "scan"},
      {"cancel_scan", R"({"scan": 18446744073709551615})", "scan"},
      {"cancel_scan", R"({"scan": 1e300})", "scan"},
      {"scan_folder", R"({"folder": "/nonexistent", "scan": [1]})", "scan"},
      {"group_faces", R"({"paths": ["/a.jpg", 3]})", "paths"},
  };
  for (const Case& c : cases) {
    CommandContext context;
    const core::RunningScans::Entry scan = context.scans.enter("/tmp", 1, {});
    // Starts paused so that a wrongly accepted call shows: {"paused": false, "scan": "1"} would
    // clear this flag if the string were read as 1 or ignored. The scan and its context are new
    // for each case, so no case hides another's effect.
    scan.control().paused = true;
    const host::Answer answer = run(context, c.command, c.args);
    EXPECT_EQ(answer.kind, host::AnswerKind::rejected) << c.command << " " << c.args;
    EXPECT_NE(answer.text.find(c.argument), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find(c.command), std::string::npos) << answer.text;
    EXPECT_TRUE(scan.control().paused) << "a rejected call changes nothing";
    EXPECT_FALSE(scan.control().cancelled);
  }
}

// The table checks arguments in the order the command list gives them: called with none, every
// command that takes a required argument is rejected naming the first.
TEST(Commands, EveryCommandChecksTheArgumentsTheListGivesIt) {
  for (const CommandInfo& command : COMMANDS) {
    // With "{}" every required argument is missing at once, so the one named in the rejection
    // reveals which is checked first.
    const auto required = std::find_if(command.arguments.begin(), command.arguments.end(),
                                       [](const Argument& a) { return !a.optional; });
    // A command whose arguments are all optional accepts "{}" and would really run, as cancel_scan
    // does, so it is left out.
    if (required == command.arguments.end()) continue;
    CommandContext context;
    const host::Answer answer = run(context, command.name, "{}");
    EXPECT_EQ(answer.kind, host::AnswerKind::rejected) << command.name;
    // The whole sentence is compared, backticks included. For pause_scan it is: command pause_scan
    // is missing argument `paused`.
    EXPECT_EQ(answer.text, "command " + std::string(command.name) + " is missing argument `" +
                               std::string(required->key) + "`");
    // The lookup by name has to agree with the table's own entry, so the two cannot drift apart.
    EXPECT_EQ(command_runs(command.name), command.runs);
  }
}

TEST(Commands, PathsWithANulCharacterAreRejectedAndTouchNothing) {
  testing::TempDir dir;
  // The folder and photo exist at exactly the path left when the text is cut at the NUL. A system
  // call, which stops at that character, would therefore find something real to work on, and the
  // mistake would not hide behind a missing file.
  testing::write_file(dir / "a/IMG.JPG", "photo");
  const std::string a = (dir / "a").string();
  const std::string cut = a + "\\u0000b";  // a JSON escape: the path "…/a", NUL, "b"
  struct Case {
    const char* command;
    std::string args;
    const char* argument;
  };
  const std::vector<Case> cases = {
      {"scan_folder", R"({"folder": ")" + cut + R"("})", "folder"},
      {"load_session", R"({"folder": ")" + cut + R"("})", "folder"},
      {"save_session", R"({"folder": ")" + cut + R"(", "data": "{}"})", "folder"},
      {"finalize", R"({"folder": ")" + cut + R"(", "rejects": [], "candidates": [], "picks": []})",
       "folder"},
      {"finalize",
       R"({"folder": ")" + a + R"(", "rejects": [], "candidates": [], "picks": [{"path": ")" + a +
           R"(/IMG.JPG\u0000.txt"}]})",
       "picks"},
      {"finalize",
       R"({"folder": ")" + a + R"(", "rejects": [{"path": ")" + a + R"(/IMG.JPG", "raw_path": ")" +
           cut + R"("}], "candidates": [], "picks": []})",
       "rejects"},
      {"export_winners", R"({"photos": [], "dest": ")" + cut + R"("})", "dest"},
      {"photo_info", R"({"path": ")" + a + R"(/IMG.JPG\u0000.txt"})", "path"},
      {"export_winners",
       R"({"photos": [{"path": ")" + a + R"(/IMG.JPG\u0000"}], "dest": ")" + a + R"(/w"})",
       "photos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CommandContext context;
    const host::Answer answer = run(context, c.command, c.args);
    EXPECT_EQ(answer.kind, host::AnswerKind::rejected);
    // Asking for the word NUL makes sure the call failed for this reason and not over some other
    // argument.
    EXPECT_NE(answer.text.find("NUL"), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find(c.argument), std::string::npos) << answer.text;
    std::vector<std::string> entries;
    // No sorting is needed: a folder is visited before its contents, and there is one folder with
    // one file. A moved photo, a new sidecar or a new folder would change the list.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      entries.push_back(e.path().lexically_relative(dir.path()).string());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"a", "a/IMG.JPG"}))
        << "nothing written at a cut path";
  }
}

TEST(Commands, ExportCopiesPhotoFilesOnly) {
  testing::TempDir dir;
  testing::write_file(dir / "IMG.JPG", "photo");
  testing::write_file(dir / "IMG.CR3", "raw");
  testing::write_file(dir / "notes.txt", "private");
  const std::string d = dir.path().string();
  CommandContext context;
  // The valid photo comes first, so a command that checked each photo just before copying it would
  // already have created the destination. The whole list has to be checked before the first copy.
  const host::Answer refused = run(context, "export_winners",
                                   R"({"photos": [{"path": ")" + d + R"(/IMG.JPG"}, {"path": ")" +
                                       d + R"(/notes.txt"}], "dest": ")" + d + R"(/w"})");
  // The arguments are well formed, so this is an error from the command itself and not a rejection
  // by the argument check.
  EXPECT_EQ(refused.kind, host::AnswerKind::error);
  // The message says that only photo files can be exported, followed by the offending path.
  EXPECT_EQ(refused.text, "只能导出照片文件：" + d + "/notes.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "w")) << "nothing copied before the refusal";
  // The main file is a photo here and only raw_path is not, so both paths of a photo go through
  // the check.
  const host::Answer raw_refused =
      run(context, "export_winners",
          R"({"photos": [{"path": ")" + d + R"(/IMG.JPG", "raw_path": ")" + d +
              R"(/notes.txt"}], "dest": ")" + d + R"(/w"})");
  EXPECT_EQ(raw_refused.text, "只能导出照片文件：" + d + "/notes.txt");
  const host::Answer copied = run(context, "export_winners",
                                  R"({"photos": [{"path": ")" + d + R"(/IMG.JPG", "raw_path": ")" +
                                      d + R"(/IMG.CR3"}], "dest": ")" + d + R"(/w"})");
  // The count is of photos, not files: the JPG and its CR3 together make 1.
  EXPECT_EQ(copied.text, "1");
}

// A long export tells how far it got after each photo, so the page can show a progress line;
// a photo whose main file is missing ends the export, and the events with it.
TEST(Commands, ExportTellsItsProgressPhotoByPhoto) {
  testing::TempDir dir;
  testing::write_file(dir / "A.JPG", "a");
  testing::write_file(dir / "B.JPG", "b");
  const std::string d = dir.path().string();
  testing::RecordingSink events;
  // Calls run_command directly to keep the events. The missing file has a photo's extension, so it
  // passes the check on file kinds and fails only when its turn to be copied comes.
  const host::Answer copied = host::run_command(
      "export_winners",
      R"({"photos": [{"path": ")" + d + R"(/A.JPG"}, {"path": ")" + d + R"(/B.JPG"}, {"path": ")" +
          d + R"(/gone.JPG"}, {"path": ")" + d + R"(/A.JPG"}], "dest": ")" + d + R"(/w"})",
      events.sink());
  EXPECT_EQ(copied.kind, host::AnswerKind::error);
  // The total is the length of the list, 4, counting the missing file and the repeated A.JPG. The
  // third photo fails before its event, so the last one sent is done 2.
  EXPECT_EQ(events.events(), (std::vector<std::pair<std::string, std::string>>{
                                 {"export-progress", R"({"done":1,"total":4})"},
                                 {"export-progress", R"({"done":2,"total":4})"},
                             }));
}

// The loupe's two commands answer in the page's shapes; a photo that cannot be read is an error.
TEST(Commands, DetailCropAndSharpnessMapAnswerTheirShapes) {
  testing::TempDir dir;
  testing::write_file(
      dir / "IMG.jpg",
      testing::as_string(platform::encode_jpeg(testing::pattern_picture(300, 200, 3), 90).value()));
  CommandContext context;
  const std::string path = (dir / "IMG.jpg").string();
  // The centre lies on the left and bottom edges, so the region is pushed back inside: x becomes
  // 0, and in a picture 200 high y becomes 200 - 16 = 184. The height 16.0 is accepted as a whole
  // number.
  const host::Answer crop =
      run(context, "detail_crop",
          R"({"path": ")" + path + R"(", "cx": 0, "cy": 1, "width": 32, "height": 16.0})");
  // Stops here on a failure, because the text would then be a message and not JSON to parse.
  ASSERT_EQ(crop.kind, host::AnswerKind::result) << crop.text;
  const auto answer = nlohmann::json::parse(crop.text);
  EXPECT_EQ(answer["x"], 0);
  EXPECT_EQ(answer["width"], 32);
  EXPECT_EQ(answer["height"], 16);
  EXPECT_EQ(answer["y"].get<int>() + 16, answer["full_height"].get<int>());
  EXPECT_TRUE(std::filesystem::is_regular_file(answer["path"].get<std::string>()));
  // The crop is a real file that stays after the answer, so the test deletes it itself.
  std::filesystem::remove(answer["path"].get<std::string>());

  const host::Answer map = run(context, "sharpness_map", R"({"path": ")" + path + R"("})");
  ASSERT_EQ(map.kind, host::AnswerKind::result) << map.text;
  const auto tiles = nlohmann::json::parse(map.text);
  ASSERT_EQ(tiles["tiles"].size(), 64u);
  // The answer gives the sharpest tile as an index into the list, not as a value. Tiles that tie
  // with it are allowed.
  const auto sharpest = tiles["sharpest"].get<std::size_t>();
  for (const auto& tile : tiles["tiles"])
    EXPECT_LE(tile.get<double>(), tiles["tiles"][sharpest].get<double>());

  for (const char* command : {"detail_crop", "sharpness_map"}) {
    // Both commands get the same arguments, though sharpness_map needs only the path. Its answer
    // is an error about the photo and not a rejection, so extra keys are ignored.
    const host::Answer missing = run(context, command,
                                     R"({"path": ")" + (dir / "none.jpg").string() +
                                         R"(", "cx": 0, "cy": 0, "width": 8, "height": 8})");
    EXPECT_EQ(missing.kind, host::AnswerKind::error) << command;
  }
}

TEST(Commands, UnknownCommandsAndNonObjectArgumentsAreRejected) {
  CommandContext context;
  // cancel_scan without a number stops every scan, so reading "[]" or broken JSON as an empty
  // object would cancel this one.
  const core::RunningScans::Entry scan = context.scans.enter("/tmp", std::nullopt, {});
  EXPECT_EQ(run(context, "delete_everything", "{}").kind, host::AnswerKind::rejected);
  EXPECT_EQ(run(context, "cancel_scan", "[]").kind, host::AnswerKind::rejected);
  EXPECT_EQ(run(context, "cancel_scan", "{not json").kind, host::AnswerKind::rejected);
  // Arguments that arrive already parsed skip the text parser, so the check for an object has to
  // hold on this path too.
  EXPECT_EQ(run_command("cancel_scan", ParsedArgs{nlohmann::json::array()}, {}, context).kind,
            host::AnswerKind::rejected);
  EXPECT_FALSE(scan.control().cancelled);
}

TEST(OsErrorText, CarriesTheDescriptionAndTheNumber) {
  EXPECT_EQ(core::os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(core::os_error_text(ENOENT), "No such file or directory (os error 2)");

  // The same text comes out of a real failing call.
  testing::TempDir dir;
  // Cleared first so that the number read below can only come from the failing open.
  errno = 0;
  // The parent folder is missing as well, and without O_CREAT the call fails with ENOENT.
  ASSERT_EQ(::open((dir.path() / "missing" / "file").c_str(), O_RDONLY), -1);
  EXPECT_EQ(core::os_error_text(errno), "No such file or directory (os error 2)");
  std::error_code error;
  (void)std::filesystem::file_size(dir.path() / "missing", error);
  EXPECT_EQ(core::os_error_text(error), "No such file or directory (os error 2)");
  // A code built from std::errc belongs to the generic category, and its text must still carry the
  // number 13.
  EXPECT_EQ(core::os_error_text(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quenvo::host
