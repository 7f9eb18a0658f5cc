// The faces of one photo: where they are, whether the eyes are open, how sharp the face is.
// Everything here is arithmetic on what the face finder reports, so it is tested without dlib.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/face_finder.hpp"
#include "platform/picture.hpp"

namespace quenvo::scan {

enum class Eyes : std::uint8_t { open = 0, closed = 1, unsure = 2 };

std::string_view eyes_name(Eyes eyes);  // "open", "closed", "unsure"

// A face's box as fractions 0..1 of the upright picture's width and height.
struct FaceBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const FaceBox&) const = default;
};

struct Face {
  FaceBox box;
  Eyes eyes = Eyes::unsure;
  // Eye aspect ratios; the left eye is the one on the picture's left (landmarks 36–41). Nothing
  // when the landmarks cannot be trusted.
  std::optional<double> left_eye;
  std::optional<double> right_eye;
  double sharpness = 0;  // region_sharpness over the face's box of the grey preview
  bool operator==(const Face&) const = default;
};

struct PhotoFaces {
  std::uint32_t width = 0;  // of the upright picture searched
  std::uint32_t height = 0;
  std::vector<Face> faces;  // left to right
  bool operator==(const PhotoFaces&) const = default;
};

// Eye ratio limits, measured on the astronaut photo and on real portraits and group photos: open
// eyes sat at 0.23–0.37, closed ones at 0.10–0.16 (a closed eye in a wink, pinched by the cheek,
// reached 0.24 and cannot be told by its ratio), a squint at 0.17–0.18 and broad smiles at
// 0.19–0.22. Below CLOSED_EYE_RATIO an eye is closed; from it up to OPEN_EYE_RATIO lie squints and
// smiles, which a single frame cannot tell from a blink.
inline constexpr double CLOSED_EYE_RATIO = 0.16;
inline constexpr double OPEN_EYE_RATIO = 0.22;
// Smaller faces (box side in preview pixels) have eyes a few pixels high: one pixel of landmark
// error moves the ratio across the whole band.
inline constexpr double MIN_TRUSTED_FACE_PIXELS = 40;
// A face turned so far that one cheek (nose tip to jaw edge) is under this share of the other
// hides its far eye, and the landmarks guess it.
inline constexpr double MIN_TRUSTED_CHEEK_RATIO = 0.45;

// (|p2 − p6| + |p3 − p5|) / (2 |p1 − p4|) of an eye's six landmarks in dlib's order (corner, two
// upper lid points, corner, two lower lid points); 0 for a degenerate eye of no width.
double eye_aspect_ratio(std::span<const platform::FacePoint, 6> eye);

// One eye closed is enough for "closed"; "open" needs both eyes open.
Eyes judge_eyes(std::optional<double> left_eye, std::optional<double> right_eye);

// Whether the landmarks of a face can be trusted for its eyes: large enough and not turned away.
bool landmarks_trusted(const platform::FoundFace& face);

// The faces of an upright grey picture from what the finder found in it: boxes clipped to the
// picture, as fractions, eyes judged, sharpness measured; ordered left to right by box centre.
PhotoFaces faces_of(const platform::Picture& grey, std::span<const platform::FoundFace> found);

}  // namespace quenvo::scan
