// export_winners: copies keep their names unless taken in the destination, never replace a
// file there, and leave every source as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "filing/export.hpp"
#include "host/commands.hpp"
#include "tests/support/copy_faults.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/filing_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::absolute;
using testing::file_tree;
using testing::FileTree;
using testing::PhotoSpec;
using testing::TempDir;

// Since the destination lies inside the photo folder, one listing of that folder shows the
// sources, the files already in the destination and the new copies together.
const std::string W = "out/winners/";  // the destination, inside the photo folder

// `before` is written to a fresh folder, `photos` are exported in list order, and the folder must
// then hold exactly `before` plus `added`.
struct ExportCase {
  const char* name;
  FileTree before;
  std::vector<PhotoSpec> photos;
  // Counts photos by their main file, not the files written: a JPG with its raw and sidecar adds 1
  // for three files, while a photo with an empty main path adds 0 although its raw is copied.
  std::uint64_t copied;
  FileTree added;  // the files the export adds; everything of `before` stays as it was
};

TEST(Export, CopiesWithoutReplacingAndLeavesSourcesAlone) {
  // A photo's files share one suffix, the first that is free for all of them. For IMG_3, the plain
  // name fails because IMG_3.JPG is taken; _1 fails because IMG_3_1.CR3 is taken, even though
  // IMG_3_1.JPG is free; so both files become IMG_3_2. Names taken by an earlier photo of the same
  // export count too, as IMG_2 from folder b shows.
  const std::vector<ExportCase> cases = {
      {"empty_list_creates_the_folder", {}, {}, 0, {}},
      {"pair_with_shared_sidecar_counts_once",
       {{"IMG_1.JPG", "j"}, {"IMG_1.CR3", "r"}, {"IMG_1.xmp", "s"}},
       {{"IMG_1.JPG", "IMG_1.CR3"}},
       1,
       {{W + "IMG_1.JPG", "j"}, {W + "IMG_1.CR3", "r"}, {W + "IMG_1.xmp", "s"}}},
      {"same_name_from_two_folders",
       {{"a/IMG_2.JPG", "a"}, {"b/IMG_2.JPG", "b"}, {"b/IMG_2.xmp", "bs"}},
       {{"a/IMG_2.JPG"}, {"b/IMG_2.JPG"}},
       2,
       {{W + "IMG_2.JPG", "a"}, {W + "IMG_2_1.JPG", "b"}, {W + "IMG_2_1.xmp", "bs"}}},
      {"main_name_taken_in_dest_whole_photo_gets_a_suffix",
       {{"IMG_3.JPG", "new"},
        {"IMG_3.CR3", "new raw"},
        {W + "IMG_3.JPG", "old"},
        {W + "IMG_3_1.CR3", "old raw"}},
       {{"IMG_3.JPG", "IMG_3.CR3"}},
       1,
       {{W + "IMG_3_2.JPG", "new"}, {W + "IMG_3_2.CR3", "new raw"}}},
      {"only_the_raw_name_taken_still_moves_the_whole_photo",
       {{"IMG_4.JPG", "j"}, {"IMG_4.CR3", "r"}, {W + "IMG_4.CR3", "old raw"}},
       {{"IMG_4.JPG", "IMG_4.CR3"}},
       1,
       {{W + "IMG_4_1.JPG", "j"}, {W + "IMG_4_1.CR3", "r"}}},
      {"no_extension_and_hidden_names",
       {{"DSC0001", "d"}, {W + "DSC0001", "old d"}, {".hidden", "h"}},
       {{"DSC0001"}, {".hidden"}},
       2,
       {{W + "DSC0001_1", "d"}, {W + ".hidden", "h"}}},
      {"path_not_text_copies_the_raw_uncounted",
       {{"IMG_5.CR3", "r"}},
       {{"", "IMG_5.CR3"}},
       0,
       {{W + "IMG_5.CR3", "r"}}},
      {"missing_raw_is_silent",
       {{"IMG_6.JPG", "j"}},
       {{"IMG_6.JPG", "IMG_6.CR3"}},
       1,
       {{W + "IMG_6.JPG", "j"}}},
      {"export_into_the_source_folder_itself",
       {{"out/winners/IMG_7.JPG", "j"}},
       {{"out/winners/IMG_7.JPG"}},
       1,
       {{W + "IMG_7_1.JPG", "j"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    testing::make_tree(folder.path(), c.before);
    const auto copied = export_winners(absolute(folder.path(), c.photos), (folder / W).string());
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(copied.value(), c.copied);
    // The empty list adds no file, so the tree comparison below cannot tell whether the folder was
    // made; this check does.
    EXPECT_TRUE(fs::is_directory(folder / W));
    FileTree expected = c.before;
    // insert keeps an entry that is already there, so a file of `before` is still expected with
    // its old content even if `added` names it too.
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(file_tree(folder.path()), expected);
  }
}

// The export stops at the first failure. Photos before it stay copied, the failing one leaves none
// of its files (b.CR3 is absent as well as b.JPG), and later ones are not copied.
TEST(Export, FailuresAnswerTheSystemTextAndLeaveNoPartialCopy) {
  struct Case {
    const char* name;
    FileTree before;
    // Where the plain file stands decides the error: a file at the destination itself gives "File
    // exists", a file further up the path gives "Not a directory".
    const char* dest;
    std::vector<PhotoSpec> photos;
    // Left empty, it copies without a seam; the last two cases set copy_seam to make a step of the
    // copy fail.
    FileTransfer transfer;
    const char* error;
    FileTree added;
  };
  FileTransfer full_disk;
  // The photo in this case has 8 bytes and the seam leaves room for 3, so the copy breaks off with
  // part of the data written.
  full_disk.copy_seam = testing::space_for(3);
  // The batch's flush fails for b.JPG: a, before it, is copied; c, after it, is not.
  FileTransfer failing_flush;
  // The seam is asked at each step it is told of; an empty error code lets the copy go on, any
  // other makes that step fail. Choosing by source name keeps the failure on b.JPG alone, while
  // b.CR3 of the same photo gets no error of its own.
  failing_flush.copy_seam = [](platform::CopyStep step, const fs::path& from, std::uint64_t) {
    return step == platform::CopyStep::data_synced && from.filename() == "b.JPG"
               ? std::error_code(EIO, std::system_category())
               : std::error_code{};
  };
  const std::vector<Case> cases = {
      {"missing_main_stops_after_the_earlier_photos",
       {{"a.JPG", "a"}, {"c.JPG", "c"}},
       "winners",
       {{"a.JPG"}, {"b.JPG"}, {"c.JPG"}},
       {},
       "No such file or directory (os error 2)",
       {{"winners/a.JPG", "a"}}},
      {"dest_cannot_be_created",
       {{"a.JPG", "a"}, {"winners", "a file"}},
       "winners/deeper",
       {{"a.JPG"}},
       {},
       "Not a directory (os error 20)",
       {}},
      {"dest_is_a_file",
       {{"a.JPG", "a"}, {"winners", "a file"}},
       "winners",
       {{"a.JPG"}},
       {},
       "File exists (os error 17)",
       {}},
      {"copy_fails_midway",
       {{"a.JPG", "abcdefgh"}},
       "winners",
       {{"a.JPG"}},
       full_disk,
       "No space left on device (os error 28)",
       {}},
      {"flush_fails_in_the_middle_of_a_batch",
       {{"a.JPG", "a"}, {"b.JPG", "b"}, {"b.CR3", "raw b"}, {"c.JPG", "c"}},
       "winners",
       {{"a.JPG"}, {"b.JPG", "b.CR3"}, {"c.JPG"}},
       failing_flush,
       "Input/output error (os error 5)",
       {{"winners/a.JPG", "a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    testing::make_tree(folder.path(), c.before);
    const auto copied =
        export_winners(absolute(folder.path(), c.photos), (folder / c.dest).string(), c.transfer);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), c.error);
    FileTree expected = c.before;
    expected.insert(c.added.begin(), c.added.end());
    // The listing includes hidden names, as the .hidden case above needs, so a temporary file left
    // behind would show up here too.
    EXPECT_EQ(file_tree(folder.path()), expected);
  }
}

TEST(Export, CommandReadsAPathThatIsNotTextAsEmpty) {
  TempDir folder;
  testing::make_tree(folder.path(), {{"a.JPG", "a"}, {"b.CR3", "b"}});
  const std::string f = folder.path().string();
  const core::EventSink sink = [](std::string_view, std::string) {};
  // Three odd entries in one list: a number as raw_path is read as no raw, a null path leaves a
  // raw without a main file, and the bare 7 adds nothing. The folder is pasted in unescaped, so
  // its path must hold no quote or backslash.
  const std::string args = "{\"dest\":\"" + f + "/w\",\"photos\":[{\"path\":\"" + f +
                           "/a.JPG\",\"raw_path\":1}," + "{\"path\":null,\"raw_path\":\"" + f +
                           "/b.CR3\"},7]}";
  const host::Answer answer = host::run_command("export_winners", args, sink);
  EXPECT_EQ(answer.kind, host::AnswerKind::result);
  // Two files are copied, but only a.JPG is a main file, so the answer is 1.
  EXPECT_EQ(answer.text, "1");
  EXPECT_EQ(file_tree(folder.path()),
            (FileTree{{"a.JPG", "a"}, {"b.CR3", "b"}, {"w/a.JPG", "a"}, {"w/b.CR3", "b"}}));
}

}  // namespace
}  // namespace quenvo::filing
