// FaceFinder: dlib's frontal face detector and its 68-point face landmark model, behind plain
// values so that nothing above this adapter sees a dlib type.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/picture.hpp"

namespace quenvo::platform {

// The landmark model's file name, and where Debian's libdlib-data installs it.
inline constexpr std::string_view LANDMARK_MODEL_NAME = "shape_predictor_68_face_landmarks.dat";
inline constexpr std::string_view DEBIAN_LANDMARK_MODEL =
    "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
inline constexpr std::size_t LANDMARK_COUNT = 68;

// The detector's score a face must reach. dlib's own limit is 0; above it, on real photos, the
// faces people saw scored 0.29 and more, while the astronaut's helmet and other round shapes
// scored up to 0.01 in previews of 900 pixels and more (0.28 in a 400-pixel one, smaller than
// any preview a scan makes of a large photo).
inline constexpr double MIN_FACE_SCORE = 0.2;

struct FacePoint {
  double x = 0;
  double y = 0;
};

// A face as the detector sees it, in pixels of the searched picture. The box may reach past the
// picture's edges for a face that the frame cuts.
struct FoundFace {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  // The 68 landmarks in dlib's order (jaw 0–16, brows, nose, eyes 36–47, mouth); nothing when
  // no landmark model is loaded.
  std::optional<std::array<FacePoint, LANDMARK_COUNT>> landmarks;
};

// The places to look for the landmark model: beside the running program first (for installs
// other than Debian's), then Debian's path.
std::vector<std::filesystem::path> landmark_model_places();

class FaceFinder {
 public:
  // Loads the landmark model from the first of `model_places` that holds a readable model. Without
  // one, faces are still found, without landmarks, and model_problem() says why.
  explicit FaceFinder(const std::vector<std::filesystem::path>& model_places);
  FaceFinder(FaceFinder&&) noexcept;
  FaceFinder& operator=(FaceFinder&&) noexcept;
  ~FaceFinder();

  bool has_landmarks() const;
  // Why there are no landmarks; empty when the model is loaded.
  const std::string& model_problem() const;

  // The faces of a grey picture (one channel), in the detector's order; or why the search failed.
  core::Result<std::vector<FoundFace>> find(const Picture& grey);

 private:
  // The detector and model are dlib objects; holding them behind a pointer keeps dlib's headers
  // (and its compile time) inside this adapter's source.
  struct Models;
  std::unique_ptr<Models> models_;
};

}  // namespace quenvo::platform
