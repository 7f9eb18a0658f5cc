// Exposure brackets: shoots of small generated JPEGs whose EXIF data the test writes with exiv2,
// scanned for real (photo workers included); the answer's groups, their kind and the rejects. The
// frames are drawn the way their exposure would come out, so a −2 EV frame is measured as
// underexposed and a +2 EV one as overexposed: set aside, unless they are found to be a bracket.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/exif.hpp"
#include "platform/image_codecs.hpp"
#include "scan/brackets.hpp"
#include "scan/grouping.hpp"
#include "scan/metadata.hpp"
#include "scan/scan_driver.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path REAL_WORKER = QUENVO_BINARY_DIR "/quenvo-photo-worker";

// How a frame comes out: its exposure as the camera made it, or out of focus.
enum class Look { dark, dim, normal, light, bright, blurred };

// Sharp blocks of random grey, rendered for one look.
std::string frame_jpeg(Look look) {
  // The picture is a grid of 40 by 30 blocks, each of one grey, so there are hard edges every 8
  // pixels.
  constexpr std::uint32_t WIDTH = 320, HEIGHT = 240, BLOCK = 8;
  platform::Picture picture{WIDTH, HEIGHT, 3, std::vector<std::uint8_t>(WIDTH * HEIGHT * 3)};
  // A fixed seed gives every look the same block pattern, so frames differ in exposure or
  // sharpness and not in subject, and each run draws the same pictures.
  std::uint32_t noise = 2024;
  std::vector<std::uint8_t> blocks((WIDTH / BLOCK) * (HEIGHT / BLOCK));
  for (std::uint8_t& b : blocks) {
    noise = noise * 1103515245u + 12345u;
    // Takes the top byte, since the low bits of such a generator repeat after short periods. The
    // unsigned multiplication above wraps by definition.
    b = std::uint8_t(noise >> 24);
  }
  for (std::uint32_t y = 0; y < HEIGHT; ++y) {
    for (std::uint32_t x = 0; x < WIDTH; ++x) {
      // Maps a pixel to its block: x = 17, y = 9 lies in column 2 of row 1, which is index 1 * 40
      // + 2 = 42.
      const int base = blocks[(y / BLOCK) * (WIDTH / BLOCK) + x / BLOCK];
      int v = base;
      switch (look) {
        case Look::dark:  // mean near 3, nearly all of it at 5 or below: underexposed
          // Integer division squeezes 0..255 into 0..6; only a base of 240 or more reaches 6.
          v = base / 40;
          break;
        case Look::dim:
          v = base / 2;
          break;
        case Look::normal:
          break;
        case Look::light:
          // Stays within 128..255, so the frame is light but nothing is pushed past white.
          v = 128 + base / 2;
          break;
        case Look::bright:  // most of it clipped: overexposed
          // Every base of 55 or more ends at 255, and the clamp keeps the sum from wrapping when
          // it is cast to a byte.
          v = std::min(255, 200 + base);
          break;
        case Look::blurred:
          // A flat grey has no edges at all, which is the extreme case of a frame out of focus, at
          // a middling brightness that gives no exposure reason to reject it.
          v = 128;
          break;
      }
      for (int c = 0; c < 3; ++c) picture.row(y)[x * 3 + c] = std::uint8_t(v);
    }
  }
  return testing::as_string(platform::encode_jpeg(picture, 90).value());
}

// One frame of a shoot. Without `ev` the photo gets no EXIF data at all.
struct Frame {
  std::string name;
  Look look = Look::normal;
  std::int64_t at_ms = 0;  // after 2024-05-01 12:00:00
  std::optional<double> ev;
  bool subsec = false;  // write SubSecTimeOriginal
  // In the shoots below, 2 marks the frames of a bracket and 0 the ordinary ones around it.
  std::optional<std::uint16_t> exposure_mode;
  // A maker note: the maker's name and one of its keys with its value.
  std::optional<std::string> make, maker_key;
  std::uint16_t maker_value = 0;
  double f_number = 8;
  double focal = 24;
};

// Changes the JPEG in place, so the file must be written first. The frame must have `ev`, and
// `maker_key` whenever it has `make`, because both are dereferenced without a test.
void write_exif(const fs::path& file, const Frame& f) {
  platform::prepare_exif_reader();
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  const std::int64_t seconds = f.at_ms / 1000;
  char date[32];
  // Only minutes and seconds come from `at_ms`: 61'250 gives 12:01:01. The hour is fixed, so a
  // shoot has to fit within one hour to keep its order.
  std::snprintf(date, sizeof date, "2024:05:01 12:%02d:%02d", int(seconds / 60 % 60),
                int(seconds % 60));
  exif["Exif.Photo.DateTimeOriginal"] = std::string(date);
  // Hundredths of a second: 1300 ms gives "30", which is read back as 300 ms.
  if (f.subsec) exif["Exif.Photo.SubSecTimeOriginal"] = std::to_string(f.at_ms % 1000 / 10);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(std::uint32_t(f.f_number * 10), 10);
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(std::uint32_t(f.focal), 1);
  // Stored in thirds of a stop, and the cast cuts toward zero: -0.6667 * 3 is -2.0001 and becomes
  // -2/3, whereas -0.6666 would become -1/3.
  exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(std::int32_t(*f.ev * 3), 3);
  if (f.exposure_mode) exif["Exif.Photo.ExposureMode"] = *f.exposure_mode;
  // Maker notes are laid out differently by each manufacturer, so the maker's key goes in together
  // with the matching make.
  if (f.make) {
    exif["Exif.Image.Make"] = *f.make;
    exif[*f.maker_key] = f.maker_value;
  }
  image->writeMetadata();
}

struct Shoot {
  std::string name;
  std::vector<Frame> frames;
  std::vector<std::string> groups;  // "kind: a b c", photos in order
  // Name stems of the photos set aside, in the order the scan reports them.
  std::vector<std::string> rejected;
};

// Turns a group into the text that the expectations use, such as "burst: a b". Culled photos are
// added after a bar; no expectation has one, so an unexpected cull fails the comparison.
std::string group_line(const core::Group& g) {
  std::string line(core::group_kind_name(g.kind));
  line += ":";
  for (const core::Photo& p : g.photos) line += " " + fs::path(p.filename).stem().string();
  if (!g.culled.empty()) line += " | culled";
  for (const core::Photo& p : g.culled) line += " " + fs::path(p.filename).stem().string();
  return line;
}

// Starts a frame from its common values. The with_ helpers below take a frame by value and return
// the changed copy, so they can be nested around this call.
Frame at(std::string name, Look look, std::int64_t ms, double ev) {
  Frame f;
  f.name = std::move(name);
  f.look = look;
  f.at_ms = ms;
  f.ev = ev;
  return f;
}
Frame with_subsec(Frame f) {
  f.subsec = true;
  return f;
}
Frame with_mode(Frame f, std::uint16_t mode) {
  f.exposure_mode = mode;
  return f;
}
Frame with_maker(Frame f, std::string make, std::string key, std::uint16_t value) {
  f.make = std::move(make);
  f.maker_key = std::move(key);
  f.maker_value = value;
  return f;
}
// Leaves `ev` empty, which is what makes the test skip write_exif for this frame.
Frame without_exif(std::string name, Look look) {
  Frame f;
  f.name = std::move(name);
  f.look = look;
  return f;
}

using L = Look;
constexpr std::int64_t MINUTE = 60'000;

std::vector<Shoot> shoots() {
  std::vector<Shoot> all;
  // The plain case: a and c would be rejected for their exposure, so an empty reject list shows
  // that the bracket was found and kept them.
  all.push_back(
      {"three frames, whole seconds",
       {at("a", L::dark, 0, -2), at("b", L::normal, 1000, 0), at("c", L::bright, 2000, 2)},
       {"bracket: a b c"},
       {}});
  all.push_back({"five frames, in the camera's order",
                 {at("a", L::normal, 0, 0), at("b", L::dim, 0, -1), at("c", L::light, 1000, 1),
                  at("d", L::dark, 1000, -2), at("e", L::bright, 2000, 2)},
                 {"bracket: a b c d e"},
                 {}});
  // All three frames fall in the same whole second, 12:00:01, so the order c a b can only come
  // from the sub-seconds.
  all.push_back({"0.3 s apart with sub-seconds, listed out of shooting order",
                 // c was shot first (its name sorts last): the group is in shooting order.
                 {with_subsec(at("a", L::dark, 1300, -2)), with_subsec(at("b", L::normal, 1600, 0)),
                  with_subsec(at("c", L::bright, 1000, 2))},
                 {"bracket: c a b"},
                 {}});
  // The gap between c and d is 300 ms like all the others, so time cannot divide the sets; what
  // changes at d is that the compensation starts over at -2.
  all.push_back(
      {"two sets back to back",
       {with_subsec(at("a", L::dark, 0, -2)), with_subsec(at("b", L::normal, 300, 0)),
        with_subsec(at("c", L::bright, 600, 2)), with_subsec(at("d", L::dark, 900, -2)),
        with_subsec(at("e", L::normal, 1200, 0)), with_subsec(at("f", L::bright, 1500, 2))},
       {"bracket: a b c", "bracket: d e f"},
       {}});
  // Frames b and f have the same compensation as d and are just as close in time, so the exposure
  // mode is what tells where the set begins and ends.
  all.push_back({"a set in the middle of a burst",
                 {with_mode(with_subsec(at("a", L::normal, 0, 0)), 0),
                  with_mode(with_subsec(at("b", L::normal, 200, 0)), 0),
                  with_mode(with_subsec(at("c", L::dark, 400, -2)), 2),
                  with_mode(with_subsec(at("d", L::normal, 600, 0)), 2),
                  with_mode(with_subsec(at("e", L::bright, 800, 2)), 2),
                  with_mode(with_subsec(at("f", L::normal, 1000, 0)), 0),
                  with_mode(with_subsec(at("g", L::normal, 1200, 0)), 0)},
                 {"burst: a b", "bracket: c d e", "burst: f g"},
                 {}});
  // The compensations of the first shoot again, but three minutes apart. Without a bracket to
  // excuse them, the dark and bright frames are rejected and b is left as a burst of one.
  all.push_back({"compensation changed minutes apart",
                 {at("a", L::dark, 0, -2), at("b", L::normal, 3 * MINUTE, 0),
                  at("c", L::bright, 6 * MINUTE, 2)},
                 {"burst: b"},
                 {"a", "c"}});
  all.push_back({"a different aperture is another scene",
                 {at("a", L::dark, 0, -2), at("b", L::normal, 1000, 0),
                  [] {
                    // The helpers cannot set an aperture, so the frame is changed here; a and b
                    // keep the default of 8.
                    Frame f = at("c", L::bright, 2000, 2);
                    f.f_number = 11;
                    return f;
                  }()},
                 {"burst: b"},
                 {"a", "c"}});
  // Belonging to a bracket excuses a bad exposure but not blur: b is rejected, and the two frames
  // left still count as a bracket.
  all.push_back(
      {"one frame of a set blurred",
       {at("a", L::dark, 0, -2), at("b", L::blurred, 1000, 0), at("c", L::bright, 2000, 2)},
       {"bracket: a c"},
       {"b"}});
  // With no compensation or marks to go by, different brightness alone must not be taken for a
  // bracket.
  all.push_back(
      {"photos without EXIF data",
       {without_exif("a", L::dark), without_exif("b", L::normal), without_exif("c", L::bright)},
       {"burst: b"},
       {"a", "c"}});
  // Cameras that write the set's compensation once: the maker notes mark the frames.
  all.push_back({"Sony exposure bracketing, one compensation",
                 {with_maker(at("a", L::normal, 0, 0), "SONY", "Exif.Sony1.ReleaseMode", 5),
                  with_maker(at("b", L::dark, 0, 0), "SONY", "Exif.Sony1.ReleaseMode", 5),
                  with_maker(at("c", L::bright, 1000, 0), "SONY", "Exif.Sony1.ReleaseMode", 5)},
                 {"bracket: a b c"},
                 {}});
  all.push_back(
      {"Nikon exposure bracketing, one compensation",
       {with_maker(at("a", L::normal, 0, 0), "NIKON CORPORATION", "Exif.Nikon3.ShootingMode", 16),
        with_maker(at("b", L::dark, 0, 0), "NIKON CORPORATION", "Exif.Nikon3.ShootingMode", 16),
        with_maker(at("c", L::bright, 1000, 0), "NIKON CORPORATION", "Exif.Nikon3.ShootingMode",
                   16)},
       {"bracket: a b c"},
       {}});
  // The compensations -2, 0 and 2 would pass for a set as in the first shoot, so this expects the
  // maker notes to overrule them.
  all.push_back(
      {"Canon frames shot in continuous mode are no bracket",
       {with_maker(at("a", L::dark, 0, -2), "Canon", "Exif.CanonSi.AutoExposureBracketing", 0),
        with_maker(at("b", L::normal, 0, 0), "Canon", "Exif.CanonSi.AutoExposureBracketing", 1),
        with_maker(at("c", L::bright, 1000, 2), "Canon", "Exif.CanonSi.AutoExposureBracketing", 2)},
       {"burst: b"},
       {"a", "c"}});
  return all;
}

class BracketShoots : public ::testing::Test {
 protected:
  // Points the cache at a temporary folder before any scan runs, so previews do not land in the
  // user's own cache. googletest builds a new fixture for each test, which gives each one an empty
  // cache.
  void SetUp() override { ::setenv("XDG_CACHE_HOME", cache_home.path().c_str(), 1); }
  TempDir cache_home;
};

TEST_F(BracketShoots, GroupsKindsAndRejects) {
  // Each look is drawn and encoded once, then reused by all shoots, as frames of one look differ
  // only in their EXIF data.
  std::map<Look, std::string> jpegs;
  for (Look look : {L::dark, L::dim, L::normal, L::light, L::bright, L::blurred})
    jpegs[look] = frame_jpeg(look);
  for (const Shoot& shoot : shoots()) {
    SCOPED_TRACE(shoot.name);
    TempDir folder;
    for (const Frame& f : shoot.frames) {
      const fs::path file = folder / (f.name + ".jpg");
      testing::write_file(file, jpegs[f.look]);
      // Runs after the JPEG is in place, and only for frames with `ev`, as write_exif requires.
      if (f.ev) write_exif(file, f);
    }
    core::ScanControl control;
    testing::RecordingSink events;
    const auto scanned = scan_folder(folder.path().string(), control, events.sink(),
                                     real_scan_steps(control, PhotoWorkerOptions{REAL_WORKER}));
    // A failed scan ends the whole test, so the shoots after it are not tried; the mismatches
    // checked below let the loop go on.
    ASSERT_TRUE(scanned.ok()) << scanned.error();
    std::vector<std::string> groups, rejected;
    for (const core::Group& g : scanned->groups) groups.push_back(group_line(g));
    for (const core::Photo& p : scanned->rejected)
      rejected.push_back(fs::path(p.filename).stem().string());
    EXPECT_EQ(groups, shoot.groups);
    EXPECT_EQ(rejected, shoot.rejected);
  }
}

TEST_F(BracketShoots, ShotSettingsAreReadWithTheCaptureTime) {
  TempDir folder;
  const fs::path file = folder / "f.jpg";
  testing::write_file(file, frame_jpeg(L::normal));
  // Chosen so that each part is visible on its own: 61'250 ms splits into 12:01:01 and 250 ms, and
  // the compensation is stored as -2/3.
  Frame f = with_subsec(at("f", L::normal, 61'250, -0.6667));
  f.f_number = 5.6;
  f.focal = 35;
  write_exif(file, with_mode(f, 2));
  const PhotoMetadata m = read_photo_metadata(file, std::nullopt);
  EXPECT_EQ(m.taken_at, exif_date_seconds("2024:05:01 12:01:01").value());
  EXPECT_TRUE(m.shot.dated);
  EXPECT_EQ(m.shot.subsec_ms, 250);
  EXPECT_NEAR(m.exposure_bias.value(), -2.0 / 3, 1e-9);
  EXPECT_NEAR(m.shot.f_number.value(), 5.6, 1e-9);
  EXPECT_NEAR(m.shot.focal_length.value(), 35, 1e-9);
  // Compares an optional with true, so a missing mark fails just as a false one does.
  EXPECT_EQ(m.shot.bracket_mark, true);

  const fs::path bare = folder / "bare.jpg";
  testing::write_file(bare, frame_jpeg(L::normal));
  const PhotoMetadata none = read_photo_metadata(bare, std::nullopt);
  EXPECT_FALSE(none.shot.dated);
  // All five optionals must be empty: a value missing from the file may not turn into a zero,
  // which would read as a real setting.
  EXPECT_FALSE(none.exposure_bias || none.shot.f_number || none.shot.focal_length ||
               none.shot.subsec_ms || none.shot.bracket_mark);
}

// The digits are a decimal fraction of a second, not a number: "3" and "30" are both 300 ms, while
// "045" is 45. Digits past the third are cut off, not rounded, so "9999" is 999. A trailing space
// is allowed, a leading one is not.
TEST(SubsecMilliseconds, DigitsCountFromTenths) {
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
      {"3", 300},  {"30", 300},        {"045", 45},         {"9999", 999},
      {"7 ", 700}, {"", std::nullopt}, {" 5", std::nullopt}};
  for (const auto& [text, ms] : cases) EXPECT_EQ(subsec_milliseconds(text), ms) << text;
}

// A bracket still being shot when a chunk ends must not be sent as settled: every group that a
// shorter input calls settled comes back the same from every longer one.
TEST(BracketGrouping, SettledGroupsNeverChangeAsPhotosArrive) {
  std::vector<core::Photo> shoot;
  // Appends one photo. Its time is split as a scan would give it, whole seconds in `taken_at` and
  // the rest in `shot`, so 1300 ms becomes one second and 300 ms.
  const auto add = [&](std::int64_t ms, std::optional<double> ev, std::uint64_t hash) {
    core::Photo p;
    p.id = shoot.size();
    p.filename = "p" + std::to_string(p.id);
    p.taken_at = 1'700'000'000 + ms / 1000;
    // Varies the score from 50 to 56 with the id, so that neighbours never tie for best.
    p.quality.score = 50 + double(p.id % 7);
    p.quality.verdict = ev && *ev < 0 ? core::Verdict::underexposed : core::Verdict::ok;
    p.dhash = hash;
    p.exposure_bias = ev;
    p.shot = {true, std::uint16_t(ms % 1000), 8.0, 24.0, std::nullopt};
    shoot.push_back(p);
  };
  // A burst, a five-frame set whose first three frames already make a set, a burst, another set.
  add(0, 0, 0), add(300, 0, 0);
  // The compensation also sets the time: -2 falls at 600 ms, -1 at 900 and 2 at 1800, each 300 ms
  // after the frame before.
  for (const double ev : {-2.0, -1.0, 0.0, 1.0, 2.0}) add(600 + 300 * std::int64_t(ev + 2), ev, 0);
  add(60'000, 0, ~0ull), add(60'300, 0, ~0ull);
  for (const double ev : {-2.0, 0.0, 2.0}) add(61'000 + 300 * std::int64_t(ev + 2), ev, 0);

  const Grouping full = build_groups(shoot);
  // Twelve photos in four groups: two frames, five, two and three. The comparison below is only
  // meaningful if the full input is divided this way.
  ASSERT_EQ(full.groups.size(), 4u);
  EXPECT_EQ(full.groups[1].kind, core::GroupKind::bracket);
  EXPECT_EQ(full.groups[1].photos.size(), 5u);
  // Tries each length, so a cut falls inside every group too. At n = 5 the input ends after -2, -1
  // and 0, when the set could pass for complete though two frames are still to come.
  for (std::size_t n = 1; n <= shoot.size(); ++n) {
    const std::span<const core::Photo> prefix(shoot.data(), n);
    const GroupingPlan plan = plan_groups(prefix);
    // Groups from `settled` onward may still change with the next photo, so they are not compared.
    for (std::size_t g = 0; g < plan.settled; ++g) {
      // Comparing the JSON text covers every field that is serialised, not just the list of
      // photos.
      EXPECT_EQ(to_json(make_group(prefix, plan.groups[g], g), core::KeyOrder::declaration),
                to_json(full.groups[g], core::KeyOrder::declaration))
          << "prefix " << n << " group " << g;
    }
  }
}

}  // namespace
}  // namespace quenvo::scan
