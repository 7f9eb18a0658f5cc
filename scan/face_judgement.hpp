// judge_group: the faces of a burst's frames, each matched to a person across the frames and
// judged against that person's own best frame.
//
// A burst is shot from one place within seconds, so the same person stands in about the same
// place in every frame: faces are matched by the position and size of their boxes, never by
// likeness. Two people who trade places therefore trade person indexes too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scan/faces.hpp"

namespace quenvo::scan {

struct JudgedFace {
  Face face;                 // its eyes judged against the person's other frames
  std::uint32_t person = 0;  // the same index for the same person in every frame, from 0
  bool soft = false;         // well below the person's sharpest frame
  bool operator==(const JudgedFace&) const = default;
};

// Two faces in consecutive appearances are one person when their box centres lie within this
// share of the larger box's side of each other (a face's own width is a generous drift for a
// burst, and far less than the distance between two heads side by side).
inline constexpr double SAME_PERSON_DISTANCE = 0.5;

// Eyes are closed in a frame where the lower eye ratio is under BURST_CLOSED_SHARE of that
// person's best lower ratio in the group and under BURST_CLOSED_LIMIT. A frame that looks closed
// on its own but is not well below the person's best is "unsure": some eyes are always narrow.
// A person seen with eye ratios in one frame only is judged as that frame alone judges them.
inline constexpr double BURST_CLOSED_SHARE = 0.75;
inline constexpr double BURST_CLOSED_LIMIT = 0.21;
// A face is soft where its sharpness is under this share of the person's sharpest frame.
inline constexpr double SOFT_SHARE = 0.4;

// The judged faces of each photo, in the order given, each photo's faces in their given order.
std::vector<std::vector<JudgedFace>> judge_group(std::span<const PhotoFaces> photos);

}  // namespace quenvo::scan
