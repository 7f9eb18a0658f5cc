// Eye ratios, the eyes of one face, and the faces of one photo from what the finder reports.
#include "scan/faces.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scan/metrics.hpp"
#include "tests/support/face_fixtures.hpp"

namespace quenvo::scan {
namespace {

using testing::landmark_face;

TEST(EyeAspectRatio, IsLidHeightOverWidthForSixPoints) {
  struct Case {
    std::array<platform::FacePoint, 6> eye;
    double ratio;
  };
  const Case cases[] = {
      // A wide-open eye: lids 6 apart at both inner points, 20 wide.
      {{{{0, 0}, {6, -3}, {14, -3}, {20, 0}, {14, 3}, {6, 3}}}, 0.3},
      // Closed: lids touch.
      {{{{0, 0}, {6, 0}, {14, 0}, {20, 0}, {14, 0}, {6, 0}}}, 0.0},
      // Uneven lids: (4 + 2) / (2 × 10).
      {{{{0, 0}, {3, -2}, {7, -1}, {10, 0}, {7, 1}, {3, 2}}}, 0.3},
      // Tilted eye: the same eye turned 90°, so distances, not axes, count.
      {{{{0, 0}, {-3, 6}, {-3, 14}, {0, 20}, {3, 14}, {3, 6}}}, 0.3},
      // No width: no ratio to speak of.
      {{{{5, 5}, {5, 4}, {5, 4}, {5, 5}, {5, 6}, {5, 6}}}, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(eye_aspect_ratio(std::span<const platform::FacePoint, 6>(c.eye)), c.ratio, 1e-12);
}

TEST(JudgeEyes, OneClosedEyeClosesTheFaceAndTheBandIsUnsure) {
  struct Case {
    std::optional<double> left, right;
    Eyes eyes;
  };
  const Case cases[] = {
      {0.30, 0.31, Eyes::open},
      {0.05, 0.08, Eyes::closed},
      {0.30, 0.10, Eyes::closed},                        // a wink
      {0.15, 0.30, Eyes::closed},                        // just under the closed limit
      {0.17, 0.30, Eyes::unsure},                        // a squint
      {0.20, 0.21, Eyes::unsure},                        // squint or smile
      {0.30, 0.19, Eyes::unsure},                        // one eye in the band
      {CLOSED_EYE_RATIO, OPEN_EYE_RATIO, Eyes::unsure},  // limits: closed is strict
      {OPEN_EYE_RATIO, OPEN_EYE_RATIO, Eyes::open},
      {std::nullopt, 0.30, Eyes::unsure},
      {std::nullopt, std::nullopt, Eyes::unsure},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_eyes(c.left, c.right), c.eyes);
}

TEST(LandmarksTrusted, NeedsLandmarksASizeAndAFrontalFace) {
  EXPECT_TRUE(landmarks_trusted(landmark_face(0, 0, 100, 0.3, 0.3)));
  EXPECT_TRUE(landmarks_trusted(landmark_face(0, 0, 100, 0.3, 0.3, 0.1)));   // slightly turned
  EXPECT_FALSE(landmarks_trusted(landmark_face(0, 0, 100, 0.3, 0.3, 0.2)));  // far cheek hidden
  EXPECT_FALSE(landmarks_trusted(landmark_face(0, 0, 100, 0.3, 0.3, -0.2)));
  EXPECT_FALSE(landmarks_trusted(landmark_face(0, 0, 30, 0.3, 0.3)));  // too small
  platform::FoundFace bare = landmark_face(0, 0, 100, 0.3, 0.3);
  bare.landmarks.reset();
  EXPECT_FALSE(landmarks_trusted(bare));
}

// A grey picture with a fine checker inside one square and flat grey elsewhere.
platform::Picture picture_with_texture(std::uint32_t width, std::uint32_t height, std::uint32_t x0,
                                       std::uint32_t y0, std::uint32_t side) {
  platform::Picture picture = platform::blank_picture(width, height, 1);
  std::fill(picture.data.begin(), picture.data.end(), 128);
  for (std::uint32_t y = y0; y < y0 + side; ++y)
    for (std::uint32_t x = x0; x < x0 + side; ++x) picture.row(y)[x] = (x + y) % 2 ? 200 : 60;
  return picture;
}

TEST(FacesOf, OrdersLeftToRightClipsBoxesAndJudgesEachFace) {
  const platform::Picture grey = picture_with_texture(400, 200, 250, 50, 100);
  const platform::FoundFace found[] = {
      landmark_face(250, 50, 100, 0.30, 0.32),  // right, on the texture
      landmark_face(-20, 40, 100, 0.30, 0.08),  // left, cut by the frame, one eye closed
      landmark_face(120, 60, 30, 0.30, 0.30),   // middle, too small for its eyes
  };
  const PhotoFaces photo = faces_of(grey, found);
  EXPECT_EQ(photo.width, 400u);
  EXPECT_EQ(photo.height, 200u);
  ASSERT_EQ(photo.faces.size(), 3u);

  EXPECT_EQ(photo.faces[0].box, (FaceBox{0, 0.2, 80.0 / 400, 0.5}));
  EXPECT_EQ(photo.faces[0].eyes, Eyes::closed);
  EXPECT_NEAR(*photo.faces[0].right_eye, 0.08, 1e-9);

  EXPECT_EQ(photo.faces[1].eyes, Eyes::unsure);
  EXPECT_FALSE(photo.faces[1].left_eye);
  EXPECT_FALSE(photo.faces[1].right_eye);

  EXPECT_EQ(photo.faces[2].box, (FaceBox{250.0 / 400, 0.25, 0.25, 0.5}));
  EXPECT_EQ(photo.faces[2].eyes, Eyes::open);
  EXPECT_NEAR(*photo.faces[2].left_eye, 0.30, 1e-9);
  // Sharpness is the face's own box: the textured face is sharp, the flat ones are not.
  EXPECT_EQ(photo.faces[2].sharpness, region_sharpness(grey, 250, 50, 100, 100));
  EXPECT_GT(photo.faces[2].sharpness, 1000);
  EXPECT_EQ(photo.faces[1].sharpness, 0);
}

TEST(FacesOf, DropsABoxWhollyOutsideThePicture) {
  const platform::Picture grey = picture_with_texture(100, 100, 0, 0, 10);
  const platform::FoundFace found[] = {landmark_face(150, 10, 60, 0.3, 0.3)};
  EXPECT_TRUE(faces_of(grey, found).faces.empty());
}

TEST(RegionSharpness, IsTheLaplacianVarianceOfTheRegionOnly) {
  const platform::Picture grey = picture_with_texture(64, 64, 16, 16, 32);
  // Inside the checker every Laplacian is ±560: variance 560².
  EXPECT_DOUBLE_EQ(region_sharpness(grey, 20, 20, 20, 20), 560.0 * 560.0);
  EXPECT_EQ(region_sharpness(grey, 50, 0, 14, 14), 0);     // flat corner
  EXPECT_EQ(region_sharpness(grey, 70, 70, 10, 10), 0);    // outside the picture
  EXPECT_GT(region_sharpness(grey, 0, 0, 1000, 1000), 0);  // clipped to the picture
}

}  // namespace
}  // namespace quenvo::scan
