// Landmark sets for the face tests: a frontal face whose eyes have chosen eye ratios.
#pragma once

#include <array>
#include <cstddef>

#include "platform/face_finder.hpp"

namespace quenvo::testing {

// The six points of an eye centred at (cx, cy), `width` wide, whose eye ratio is `ratio`.
inline void place_eye(std::array<platform::FacePoint, platform::LANDMARK_COUNT>& points,
                      std::size_t first, double cx, double cy, double width, double ratio) {
  const double lid = ratio * width / 2;  // ratio = (2 lid + 2 lid) / (2 width)
  points[first + 0] = {cx - width / 2, cy};
  points[first + 1] = {cx - width / 6, cy - lid};
  points[first + 2] = {cx + width / 6, cy - lid};
  points[first + 3] = {cx + width / 2, cy};
  points[first + 4] = {cx + width / 6, cy + lid};
  points[first + 5] = {cx - width / 6, cy + lid};
}

// A face with its box at (left, top), `side` pixels square, the given eye ratios (left eye on the
// picture's left), its nose moved sideways by `turn` of the side (0: frontal).
inline platform::FoundFace landmark_face(double left, double top, double side, double left_eye,
                                         double right_eye, double turn = 0) {
  std::array<platform::FacePoint, platform::LANDMARK_COUNT> points{};
  for (std::size_t i = 0; i <= 16; ++i)  // the jaw, from the left cheek round to the right
    points[i] = {left + side * double(i) / 16, top + side * 0.6};
  points[30] = {left + side * (0.5 + turn), top + side * 0.6};
  place_eye(points, 36, left + side * 0.3, top + side * 0.4, side * 0.2, left_eye);
  place_eye(points, 42, left + side * 0.7, top + side * 0.4, side * 0.2, right_eye);
  return {left, top, side, side, points};
}

}  // namespace quenvo::testing
