// The state file: stored and answered byte for byte, replaced atomically, null on any read
// failure, and the operating system's text on a failed save with nothing left behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filing/session_state.hpp"
#include "host/commands.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

using testing::file_tree;
using testing::FileTree;
using testing::TempDir;

// Saves and loads a photo folder's state through save_session and load_session, then through the
// host commands that wrap them, each time in a fresh temporary folder. Most tests compare the
// whole file tree as well as the answer, so a stray temporary file fails them even when the text
// is right. The state is treated as opaque text: it need not be JSON, but loading refuses bytes
// that are not valid UTF-8.
struct RoundTrip {
  const char* name;
  const char* subfolder;  // the photo folder inside the temporary folder
  // A std::string, not a const char*, so that a case can hold a NUL byte.
  std::string data;
};

TEST(SessionState, SavedTextIsAnsweredByteForByte) {
  // The last case passes its length, 16, because a string built from the bare literal would end at
  // the NUL after 11 bytes. The empty case must load as an empty string, which is different from
  // no answer.
  const std::vector<RoundTrip> cases = {
      {"page_json", "shoot",
       R"({"picks":["a/IMG_1.JPG"],"decided":["a/IMG_1.JPG","IMG_2.JPG"],"recalled":[]})"},
      {"chinese_folder", "照片/二月 婚礼",
       R"({"picks":["新娘.jpg"],"decided":[],"recalled":["新郎.jpg"]})"},
      {"empty_text", "empty", ""},
      {"not_json_kept_as_is", "cut", "{\"picks\":[\"a.jp"},
      {"newlines_and_nul", "bytes", std::string("line\r\nnext\n\0tail", 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const auto folder = root / c.subfolder;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(save_session(folder.string(), c.data).ok());
    // Reading the file directly keeps a change made on saving and undone on loading from passing
    // unnoticed.
    EXPECT_EQ(testing::read_file(folder / ".quenvo_state.json"), c.data);
    EXPECT_EQ(load_session(folder.string()), c.data);
    EXPECT_EQ(load_session(folder.string() + "/"), c.data) << "a trailing / reads the same file";
    // Only the state file is there: the temporary file was renamed, not left behind.
    EXPECT_EQ(file_tree(folder), (FileTree{{".quenvo_state.json", c.data}}));
  }
}

// Overwriting in place without truncating would leave 4998 of the x characters after the two new
// bytes.
TEST(SessionState, ShorterSaveLeavesNoTraceOfTheLongerOne) {
  TempDir folder;
  ASSERT_TRUE(save_session(folder.path().string(), std::string(5000, 'x')).ok());
  ASSERT_TRUE(save_session(folder.path().string() + "/", "{}").ok());
  EXPECT_EQ(load_session(folder.path().string()), "{}");
  EXPECT_EQ(file_tree(folder.path()), (FileTree{{".quenvo_state.json", "{}"}}));
}

TEST(SessionState, UnreadableStateAnswersNothing) {
  struct Case {
    const char* name;
    void (*prepare)(const std::filesystem::path& state_file);
  };
  // Each case spoils the state file in its own way: absent, not a regular file, or not valid
  // UTF-8. The last case is a link that exists while its target does not.
  const std::vector<Case> cases = {
      {"no_file", [](const std::filesystem::path&) {}},
      {"folder_of_that_name",
       [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
      {"invalid_byte",
       [](const std::filesystem::path& f) { testing::write_file(f, "{\"picks\":[\"\xff\"]}"); }},
      {"overlong_slash",
       [](const std::filesystem::path& f) { testing::write_file(f, "\xC0\xAF"); }},
      {"surrogate", [](const std::filesystem::path& f) { testing::write_file(f, "\xED\xA0\x80"); }},
      {"cut_in_a_character",
       [](const std::filesystem::path& f) { testing::write_file(f, "\xE6\x96"); }},
      {"dangling_link",
       [](const std::filesystem::path& f) { std::filesystem::create_symlink("gone", f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    c.prepare(folder / ".quenvo_state.json");
    EXPECT_EQ(load_session(folder.path().string()), std::nullopt);
  }
  // Here the folder itself is missing, not just the state file in it.
  TempDir nowhere;
  EXPECT_EQ(load_session((nowhere / "missing").string()), std::nullopt);
}

TEST(SessionState, FailedSaveAnswersTheSystemTextAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    const char* folder;  // relative to the temporary folder
    // Also the tree expected afterwards, since a failed save must change nothing.
    FileTree before;     // files present before the save
    const char* error;
  };
  // The first case also shows that saving does not create the photo folder. The numbers are Linux
  // errno values, so the texts depend on the platform.
  const std::vector<Case> cases = {
      {"missing_folder", "missing", {}, "No such file or directory (os error 2)"},
      {"folder_is_a_file", "plain", {{"plain", "photo bytes"}}, "Not a directory (os error 20)"},
      // The old state cannot be replaced: the previous content stays and no temporary remains.
      {"state_name_is_a_folder",
       "shoot",
       {{"shoot/.quenvo_state.json/keep", "k"}},
       "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    testing::make_tree(root.path(), c.before);
    const auto saved = save_session((root / c.folder).string(), "{\"picks\":[]}");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_EQ(file_tree(root.path()), c.before);
  }
}

TEST(SessionState, LoadingRemovesWhatKilledSavesLeftBehind) {
  TempDir folder;
  // Gets the process id of a process that has already ended, to put in a leftover's name. The
  // child leaves with _exit so it does not run the test program's exit handlers, and waitpid reaps
  // it, as an unreaped child would still hold its id.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  // Two forms of temporary name are covered, one with a process id and one without. Loading must
  // remove both and still answer the intact state file.
  testing::write_file(folder / (".quenvo-" + std::to_string(ended) + "-00112233445566ff.tmp"),
                      "{\"pi");
  testing::write_file(folder / ".quenvo_state.json.00112233445566778899aabbccddeeff.tmp",
                      "{\"picks\":[");
  testing::write_file(folder / ".quenvo_state.json", "{}");
  EXPECT_EQ(load_session(folder.path().string()), "{}");
  EXPECT_EQ(file_tree(folder.path()), (FileTree{{".quenvo_state.json", "{}"}}));
}

TEST(SessionState, CommandsAnswerNullOrTheTextAsAJsonString) {
  TempDir folder;
  const std::string args = "{\"folder\":\"" + folder.path().string() + "\"}";
  const core::EventSink sink = [](std::string_view, std::string) {};
  // Must run before the save below, while the folder has no state file.
  EXPECT_EQ(host::run_command("load_session", args, sink).text, "null");

  // The data is escaped twice, once for C++ and once for JSON, so the text to store is
  // {"picks":["图.jpg"]}. Loading answers it as a quoted JSON string, not as a nested object.
  const std::string save_args = "{\"folder\":\"" + folder.path().string() +
                                "\",\"data\":\"{\\\"picks\\\":[\\\"图.jpg\\\"]}\"}";
  const host::Answer saved = host::run_command("save_session", save_args, sink);
  EXPECT_EQ(saved.kind, host::AnswerKind::result);
  // A successful save has nothing to return, so its text is null too.
  EXPECT_EQ(saved.text, "null");
  const host::Answer loaded = host::run_command("load_session", args, sink);
  EXPECT_EQ(loaded.kind, host::AnswerKind::result);
  EXPECT_EQ(loaded.text, "\"{\\\"picks\\\":[\\\"图.jpg\\\"]}\"");

  const host::Answer failed =
      host::run_command("save_session", "{\"folder\":\"/nonexistent/q\",\"data\":\"x\"}", sink);
  EXPECT_EQ(failed.kind, host::AnswerKind::error);
  // Unlike a loaded text, the error is answered plain, without JSON quotes.
  EXPECT_EQ(failed.text, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quenvo::filing
