// Exposure brackets: three, five, seven or nine frames of one scene shot in quick succession with
// the exposure stepped, to be merged later. Judged one by one, their darkest and brightest frames
// look like failures; found here, grouping keeps them together instead.
//
// Two neighbours in scan order are linked when both carry an EXIF capture date, an aperture and a
// focal length, the same aperture and focal length, and were taken at most MAX_GAP_MS apart (to
// the millisecond when both state the sub-second, else in whole seconds). A window of linked
// frames is a set when
// - its size is 3, 5, 7 or 9,
// - no frame's camera says it was a plain shot while another's says it was bracketed (a camera
//   that marks brackets marks every frame of one, so an unmarked neighbour is a burst frame), and
// - every exposure compensation is stated and each differs from the others by at least
//   MIN_STEP_EV, or else every frame is marked as bracketed and the linked run is exactly the
//   window (a camera that writes one compensation for the whole set; without values the run's
//   length is the only cut there is).
// In each run the largest set is taken first (the leftmost of equal ones), then the same is done
// on either side of it, so a burst frame just before a five-frame set does not start a set of
// three with its first frames. A change of compensation between shots minutes apart is never
// linked, and a photo without such EXIF data never joins a set.
#include "scan/brackets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace quenvo::scan {
namespace {

// Frames of one bracket follow each other within this much time; cameras take a set in well
// under a second per frame, and the whole-second clock can put two of them 2 s apart.
constexpr std::int64_t MAX_GAP_MS = 2000;
// The set sizes cameras offer, largest tried first.
constexpr std::array<std::size_t, 4> SET_SIZES{9, 7, 5, 3};
// The smallest bracket step cameras offer is a third of a stop; rounding in the stored
// rationals (0.33, 0.3) stays above this.
constexpr double MIN_STEP_EV = 0.25;
// Apertures and focal lengths written as different rationals of the same value still match.
constexpr double SAME_F_NUMBER = 0.05;
constexpr double SAME_FOCAL_MM = 0.5;

constexpr std::int64_t MS_PER_SECOND = 1000;

bool settled(const core::Photo& p) {
  return p.shot.dated && p.shot.f_number && p.shot.focal_length;
}

// Milliseconds between two shots; whole seconds when either lacks its sub-second.
std::int64_t gap_ms(const core::Photo& a, const core::Photo& b) {
  // Capture dates are four-digit years, so these products stay far from overflow.
  const std::int64_t seconds = b.taken_at - a.taken_at;
  if (!a.shot.subsec_ms || !b.shot.subsec_ms) return std::abs(seconds) * MS_PER_SECOND;
  return std::abs(seconds * MS_PER_SECOND + *b.shot.subsec_ms - *a.shot.subsec_ms);
}

bool linked(const core::Photo& a, const core::Photo& b) {
  return settled(a) && settled(b) &&
         std::abs(*a.shot.f_number - *b.shot.f_number) < SAME_F_NUMBER &&
         std::abs(*a.shot.focal_length - *b.shot.focal_length) < SAME_FOCAL_MM &&
         gap_ms(a, b) <= MAX_GAP_MS;
}

bool marks_agree(std::span<const core::Photo> window) {
  bool plain = false, bracketed = false;
  for (const core::Photo& p : window) {
    if (p.shot.bracket_mark) (*p.shot.bracket_mark ? bracketed : plain) = true;
  }
  return !(plain && bracketed);
}

bool stepped(std::span<const core::Photo> window) {
  std::vector<double> values;
  values.reserve(window.size());
  for (const core::Photo& p : window) {
    if (!p.exposure_bias) return false;
    values.push_back(*p.exposure_bias);
  }
  std::sort(values.begin(), values.end());
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (values[i] - values[i - 1] < MIN_STEP_EV) return false;
  }
  return true;
}

bool all_marked(std::span<const core::Photo> window) {
  return std::all_of(window.begin(), window.end(),
                     [](const core::Photo& p) { return p.shot.bracket_mark.value_or(false); });
}

}  // namespace

BracketScan find_brackets(std::span<const core::Photo> photos) {
  BracketScan scan;
  const std::size_t n = photos.size();
  // The linked runs, as [begin, end) positions; windows never cross from one to the next.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || !linked(photos[i - 1], photos[i])) runs.emplace_back(i, i);
    runs.back().second = i + 1;
  }
  scan.open_from = runs.empty() ? 0 : runs.back().first;

  for (const auto& [run_begin, run_end] : runs) {
    const std::size_t found_from = scan.sets.size();
    // Ranges of the run still to search, each for its largest window, the leftmost of equals.
    std::vector<std::pair<std::size_t, std::size_t>> open{{run_begin, run_end}};
    while (!open.empty()) {
      const auto [begin, end] = open.back();
      open.pop_back();
      std::optional<BracketSet> best;
      for (const std::size_t size : SET_SIZES) {
        for (std::size_t i = begin; !best && i + size <= end; ++i) {
          const auto window = photos.subspan(i, size);
          const bool whole_run = i == run_begin && i + size == run_end;
          if (marks_agree(window) && (stepped(window) || (all_marked(window) && whole_run)))
            best = BracketSet{i, size};
        }
        if (best) break;
      }
      if (!best) continue;
      scan.sets.push_back(*best);
      open.emplace_back(begin, best->first);
      open.emplace_back(best->first + best->count, end);
    }
    std::sort(scan.sets.begin() + std::ptrdiff_t(found_from), scan.sets.end(),
              [](const BracketSet& a, const BracketSet& b) { return a.first < b.first; });
  }
  return scan;
}

}  // namespace quenvo::scan
