// Faces found by dlib on a real photograph and on a generated one without anyone; a photo's faces
// kept in the cache until its file changes.
#include "platform/face_finder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/image_codecs.hpp"
#include "platform/whole_file.hpp"
#include "scan/face_cache.hpp"
#include "scan/luma.hpp"
#include "scan/photo_faces.hpp"
#include "scan/resample.hpp"
#include "tests/support/image_fixtures.hpp"
#include "tests/support/test_support.hpp"

namespace quenvo::scan {
namespace {

namespace fs = std::filesystem;

const fs::path ASTRONAUT = fs::path(QUENVO_SOURCE_DIR) / "tests/photos/astronaut.jpg";

platform::FaceFinder& finder_with_model() {
  // Loading the model takes a few seconds: one finder for the whole program.
  static platform::FaceFinder finder(platform::landmark_model_places());
  return finder;
}

// A landscape: sky graded to the horizon, rolling hills with grain, no one in it.
platform::Picture landscape(std::uint32_t width, std::uint32_t height) {
  platform::Picture picture = platform::blank_picture(width, height, 3);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double ridge = height * (0.55 + 0.08 * std::sin(x * 0.01) + 0.03 * std::sin(x * 0.05));
      noise = noise * 1664525u + 1013904223u;
      const int grain = int(noise >> 28) - 8;
      std::uint8_t* p = picture.row(y) + 3 * x;
      if (y < ridge) {
        p[0] = std::uint8_t(90 + 100 * y / height), p[1] = std::uint8_t(140 + 80 * y / height);
        p[2] = 235;
      } else {
        p[0] = std::uint8_t(60 + grain), p[1] = std::uint8_t(110 + grain + (x % 37)), p[2] = 50;
      }
    }
  }
  return picture;
}

TEST(FaceFinder, FindsTheAstronautsFaceWithItsEyesOpen) {
  ASSERT_TRUE(finder_with_model().has_landmarks()) << finder_with_model().model_problem();
  testing::TempDir cache;
  const auto faces = read_photo_faces(ASTRONAUT, cache.path(), finder_with_model());
  ASSERT_TRUE(faces) << faces.error();
  EXPECT_EQ(faces->width, 640u);
  ASSERT_EQ(faces->faces.size(), 1u);
  const Face& face = faces->faces[0];
  // Where a person draws her face: brows to chin, ear to ear, left of the picture's middle.
  EXPECT_NEAR(face.box.x + face.box.width / 2, 0.43, 0.04);
  EXPECT_NEAR(face.box.y + face.box.height / 2, 0.25, 0.05);
  EXPECT_NEAR(face.box.width, 0.2, 0.05);
  EXPECT_EQ(face.eyes, Eyes::open);
  EXPECT_GT(*face.left_eye, OPEN_EYE_RATIO);
  EXPECT_GT(*face.right_eye, OPEN_EYE_RATIO);
  EXPECT_GT(face.sharpness, 0);
}

// The portrait at the sizes a preview of it may have: one face, where it is, every time (the
// helmet on her arm looks enough like a face to a detector that takes every shape it scores
// above nothing).
TEST(FaceFinder, FindsOnlyTheFaceAtEveryPreviewSize) {
  const auto bytes = platform::read_whole_file(ASTRONAUT, 1 << 24);
  ASSERT_TRUE(bytes);
  const auto decoded = platform::decode_jpeg(bytes->bytes());
  ASSERT_TRUE(decoded) << decoded.error();
  for (const std::uint32_t side : {640u, 900u, 1200u, 2048u}) {
    const platform::Picture grey = to_luma(resample_to(decoded.value(), side, side));
    const auto found = finder_with_model().find(grey);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->size(), 1u) << side << " pixels";
    const platform::FoundFace& face = found->front();
    EXPECT_NEAR((face.left + face.width / 2) / side, 0.43, 0.04) << side << " pixels";
    EXPECT_NEAR((face.top + face.height / 2) / side, 0.25, 0.05) << side << " pixels";
  }
}

TEST(FaceFinder, FindsNoFaceInALandscape) {
  const platform::Picture grey = to_luma(landscape(1200, 800));
  const auto found = finder_with_model().find(grey);
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->empty());
}

TEST(FaceFinder, WithoutTheModelFindsBoxesWithoutLandmarks) {
  testing::TempDir folder;
  testing::write_file(folder / "broken.dat", "not a model");
  platform::FaceFinder finder({folder / "missing.dat", folder / "broken.dat"});
  EXPECT_FALSE(finder.has_landmarks());
  EXPECT_NE(finder.model_problem().find("broken.dat"), std::string::npos);

  const auto faces = read_photo_faces(ASTRONAUT, folder.path(), finder);
  ASSERT_TRUE(faces) << faces.error();
  ASSERT_EQ(faces->faces.size(), 1u);
  EXPECT_EQ(faces->faces[0].eyes, Eyes::unsure);
  EXPECT_FALSE(faces->faces[0].left_eye);
  EXPECT_FALSE(stored_faces(folder.path(), ASTRONAUT));  // unsure eyes are not kept
}

TEST(FaceCache, KeepsAPhotosFacesUntilItsFileChanges) {
  testing::TempDir folder;
  const fs::path photo = folder / "portrait.jpg";
  fs::copy_file(ASTRONAUT, photo);
  const fs::path cache = folder / "cache";
  fs::create_directory(cache);

  const auto first = read_photo_faces(photo, cache, finder_with_model());
  ASSERT_TRUE(first) << first.error();
  const auto kept = stored_faces(cache, photo);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, *first);

  // The same bytes written again: a new change time, so the photo counts as changed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  testing::write_file(photo, testing::read_file(ASTRONAUT));
  EXPECT_FALSE(stored_faces(cache, photo));
  // A landscape in its place has no faces, found anew.
  testing::write_file(photo,
                      testing::as_string(platform::encode_jpeg(landscape(900, 600), 90).value()));
  const auto again = read_photo_faces(photo, cache, finder_with_model());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->faces.empty());
  EXPECT_EQ(again->width, 900u);
  fs::remove(photo);
  EXPECT_FALSE(stored_faces(cache, photo));
  EXPECT_FALSE(read_photo_faces(photo, cache, finder_with_model()));
}

TEST(FaceCache, RefusesDamagedBytes) {
  PhotoFaces faces{640, 480, {}};
  Face face;
  face.box = {0.1, 0.2, 0.3, 0.4};
  face.eyes = Eyes::closed;
  face.left_eye = 0.1;
  face.sharpness = 42;
  faces.faces = {face, face};
  const std::vector<std::uint8_t> bytes = encode_photo_faces(faces);
  EXPECT_EQ(decode_photo_faces(bytes), faces);

  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(decode_photo_faces(longer));
  EXPECT_FALSE(decode_photo_faces(std::span(bytes).first(bytes.size() - 1)));
  std::vector<std::uint8_t> wide = bytes;
  const double outside = 1.5;
  std::memcpy(wide.data() + 12, &outside, sizeof outside);  // first box's x
  EXPECT_FALSE(decode_photo_faces(wide));
  std::vector<std::uint8_t> eyes = bytes;
  eyes[12 + 32] = 3;
  EXPECT_FALSE(decode_photo_faces(eyes));
}

}  // namespace
}  // namespace quenvo::scan
