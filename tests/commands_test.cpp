// The command table: argument reading and rejection, the two control commands, OS error texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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

host::Answer run(core::ScanControl& control, std::string_view name, std::string_view args) {
  testing::RecordingSink events;
  return host::run_command(name, args, events.sink(), control);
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
  EXPECT_EQ(host::command_runs("Scan_Folder"), std::nullopt);
  EXPECT_EQ(host::command_runs("open_file"), std::nullopt);
}

TEST(Commands, PauseAndCancelSetTheirFlagAndAnswerNull) {
  core::ScanControl control;
  EXPECT_EQ(run(control, "pause_scan", R"({"paused": true})").text, "null");
  EXPECT_TRUE(control.paused);
  EXPECT_EQ(run(control, "cancel_scan", "{}").text, "null");
  EXPECT_TRUE(control.cancelled);
  EXPECT_TRUE(control.paused) << "cancel_scan leaves the pause as it is";
  const host::Answer resumed = run(control, "pause_scan", R"({"paused": false})");
  EXPECT_EQ(resumed.kind, host::AnswerKind::result);
  EXPECT_FALSE(control.paused);
  EXPECT_TRUE(control.cancelled);
}

TEST(Commands, BadArgumentsAreRejectedNamingArgumentAndCommandAndRunNothing) {
  struct Case {
    const char* command;
    const char* args;
    const char* argument;  // must appear in the rejection
  };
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
  };
  for (const Case& c : cases) {
    core::ScanControl control;
    control.paused = true;
    const host::Answer answer = run(control, c.command, c.args);
    EXPECT_EQ(answer.kind, host::AnswerKind::rejected) << c.command << " " << c.args;
    EXPECT_NE(answer.text.find(c.argument), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find(c.command), std::string::npos) << answer.text;
    EXPECT_TRUE(control.paused) << "a rejected call changes nothing";
    EXPECT_FALSE(control.cancelled);
  }
}

TEST(Commands, PathsWithANulCharacterAreRejectedAndTouchNothing) {
  testing::TempDir dir;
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
    core::ScanControl control;
    const host::Answer answer = run(control, c.command, c.args);
    EXPECT_EQ(answer.kind, host::AnswerKind::rejected);
    EXPECT_NE(answer.text.find("NUL"), std::string::npos) << answer.text;
    EXPECT_NE(answer.text.find(c.argument), std::string::npos) << answer.text;
    std::vector<std::string> entries;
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
  core::ScanControl control;
  const host::Answer refused = run(control, "export_winners",
                                   R"({"photos": [{"path": ")" + d + R"(/IMG.JPG"}, {"path": ")" +
                                       d + R"(/notes.txt"}], "dest": ")" + d + R"(/w"})");
  EXPECT_EQ(refused.kind, host::AnswerKind::error);
  EXPECT_EQ(refused.text, "只能导出照片文件：" + d + "/notes.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "w")) << "nothing copied before the refusal";
  const host::Answer raw_refused =
      run(control, "export_winners",
          R"({"photos": [{"path": ")" + d + R"(/IMG.JPG", "raw_path": ")" + d +
              R"(/notes.txt"}], "dest": ")" + d + R"(/w"})");
  EXPECT_EQ(raw_refused.text, "只能导出照片文件：" + d + "/notes.txt");
  const host::Answer copied = run(control, "export_winners",
                                  R"({"photos": [{"path": ")" + d + R"(/IMG.JPG", "raw_path": ")" +
                                      d + R"(/IMG.CR3"}], "dest": ")" + d + R"(/w"})");
  EXPECT_EQ(copied.text, "1");
}

// A long export tells how far it got after each photo, so the page can show a progress line;
// a photo whose main file is missing ends the export, and the events with it.
TEST(Commands, ExportTellsItsProgressPhotoByPhoto) {
  testing::TempDir dir;
  testing::write_file(dir / "A.JPG", "a");
  testing::write_file(dir / "B.JPG", "b");
  const std::string d = dir.path().string();
  core::ScanControl control;
  testing::RecordingSink events;
  const host::Answer copied = host::run_command(
      "export_winners",
      R"({"photos": [{"path": ")" + d + R"(/A.JPG"}, {"path": ")" + d + R"(/B.JPG"}, {"path": ")" +
          d + R"(/gone.JPG"}, {"path": ")" + d + R"(/A.JPG"}], "dest": ")" + d + R"(/w"})",
      events.sink(), control);
  EXPECT_EQ(copied.kind, host::AnswerKind::error);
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
  core::ScanControl control;
  const std::string path = (dir / "IMG.jpg").string();
  const host::Answer crop =
      run(control, "detail_crop",
          R"({"path": ")" + path + R"(", "cx": 0, "cy": 1, "width": 32, "height": 16.0})");
  ASSERT_EQ(crop.kind, host::AnswerKind::result) << crop.text;
  const auto answer = nlohmann::json::parse(crop.text);
  EXPECT_EQ(answer["x"], 0);
  EXPECT_EQ(answer["width"], 32);
  EXPECT_EQ(answer["height"], 16);
  EXPECT_EQ(answer["y"].get<int>() + 16, answer["full_height"].get<int>());
  EXPECT_TRUE(std::filesystem::is_regular_file(answer["path"].get<std::string>()));
  std::filesystem::remove(answer["path"].get<std::string>());

  const host::Answer map = run(control, "sharpness_map", R"({"path": ")" + path + R"("})");
  ASSERT_EQ(map.kind, host::AnswerKind::result) << map.text;
  const auto tiles = nlohmann::json::parse(map.text);
  ASSERT_EQ(tiles["tiles"].size(), 64u);
  const auto sharpest = tiles["sharpest"].get<std::size_t>();
  for (const auto& tile : tiles["tiles"])
    EXPECT_LE(tile.get<double>(), tiles["tiles"][sharpest].get<double>());

  for (const char* command : {"detail_crop", "sharpness_map"}) {
    const host::Answer missing = run(control, command,
                                     R"({"path": ")" + (dir / "none.jpg").string() +
                                         R"(", "cx": 0, "cy": 0, "width": 8, "height": 8})");
    EXPECT_EQ(missing.kind, host::AnswerKind::error) << command;
  }
}

TEST(Commands, UnknownCommandsAndNonObjectArgumentsAreRejected) {
  core::ScanControl control;
  EXPECT_EQ(run(control, "delete_everything", "{}").kind, host::AnswerKind::rejected);
  EXPECT_EQ(run(control, "cancel_scan", "[]").kind, host::AnswerKind::rejected);
  EXPECT_EQ(run(control, "cancel_scan", "{not json").kind, host::AnswerKind::rejected);
  EXPECT_FALSE(control.cancelled);
}

TEST(OsErrorText, CarriesTheDescriptionAndTheNumber) {
  EXPECT_EQ(core::os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(core::os_error_text(ENOENT), "No such file or directory (os error 2)");

  // The same text comes out of a real failing call.
  testing::TempDir dir;
  errno = 0;
  ASSERT_EQ(::open((dir.path() / "missing" / "file").c_str(), O_RDONLY), -1);
  EXPECT_EQ(core::os_error_text(errno), "No such file or directory (os error 2)");
  std::error_code error;
  (void)std::filesystem::file_size(dir.path() / "missing", error);
  EXPECT_EQ(core::os_error_text(error), "No such file or directory (os error 2)");
  EXPECT_EQ(core::os_error_text(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quenvo::host
