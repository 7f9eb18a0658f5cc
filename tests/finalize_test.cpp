// finalize: every case compares the whole folder tree before and after, so a file that is lost,
// replaced, duplicated or left behind by mistake fails the case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "filing/finalize.hpp"
#include "filing/filing_texts.hpp"
#include "filing/rating_sidecar.hpp"
#include "host/commands.hpp"
#include "tests/support/copy_faults.hpp"
#include "tests/support/file_tree.hpp"
#include "tests/support/filing_fixtures.hpp"
#include "tests/support/scratch_volume.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::filing {
namespace {

namespace fs = std::filesystem;
using testing::absolute;
using testing::C;
using testing::file_tree;
using testing::filed_tree;
using testing::FileTree;
using testing::P;
using testing::PhotoSpec;
using testing::R;
using testing::STATE;
using testing::TempDir;

// The exact packets, written out by hand: BOM in `begin`, single line feeds, none at the end.
const std::string RATING_3 =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmp:Rating=\"3\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";
// The packet expected beside a pick that brings no sidecar of its own; RATING_3 is its counterpart
// for candidates. The two differ in a single digit, and a filed reject gets neither.
const std::string RATING_5 =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmp:Rating=\"5\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// The parameters follow the order of finalize's lists: rejects, candidates, picks. Counts below
// has candidates first and rejects last, and all of them are plain integers, so swapped arguments
// would compile. The table test therefore passes the fields by name.
void expect_counts(const FinalizeCounts& got, std::uint64_t rejects, std::uint64_t candidates,
                   std::uint64_t picks) {
  EXPECT_EQ(got.rejects, rejects);
  EXPECT_EQ(got.candidates, candidates);
  EXPECT_EQ(got.picks, picks);
}

TEST(Finalize, RatingSidecarIsTheExactPacket) {
  EXPECT_EQ(rating_sidecar_text(3), RATING_3);
  EXPECT_EQ(rating_sidecar_text(5), RATING_5);

  // The edges of the rating range. Zero means unrated and must leave no file behind, not an empty
  // packet. 255 must come out as three decimal digits, neither clamped to five stars nor turned
  // into a character, as a byte streamed as text would be.
  TempDir dest;
  write_rating_sidecar(dest / "A.xmp", 0);
  EXPECT_FALSE(fs::exists(dest / "A.xmp")) << "rating 0 writes nothing";
  write_rating_sidecar(dest / "B.xmp", 255);
  EXPECT_NE(testing::read_file(dest / "B.xmp").find("xmp:Rating=\"255\"/>"), std::string::npos);
}

// The three counts in the answer's order.
struct Counts {
  // Filled by position in the case table: {1, 0, 0} is one candidate and {0, 0, 2} is two rejects.
  // Reordering the fields would change the meaning of the rows without a compile error.
  std::uint64_t candidates, picks, rejects;
};

// One row of the table test. The trees map a path relative to the folder to the file's bytes, and
// the photo lists use the same relative paths, which the loop makes absolute before the call. In a
// PhotoSpec the main file comes first and the RAW file, if there is one, second.
struct FilingCase {
  const char* name;
  FileTree before;  // besides the state file, which every case starts with
  std::vector<PhotoSpec> rejects, candidates, picks;
  Counts counts;
  FileTree after;  // the state file is gone in every case
};

// A count of zero or less gives an empty string.
std::string repeated(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// A stem of 251 bytes, so ".JPG" brings the name to the 255-byte limit. Its three-byte 猫s put
// the cut that makes room for "_1" inside a character, which must not be split.
const std::string LONG_STEM = "ab" + repeated("猫", 83);
// The stem expected once "_1" is added. 251 + 2 + 4 bytes make 257, two over the limit, so at most
// 249 bytes of stem may stay. That cut falls one byte into the last 猫 (2 + 82 * 3 = 248), so the
// whole character goes and the new name has 254 bytes.
const std::string LONG_STEM_CUT = "ab" + repeated("猫", 82);

// A photo counts when at least one of its files was moved, even if that is just the sidecar of a
// main file that is gone. A photo with nothing on disk, a folder sent as a photo and the second
// mention of the same photo add nothing. The sum of the counts can therefore be smaller than the
// number of photos sent.
TEST(Finalize, FilesEveryFileOnceAndReplacesNothing) {
  // All files of a photo share one target stem. If the main, RAW or sidecar name is taken, the
  // whole photo moves on to the next suffix: with IMG_0005.CR3 already there, the JPG becomes
  // IMG_0005_1.JPG although its own name was free. The sidecar name counts even when the photo has
  // no sidecar yet, because a rating will be written there. Names are compared within one
  // subfolder, so the same name in three lists needs no suffix.
  const std::vector<FilingCase> cases = {
      {"same_255_byte_name_from_two_subfolders",
       {{"a/" + LONG_STEM + ".JPG", "a1"}, {"b/" + LONG_STEM + ".JPG", "b1"}},
       {},
       {{"a/" + LONG_STEM + ".JPG"}, {"b/" + LONG_STEM + ".JPG"}},
       {},
       {2, 0, 0},
       {{C + LONG_STEM + ".JPG", "a1"},
        {C + LONG_STEM + ".xmp", RATING_3},
        {C + LONG_STEM_CUT + "_1.JPG", "b1"},
        {C + LONG_STEM_CUT + "_1.xmp", RATING_3}}},
      {"same_name_from_two_subfolders_with_companions_following",
       {{"a/IMG_0001.JPG", "a1"},
        {"b/IMG_0001.JPG", "b1"},
        {"b/IMG_0001.CR3", "b1 raw"},
        {"b/IMG_0001.xmp", "b1 side"}},
       {{"a/IMG_0001.JPG"}, {"b/IMG_0001.JPG", "b/IMG_0001.CR3"}},
       {},
       {},
       {0, 0, 2},
       {{R + "IMG_0001.JPG", "a1"},
        {R + "IMG_0001_1.JPG", "b1"},
        {R + "IMG_0001_1.CR3", "b1 raw"},
        {R + "IMG_0001_1.xmp", "b1 side"}}},
      {"own_sidecar_kept_for_a_pick",
       {{"IMG_0002.JPG", "p"}, {"IMG_0002.xmp", "mine"}},
       {},
       {},
       {{"IMG_0002.JPG"}},
       {0, 1, 0},
       {{P + "IMG_0002.JPG", "p"}, {P + "IMG_0002.xmp", "mine"}}},
      {"raw_jpeg_pair_as_candidate",
       {{"IMG_0003.JPG", "j"}, {"IMG_0003.CR3", "r"}},
       {},
       {{"IMG_0003.JPG", "IMG_0003.CR3"}},
       {},
       {1, 0, 0},
       {{C + "IMG_0003.JPG", "j"}, {C + "IMG_0003.CR3", "r"}, {C + "IMG_0003.xmp", RATING_3}}},
      {"file_without_extension_next_to_an_earlier_one",
       {{"DSC0001", "d"}, {P + "DSC0001", "earlier"}},
       {},
       {},
       {{"DSC0001"}},
       {0, 1, 0},
       {{P + "DSC0001", "earlier"}, {P + "DSC0001_1", "d"}, {P + "DSC0001_1.xmp", RATING_5}}},
      {"main_gone_sidecar_moves_and_counts",
       {{"IMG_0004.xmp", "side"}},
       {},
       {{"IMG_0004.JPG"}},
       {},
       {1, 0, 0},
       {{C + "IMG_0004.xmp", "side"}}},
      {"raw_name_taken_moves_the_whole_photo_to_a_suffix",
       {{"IMG_0005.JPG", "j"}, {"IMG_0005.CR3", "r"}, {C + "IMG_0005.CR3", "older raw"}},
       {},
       {{"IMG_0005.JPG", "IMG_0005.CR3"}},
       {},
       {1, 0, 0},
       {{C + "IMG_0005.CR3", "older raw"},
        {C + "IMG_0005_1.JPG", "j"},
        {C + "IMG_0005_1.CR3", "r"},
        {C + "IMG_0005_1.xmp", RATING_3}}},
      {"sidecar_name_taken_moves_the_whole_photo_to_a_suffix",
       {{"IMG_0006.JPG", "j"}, {"IMG_0006.xmp", "own"}, {P + "IMG_0006.xmp", "stranger"}},
       {},
       {},
       {{"IMG_0006.JPG"}},
       {0, 1, 0},
       {{P + "IMG_0006.xmp", "stranger"},
        {P + "IMG_0006_1.JPG", "j"},
        {P + "IMG_0006_1.xmp", "own"}}},
      {"stray_sidecar_is_not_taken_as_a_rating",
       {{"IMG_0007.JPG", "j"}, {C + "IMG_0007.xmp", "stranger"}},
       {},
       {{"IMG_0007.JPG"}},
       {},
       {1, 0, 0},
       {{C + "IMG_0007.xmp", "stranger"},
        {C + "IMG_0007_1.JPG", "j"},
        {C + "IMG_0007_1.xmp", RATING_3}}},
      {"main_gone_raw_with_dotted_stem_gets_its_rating_beside_it",
       {{"x/IMG.v2.CR3", "r"}},
       {},
       {{"x/IMG.v2.JPG", "x/IMG.v2.CR3"}},
       {},
       {1, 0, 0},
       {{C + "IMG.v2.CR3", "r"}, {C + "IMG.v2.xmp", RATING_3}}},
      {"nothing_there_is_not_counted_and_gets_no_rating",
       {},
       {},
       {},
       {{"gone.JPG", "gone.CR3"}},
       {0, 0, 0},
       {}},
      {"name_not_utf8_gets_a_replacement_character",
       {{"IMG\xff.JPG", "j"}},
       {{"IMG\xff.JPG"}},
       {},
       {},
       {0, 0, 1},
       {{R + "IMG\xEF\xBF\xBD.JPG", "j"}}},
      {"folder_sent_as_a_photo_stays",
       {{"album/keep.JPG", "k"}},
       {{"album"}},
       {},
       {},
       {0, 0, 0},
       {{"album/keep.JPG", "k"}}},
      {"hidden_name_is_its_own_stem",
       {{".hidden", "h"}},
       {{".hidden"}},
       {},
       {},
       {0, 0, 1},
       {{R + ".hidden", "h"}}},
      {"same_photo_twice_moves_once",
       {{"IMG_0008.JPG", "j"}},
       {},
       {},
       {{"IMG_0008.JPG"}, {"IMG_0008.JPG"}},
       {0, 1, 0},
       {{P + "IMG_0008.JPG", "j"}, {P + "IMG_0008.xmp", RATING_5}}},
      {"each_list_to_its_folder_same_names_no_suffix",
       {{"a/IMG.JPG", "ra"}, {"b/IMG.JPG", "ca"}, {"c/IMG.JPG", "pa"}},
       {{"a/IMG.JPG"}},
       {{"b/IMG.JPG"}},
       {{"c/IMG.JPG"}},
       {1, 1, 1},
       {{R + "IMG.JPG", "ra"},
        {C + "IMG.JPG", "ca"},
        {C + "IMG.xmp", RATING_3},
        {P + "IMG.JPG", "pa"},
        {P + "IMG.xmp", RATING_5}}},
  };
  // A failed ASSERT leaves the whole test, so the cases after it do not run. The trace names the
  // case that stopped it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    testing::make_tree(folder.path(), c.before);
    // Written here and not listed in `before`. No `after` tree contains it, so each case also
    // checks that a run in which no photo failed deletes the state file.
    testing::write_file(folder / STATE, "{\"picks\":[]}");
    const auto counts =
        finalize(folder.path().string(), absolute(folder.path(), c.rejects),
                 absolute(folder.path(), c.candidates), absolute(folder.path(), c.picks));
    ASSERT_TRUE(counts.ok()) << counts.error();
    expect_counts(counts.value(), c.counts.rejects, c.counts.candidates, c.counts.picks);
    // Comparing paths together with contents catches what the counts can't: two files whose names
    // were swapped, or an older file overwritten by a new one with the same name.
    EXPECT_EQ(filed_tree(folder.path()), c.after);
  }
}

// The same source names are filed three times into folders that already hold the earlier results.
// Run 0 gets the plain stem, run 1 gets "_1" and run 2 gets "_2".
TEST(Finalize, LaterRunsAddSuffixesInTheExistingFolders) {
  TempDir folder;
  FileTree expected;
  for (int run = 0; run < 3; ++run) {
    // The run number goes into the bytes, so a later run that overwrote an earlier file would show
    // up even if all the names were right.
    const std::string tag = "run " + std::to_string(run);
    testing::write_file(folder / "IMG_0001.JPG", tag + " jpg");
    testing::write_file(folder / "IMG_0001.CR3", tag + " raw");
    testing::write_file(folder / "IMG_0009.JPG", tag + " reject");
    const auto counts =
        finalize(folder.path().string(), absolute(folder.path(), {{"IMG_0009.JPG"}}),
                 absolute(folder.path(), {{"IMG_0001.JPG", "IMG_0001.CR3"}}), {});
    ASSERT_TRUE(counts.ok()) << counts.error();
    expect_counts(counts.value(), 1, 1, 0);
    // JPG, RAW and rating share this stem. The suffix counts up from the original name, so run 2
    // gives IMG_0001_2 and not IMG_0001_1_1.
    const std::string stem = run == 0 ? "IMG_0001" : "IMG_0001_" + std::to_string(run);
    const std::string reject = run == 0 ? "IMG_0009" : "IMG_0009_" + std::to_string(run);
    // `expected` keeps the entries of the earlier runs, so each comparison also proves that files
    // already filed were left alone.
    expected[C + stem + ".JPG"] = tag + " jpg";
    expected[C + stem + ".CR3"] = tag + " raw";
    expected[C + stem + ".xmp"] = RATING_3;
    expected[R + reject + ".JPG"] = tag + " reject";
    EXPECT_EQ(filed_tree(folder.path()), expected) << "after run " << run;
  }
}

// The answer names every filed pick where it now is, so the page can export the picks after
// filing: suffixed names, the RAW file of a pair, and no entry for a pick whose main file was
// gone or for a candidate.
TEST(Finalize, AnswersThePicksAtTheirNewPaths) {
  TempDir folder;
  // Takes the plain name in the pick folder, which forces the first pick below to the "_1" suffix.
  testing::write_file(folder / P / "IMG_0001.JPG", "filed before");
  testing::write_file(folder / "IMG_0001.JPG", "jpg");
  testing::write_file(folder / "IMG_0001.CR3", "raw");
  testing::write_file(folder / "IMG_0002.JPG", "only jpg");
  testing::write_file(folder / "IMG_0003.CR3", "main gone, raw left");
  testing::write_file(folder / "IMG_0004.JPG", "candidate");
  const auto counts = finalize(
      folder.path().string(), {}, absolute(folder.path(), {{"IMG_0004.JPG"}}),
      absolute(
          folder.path(),
          {{"IMG_0001.JPG", "IMG_0001.CR3"}, {"IMG_0002.JPG"}, {"IMG_0003.JPG", "IMG_0003.CR3"}}));
  ASSERT_TRUE(counts.ok()) << counts.error();
  // Three picks are counted but two are answered. IMG_0003 counts because its RAW file was moved,
  // yet it has no main file to name, so it is left out of filed_picks.
  expect_counts(counts.value(), 0, 1, 3);
  const std::string picks = (folder / P).string();
  const std::vector<PhotoFiles>& filed = counts.value().filed_picks;
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_EQ(filed[0].path, picks + "IMG_0001_1.JPG");
  EXPECT_EQ(filed[0].raw_path, picks + "IMG_0001_1.CR3");
  EXPECT_EQ(filed[1].path, picks + "IMG_0002.JPG");
  // IMG_0002 does get a rating file next to it, but a sidecar must not be reported as the RAW file
  // of the pair.
  EXPECT_EQ(filed[1].raw_path, std::nullopt);
  // Reading through the answered path shows that it leads to the file just moved and not to the
  // "filed before" file of the same original name.
  EXPECT_EQ(testing::read_file(filed[0].path), "jpg");
}

TEST(Finalize, EmptyListsStillCreateTheFoldersAndDeleteTheState) {
  TempDir folder;
  // The state file goes even though no photo was sent: with no photo left unfiled, the run counts
  // as complete. The photo that is in no list must stay where it is.
  testing::write_file(folder / STATE, "{}");
  testing::write_file(folder / "untouched.JPG", "u");
  // The trailing slash checks that the folder is accepted in this form too and that the subfolders
  // still land directly inside it.
  const auto counts = finalize(folder.path().string() + "/", {}, {}, {});
  ASSERT_TRUE(counts.ok()) << counts.error();
  expect_counts(counts.value(), 0, 0, 0);
  // The tree comparison below lists files and would not notice a missing empty folder, so the
  // folders are checked one by one.
  for (const auto& sub : {R, C, P}) EXPECT_TRUE(fs::is_directory(folder / sub)) << sub;
  EXPECT_EQ(filed_tree(folder.path()), (FileTree{{"untouched.JPG", "u"}}));
}

// A file in a subfolder's place is found before the first move, not when that list's turn
// comes: no list is filed, so no photo ends up filed while the others of its run stay loose.
TEST(Finalize, SubfolderNameTakenByAFileStopsBeforeAnyList) {
  // The blocked name belongs to the candidates, while the other two lists have free targets. A
  // check made list by list could file a.JPG before it met the obstacle.
  TempDir folder;
  const FileTree before = {
      {"a.JPG", "a"}, {"b.JPG", "b"}, {"c.JPG", "c"}, {"2_备选", "a file"}, {STATE, "{}"}};
  testing::make_tree(folder.path(), before);
  const auto counts =
      finalize(folder.path().string(), absolute(folder.path(), {{"a.JPG"}}),
               absolute(folder.path(), {{"b.JPG"}}), absolute(folder.path(), {{"c.JPG"}}));
  ASSERT_FALSE(counts.ok());
  EXPECT_EQ(counts.error(), filing_text(FilingText::subfolder_not_folder, "2_备选"));
  EXPECT_EQ(filed_tree(folder.path()), before) << "the state file stays";
  // A subfolder whose name was free has not been created either, so all subfolders are checked
  // before the first one is made.
  EXPECT_FALSE(fs::exists(folder / R));
}

// Moves as if every subfolder were on another volume: the rename fails with EXDEV and the copy
// fallback runs. Copies of sources whose name ends in `failing` ("*": all) fail midway, as on a
// full disk.
FileTransfer across_volumes_failing_for(std::string failing) {
  // The transfer outlives this call, so the lambda below holds its own copy of `failing`; a
  // reference to the parameter would dangle by the time finalize copies a file.
  FileTransfer transfer;
  // Touches nothing on disk. EXDEV is what a real rename reports between two file systems, and it
  // is the error that sends finalize to copying.
  transfer.rename = [](const fs::path&, const fs::path&) {
    return std::error_code(EXDEV, std::system_category());
  };
  transfer.copy_seam = testing::space_for(4, [failing](const fs::path& from) {
    const std::string name = from.filename().string();
    // The empty check is needed because every string ends with the empty string. Without it the
    // case that asks for no failure would fail all of its copies.
    return failing == "*" || (!failing.empty() && name.ends_with(failing));
  });
  return transfer;
}

TEST(Finalize, CopyFallbackFilesAPhotoWholeOrNotAtAll) {
  // Larger than one copy block, so the copy loop goes round more than once.
  const std::string big(3 * 1024 * 1024 + 7, 'J');
  const std::string raw(500, 'R');
  // Doubles as the expected result of the failing cases: nothing may have changed, and the state
  // file must still be there because a photo was left behind.
  const FileTree before = {
      {"IMG.JPG", big}, {"IMG.CR3", raw}, {"IMG.xmp", "own side"}, {STATE, "{}"}};
  struct Case {
    const char* name;
    const char* failing;
    std::uint64_t picks;
    const char* reason;  // of the photo that was not filed; "" when it was filed
    FileTree after;
  };
  // The cases let the main file, the RAW file and the sidecar fail in turn, because the copies
  // already made differ each time. When IMG.CR3 fails, finished copies of the other files must not
  // stay in the subfolder, and their sources must still be in place.
  const std::vector<Case> cases = {
      {"every_copy_succeeds",
       "",
       1,
       "",
       {{P + "IMG.JPG", big}, {P + "IMG.CR3", raw}, {P + "IMG.xmp", "own side"}}},
      {"main_copy_fails_midway_nothing_moves", ".JPG", 0,
       "IMG.JPG: No space left on device (os error 28)", before},
      {"raw_copy_fails_midway_the_copied_main_and_sidecar_go_back", ".CR3", 0,
       "IMG.CR3: No space left on device (os error 28)", before},
      {"sidecar_copy_fails_the_photo_stays_whole", ".xmp", 0,
       "IMG.xmp: No space left on device (os error 28)", before},
      {"every_copy_fails_midway_nothing_moves", "*", 0,
       "IMG.JPG: No space left on device (os error 28)", before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    testing::make_tree(folder.path(), before);
    const auto counts =
        finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"IMG.JPG", "IMG.CR3"}}),
                 across_volumes_failing_for(c.failing));
    // A photo that could not be copied is no error of the run. finalize still answers normally and
    // lists the photo in not_filed; the errors in this file's other tests are for runs refused as
    // a whole.
    ASSERT_TRUE(counts.ok()) << counts.error();
    EXPECT_EQ(counts.value().picks, c.picks);
    // Tests the first character: an empty reason starts with the terminating zero and means that
    // the photo was filed.
    if (*c.reason) {
      ASSERT_EQ(counts.value().not_filed.size(), 1u);
      // The entry names the photo by its main file even when another of its files failed; which
      // file it was stands in the reason.
      EXPECT_EQ(counts.value().not_filed[0].path, (folder / "IMG.JPG").string());
      EXPECT_EQ(counts.value().not_filed[0].reason, c.reason);
    } else {
      EXPECT_TRUE(counts.value().not_filed.empty());
    }
    EXPECT_EQ(testing::summarized(filed_tree(folder.path())), testing::summarized(c.after))
        << "no partial copy, no lost source, the photo's files together; the state file stays "
           "while a photo is not filed";
  }
}

TEST(Finalize, SubfolderOnAnotherVolumeGetsCopiesAndSourcesGo) {
  // No FileTransfer is passed here, so the real rename meets a real volume border. The simulated
  // tests replace that rename and cannot show that the border is recognised.
  TempDir folder;
  // A real folder that is the mount point of another volume (a link is refused, see below).
  testing::ScratchVolume volume(folder / "3_精选", 4 * 1024 * 1024);
  // Where the volume can't be mounted the test is skipped, not failed.
  if (!volume.mounted()) GTEST_SKIP() << volume.why_not();
  const fs::path other = volume.path();
  testing::write_file(folder / "IMG.JPG", std::string(100000, 'j'));
  testing::write_file(folder / "IMG.CR3", "raw bytes");
  // A shot from a year ago: the copy must keep that time, not take the time of the copy.
  fs::last_write_time(folder / "IMG.CR3",
                      fs::last_write_time(folder / "IMG.CR3") - std::chrono::hours(24 * 365));
  // Read back from the disk instead of computed, so rounding of the stored time by the file system
  // can't make the comparison below fail.
  const auto old_time = fs::last_write_time(folder / "IMG.CR3");

  const auto counts =
      finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"IMG.JPG", "IMG.CR3"}}));
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts.value().picks, 1u);
  EXPECT_EQ(filed_tree(folder.path()), (FileTree{{"3_精选/IMG.JPG", std::string(100000, 'j')},
                                                 {"3_精选/IMG.CR3", "raw bytes"},
                                                 {"3_精选/IMG.xmp", RATING_5}}))
      << "the sources are gone";
  // Looks at the copy through the volume's own path, which also shows that the file landed on that
  // volume.
  EXPECT_EQ(fs::last_write_time(other / "IMG.CR3"), old_time)
      << "a copy keeps the time of the shot's file";
}

// Copies made durable in batches fail in more places than one copy at a time: a disk that fills
// or turns read-only midway, a flush that fails after all the bytes were written, a name that a
// stranger takes before the copy is placed. Whatever fails, each photo is either whole in place
// or whole at its target, the failed ones are reported with the file and the reason, the
// stranger's file stays, and no temporary file is left.
TEST(Finalize, AFailedBatchLeavesEveryPhotoInPlaceOrWholeAtItsTarget) {
  // Twelve photo files and one sidecar go through batches of four, so a failure can hit a photo
  // while others are finished, under way or not yet begun.
  const std::vector<std::string> stems = {"A", "B", "C", "D", "E", "F"};
  // Compares file names as text. "D.CR3" and "D.JPG" are not less than "D" while "C.xmp" is, so
  // failing_from("D") picks all the files of D, E and F.
  const auto failing_from = [](std::string first) {
    return [first](const fs::path& from) { return from.filename().string() >= first; };
  };
  // Builds a seam that returns the given error at one step for the chosen files. An empty error
  // code lets the copy go on. Everything is captured by value because the seam is called long
  // after fail_at has returned.
  const auto fail_at = [](platform::CopyStep at, std::function<bool(const fs::path&)> which,
                          int code) -> platform::CopySeam {
    return [=](platform::CopyStep step, const fs::path& from, std::uint64_t) {
      return step == at && which(from) ? std::error_code(code, std::system_category())
                                       : std::error_code{};
    };
  };
  struct Case {
    const char* name;
    // A function that makes the seam, because the temporary folder does not exist until the loop
    // runs and one case has to write into it.
    std::function<platform::CopySeam(const fs::path& folder)> seam;
    std::vector<std::string> not_filed;  // stems, in list order
    std::string reason;                  // of the first one
    FileTree stranger;                   // a file that appeared in the subfolder meanwhile
  };
  const std::vector<Case> cases = {
      {"disk_full_from_D_on",
       [&](const fs::path&) { return testing::space_for(4, failing_from("D")); },
       {"D", "E", "F"},
       "D.JPG: No space left on device (os error 28)",
       {}},
      {"folder_read_only_from_E_on",
       [&](const fs::path&) {
         return fail_at(platform::CopyStep::temporary_created, failing_from("E"), EROFS);
       },
       {"E", "F"},
       "E.JPG: Read-only file system (os error 30)",
       {}},
      {"flush_of_one_raw_file_fails",
       [&](const fs::path&) {
         return fail_at(
             platform::CopyStep::data_synced,
             [](const fs::path& from) { return from.filename() == "C.CR3"; }, EIO);
       },
       {"C"},
       "C.CR3: Input/output error (os error 5)",
       {}},
      {"name_taken_before_the_copy_is_placed",
       [&](const fs::path& folder) -> platform::CopySeam {
         // Creates the stranger's file when the bytes of B.CR3 are already flushed, after the
         // target name was found free. The seam reports no error itself, so the failure comes from
         // placing the copy, which must refuse to overwrite. B is then reported as not filed and
         // does not move on to a suffix.
         return [folder](platform::CopyStep step, const fs::path& from, std::uint64_t) {
           if (step == platform::CopyStep::data_synced && from.filename() == "B.CR3")
             testing::write_file(folder / (P + "B.CR3"), "a stranger's file");
           return std::error_code{};
         };
       },
       {"B"},
       "B.CR3: File exists (os error 17)",
       {{P + "B.CR3", "a stranger's file"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    FileTree before = {{STATE, "{}"}};
    std::vector<PhotoSpec> picks;
    for (const auto& stem : stems) {
      // Every file has its own bytes, so contents that ended up under another photo's name would
      // be noticed.
      before[stem + ".JPG"] = "jpeg of " + stem;
      before[stem + ".CR3"] = "raw of " + stem;
      picks.push_back({stem + ".JPG", stem + ".CR3"});
    }
    // Gives C a third file, which must travel with it and takes the place of a rating.
    before["C.xmp"] = "C's own sidecar";
    testing::make_tree(folder.path(), before);
    FileTransfer transfer;
    transfer.rename = [](const fs::path&, const fs::path&) {
      return std::error_code(EXDEV, std::system_category());
    };
    transfer.batch_files = 4;  // a batch ends inside a photo
    transfer.copy_seam = c.seam(folder.path());

    const auto counts =
        finalize(folder.path().string(), {}, {}, absolute(folder.path(), picks), transfer);
    ASSERT_TRUE(counts.ok()) << counts.error();
    EXPECT_EQ(counts.value().picks, stems.size() - c.not_filed.size());
    // Must stop the test on a mismatch, since the loop and the reason check below index into the
    // list.
    ASSERT_EQ(counts.value().not_filed.size(), c.not_filed.size());
    for (std::size_t i = 0; i < c.not_filed.size(); ++i) {
      EXPECT_EQ(counts.value().not_filed[i].path, (folder / (c.not_filed[i] + ".JPG")).string());
    }
    EXPECT_EQ(counts.value().not_filed[0].reason, c.reason);

    // Builds the expected tree from the list of failed stems. With D, E and F failing, the files
    // of A, B and C get the subfolder prefix and the rest keep their names. The state file is set
    // up front because at least one photo fails in each case.
    FileTree after = c.stranger;
    after[STATE] = "{}";
    for (const auto& [name, bytes] : before) {
      if (name == STATE) continue;
      // Works because the stems are single letters.
      const std::string stem = name.substr(0, 1);
      const bool stays =
          std::find(c.not_filed.begin(), c.not_filed.end(), stem) != c.not_filed.end();
      after[stays ? name : P + name] = bytes;
      // A filed photo without its own sidecar gains a rating; C has one. The line runs for both
      // the JPG and the CR3 and sets the same entry twice, which changes nothing.
      if (!stays && stem != "C") after[P + stem + ".xmp"] = RATING_5;
    }
    EXPECT_EQ(filed_tree(folder.path()), after);
    for (const auto& entry : fs::directory_iterator(folder / P)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << "no temporary file left";
    }
  }
}

TEST(Finalize, FullDestinationLeavesTheWholePhotoInPlaceAndSaysSo) {
  TempDir folder;
  testing::ScratchVolume volume(folder / "3_精选", 256 * 1024);
  if (!volume.mounted()) GTEST_SKIP() << volume.why_not();
  // The sizes decide the outcome. 400000 bytes can't fit on a volume of 262144, however little
  // else is on it, while three files of 20000 take 60000. B.JPG alone would fit, so its staying
  // behind shows that a photo is not split.
  const std::string jpg_a(20000, 'a'), jpg_b(20000, 'b'), raw_b(400000, 'B'), jpg_c(20000, 'c');
  const FileTree photos = {{"A.JPG", jpg_a}, {"A.xmp", "a's own"}, {"B.JPG", jpg_b},
                           {"B.CR3", raw_b}, {"B.xmp", "b's own"}, {"C.JPG", jpg_c}};
  testing::make_tree(folder.path(), photos);
  testing::write_file(folder / STATE, "{\"picks\":[\"A.JPG\",\"B.JPG\",\"C.JPG\"]}");

  const auto counts = finalize(folder.path().string(), {}, {},
                               absolute(folder.path(), {{"A.JPG"}, {"B.JPG", "B.CR3"}, {"C.JPG"}}));
  ASSERT_TRUE(counts.ok()) << counts.error();
  // C comes after B in the list and is still filed: one photo that doesn't fit does not end the
  // run, and no space may stay taken by the cut copy of B.CR3.
  EXPECT_EQ(counts.value().picks, 2u) << "B is not counted";
  ASSERT_EQ(counts.value().not_filed.size(), 1u);
  EXPECT_EQ(counts.value().not_filed[0].path, (folder / "B.JPG").string());
  EXPECT_EQ(counts.value().not_filed[0].reason, "B.CR3: No space left on device (os error 28)");
  EXPECT_EQ(testing::summarized(filed_tree(folder.path())),
            testing::summarized({{"B.JPG", jpg_b},
                                 {"B.CR3", raw_b},
                                 {"B.xmp", "b's own"},
                                 {STATE, "{\"picks\":[\"A.JPG\",\"B.JPG\",\"C.JPG\"]}"},
                                 {"3_精选/A.JPG", jpg_a},
                                 {"3_精选/A.xmp", "a's own"},
                                 {"3_精选/C.JPG", jpg_c},
                                 {"3_精选/C.xmp", RATING_5}}))
      << "B's files stay together in place, the state file stays, nothing partial on the volume";
  // A leftover temporary file would have a name with a leading dot, like the names in
  // RemovesTheTemporaryFilesOfKilledRuns.
  for (const auto& entry : fs::directory_iterator(volume.path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "no temporary file left";
  }
}

TEST(Finalize, PathsOutsideTheFolderAreRefusedBeforeAnythingMoves) {
  TempDir root;
  const FileTree before = {{"shoot/IMG_1.JPG", "in"},
                           {"shoot/sub/IMG_2.JPG", "in sub"},
                           {"shoot-other/IMG_3.JPG", "sibling"},
                           {"elsewhere/key", "secret"},
                           {"shoot/.quenvo_state.json", "{}"}};
  testing::make_tree(root.path(), before);
  // The link is missing from `before`, so the comparisons below rely on file_tree neither listing
  // it nor following it.
  fs::create_directory_symlink(root / "elsewhere", root / "shoot/linked");
  const fs::path shoot = root / "shoot";
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> raw;
  };
  // Each path defeats a simpler check. "shoot-other" starts with the text of the folder's path;
  // "sub/../../elsewhere" does too, until the dots are resolved; "linked/key" looks inside until
  // the link is followed. IMG_1.JPG exists in the folder but is refused for being relative, and in
  // the last case only the RAW path lies outside.
  const std::vector<Case> cases = {
      {"absolute_elsewhere", (root / "elsewhere/key").string(), std::nullopt},
      {"sibling_with_the_folder_as_prefix", (root / "shoot-other/IMG_3.JPG").string(),
       std::nullopt},
      {"dot_dot_out", (shoot / "sub/../../elsewhere/key").string(), std::nullopt},
      {"through_a_link_to_elsewhere", (shoot / "linked/key").string(), std::nullopt},
      {"relative", "IMG_1.JPG", std::nullopt},
      {"the_folder_itself", shoot.string(), std::nullopt},
      {"raw_outside", (shoot / "IMG_1.JPG").string(), (root / "elsewhere/key").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid pick comes first on purpose for the check: if paths were tested one at a time
    // while moving, IMG_2.JPG would be gone before the bad path was reached.
    const std::vector<PhotoFiles> picks = {{(shoot / "sub/IMG_2.JPG").string(), std::nullopt},
                                           {c.path, c.raw}};
    const auto counts = finalize(shoot.string(), {}, {}, picks);
    ASSERT_FALSE(counts.ok());
    // The message names the offending path, which is the RAW path where the case has one.
    EXPECT_EQ(counts.error(), filing_text(FilingText::outside_folder, c.raw.value_or(c.path)));
    EXPECT_EQ(file_tree(root.path()), before) << "nothing moved, nothing created";
    EXPECT_FALSE(fs::exists(shoot / "1_淘汰废片"));
  }
  // Inside, with "." and ".." that stay inside, and a trailing "/" on the folder: accepted.
  const auto counts = finalize(shoot.string() + "/", {}, {},
                               {{(shoot / "sub/./../sub/IMG_2.JPG").string(), std::nullopt}});
  ASSERT_TRUE(counts.ok()) << counts.error();
  // Also confirms that the refused runs left IMG_2.JPG movable and did not keep the folder locked.
  EXPECT_EQ(counts.value().picks, 1u);
}

TEST(Finalize, ASubfolderThatIsALinkOrNoFolderStopsBeforeAnyMove) {
  struct Case {
    const char* name;
    std::string subfolder;
    std::function<void(const fs::path& entry)> make;
  };
  // Link targets are relative to the folder that holds the link, so "../elsewhere" leads out of
  // the shoot and "day 1" stays inside it. Both are refused, as a link is not accepted wherever it
  // leads. The dangling link matters because an existence test that follows links would report its
  // name as free.
  const std::vector<Case> cases = {
      {"a link to a folder elsewhere", "3_精选",
       [](const fs::path& entry) { fs::create_directory_symlink("../elsewhere", entry); }},
      {"a link to a folder inside", "1_淘汰废片",
       [](const fs::path& entry) { fs::create_directory_symlink("day 1", entry); }},
      {"a file", "2_备选", [](const fs::path& entry) { testing::write_file(entry, "notes"); }},
      {"a dangling link", "3_精选",
       [](const fs::path& entry) { fs::create_symlink("../nowhere", entry); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const fs::path shoot = root / "shoot";
    testing::make_tree(root.path(), {{"shoot/IMG_1.JPG", "j1"},
                                     {"shoot/day 1/IMG_2.JPG", "j2"},
                                     {"shoot/.quenvo_state.json", "{}"},
                                     {"elsewhere/keep", "k"}});
    c.make(shoot / c.subfolder);
    // Taken after the obstacle is made, so the obstacle itself is part of what must stay
    // unchanged.
    const FileTree before = file_tree(root.path());
    const auto counts = finalize(shoot.string(), absolute(shoot, {{"day 1/IMG_2.JPG"}}), {},
                                 absolute(shoot, {{"IMG_1.JPG"}}));
    ASSERT_FALSE(counts.ok());
    EXPECT_EQ(counts.error(), filing_text(FilingText::subfolder_not_folder, c.subfolder));
    EXPECT_EQ(file_tree(root.path()), before) << "nothing moved, nothing written";
    EXPECT_FALSE(fs::exists(shoot / ".quenvo_filing.json"));
  }
}

TEST(Finalize, SecondRunOnALockedFolderIsRefused) {
  TempDir folder;
  const FileTree before = {{"IMG.JPG", "j"}, {STATE, "{}"}};
  testing::make_tree(folder.path(), before);
  platform::FolderLock held;
  // try_lock gives a value that is false on success, so this asserts that the lock was obtained.
  ASSERT_FALSE(held.try_lock(folder.path()));
  // This attempt comes from the process that already holds the lock, so the lock has to conflict
  // there as well. A lock owned by the process as a whole, such as a POSIX record lock, would let
  // the run through.
  const auto counts =
      finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"IMG.JPG"}}));
  ASSERT_FALSE(counts.ok());
  EXPECT_EQ(counts.error(), filing_text(FilingText::folder_busy));
  EXPECT_EQ(filed_tree(folder.path()), before);
  held = platform::FolderLock{};  // released: the next run goes ahead
  EXPECT_TRUE(
      finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"IMG.JPG"}})).ok());
}

TEST(Finalize, RemovesTheTemporaryFilesOfKilledRuns) {
  TempDir folder;
  // Makes a process id that belongs to no running process: the child ends at once and is then
  // waited for. Without the wait it would remain as a zombie whose id still exists. _exit skips
  // the exit handlers and buffered output copied from the test program.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = ".quenvo-" + std::to_string(ended) + "-0123456789abcdef.tmp";
  // Leftovers in both places where they can lie, the folder and a subfolder, and in two name
  // forms, one with a process id and one without. The half copy must not be taken for a filed
  // photo either.
  testing::make_tree(folder.path(),
                     {{stale, "state text cut"},
                      {".quenvo_state.json.0123456789abcdef0123456789abcdef.tmp", "old"},
                      {P + stale, "half a copy"},
                      {"IMG.JPG", "j"}});
  const auto counts =
      finalize(folder.path().string(), {}, {}, absolute(folder.path(), {{"IMG.JPG"}}));
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(filed_tree(folder.path()), (FileTree{{P + "IMG.JPG", "j"}, {P + "IMG.xmp", RATING_5}}));
}

TEST(Finalize, CommandReadsPhotoListsAsFreeJsonValues) {
  TempDir folder;
  testing::make_tree(folder.path(),
                     {{"a.JPG", "a"}, {"b.JPG", "b"}, {"b.CR3", "br"}, {"c.CR3", "cr"}});
  // Goes into the JSON text unescaped, so the temporary path must contain no quote or backslash.
  const std::string f = folder.path().string();
  const core::EventSink sink = [](std::string_view, std::string) {};

  // Missing list: rejected before any file is touched.
  const host::Answer rejected =
      host::run_command("finalize", "{\"folder\":\"" + f + "\",\"rejects\":[],\"picks\":[]}", sink);
  EXPECT_EQ(rejected.kind, host::AnswerKind::rejected);
  EXPECT_FALSE(fs::exists(folder / R));

  // Entries of the wrong shape are skipped without failing the command. All three rejects drop
  // out: a number, a bare string and an object whose path is a number, even though its raw_path is
  // valid. Of the candidates, a.JPG stays with its numeric raw_path treated as absent and "x"
  // ignored, b.JPG stays as a pair, and null is dropped, which leaves two.
  const std::string args = "{\"folder\":\"" + f + "\",\"rejects\":[5,\"" + f +
                           "/c.CR3\",{\"path\":3,\"raw_path\":\"" + f +
                           "/c.CR3\"}],\"candidates\":[{\"path\":\"" + f +
                           "/a.JPG\",\"raw_path\":7,\"x\":1},"
                           "{\"path\":\"" +
                           f + "/b.JPG\",\"raw_path\":\"" + f + "/b.CR3\"},null],\"picks\":[]}";
  const host::Answer answer = host::run_command("finalize", args, sink);
  EXPECT_EQ(answer.kind, host::AnswerKind::result);
  // Compared as exact text, so the key order and the presence of the empty lists are part of the
  // check.
  EXPECT_EQ(answer.text,
            "{\"candidates\":2,\"filed_picks\":[],\"not_filed\":[],\"picks\":0,\"rejects\":0}");
  EXPECT_EQ(filed_tree(folder.path()), (FileTree{{"c.CR3", "cr"},
                                                 {C + "a.JPG", "a"},
                                                 {C + "a.xmp", RATING_3},
                                                 {C + "b.JPG", "b"},
                                                 {C + "b.CR3", "br"},
                                                 {C + "b.xmp", RATING_3}}));
}

}  // namespace
}  // namespace quenvo::filing
