/*
 * Turns the face finder's boxes and landmarks into the fractions, eye verdicts and sharpness of a
 * PhotoFaces. faces_of drives the rest: it clips each box and measures the eyes only once
 * landmarks_trusted agrees, so a face with doubtful landmarks reaches judge_eyes without ratios
 * and comes out unsure. The functions share no state; each result depends on the arguments alone.
 */
#include "scan/faces.hpp"

#include <algorithm>
#include <cmath>

#include "scan/metrics.hpp"

namespace quenvo::scan {
namespace {

// dlib's 68 landmarks: the jaw's ends, the nose tip and each eye's first point.
constexpr std::size_t JAW_LEFT = 0;
constexpr std::size_t JAW_RIGHT = 16;
constexpr std::size_t NOSE_TIP = 30;
constexpr std::size_t LEFT_EYE_FIRST = 36;
constexpr std::size_t RIGHT_EYE_FIRST = 42;

double distance(platform::FacePoint a, platform::FacePoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Reads six consecutive points from `first` without checking that landmarks exist, so call it only
// after landmarks_trusted has returned true.
std::optional<double> eye_of(const platform::FoundFace& face, std::size_t first) {
  return eye_aspect_ratio(
      std::span<const platform::FacePoint, 6>(face.landmarks->data() + first, 6));
}

}  // namespace

std::string_view eyes_name(Eyes eyes) {
  switch (eyes) {
    case Eyes::open:
      return "open";
    case Eyes::closed:
      return "closed";
    default:
      return "unsure";
  }
}

double eye_aspect_ratio(std::span<const platform::FacePoint, 6> eye) {
  const double width = distance(eye[0], eye[3]);
  // Negated so that a NaN width also gives 0 and not a NaN ratio.
  if (!(width > 0)) return 0;
  return (distance(eye[1], eye[5]) + distance(eye[2], eye[4])) / (2 * width);
}

Eyes judge_eyes(std::optional<double> left_eye, std::optional<double> right_eye) {
  if (!left_eye || !right_eye) return Eyes::unsure;
  // Tested before open, so 0.15 beside 0.30 is closed, while 0.16 beside 0.30 falls through to
  // unsure.
  if (*left_eye < CLOSED_EYE_RATIO || *right_eye < CLOSED_EYE_RATIO) return Eyes::closed;
  if (*left_eye >= OPEN_EYE_RATIO && *right_eye >= OPEN_EYE_RATIO) return Eyes::open;
  return Eyes::unsure;
}

bool landmarks_trusted(const platform::FoundFace& face) {
  if (!face.landmarks) return false;
  if (std::min(face.width, face.height) < MIN_TRUSTED_FACE_PIXELS) return false;
  const auto& points = *face.landmarks;
  const double left_cheek = distance(points[NOSE_TIP], points[JAW_LEFT]);
  const double right_cheek = distance(points[NOSE_TIP], points[JAW_RIGHT]);
  const double wider = std::max(left_cheek, right_cheek);
  // Cheeks of 20 and 50 pixels give 0.4, which is refused; the first test prevents a division by
  // zero.
  return wider > 0 && std::min(left_cheek, right_cheek) / wider >= MIN_TRUSTED_CHEEK_RATIO;
}

PhotoFaces faces_of(const platform::Picture& grey, std::span<const platform::FoundFace> found) {
  PhotoFaces photo{grey.width, grey.height, {}};
  if (grey.width == 0 || grey.height == 0) return photo;
  const double width = grey.width;
  const double height = grey.height;
  std::vector<std::pair<double, Face>> placed;  // box centre, face
  for (const platform::FoundFace& f : found) {
    const double left = std::clamp(f.left, 0.0, width);
    const double top = std::clamp(f.top, 0.0, height);
    // Measured from the unclipped left edge: a box at -10 of width 50 ends at 40, not 50.
    const double right = std::clamp(f.left + f.width, 0.0, width);
    const double bottom = std::clamp(f.top + f.height, 0.0, height);
    // A box wholly outside the picture collapses here, so the result may hold fewer faces than
    // were found.
    if (right <= left || bottom <= top) continue;
    Face face;
    face.box = {left / width, top / height, (right - left) / width, (bottom - top) / height};
    if (landmarks_trusted(f)) {
      face.left_eye = eye_of(f, LEFT_EYE_FIRST);
      face.right_eye = eye_of(f, RIGHT_EYE_FIRST);
    }
    face.eyes = judge_eyes(face.left_eye, face.right_eye);
    face.sharpness = region_sharpness(grey, std::uint32_t(left), std::uint32_t(top),
                                      std::uint32_t(right - left), std::uint32_t(bottom - top));
    placed.emplace_back((left + right) / 2, face);
  }
  // Only centres are compared; equal ones keep the finder's order.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [centre, face] : placed) photo.faces.push_back(std::move(face));
  return photo;
}

}  // namespace quenvo::scan
