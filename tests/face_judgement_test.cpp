// Faces of a burst matched to people by position, and each person judged against themself.
#include "scan/face_judgement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quenvo::scan {
namespace {

// A face in a 1000 × 1000 frame: box at (x, y) of side 0.1, its lower eye ratio `eye` (the
// other eye open), its sharpness.
Face face_at(double x, double y, std::optional<double> eye, double sharpness = 100) {
  Face face;
  face.box = {x, y, 0.1, 0.1};
  if (eye) {
    face.left_eye = *eye;
    face.right_eye = 0.32;
  }
  face.eyes = judge_eyes(face.left_eye, face.right_eye);
  face.sharpness = sharpness;
  return face;
}

PhotoFaces frame(std::vector<Face> faces) {
  return {1000, 1000, std::move(faces)};
}

struct Expected {
  std::uint32_t person;
  Eyes eyes;
  bool soft = false;
};

void expect_judged(const std::vector<PhotoFaces>& burst,
                   const std::vector<std::vector<Expected>>& expected) {
  const auto judged = judge_group(burst);
  ASSERT_EQ(judged.size(), expected.size());
  for (std::size_t p = 0; p < judged.size(); ++p) {
    ASSERT_EQ(judged[p].size(), expected[p].size()) << "frame " << p;
    for (std::size_t f = 0; f < judged[p].size(); ++f) {
      SCOPED_TRACE(testing::Message() << "frame " << p << " face " << f);
      EXPECT_EQ(judged[p][f].person, expected[p][f].person);
      EXPECT_EQ(judged[p][f].face.eyes, expected[p][f].eyes);
      EXPECT_EQ(judged[p][f].soft, expected[p][f].soft);
    }
  }
}

TEST(JudgeGroup, ABlinkIsClosedAgainstThePersonsOpenFrames) {
  // Two people; the second blinks in frame 1 and half-blinks (squint band) in frame 2.
  expect_judged({frame({face_at(0.2, 0.3, 0.30), face_at(0.6, 0.3, 0.31)}),
                 frame({face_at(0.21, 0.3, 0.29), face_at(0.61, 0.31, 0.08)}),
                 frame({face_at(0.2, 0.29, 0.30), face_at(0.6, 0.3, 0.19)})},
                {{{0, Eyes::open}, {1, Eyes::open}},
                 {{0, Eyes::open}, {1, Eyes::closed}},
                 {{0, Eyes::open}, {1, Eyes::closed}}});
}

TEST(JudgeGroup, NarrowEyesThatAreThePersonsUsualAreNotClosed) {
  // Always about 0.15 (under the single-frame limit): nothing in the burst is well below it.
  // Their squint-band frame stays unsure; a real blink still counts.
  expect_judged({frame({face_at(0.4, 0.4, 0.15)}), frame({face_at(0.4, 0.4, 0.165)}),
                 frame({face_at(0.4, 0.4, 0.03)})},
                {{{0, Eyes::unsure}}, {{0, Eyes::unsure}}, {{0, Eyes::closed}}});
  // A squint well below the person's best yet above the absolute limit is left unsure.
  expect_judged({frame({face_at(0.4, 0.4, 0.40)}), frame({face_at(0.4, 0.4, 0.215)})},
                {{{0, Eyes::open}}, {{0, Eyes::unsure}}});
}

TEST(JudgeGroup, APersonMissingFromAFrameKeepsTheirIndex) {
  // The second person is out of frame 1 (turned away); a newcomer appears on the far right.
  expect_judged(
      {frame({face_at(0.1, 0.3, 0.3), face_at(0.5, 0.3, 0.3)}),
       frame({face_at(0.1, 0.3, 0.3), face_at(0.85, 0.3, 0.3)}),
       frame({face_at(0.11, 0.3, 0.3), face_at(0.5, 0.31, 0.1), face_at(0.85, 0.3, 0.3)})},
      {{{0, Eyes::open}, {1, Eyes::open}},
       {{0, Eyes::open}, {2, Eyes::open}},
       {{0, Eyes::open}, {1, Eyes::closed}, {2, Eyes::open}}});
}

TEST(JudgeGroup, PeopleAreMatchedByPlaceOneFaceEach) {
  // Two people swap places between frames: the index follows the place, so the closed eyes are
  // judged against whoever stood there (the left one's best 0.3 makes 0.1 closed).
  // Then both drift towards where the first stood: the nearer pair is taken first, and each
  // face still gets a person of its own.
  expect_judged({frame({face_at(0.2, 0.3, 0.3), face_at(0.5, 0.3, 0.3)}),
                 frame({face_at(0.2, 0.3, 0.1), face_at(0.5, 0.3, 0.3)}),
                 frame({face_at(0.16, 0.3, 0.3), face_at(0.21, 0.3, 0.3)})},
                {{{0, Eyes::open}, {1, Eyes::open}},
                 {{0, Eyes::closed}, {1, Eyes::open}},
                 {{2, Eyes::open}, {0, Eyes::open}}});
}

TEST(JudgeGroup, ASoftFaceIsFarBelowThePersonsSharpest) {
  expect_judged({frame({face_at(0.2, 0.3, 0.3, 900), face_at(0.6, 0.3, 0.3, 50)}),
                 frame({face_at(0.2, 0.3, 0.3, 300), face_at(0.6, 0.3, 0.3, 60)}),
                 frame({face_at(0.2, 0.3, 0.3, 400), face_at(0.6, 0.3, 0.3, 55)})},
                {{{0, Eyes::open}, {1, Eyes::open}},
                 {{0, Eyes::open, true}, {1, Eyes::open}},  // 300 < 0.4 × 900
                 {{0, Eyes::open}, {1, Eyes::open}}});
  // Alone in the group, a face has nothing to be softer than.
  expect_judged({frame({face_at(0.2, 0.3, 0.3, 1)})}, {{{0, Eyes::open}}});
}

TEST(JudgeGroup, WithoutEyeRatiosEyesStayAsTheFrameSaysAndEmptyFramesAreKept) {
  expect_judged(
      {frame({face_at(0.2, 0.3, std::nullopt)}), frame({}), frame({face_at(0.2, 0.3, 0.1)})},
      {{{0, Eyes::unsure}}, {}, {{0, Eyes::closed}}});
  EXPECT_TRUE(judge_group({}).empty());
}

}  // namespace
}  // namespace quenvo::scan
