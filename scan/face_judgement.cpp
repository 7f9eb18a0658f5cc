// Matching walks the frames in order and compares each face with where every known person was
// last seen; the closest pairs are taken first, one face per person and frame, and a face near
// nobody starts a new person. Comparing with the last appearance, not the first, follows a person
// who drifts slowly through a long burst.
#include "scan/face_judgement.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace quenvo::scan {
namespace {

struct Centre {
  double x = 0;
  double y = 0;
};

// Box centres and sides in a common unit: fractions of the width for both axes would distort a
// portrait frame, so sides are measured in the frame's own pixels.
double pair_distance(const PhotoFaces& a_photo, const FaceBox& a, const PhotoFaces& b_photo,
                     const FaceBox& b) {
  const auto centre = [](const PhotoFaces& p, const FaceBox& box) {
    return Centre{(box.x + box.width / 2) * p.width, (box.y + box.height / 2) * p.height};
  };
  const Centre ca = centre(a_photo, a);
  const Centre cb = centre(b_photo, b);
  const double side = std::max({a.width * a_photo.width, a.height * a_photo.height,
                                b.width * b_photo.width, b.height * b_photo.height});
  if (!(side > 0)) return INFINITY;
  return std::hypot(ca.x - cb.x, ca.y - cb.y) / side;
}

std::optional<double> lower_eye(const Face& face) {
  if (!face.left_eye || !face.right_eye) return std::nullopt;
  return std::min(*face.left_eye, *face.right_eye);
}

struct Seen {
  std::size_t photo = 0;
  std::size_t face = 0;
};

}  // namespace

std::vector<std::vector<JudgedFace>> judge_group(std::span<const PhotoFaces> photos) {
  std::vector<std::vector<JudgedFace>> judged(photos.size());
  std::vector<Seen> last_seen;  // per person
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const std::vector<Face>& faces = photos[p].faces;
    judged[p].resize(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) judged[p][f].face = faces[f];

    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;  // distance, face, person
    for (std::size_t f = 0; f < faces.size(); ++f) {
      for (std::size_t person = 0; person < last_seen.size(); ++person) {
        const Seen& seen = last_seen[person];
        const double d = pair_distance(photos[p], faces[f].box, photos[seen.photo],
                                       photos[seen.photo].faces[seen.face].box);
        if (d <= SAME_PERSON_DISTANCE) pairs.emplace_back(d, f, person);
      }
    }
    std::stable_sort(pairs.begin(), pairs.end());
    std::vector<bool> face_taken(faces.size(), false);
    std::vector<bool> person_taken(last_seen.size(), false);
    for (const auto& [d, f, person] : pairs) {
      if (face_taken[f] || person_taken[person]) continue;
      face_taken[f] = person_taken[person] = true;
      judged[p][f].person = std::uint32_t(person);
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
      if (!face_taken[f]) {
        judged[p][f].person = std::uint32_t(last_seen.size());
        last_seen.push_back({});
      }
      last_seen[judged[p][f].person] = {p, f};
    }
  }

  // Each person's best lower eye ratio, sharpest face and number of frames with eye ratios.
  const std::size_t people = last_seen.size();
  std::vector<double> best_eye(people, 0);
  std::vector<std::size_t> eye_frames(people, 0);
  std::vector<double> sharpest(people, 0);
  std::vector<std::size_t> frames(people, 0);
  for (const auto& photo : judged) {
    for (const JudgedFace& j : photo) {
      ++frames[j.person];
      sharpest[j.person] = std::max(sharpest[j.person], j.face.sharpness);
      if (const auto eye = lower_eye(j.face)) {
        ++eye_frames[j.person];
        best_eye[j.person] = std::max(best_eye[j.person], *eye);
      }
    }
  }
  for (auto& photo : judged) {
    for (JudgedFace& j : photo) {
      j.soft = frames[j.person] > 1 && j.face.sharpness < SOFT_SHARE * sharpest[j.person];
      const auto eye = lower_eye(j.face);
      if (!eye || eye_frames[j.person] < 2) continue;  // nothing to compare: as the frame says
      if (*eye < BURST_CLOSED_SHARE * best_eye[j.person] && *eye < BURST_CLOSED_LIMIT)
        j.face.eyes = Eyes::closed;
      else if (j.face.eyes == Eyes::closed)
        j.face.eyes = Eyes::unsure;  // narrow, but this person's eyes are as narrow elsewhere
    }
  }
  return judged;
}

}  // namespace quenvo::scan
