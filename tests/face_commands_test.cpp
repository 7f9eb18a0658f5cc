// faces and group_faces through the command table, with real photo workers.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "host/commands.hpp"
#include "platform/image_codecs.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::host {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The path is built from the source folder given at build time, so the tests do not depend on the
// directory they are started in.
const fs::path ASTRONAUT = fs::path(QUENVO_SOURCE_DIR) / "tests/photos/astronaut.jpg";

// The context comes from the caller so that several calls can share it, as prepare_faces and faces
// do below. The recorded events are gone when this returns; a test that wants them has to call
// run_command itself.
Answer run(CommandContext& context, std::string_view name, const Json& args) {
  testing::RecordingSink events;
  return run_command(name, args.dump(), events.sink(), context);
}

// Asks the command table only how each command is to be run; none of them is started here.
TEST(FaceCommands, RunAsTasks) {
  EXPECT_EQ(command_runs("faces"), Runs::task);
  EXPECT_EQ(command_runs("group_faces"), Runs::task);
  EXPECT_EQ(command_runs("prepare_faces"), Runs::task);
}

TEST(FaceCommands, PreparedWorkersAnswerTheFirstPhoto) {
  CommandContext context;
  const Answer prepared = run(context, "prepare_faces", Json::object());
  ASSERT_EQ(prepared.kind, AnswerKind::result) << prepared.text;
  // Compares parsed values, so spacing in the answer's text does not matter.
  EXPECT_EQ(Json::parse(prepared.text), Json::object());
  // The JSON library turns a braced list of pairs that start with a string into an object, here
  // {"path": "..."}.
  const Answer answer = run(context, "faces", {{"path", ASTRONAUT.string()}});
  ASSERT_EQ(answer.kind, AnswerKind::result) << answer.text;
  EXPECT_EQ(Json::parse(answer.text)["faces"].size(), 1u);
}

TEST(FaceCommands, FacesAnswersBoxesEyesAndSharpness) {
  CommandContext context;
  const Answer answer = run(context, "faces", {{"path", ASTRONAUT.string()}});
  ASSERT_EQ(answer.kind, AnswerKind::result) << answer.text;
  const Json photo = Json::parse(answer.text);
  EXPECT_EQ(photo["width"], 640);
  EXPECT_EQ(photo["height"], 640);
  ASSERT_EQ(photo["faces"].size(), 1u);
  const Json& face = photo["faces"][0];
  ASSERT_EQ(face["box"].size(), 4u);
  // The box is x, y, width and height as fractions of the picture, so this is the middle of the
  // face: it must lie between 0.39 and 0.47 of the width, about pixels 250 to 301 of 640.
  EXPECT_NEAR(face["box"][0].get<double>() + face["box"][2].get<double>() / 2, 0.43, 0.04);
  // Needs the landmark model: without landmarks a face has no eye ratios and its eyes are judged
  // unsure.
  EXPECT_EQ(face["eyes"], "open");
  EXPECT_TRUE(face["left_eye"].is_number());
  EXPECT_TRUE(face["right_eye"].is_number());
  EXPECT_GT(face["sharpness"].get<double>(), 0);
  // A person's index has meaning only across several photos, so only group_faces gives one.
  EXPECT_FALSE(face.contains("person"));
}

// A damaged file and a missing one get the same answer. Its width of 0 sets it apart from a
// readable photo without faces, which keeps its real size, like plain.jpg in the group test below.
TEST(FaceCommands, UnreadablePhotosAnswerNoFacesNeverAnError) {
  testing::TempDir dir;
  testing::write_file(dir / "broken.jpg", "not a JPEG at all");
  CommandContext context;
  for (const fs::path& path : {dir / "broken.jpg", dir / "missing.jpg"}) {
    const Answer answer = run(context, "faces", {{"path", path.string()}});
    ASSERT_EQ(answer.kind, AnswerKind::result) << answer.text;
    EXPECT_EQ(Json::parse(answer.text), Json::parse(R"({"width":0,"height":0,"faces":[]})"));
  }
}

TEST(FaceCommands, GroupFacesJudgesEachPersonInTheOrderGiven) {
  testing::TempDir dir;
  fs::copy_file(ASTRONAUT, dir / "a.jpg");
  fs::copy_file(ASTRONAUT, dir / "b.jpg");
  testing::write_file(
      dir / "plain.jpg",
      testing::as_string(platform::encode_jpeg(testing::pattern_picture(320, 200, 3), 90).value()));
  // The two copies of the portrait stand first and last, with a photo without faces and a missing
  // file between them, so matching a person has to get past frames that hold nobody.
  const std::vector<std::string> paths = {(dir / "a.jpg").string(), (dir / "plain.jpg").string(),
                                          (dir / "gone.jpg").string(), (dir / "b.jpg").string()};
  CommandContext context;
  const Answer answer = run(context, "group_faces", {{"paths", paths}});
  ASSERT_EQ(answer.kind, AnswerKind::result) << answer.text;
  const Json group = Json::parse(answer.text);
  ASSERT_EQ(group["photos"].size(), 4u);
  // Each path keeps its place, even one that cannot be read; the indexes used below depend on
  // this.
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(group["photos"][i]["path"], paths[i]);
  EXPECT_TRUE(group["photos"][1]["faces"].empty());
  EXPECT_EQ(group["photos"][1]["width"], 320);
  EXPECT_TRUE(group["photos"][2]["faces"].empty());
  EXPECT_EQ(group["photos"][2]["width"], 0);
  // Both copies show the same face at the same place, so both are person 0. Their sharpness is
  // equal too, so neither is soft beside the other.
  for (const std::size_t i : {0, 3}) {
    const Json& faces = group["photos"][i]["faces"];
    ASSERT_EQ(faces.size(), 1u) << i;
    EXPECT_EQ(faces[0]["person"], 0);
    EXPECT_EQ(faces[0]["eyes"], "open");
    EXPECT_EQ(faces[0]["soft"], false);
    EXPECT_TRUE(faces[0]["box"].is_array());
  }
}

TEST(FaceCommands, GroupFacesRejectsAnythingButAListOfPaths) {
  CommandContext context;
  for (const char* args : {R"({})", R"({"paths": "a.jpg"})", R"({"paths": ["a.jpg", 3]})",
                           "{\"paths\": [\"a\\u0000.jpg\"]}"}) {
    testing::RecordingSink events;
    const Answer answer = run_command("group_faces", args, events.sink(), context);
    EXPECT_EQ(answer.kind, AnswerKind::rejected) << args;
    // The message has to name the argument at fault.
    EXPECT_NE(answer.text.find("paths"), std::string::npos) << answer.text;
  }
}

}  // namespace
}  // namespace quenvo::host
